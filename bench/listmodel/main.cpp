// The list model over the seeded shop's 1 000 000 sale lines (with each line's product name), newest first,
// with a count and two money sums as footers, as a record viewer shows them: the first screen (query,
// first page read), the footers after it, page 400 reached by key, and one page by position (OFFSET) at
// the same depth for comparison. The footers are checked against the same sums by hand, and timed against
// them in pairs (which goes first alternating; the paired ratio is the median of the per-pair ratios).
//
//   bench_listmodel <seeded database> [--runs N]
//
// With the PostgreSQL test server up (eval "$(scripts/pg-test-server start)"), the goods and the sale lines are
// copied to a database there (about a minute) and the same runs again.
//
// Target: the first screen ≤ 200 ms, the footers ≤ 200 ms after it.
#include "../support/benchshop.h"

#include "core/listmodel.h"
#include "core/money.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace hy;

namespace {

const QString kLines = QStringLiteral("SELECT c.id, c.pid, s.mingcheng, c.danjia, c.shuliang, c.zhekou, c.jine, c.zytc FROM xsc c "
                                      "LEFT JOIN sp s ON s.id = c.spbianhao");

QVector<SqlListModel::ColumnSpec> columns()
{
    using K = SqlListModel::Kind;
    using F = SqlListModel::Footer;
    return {{QStringLiteral("id"), QStringLiteral("编号"), K::Integer, F::Count}, {QStringLiteral("mingcheng"), QStringLiteral("商品名称")},
            {QStringLiteral("danjia"), QStringLiteral("单价"), K::Money},         {QStringLiteral("shuliang"), QStringLiteral("数量"), K::Quantity},
            {QStringLiteral("zhekou"), QStringLiteral("折扣"), K::Rate},          {QStringLiteral("jine"), QStringLiteral("金额"), K::Money, F::Sum},
            {QStringLiteral("zytc"), QStringLiteral("提成"), K::Money, F::Sum}};
}

// The runs on one engine; false when the footers or the sums by hand disagree with the plain sums.
bool measure(Database &db, int runs, const char *engine)
{
    Query hand(db, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(jine), 0), COALESCE(SUM(zytc), 0) FROM xsc"));
    hand.exec();
    hand.next();
    const qint64 lines = hand.value(0).toLongLong();
    const QString handSum = Money::fromDb(hand.value(1)).toString(2);
    const QString handCommission = Money::fromDb(hand.value(2)).toString(2);
    bool agreeByHand = true;

    // The same count and sums straight over the lines, the least the footers can cost: timed beside the
    // footers in each run, which goes first alternating.
    auto sumsByHand = [&] {
        QElapsedTimer t;
        t.start();
        Query q(db, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(jine), 0), COALESCE(SUM(zytc), 0) FROM xsc"));
        q.exec();
        q.next();
        agreeByHand = agreeByHand && q.value(0).toLongLong() == lines;
        return t.nsecsElapsed() / 1e6;
    };
    SqlListModel model(db);
    std::vector<double> first, footers, hands, deep, offset;
    bool agree = true;
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 1)
            hands.push_back(sumsByHand());
        QElapsedTimer t;
        t.start();
        model.setQuery(kLines, {}, columns(), QStringLiteral("id DESC"));
        for (int c = 0; c < model.columnCount(); ++c)
            model.data(model.index(model.rowCount() - 1, c));
        first.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const int total = model.totalRows();
        agree = agree && total == lines && model.footerText(5) == handSum && model.footerText(6) == handCommission;
        footers.push_back(t.nsecsElapsed() / 1e6);
        if (i % 2 == 0)
            hands.push_back(sumsByHand());
        // Page 400: the 399 pages before it, each by key from the last row.
        for (int p = 0; p < 398; ++p)
            model.fetchMore({});
        t.restart();
        model.fetchMore({});
        deep.push_back(t.nsecsElapsed() / 1e6);
        // The same page by position, as the list paged before.
        t.restart();
        Query q(db,
                QStringLiteral("SELECT * FROM (") + kLines + QStringLiteral(") hyq ORDER BY id DESC LIMIT 256 OFFSET ") + QString::number(399 * 256));
        q.exec();
        while (q.next())
            q.value(0);
        offset.push_back(t.nsecsElapsed() / 1e6);
    }
    const bench::Figures f = bench::summarise(first);
    const bench::Figures s = bench::summarise(footers);
    const bench::Figures d = bench::summarise(deep);
    const bench::Figures o = bench::summarise(offset);
    std::printf("list model over %lld sale lines with product names, newest first, %d runs (%s)\n", lines, runs, engine);
    std::printf("  first screen (query + first page):   min %7.1f med %7.1f ms (target <= 200 ms)\n", f.minMs, f.medianMs);
    const bench::Figures h = bench::summarise(hands);
    const double ratio = bench::pairedRatio(footers, hands);
    std::printf("  footers after it (count, two sums):  min %7.1f med %7.1f ms (%s the sums by hand; target <= 200 ms %s)\n", s.minMs, s.medianMs,
                agree ? "equal to" : "DIFFERENT FROM", s.medianMs <= 200 ? "met" : "NOT met");
    std::printf("  the same sums by hand over xsc:      min %7.1f med %7.1f ms (footers / by hand: paired ratio %.2f)\n", h.minMs, h.medianMs, ratio);
    std::printf("  page 400 by key:                     min %7.1f med %7.1f ms\n", d.minMs, d.medianMs);
    std::printf("  page 400 by position (OFFSET):       min %7.1f med %7.1f ms (the older paging, for comparison)\n", o.minMs, o.medianMs);
    return agree && agreeByHand;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bench::SeededArgs given = bench::seededArgs(app.arguments(), "--runs", 10);
    const int runs = qMax(1, given.count);
    QString seeded = given.seeded.isEmpty() ? QString() : QFileInfo(given.seeded).absoluteFilePath();
    if (!bench::seededFileArgument(seeded, "bench_listmodel <seeded database> [--runs N]"))
        return 2;
    QString error;
    bool ok = true;
    {
        // The seeded file only read, through a connection of its own: a data module's start and login would
        // write the login's row into it.
        Database seededShop(QStringLiteral("bench_listmodel_seeded"));
        if (!seededShop.openSqlite(seeded, false, &error)) {
            std::fprintf(stderr, "bench_listmodel: %s\n", qPrintable(error));
            return 1;
        }
        ok = measure(seededShop, runs, "SQLite");
    }
    auto server = bench::serverDatabase();
    if (!server)
        return ok ? 0 : 1;
    auto shop = bench::Shop::start(server->url, &error);
    if (!shop) {
        std::fprintf(stderr, "bench_listmodel: PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    Database &pg = shop->db();
    if (bench::copyRows(seeded, pg, QStringLiteral("sp")) <= 0 || bench::copyRows(seeded, pg, QStringLiteral("xsc")) <= 0) {
        std::fprintf(stderr, "bench_listmodel: the goods and lines were not copied to the server\n");
        return 1;
    }
    bench::vacuumAsAShopServer(pg, QStringLiteral("xsc"));
    ok = measure(pg, runs, "PostgreSQL") && ok;
    return ok ? 0 : 1;
}
