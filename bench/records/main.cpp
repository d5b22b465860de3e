// "会员消费查看" on a seeded shop: the first screen with its footers over a month and over a year, a head's
// lines, and an export of 100 000 rows, each through the viewer frame's query and the list model (and the
// exporter) and, side by side, through the same statements by hand. Prints the medians and their ratio
// (target: at most 1.5 each), and the memory the list holds after scrolling to its end.
//
//   hy_bench_records <seeded database> [--runs N] [--scroll-year]
//
// The scroll to the end runs over the month (--scroll-year: the year, which takes minutes while the list
// model pages with OFFSET).
#include "../support/benchrun.h"
#include "core/datamodule.h"
#include "core/listmodel.h"
#include "core/money.h"
#include "core/ui/gridexport.h"
#include "records/salerecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace hy;
using bench::median;
using bench::timeMs;
using Kind = SqlListModel::Kind;
using Footer = SqlListModel::Footer;

namespace {

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The heads grid of "会员消费查看" as the viewer declares it.
QVector<SqlListModel::ColumnSpec> headColumns()
{
    return {{QStringLiteral("czhymc"), QStringLiteral("会员姓名"), Kind::Text, Footer::Caption, 0, QStringLiteral("合计")},
            {QStringLiteral("hycardno"), QStringLiteral("会员卡号")},
            {QStringLiteral("buyriqi"), QStringLiteral("消费日期"), Kind::DateTime},
            {QStringLiteral("KeHZDH"), QStringLiteral("客户账单")},
            {QStringLiteral("area"), QStringLiteral("描述")},
            {QStringLiteral("dianhua"), QStringLiteral("电话")},
            {QStringLiteral("dizhi"), QStringLiteral("地址")},
            {QStringLiteral("cpbianhao"), QStringLiteral("消费描述")},
            {QStringLiteral("jine"), QStringLiteral("金额"), Kind::Money, Footer::Sum},
            {QStringLiteral("jifen"), QStringLiteral("积分"), Kind::Float},
            {QStringLiteral("bkriqi"), QStringLiteral("办卡日期"), Kind::Date},
            {QStringLiteral("zymc"), QStringLiteral("经办人")}};
}

const char *kHandSelect =
    "SELECT xs.id, hy.mingcheng AS czhymc, xs.hycardno, xs.buyriqi, xs.KeHZDH, hy.area, hy.dianhua, hy.dizhi, xs.cpbianhao, xs.jine, xs.jifen, "
    "hy.bkriqi, zy.mingcheng AS zymc, xs.other1, hy.pinyin FROM xs LEFT JOIN hy ON hy.id = xs.hybianhao LEFT JOIN zy ON zy.id = xs.zyid "
    "WHERE xs.buyriqi >= :a AND xs.buyriqi < :b";

// The first screen by hand: the sums and the first page, read into plain rows.
void handFirstScreen(Database &db, const QDate &from, const QDate &to)
{
    const Params p{{":a", db.toDb(from)}, {":b", db.toDb(to.addDays(1))}};
    Query sum(db, QStringLiteral("SELECT COUNT(*), SUM(xs.jine) FROM xs WHERE xs.buyriqi >= :a AND xs.buyriqi < :b"), p);
    sum.exec();
    sum.next();
    volatile qint64 total = Money::fromDb(sum.value(1)).units() + sum.value(0).toLongLong();
    (void)total;
    Query page(db, QString::fromUtf8(kHandSelect) + QStringLiteral(" ORDER BY xs.buyriqi, xs.id LIMIT 256"), p);
    page.raw().setForwardOnly(true);
    page.exec();
    std::vector<QVector<QVariant>> rows;
    while (page.next()) {
        QVector<QVariant> r(15);
        for (int i = 0; i < 15; ++i)
            r[i] = page.value(i);
        rows.push_back(std::move(r));
    }
}

void frameFirstScreen(Database &db, SqlListModel &model, const QDate &from, const QDate &to)
{
    const BuiltQuery q = buildViewerQuery(db, saleHeadsQuery(), {from, to, {}, ViewerInputs::Mode::Search, {}});
    model.setQuery(q.sql, q.params, headColumns(), QStringLiteral("buyriqi, id"));
    // The screen is whole with its footers (they follow the rows from the event loop).
    model.footerText(0);
}

// The same workbook by hand: the rows of the same statement written cell by cell.
void handExport(Database &db, const QDate &from, const QDate &to, const QString &path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    const auto columns = headColumns();
    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), columns[c].caption.toUtf8().constData(), nullptr);
    Query q(db, QString::fromUtf8(kHandSelect) + QStringLiteral(" ORDER BY xs.buyriqi, xs.id"),
            {{":a", db.toDb(from)}, {":b", db.toDb(to.addDays(1))}});
    q.raw().setForwardOnly(true);
    q.exec();
    lxw_row_t row = 1;
    const int fields[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    while (q.next()) {
        for (int c = 0; c < 12; ++c) {
            const QVariant v = q.value(fields[c]);
            switch (columns[c].kind) {
            case Kind::Money:
                worksheet_write_number(ws, row, lxw_col_t(c), Money::fromDb(v).toDouble(), nullptr);
                break;
            case Kind::Float:
                worksheet_write_number(ws, row, lxw_col_t(c), v.toDouble(), nullptr);
                break;
            case Kind::Date:
            case Kind::DateTime: {
                const QDateTime dt = Database::dateTimeFromDb(v);
                if (dt.isValid()) {
                    lxw_datetime d{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(), double(dt.time().second())};
                    worksheet_write_datetime(ws, row, lxw_col_t(c), &d, nullptr);
                }
                break;
            }
            default:
                if (!v.toString().isEmpty())
                    worksheet_write_string(ws, row, lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            }
        }
        ++row;
    }
    workbook_close(book);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString database;
    int runs = 5;
    bool scrollYear = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--scroll-year")
            scrollYear = true;
        else if (args[i] == u"--runs" && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else
            database = args[i];
    }
    if (database.isEmpty() || !QFileInfo(database).isFile()) {
        std::fprintf(stderr, "usage: hy_bench_records <seeded database> [--runs N]   (make one with hy_seed)\n");
        return 2;
    }
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("data"));
    QFile ini(folder.filePath(QStringLiteral("data/sys.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[databaseinfo]\r\npathinfo=%1\r\n").arg(QFileInfo(database).absoluteFilePath()).toUtf8());
    ini.close();
    Tdm module(folder.path());
    QString error;
    if (module.DataModuleCreate(&error) != Tdm::StartResult::Ok) {
        std::fprintf(stderr, "hy_bench_records: the data module did not start: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = module.db();
    const QDate monthFrom(2024, 3, 1), monthTo(2024, 3, 31), yearFrom(2024, 1, 1), yearTo(2024, 12, 31);
    const QDate exportFrom(2023, 3, 1), exportTo(2023, 10, 31); // about 100 000 heads
    SqlListModel model(db);
    SqlListModel lines(db);
    const PrecisionSetting truncation;
    const QString linesSql = saleLinesSql(db, truncation);
    const QVector<SqlListModel::ColumnSpec> lineColumns = {
        {QStringLiteral("spbianhao"), QStringLiteral("商品编号"), Kind::Integer, Footer::Caption, 0, QStringLiteral("合计")},
        {QStringLiteral("spmc"), QStringLiteral("商品名称")},
        {QStringLiteral("danjia"), QStringLiteral("单价"), Kind::Money},
        {QStringLiteral("shuliang"), QStringLiteral("数量"), Kind::Quantity, Footer::Sum},
        {QStringLiteral("jine"), QStringLiteral("金额"), Kind::Money, Footer::Sum}};
    Query maxHead(db, QStringLiteral("SELECT pid FROM xsc ORDER BY pid DESC LIMIT 1"));
    maxHead.exec();
    maxHead.next();
    const qint64 headId = maxHead.value(0).toLongLong() / 2; // a head in the middle

    std::vector<double> fm, hm, fy, hy_, fl, hl, fe, he;
    qint64 exportedRows = 0;
    try {
        frameFirstScreen(db, model, monthFrom, monthTo); // warm the cache
        handFirstScreen(db, monthFrom, monthTo);
        for (int r = 0; r < runs; ++r) {
            hy::bench::timePair(r, [&] { frameFirstScreen(db, model, monthFrom, monthTo); }, [&] { handFirstScreen(db, monthFrom, monthTo); }, fm, hm);
            hy::bench::timePair(r, [&] { frameFirstScreen(db, model, yearFrom, yearTo); }, [&] { handFirstScreen(db, yearFrom, yearTo); }, fy, hy_);
            hy::bench::timePair(r, [&] {
                lines.setQuery(linesSql, {{QStringLiteral(":key"), headId}}, lineColumns, QStringLiteral("id"));
                lines.footerText(0);
            }, [&] {
                Query q(db, QStringLiteral("SELECT COUNT(*), ") + db.moneyExpr(QStringLiteral("SUM(xsc.shuliang)")) + QStringLiteral(", SUM(")
                                + saleLineAmountSql(db, truncation) + QStringLiteral(") FROM xsc WHERE pid = :k"), {{":k", headId}});
                q.exec();
                q.next();
                Query p(db, QStringLiteral("SELECT xsc.id, xsc.spbianhao, sp.mingcheng, xsc.danjia, xsc.shuliang, ") + saleLineAmountSql(db, truncation)
                                + QStringLiteral(" FROM xsc LEFT JOIN sp ON sp.id = xsc.spbianhao WHERE xsc.pid = :k ORDER BY xsc.id LIMIT 256"),
                        {{":k", headId}});
                p.exec();
                while (p.next()) {
                }
            }, fl, hl);
        }
        frameFirstScreen(db, model, exportFrom, exportTo);
        exportedRows = model.totalRows();
        const int exportRuns = qMin(runs, 3);
        for (int r = 0; r < exportRuns; ++r) {
            hy::bench::timePair(r, [&] {
                QString err;
                if (!exportGrid(model, folder.filePath(QStringLiteral("frame.xlsx")), ExportFormat::Excel, {}, &err))
                    std::fprintf(stderr, "export failed: %s\n", qPrintable(err));
            }, [&] { handExport(db, exportFrom, exportTo, folder.filePath(QStringLiteral("hand.xlsx"))); }, fe, he);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "hy_bench_records: %s\n", qPrintable(e.message()));
        return 1;
    }

    auto line = [](const char *what, const std::vector<double> &frame, const std::vector<double> &hand) {
        const double f = median(frame), h = median(hand), r = hy::bench::pairedRatio(frame, hand);
        std::printf("%-44s frame %9.1f ms   by hand %9.1f ms   paired ratio %5.2f  (target <= 1.50) %s\n", what, f, h, r,
                    h > 0 && r <= 1.5 ? "ok" : "OVER");
    };
    std::printf("hy_bench_records: %d runs, medians\n", runs);
    line("会员消费查看, a month (first screen, footers)", fm, hm);
    line("会员消费查看, a year (first screen, footers)", fy, hy_);
    line("lines of one head", fl, hl);
    std::printf("export of %lld rows (xlsx):\n", qlonglong(exportedRows));
    line("  export", fe, he);

    if (scrollYear)
        frameFirstScreen(db, model, yearFrom, yearTo);
    else
        frameFirstScreen(db, model, monthFrom, monthTo);
    const long before = rssKb();
    QElapsedTimer t;
    t.start();
    while (model.canFetchMore({}))
        model.fetchMore({});
    std::printf(scrollYear ? "scrolled a year to its end:" : "scrolled a month to its end:");
    std::printf(" %d rows fetched in %.0f ms; memory %ld MB before, %ld MB after (+%ld MB)\n", model.rowCount(),
                double(t.elapsed()), before / 1024, rssKb() / 1024, (rssKb() - before) / 1024);
    return 0;
}
