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
#include "core/quantity.h"
#include "core/ui/gridexport.h"
#include "platform/sheet/workbooknumbers.h"
#include "records/salerecords.h"
#include "../support/benchshop.h"

#include <QSqlRecord>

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

// Returns the resident set size in kB from the VmRSS line of /proc/self/status, or 0 when the file
// cannot be opened or has no such line. For example, "VmRSS:   123456 kB" becomes "123456 kB"
// after mid(6) and trimming, and its first field gives 123456.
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
    // Only the first column carries a Caption footer with its text, and only jine carries a Sum
    // footer. The export below uses the DateTime and Date kinds to choose cell formats.
    return {{QStringLiteral("czhymc"), QStringLiteral("会员姓名"), Kind::Text, Footer::Caption, 0, QStringLiteral("合计")},
            {QStringLiteral("hycardno"), QStringLiteral("会员卡号")},
            {QStringLiteral("buyriqi"), QStringLiteral("消费日期"), Kind::DateTime},
            {QStringLiteral("KeHZDH"), QStringLiteral("客户账单")},
            {QStringLiteral("area"), QStringLiteral("描述")},
            {QStringLiteral("dianhua"), QStringLiteral("电话")},
            {QStringLiteral("dizhi"), QStringLiteral("地址")},
            {QStringLiteral("cpbianhao"), QStringLiteral("消费描述")},
            {QStringLiteral("jine"), QStringLiteral("金额"), Kind::Money, Footer::Sum},
            {QStringLiteral("jifen"), QStringLiteral("积分"), Kind::Points},
            {QStringLiteral("bkriqi"), QStringLiteral("办卡日期"), Kind::Date},
            {QStringLiteral("zymc"), QStringLiteral("经办人")}};
}

// Selects 15 columns, which matches the fixed width of 15 read in handFirstScreen. The date range
// is half-open: :b is the day after the last day.
const char *kHandSelect =
    "SELECT xs.id, hy.mingcheng AS czhymc, xs.hycardno, xs.buyriqi, xs.KeHZDH, hy.area, hy.dianhua, hy.dizhi, xs.cpbianhao, xs.jine, xs.jifen, "
    "hy.bkriqi, zy.mingcheng AS zymc, xs.other1, hy.pinyin FROM xs LEFT JOIN hy ON hy.id = xs.hybianhao LEFT JOIN zy ON zy.id = xs.zyid "
    "WHERE xs.buyriqi >= :a AND xs.buyriqi < :b";

