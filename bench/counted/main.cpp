// Counted goods on a seeded database: the held goods of a member with 2 000 ledger rows (the consumption
// screen's grouping) and a five-line consumption commit, each through the counted-goods rules and, side by
// side, the same SQL written by hand (plain prepared statements, the same reads and writes). Prints both medians and their ratio (target: at most
// 1.5).
//
//   hy_bench_counted <seeded database> [--runs N] [--memory]
//
// The seeded file is copied into a scratch program folder first (--memory: on /dev/shm, so the disk's flush
// at every commit does not hide the rules' own cost); the copy gets the member's extra ledger rows.
#include "../support/benchrun.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "sales/countedgoods.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace hy;
using bench::median;

namespace {

void line(const char *what, double rules, double hand)
{
    // The ratio is rules over hand, so a value above 1 means the counted-goods rules are slower.
    std::printf("  %-34s rules %8.3f ms   by hand %8.3f ms   ratio %.2f (target <= 1.50)\n", what, rules, hand, rules / hand);
}

// The member gets purchases of 20 services at two prices and one use of each purchase: 2 000 rows.
qint64 prepareMember(Database &db)
{
    // The first member with a card kind is used; its old chongsp rows are deleted below, so its
    // ledger holds exactly the rows added here.
    Query m(db, QStringLiteral("SELECT MIN(id) FROM hy WHERE cardkindno <> 0"));
    m.exec();
    m.next();
    const qint64 member = m.value(0).toLongLong();
    Query g(db, QStringLiteral("SELECT id FROM sp ORDER BY id LIMIT 20"));
    g.exec();
    QVector<qint64> goods;
    while (g.next())
        goods << g.value(0).toLongLong();
    exec(db, QStringLiteral("DELETE FROM chongsp WHERE hybianhao = :m"), {{":m", member}});
    // All 2 000 inserts are committed in one transaction, so the preparation does not pay a flush
    // for every row.
    Transaction tx(db);
    // There are 1000 rounds of two rows, a purchase and a use. Good i % 20 costs 30 yuan when i is
    // odd and 25 when it is even; since 20 is even, each good always gets the same price (i = 3
    // gives goods[3] at 30), and each good gets 50 purchases and 50 uses.
    for (int i = 0; i < 1000; ++i) {
        const qint64 id = goods[i % goods.size()];
        const Money price = Money::fromYuan(i % 2 ? 30 : 25);
        exec(db,
             QStringLiteral("INSERT INTO chongsp (hybianhao, shuoming, spbianhao, shuliang, riqi, jine, danjia, zyid, zytc, JingBR) "
                            "VALUES (:m, :k, :g, 1000000, :d, :j, :p, 0, 0, 0)"),
             {{":m", member},
              {":k", kCountedBought},
              {":g", id},
              {":d", db.toDb(QDate(2026, 1, 1))},
              {":j", times(price, Quantity::fromWhole(100)).toDb()},
              {":p", price.toDb()}});
        // The use row books -10000 stored units against the same good and price, with JingBR -1;
        // the held total per group is therefore 50 × 1000000 − 50 × 10000 stored units.
        exec(db,
             QStringLiteral("INSERT INTO chongsp (hybianhao, shuoming, spbianhao, shuliang, riqi, jine, danjia, pid, zyid, zytc, JingBR) "
                            "VALUES (:m, :k, :g, -10000, :d, :p, :p, 0, 0, 0, -1)"),
             {{":m", member}, {":k", kCountedConsumed}, {":g", id}, {":d", db.toDb(QDate(2026, 1, 2))}, {":p", price.toDb()}});
    }
    tx.commit();
    return member;
}

// The held groups as a hand-written query would read them.
int heldByHand(Database &db, qint64 member)
{
    // A plain QSqlQuery is prepared on the raw connection, so this side bypasses the Query wrapper
    // that the rules go through.
    QSqlQuery q(db.connection());
    // The rows are grouped by good and price; groups with a negative price are left out, and only
    // groups that still hold a positive quantity are kept, joined to their goods for the display
    // fields.
    q.prepare(QStringLiteral("SELECT g.spbianhao, g.price, g.held, s.mingcheng, s.danwei, s.guige, s.xinghao, s.splx FROM "
                             "(SELECT spbianhao, COALESCE(danjia, 0) AS price, COALESCE(SUM(shuliang), 0) AS held FROM chongsp WHERE hybianhao = ? "
                             "AND COALESCE(danjia, 0) >= 0 GROUP BY spbianhao, COALESCE(danjia, 0) HAVING COALESCE(SUM(shuliang), 0) > 0) g "
                             "LEFT JOIN sp s ON s.id = g.spbianhao ORDER BY g.spbianhao, g.price"));
    q.addBindValue(member);
    q.exec();
    // The rows are turned into HeldGoods values just as the rules return them, so both sides
    // include the cost of that conversion.
    std::vector<HeldGoods> out;
    while (q.next()) {
        HeldGoods h;
        h.goodsId = q.value(0).toLongLong();
        h.unitPrice = Money::fromDb(q.value(1));
        h.remaining = Quantity::fromDb(q.value(2));
        h.name = q.value(3).toString();
        h.unit = q.value(4).toString();
        h.spec = q.value(5).toString();
        h.barcode = q.value(6).toString();
        h.type = q.value(7).toString();
        out.push_back(h);
    }
    return int(out.size());
}

// The same statements as the rules run, written out: the member and the lines' groups read again, the
// head and the five rows.
void commitByHand(Database &db, qint64 member, const QVector<ConsumptionLine> &lines, const QDate &day)
{
    Transaction tx(db);
    QSqlQuery m(db.connection());
    m.prepare(QStringLiteral("SELECT * FROM hy WHERE id = ?"));
    m.addBindValue(member);
    m.exec();
    m.next();
    QSqlQuery held(db.connection());
    // The five IN placeholders match the five lines of the draft; the member is bound first, then
    // the lines' goods in order.
    held.prepare(QStringLiteral("SELECT spbianhao, COALESCE(danjia, 0), COALESCE(SUM(shuliang), 0) FROM chongsp "
                                "WHERE hybianhao = ? AND spbianhao IN (?, ?, ?, ?, ?) AND COALESCE(danjia, 0) >= 0 "
                                "GROUP BY spbianhao, COALESCE(danjia, 0)"));
    held.addBindValue(member);
    for (const ConsumptionLine &l : lines)
        held.addBindValue(l.held.goodsId);
    held.exec();
    // The commit stops before writing anything when a group holds fewer than 100 stored units, the
    // quantity each line of the benchmark draft takes.
    while (held.next())
        if (held.value(2).toLongLong() < 100)
            return;
    Quantity total;
    for (const ConsumptionLine &l : lines)
        total += l.quantity;
    // The new head row's id becomes the pid of each line below, tying the five ledger rows to
    // their head.
    const qint64 head = insertReturningId(db, QStringLiteral("INSERT INTO chongspz (bz, riqi, zsl) VALUES ('', :d, :z)"),
                                          {{":d", db.toDb(day)}, {":z", total.toDb()}});
    for (const ConsumptionLine &l : lines)
        exec(db,
             QStringLiteral("INSERT INTO chongsp (hybianhao, shuoming, spbianhao, shuliang, riqi, jine, danjia, pid, zyid, zytc, zyid2, "
                            "zytc2, zyid3, zytc3, JingBR) VALUES (:m, :k, :g, :q, :d, :j, :p, :pid, 0, 0, 0, 0, 0, 0, -1)"),
             {{":m", member},
              {":k", kCountedConsumed},
              {":g", l.held.goodsId},
              {":q", (-l.quantity).toDb()},
              {":d", db.toDb(day)},
              {":j", l.amount().toDb()},
              {":p", l.held.unitPrice.toDb()},
              {":pid", head}});
    tx.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 200;
    bool memory = false;
    QString database;
    // Any argument that is not a flag is taken as the database, and the last one wins; --runs is
    // raised to at least 3.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size())
            runs = qMax(3, args[++i].toInt());
        else if (args[i] == u"--memory")
            memory = true;
        else
            database = args[i];
    }
    if (database.isEmpty() || !QFileInfo(database).isFile()) {
        std::fprintf(stderr, "usage: hy_bench_counted <seeded database> [--runs N] [--memory]   (make one with hy_seed)\n");
        return 2;
    }
    // --memory takes effect only where /dev/shm exists; otherwise the copy goes to the normal temp
    // folder.
    const bool shm = memory && QFileInfo(QStringLiteral("/dev/shm")).isDir();
    QTemporaryDir folder(shm ? QStringLiteral("/dev/shm/hy_bench_counted-XXXXXX") : QDir::tempPath() + QStringLiteral("/hy_bench_counted-XXXXXX"));
    QDir(folder.path()).mkpath(QStringLiteral("data"));
    const QString copy = folder.filePath(QStringLiteral("data/dizozivivovi.db"));
    if (!QFile::copy(QFileInfo(database).absoluteFilePath(), copy)) {
        std::fprintf(stderr, "hy_bench_counted: cannot copy %s\n", qPrintable(database));
        return 1;
    }
    Tdm module(folder.path());
    QString error;
    if (module.DataModuleCreate(&error) != Tdm::StartResult::Ok) {
        std::fprintf(stderr, "hy_bench_counted: the data module did not start: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = module.db();
    try {
        const qint64 member = prepareMember(db);
        const CountedGoodsLedger ledger(db);
        const QDate day(2026, 12, 16);

        // Both sides read the same groups (checked once), then alternate.
        const QVector<HeldGoods> held = ledger.heldByPrice(member, CountedGoodsLedger::Grouping::Consumption);
        // Both readings must find the same number of groups; the draft below takes every other
        // group, held[0], held[2] and so on up to held[8].
        if (held.size() != heldByHand(db, member) || held.size() < 5) {
            std::fprintf(stderr, "hy_bench_counted: the two readings differ\n");
            return 1;
        }
        std::vector<double> readRules, readHand, commitRules, commitHand;
        QElapsedTimer t;
        for (int i = 0; i < runs; ++i) {
            // start() resets the timer, so each measurement begins at zero.
            t.start();
            const int n = int(ledger.heldByPrice(member, CountedGoodsLedger::Grouping::Consumption).size());
            readRules.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            const int m = heldByHand(db, member);
            readHand.push_back(t.nsecsElapsed() / 1e6);
            // A run in which the two readings count different groups ends the benchmark with exit
            // code 1.
            if (n != m)
                return 1;
        }
        ConsumptionDraft draft;
        for (int i = 0; i < 5; ++i)
            draft.add(held[i * 2], Quantity::fromUnits(100), {}, {});
        ConsumptionInput in;
        in.memberId = member;
        in.lines = draft.lines();
        in.date = day;
        // Every commit adds ledger rows and lowers the held groups, so both sides work on a ledger
        // that grows and shrinks in step, run after run.
        for (int i = 0; i < runs; ++i) {
            t.start();
            const ConsumptionOutcome out = commitConsumption(db, in);
            commitRules.push_back(t.nsecsElapsed() / 1e6);
            if (!out.ok()) {
                std::fprintf(stderr, "hy_bench_counted: %s %s\n", qPrintable(out.message), qPrintable(out.detail));
                return 1;
            }
            t.start();
            commitByHand(db, member, in.lines, day);
            commitHand.push_back(t.nsecsElapsed() / 1e6);
        }
        // The final count shows that growth: for 200 runs, if every hand commit wrote its five
        // rows, the 2 000 starting rows become 2 000 + 200 × 10 = 4 000.
        Query rows(db, QStringLiteral("SELECT COUNT(*) FROM chongsp WHERE hybianhao = :m"), {{":m", member}});
        rows.exec();
        rows.next();
        std::printf("hy_bench_counted: %d runs, member %lld, %d held groups, %lld ledger rows at the end%s\n", runs, member, int(held.size()),
                    rows.value(0).toLongLong(), shm ? " (database on /dev/shm)" : "");
        line("held goods (2 000 ledger rows)", median(readRules), median(readHand));
        line("five-line consumption commit", median(commitRules), median(commitHand));
    } catch (const DbError &e) {
        std::fprintf(stderr, "hy_bench_counted: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