// The first screen by hand: the sums and the first page, read into plain rows.
void handFirstScreen(Database &db, const QDate &from, const QDate &to)
{
    // Adding a day makes the last day whole under "<". For example, a month ending 2024-03-31
    // binds :b to 2024-04-01, so sales late on the 31st count.
    const Params p{{":a", db.toDb(from)}, {":b", db.toDb(to.addDays(1))}};
    Query sum(db, QStringLiteral("SELECT COUNT(*), SUM(xs.jine) FROM xs WHERE xs.buyriqi >= :a AND xs.buyriqi < :b"), p);
    sum.exec();
    sum.next();
    // Stored through a volatile so that reading both values is not dropped as unused.
    volatile qint64 total = Money::fromDb(sum.value(1)).units() + sum.value(0).toLongLong();
    (void)total;
    // Takes 256 rows in the model's order "buyriqi, id" to stand for the first page.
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

// Builds the viewer statement in Search mode for the date range and hands it to the model with the
// order key "buyriqi, id".
void frameFirstScreen(Database &db, SqlListModel &model, const QDate &from, const QDate &to)
{
    const BuiltQuery q = buildViewerQuery(db, saleHeadsQuery(), {from, to, {}, ViewerInputs::Mode::Search, {}});
    model.setQuery(q.sql, q.params, headColumns(), QStringLiteral("buyriqi, id"));
    // The screen is whole with its footers (they follow the rows from the event loop).
    model.footerText(0);
}

// The same workbook by hand: the rows of the viewer's statement in the list's order, written cell by cell
// through the same library calls as the exporter (formats, widths, frozen titles, the footer row, a file
// beside the target moved over it).
void handExport(Database &db, const QDate &from, const QDate &to, const QStringList &footers, const QString &path)
{
    // Writes to the path plus ".part" first. writeExactNumbers then produces the target from that
    // file, and the partial file is removed afterwards.
    const BuiltQuery built = buildViewerQuery(db, saleHeadsQuery(), {from, to, {}, ViewerInputs::Mode::Search, {}});
    const QString partial = path + QStringLiteral(".part");
    const QByteArray name = QFile::encodeName(partial);
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter flushes each row as it goes and expects rows in
    // ascending order, which is why the rows are written strictly one after another. Zip64 lets
    // the package grow past the plain zip size limits.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    lxw_format *title = workbook_add_format(book);
    format_set_bold(title);
    format_set_align(title, LXW_ALIGN_CENTER);
    format_set_bg_color(title, 0xE9EDF2);
    format_set_border(title, LXW_BORDER_THIN);
    lxw_format *money = workbook_add_format(book);
    format_set_num_format(money, "0.00");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format *foot = workbook_add_format(book);
    format_set_bold(foot);
    lxw_format *footMoney = workbook_add_format(book);
    format_set_bold(footMoney);
    format_set_num_format(footMoney, "0.00");
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    const auto columns = headColumns();
    // Estimates each width from its caption. Characters above U+2E80 count 2.1 and others 1.1; the
    // total gets 2 added and is kept within 10 to 60. For example, "会员姓名" gives 8.4 + 2 = 10.4,
    // while "金额" gives 6.2, raised to 10. DateTime columns are fixed at 20.
    for (int c = 0; c < columns.size(); ++c) {
        double w = 0;
        for (QChar ch : columns[c].caption)
            w += ch.unicode() > 0x2e80 ? 2.1 : 1.1;
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), columns[c].kind == Kind::DateTime ? 20 : qBound(10.0, w + 2, 60.0), nullptr);
    }
    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), columns[c].caption.toUtf8().constData(), title);
    // Freezes the caption row so it stays in view while scrolling.
    worksheet_freeze_panes(ws, 1, 0);
    // Wraps the viewer statement so its rows come in the list's order, buyriqi then id.
    Query q(db, QStringLiteral("SELECT * FROM (") + built.sql + QStringLiteral(") q ORDER BY q.buyriqi, q.id"), built.params);
    q.raw().setForwardOnly(true);
    q.exec();
    QVector<int> fields;
    const QSqlRecord record = q.raw().record();
    // Finds each declared field's position by name in the result, so the cells follow the column
    // order rather than the select order.
    for (const auto &c : columns)
        fields << record.indexOf(c.field);
    lxw_row_t row = 1;
    while (q.next()) {
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant v = q.value(fields[c]);
            // Money cells are written on every row. Float and Points cells are skipped when NULL,
            // date cells when the value does not parse to a valid date-time, and text cells when
            // empty.
            switch (columns[c].kind) {
            case Kind::Money:
                worksheet_write_number(ws, row, lxw_col_t(c), Money::fromDb(v).toDouble(), money);
                break;
            case Kind::Float:
                if (!v.isNull())
                    worksheet_write_number(ws, row, lxw_col_t(c), v.toDouble(), nullptr);
                break;
            case Kind::Points:
                if (!v.isNull())
                    worksheet_write_number(ws, row, lxw_col_t(c), Quantity::fromDb(v).toDouble(), nullptr);
                break;
            case Kind::Date:
            case Kind::DateTime: {
                const QDateTime dt = Database::dateTimeFromDb(v);
                if (dt.isValid()) {
                    lxw_datetime d{dt.date().year(), dt.date().month(),  dt.date().day(),
                                   dt.time().hour(), dt.time().minute(), double(dt.time().second())};
                    worksheet_write_datetime(ws, row, lxw_col_t(c), &d, columns[c].kind == Kind::Date ? date : dateTime);
                }
                break;
            }
            default:
                if (const QString text = v.toString(); !text.isEmpty())
                    worksheet_write_string(ws, row, lxw_col_t(c), text.toUtf8().constData(), nullptr);
            }
        }
        ++row;
    }
    // Puts the footer row right after the last data row. A Sum footer is parsed back from the
    // model's money text into a number; any other non-empty footer, such as the caption "合计", is
    // written as bold text.
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].footer == Footer::Sum) {
            worksheet_write_number(ws, row, lxw_col_t(c), Money::parse(footers[c])->toDouble(), footMoney);
        } else if (!footers[c].isEmpty()) {
            worksheet_write_string(ws, row, lxw_col_t(c), footers[c].toUtf8().constData(), foot);
        }
    }
    // Closing the workbook is what writes the partial file to disk.
    workbook_close(book);
    // As the exporter does: the amount and points columns get their exact decimal texts.
    QVector<bool> exactColumns;
    for (const auto &c : columns)
        exactColumns << (c.kind == Kind::Money || c.kind == Kind::Points);
    // Reads the partial workbook and writes the target, giving the Money and Points columns exact
    // decimal texts.
    writeExactNumbers(partial, path, exactColumns, nullptr);
    QFile::remove(partial);
}

// The export of about 100 000 heads through the exporter against the hand loop, in pairs.
void exportPairs(Database &db, const QString &folder, int runs, const char *engine)
{
    const QDate exportFrom(2023, 3, 1), exportTo(2023, 10, 31); // about 100 000 heads
    SqlListModel model(db);
    frameFirstScreen(db, model, exportFrom, exportTo);
    const qint64 rows = model.totalRows();
    QStringList footers;
    for (int c = 0; c < model.columnCount(); ++c)
        footers << model.footerText(c);
    std::vector<double> fe, he;
    for (int r = 0; r < runs; ++r) {
        hy::bench::timePair(
            r,
            [&] {
                QString err;
                // A failed export is only reported. Its time still enters the medians.
                if (!exportGrid(model, folder + QStringLiteral("/frame.xlsx"), ExportFormat::Excel, {}, &err))
                    std::fprintf(stderr, "export failed: %s\n", qPrintable(err));
            },
            [&] { handExport(db, exportFrom, exportTo, footers, folder + QStringLiteral("/hand.xlsx")); }, fe, he);
    }
    const double f = median(fe), h = median(he), ratio = hy::bench::pairedRatio(fe, he);
    // The result reads "ok" only when the hand median is above zero and the paired ratio is at
    // most 1.5.
    std::printf("%s: export of %lld rows (xlsx): frame %9.1f ms   by hand %9.1f ms   paired ratio %5.2f  (target <= 1.50) %s\n", engine,
                qlonglong(rows), f, h, ratio, h > 0 && ratio <= 1.5 ? "ok" : "OVER");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString database;
    int runs = 5;
    bool scrollYear = false;
    // Any argument that is not a flag is taken as the database, so the last such argument wins. A
    // --runs value below 1 becomes 1.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--scroll-year")
            scrollYear = true;
        else if (args[i] == u"--runs" && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else
            database = args[i];
    }
    // Exit code 2 is kept for usage errors and exit code 1 for start or database failures.
    if (database.isEmpty() || !QFileInfo(database).isFile()) {
        std::fprintf(stderr, "usage: hy_bench_records <seeded database> [--runs N]   (make one with hy_seed)\n");
        return 2;
    }
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("data"));
    QFile ini(folder.filePath(QStringLiteral("data/sys.ini")));
    ini.open(QIODevice::WriteOnly);
    // The ini names the seeded file by its absolute path, so the data module opens it in place
    // rather than a copy. This program only reads and exports.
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
    SqlListModel model(db);
    SqlListModel lines(db);
    const PrecisionSetting truncation;
    const QString linesSql = saleLinesSql(db, truncation);
    const QVector<SqlListModel::ColumnSpec> lineColumns = {{QStringLiteral("spbianhao"), QStringLiteral("商品编号"), Kind::Integer, Footer::Caption,
                                                            0, QStringLiteral("合计")},
                                                           {QStringLiteral("spmc"), QStringLiteral("商品名称")},
                                                           {QStringLiteral("danjia"), QStringLiteral("单价"), Kind::Money},
                                                           {QStringLiteral("shuliang"), QStringLiteral("数量"), Kind::Quantity, Footer::Sum},
                                                           {QStringLiteral("jine"), QStringLiteral("金额"), Kind::Money, Footer::Sum}};
    // Takes the largest head id used by any line, then halves it. For example, a largest pid of
    // 200000 gives head 100000.
    Query maxHead(db, QStringLiteral("SELECT pid FROM xsc ORDER BY pid DESC LIMIT 1"));
    maxHead.exec();
    maxHead.next();
    const qint64 headId = maxHead.value(0).toLongLong() / 2; // a head in the middle

    // The samples are frame/hand pairs for the month, the year and one head's lines, in that
    // order. The year's hand vector is hy_ because hy names the namespace.
    std::vector<double> fm, hm, fy, hy_, fl, hl;
    try {
        frameFirstScreen(db, model, monthFrom, monthTo); // warm the cache
        // Both sides run once before timing, so neither pays the first reads of the file alone.
        handFirstScreen(db, monthFrom, monthTo);
        for (int r = 0; r < runs; ++r) {
            hy::bench::timePair(
                r, [&] { frameFirstScreen(db, model, monthFrom, monthTo); }, [&] { handFirstScreen(db, monthFrom, monthTo); }, fm, hm);
            hy::bench::timePair(
                r, [&] { frameFirstScreen(db, model, yearFrom, yearTo); }, [&] { handFirstScreen(db, yearFrom, yearTo); }, fy, hy_);
            hy::bench::timePair(
                r,
                [&] {
                    // The lines model is filtered by :key, and its footers (Sum on shuliang and
                    // jine) are forced like the heads screen.
                    lines.setQuery(linesSql, {{QStringLiteral(":key"), headId}}, lineColumns, QStringLiteral("id"));
                    lines.footerText(0);
                },
                [&] {
                    // The hand version of the lines screen: the count and the sums for the head,
                    // then a 256-row page in id order stepped through without reading values.
                    Query q(db,
                            QStringLiteral("SELECT COUNT(*), ") + db.moneyExpr(QStringLiteral("SUM(xsc.shuliang)")) + QStringLiteral(", SUM(")
                                + saleLineAmountSql(db, truncation) + QStringLiteral(") FROM xsc WHERE pid = :k"),
                            {{":k", headId}});
                    q.exec();
                    q.next();
                    Query p(db,
                            QStringLiteral("SELECT xsc.id, xsc.spbianhao, sp.mingcheng, xsc.danjia, xsc.shuliang, ")
                                + saleLineAmountSql(db, truncation)
                                + QStringLiteral(" FROM xsc LEFT JOIN sp ON sp.id = xsc.spbianhao WHERE xsc.pid = :k ORDER BY xsc.id LIMIT 256"),
                            {{":k", headId}});
                    p.exec();
                    while (p.next()) {
                    }
                },
                fl, hl);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "hy_bench_records: %s\n", qPrintable(e.message()));
        return 1;
    }

    // Prints the frame median, the hand median, the paired ratio and "ok" or "OVER" for one pair
    // of sample sets.
    auto line = [](const char *what, const std::vector<double> &frame, const std::vector<double> &hand) {
        const double f = median(frame), h = median(hand), r = hy::bench::pairedRatio(frame, hand);
        std::printf("%-44s frame %9.1f ms   by hand %9.1f ms   paired ratio %5.2f  (target <= 1.50) %s\n", what, f, h, r,
                    h > 0 && r <= 1.5 ? "ok" : "OVER");
    };
    std::printf("hy_bench_records: %d runs, medians\n", runs);
    line("会员消费查看, a month (first screen, footers)", fm, hm);
    line("会员消费查看, a year (first screen, footers)", fy, hy_);
    line("lines of one head", fl, hl);
    try {
        // The export is heavy, so it runs at most three times.
        exportPairs(db, folder.path(), qMin(runs, 3), "SQLite");
    } catch (const DbError &e) {
        std::fprintf(stderr, "hy_bench_records: %s\n", qPrintable(e.message()));
        return 1;
    }

    // Resets the model to its first screen before measuring the scroll, so the fetch starts from
    // the first page.
    if (scrollYear)
        frameFirstScreen(db, model, yearFrom, yearTo);
    else
        frameFirstScreen(db, model, monthFrom, monthTo);
    const long before = rssKb();
    QElapsedTimer t;
    t.start();
    // Fetches top-level rows (empty parent index) until the model has none left. This stands for
    // scrolling to the end.
    while (model.canFetchMore({}))
        model.fetchMore({});
    std::printf(scrollYear ? "scrolled a year to its end:" : "scrolled a month to its end:");
    // rssKb() is read twice here, so the "after" figure and the increase come from separate
    // readings.
    std::printf(" %d rows fetched in %.0f ms; memory %ld MB before, %ld MB after (+%ld MB)\n", model.rowCount(), double(t.elapsed()), before / 1024,
                rssKb() / 1024, (rssKb() - before) / 1024);

    // The same export on PostgreSQL: the seeded members, staff and the heads of the exported months copied
    // to a database of the test server.
    auto server = hy::bench::serverDatabase();
    // A missing server is not a failure: the SQLite results stand and the exit code is 0.
    if (!server) {
        std::printf("PostgreSQL: no server (eval \"$(scripts/pg-test-server start)\" first)\n");
        return 0;
    }
    try {
        auto shop = hy::bench::Shop::start(server->url, &error);
        if (!shop) {
            std::fprintf(stderr, "hy_bench_records: PostgreSQL: %s\n", qPrintable(error));
            return 1;
        }
        Database &pg = shop->db();
        // Empties zy so the copied staff rows are the only ones on the server.
        exec(pg, QStringLiteral("DELETE FROM zy"));
        QElapsedTimer copying;
        copying.start();
        // Copies the heads of 2023-03-01 up to, but excluding, 2023-11-01. These are the same
        // months the export covers, March to October.
        const int heads =
            hy::bench::copyRows(database, pg, QStringLiteral("xs"), QStringLiteral("buyriqi >= '2023-03-01' AND buyriqi < '2023-11-01'"));
        // A staff copy below zero, or no members or heads copied, stops the run with exit code 1.
        if (hy::bench::copyRows(database, pg, QStringLiteral("zy")) < 0 || hy::bench::copyMembers(database, pg) <= 0 || heads <= 0) {
            std::fprintf(stderr, "hy_bench_records: the seed was not copied to the server\n");
            return 1;
        }
        std::printf("PostgreSQL: %d heads, the members and staff copied in %.0f s\n", heads, double(copying.elapsed()) / 1000);
        QTemporaryDir pgFolder;
        exportPairs(pg, pgFolder.path(), qMin(runs, 3), "PostgreSQL");
    } catch (const DbError &e) {
        std::fprintf(stderr, "hy_bench_records: PostgreSQL: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
