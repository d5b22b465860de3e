// The staff commission lists on a seeded database: "总提成" (the sale lines' three slots, counted goods,
// top-ups and introduced members) and "会员消费提成" (sale lines and counted uses) over a year, for all staff
// and for one staff member, each loaded as the window loads it (the list model's first screen, then its
// footers) against the least a list of them needs by hand: the same first page (the per-branch pages merged,
// the page kept prepared) and the count and sums as one plain sum per source table (the sale lines with
// their heads, counted goods, top-ups, members). The footers must equal those sums to the cent. Pairs
// alternate; the figures are medians and the median of the per-pair ratios. "总提成" for all staff is also timed
// against its floor, one plain sum per source (no count, no page). Targets: the first screen within 500 ms,
// the whole load at most 1.5 × by hand and at most 1.5 × the plain sums.
//
// With the PostgreSQL test server up (eval "$(scripts/pg-test-server start)"), the shop's staff, goods, sales,
// counted goods, top-ups and members are copied to a database there (a few minutes) and the same runs again.
//
//   hy_bench_staffqueries <seeded database> [--rounds N] [--sql]
#include "../listload.h"
#include "../seededcopy.h"
#include "../support/benchshop.h"

#include "core/helpers.h"
#include "records/staffqueries.h"

#include <QCoreApplication>

using namespace hy;
using namespace hy::bench;

namespace {

// One plain sum statement: its values (the count first, then the sums) added into the totals.
void addSums(Database &db, const QString &sql, const Params &params, qint64 &count, QVector<Money> &sums)
{
    Query q(db, sql, params);
    q.exec();
    q.next();
    count += q.value(0).toLongLong();
    for (int i = 0; i < sums.size(); ++i)
        sums[i] += Money::fromDb(q.value(i + 1));
}

std::pair<int, QStringList> shown(qint64 count, const QVector<Money> &sums)
{
    QStringList texts;
    for (const Money &m : sums)
        texts << m.toString(2);
    return {int(count), texts};
}

// A commission slot counted and summed where it carries an amount (and belongs to the staff member).
QString slotCount(const QString &amount, const QString &staff, bool oneStaff)
{
    const QString when = amount + QStringLiteral(" <> 0") + (oneStaff ? QStringLiteral(" AND ") + staff + QStringLiteral(" = :staff") : QString());
    return QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(when);
}
QString slotSum(const QString &amount, const QString &staff, bool oneStaff)
{
    const QString when = amount + QStringLiteral(" <> 0") + (oneStaff ? QStringLiteral(" AND ") + staff + QStringLiteral(" = :staff") : QString());
    return QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(when, amount);
}

// "总提成" by hand: one pass over each source table.
std::pair<int, QStringList> totalByHand(Database &db, const Params &range, qint64 staff)
{
    const bool one = staff != 0;
    Params p = range;
    if (one)
        p.insert(QStringLiteral(":staff"), staff);
    qint64 count = 0;
    QVector<Money> sums(1);
    auto slotSums = [&](const QString &table, const QStringList &pairs) {
        QStringList counts, amounts;
        for (int i = 0; i + 1 < pairs.size(); i += 2) {
            counts << slotCount(table + u'.' + pairs[i], table + u'.' + pairs[i + 1], one);
            amounts << slotSum(table + u'.' + pairs[i], table + u'.' + pairs[i + 1], one);
        }
        return QStringLiteral("SUM(%1), SUM(%2)").arg(counts.join(QStringLiteral(" + ")), amounts.join(QStringLiteral(" + ")));
    };
    const QStringList lineSlots{QStringLiteral("zytc"),  QStringLiteral("zyid"),  QStringLiteral("zytc2"),
                                QStringLiteral("zyid2"), QStringLiteral("zytc3"), QStringLiteral("zyid3")};
    addSums(db,
            QStringLiteral("SELECT ") + slotSums(QStringLiteral("xsc"), lineSlots)
                + QStringLiteral(" FROM xs INNER JOIN xsc ON xsc.pid = xs.id WHERE xs.buyriqi >= :from AND xs.buyriqi < :to"),
            p, count, sums);
    addSums(db,
            QStringLiteral("SELECT ") + slotSums(QStringLiteral("chongsp"), lineSlots.mid(0, 4))
                + QStringLiteral(" FROM chongsp WHERE chongsp.riqi >= :from AND chongsp.riqi < :to AND chongsp.shuoming = '会员充次'"),
            p, count, sums);
    addSums(db,
            QStringLiteral("SELECT ") + slotSums(QStringLiteral("chongsp"), lineSlots)
                + QStringLiteral(" FROM chongsp WHERE chongsp.riqi >= :from AND chongsp.riqi < :to AND chongsp.shuoming = '会员消费预存商品'"),
            p, count, sums);
    addSums(db,
            QStringLiteral("SELECT ") + slotSums(QStringLiteral("hychongmoney"), lineSlots.mid(0, 2))
                + QStringLiteral(" FROM hychongmoney WHERE hychongmoney.riqi >= :from AND hychongmoney.riqi < :to "
                                 "AND COALESCE(hychongmoney.shuoming, '') <> '会员退卡'"),
            p, count, sums);
    addSums(db,
            QStringLiteral("SELECT ") + slotSums(QStringLiteral("hy"), lineSlots.mid(0, 2))
                + QStringLiteral(" FROM hy WHERE hy.bkriqi >= :from AND hy.bkriqi < :to"),
            p, count, sums);
    return shown(count, sums);
}

// "总提成" for all staff at its floor: one plain sum per source (the sale lines with their heads, counted
// goods bought and used, top-ups, introduced members), no count, no page. Its total must equal the list's.
QString totalPlainSums(Database &db, const Params &range)
{
    const char *statements[] =
        {"SELECT SUM(xsc.zytc + xsc.zytc2 + xsc.zytc3) FROM xs INNER JOIN xsc ON xsc.pid = xs.id WHERE xs.buyriqi >= :from AND xs.buyriqi < :to",
         // counted goods bought pay two slots, counted uses three
         "SELECT SUM(chongsp.zytc + chongsp.zytc2 + CASE WHEN chongsp.shuoming = '会员消费预存商品' THEN chongsp.zytc3 ELSE 0 END) FROM chongsp "
         "WHERE chongsp.riqi >= :from AND chongsp.riqi < :to AND chongsp.shuoming IN ('会员充次', '会员消费预存商品')",
         "SELECT SUM(hychongmoney.zytc) FROM hychongmoney WHERE hychongmoney.riqi >= :from AND hychongmoney.riqi < :to "
         "AND COALESCE(hychongmoney.shuoming, '') <> '会员退卡'",
         "SELECT SUM(hy.zytc) FROM hy WHERE hy.bkriqi >= :from AND hy.bkriqi < :to"};
    Money total;
    for (const char *sql : statements) {
        Query q(db, QString::fromUtf8(sql), range);
        q.exec();
        q.next();
        total += Money::fromDb(q.value(0));
    }
    return total.toString(2);
}

// The whole load of "总提成" for all staff (first screen and footers, as the window loads it) against its
// plain sums, in pairs whose first side alternates; false when the totals differ.
bool compareWithPlainSums(Database &db, const ListLoad &l, const Params &range, int rounds)
{
    std::vector<double> load, plain, footers;
    QString listed, summed;
    for (int round = 0; round < rounds + 1; ++round) {
        LoadTimes model;
        double plainMs = 0;
        auto viaModel = [&] { model = timedThroughModel(db, l); };
        auto viaSums = [&] { plainMs = timeMs([&] { summed = totalPlainSums(db, range); }); };
        if (round % 2 == 0) {
            viaModel();
            viaSums();
        } else {
            viaSums();
            viaModel();
        }
        listed = model.sums.value(0);
        if (round == 0)
            continue; // a warm-up of both
        load.push_back(model.wholeMs);
        footers.push_back(model.wholeMs - model.firstMs);
        plain.push_back(plainMs);
    }
    if (listed != summed) {
        std::fprintf(stderr, "总提成: the footer %s differs from the plain sums' %s\n", qPrintable(listed), qPrintable(summed));
        return false;
    }
    const double ratio = pairedRatio(load, plain);
    std::printf("  总提成, a year, all staff, against its plain sums (one per source, total %s): plain med %.1f ms, whole load med %.1f ms "
                "(its footers %.1f ms), paired ratio %.2f (target <= 1.5) %s; footers alone %.2f\n",
                qPrintable(summed), median(plain), median(load), median(footers), ratio, ratio <= 1.5 ? "met" : "NOT met",
                pairedRatio(footers, plain));
    return true;
}

// "会员消费提成" by hand: the lines (with the checkouts the list joins) and the counted uses, each summed once.
std::pair<int, QStringList> linesByHand(Database &db, const Params &range, qint64 technician)
{
    Params p = range;
    if (technician != 0)
        p.insert(QStringLiteral(":staff"), technician);
    auto staff = [&](const QString &table) { return technician != 0 ? QStringLiteral(" AND %1.zyid = :staff").arg(table) : QString(); };
    qint64 count = 0;
    QVector<Money> sums(3);
    const QString sum = QStringLiteral("SELECT COUNT(*), SUM(%1.zytc), SUM(%1.zytc2), SUM(%1.zytc3) FROM ");
    addSums(db,
            sum.arg(u"xsc")
                + QStringLiteral("xs INNER JOIN xsc ON xsc.pid = xs.id LEFT JOIN xsjiezhang ON xsjiezhang.xsid = xs.id "
                                 "WHERE xs.buyriqi >= :from AND xs.buyriqi < :to")
                + staff(QStringLiteral("xsc")),
            p, count, sums);
    addSums(db,
            sum.arg(u"chongsp")
                + QStringLiteral("chongsp WHERE chongsp.riqi >= :from AND chongsp.riqi < :to AND chongsp.shuoming = '会员消费预存商品'")
                + staff(QStringLiteral("chongsp")),
            p, count, sums);
    return shown(count, sums);
}

// The four lists on one engine; false when a list's footers differ from its plain sums.
bool runCases(Database &db, int rounds, bool printSql, const char *engine)
{
    const QDate from(2024, 1, 1);
    const QDate to(2024, 12, 31);
    const Params range{{QStringLiteral(":from"), db.toDb(from)}, {QStringLiteral(":to"), db.toDb(to.addDays(1))}};
    const qint64 staff = ScalarInteger(db, QStringLiteral("SELECT MIN(id) FROM zy"));
    const QStringList lineSums = {QStringLiteral("jstc"), QStringLiteral("zltc"), QStringLiteral("xgtc")};
    struct Case {
        const char *what;
        BuiltQuery q;
        QStringList sums;
        TotalsByHand plain;
    };
    const Case cases[] = {
        {"总提成, a year, all staff", CommissionQuery::total(db, from, to, 0), {QStringLiteral("zytc")}, [&] { return totalByHand(db, range, 0); }},
        {"总提成, a year, one staff member",
         CommissionQuery::total(db, from, to, staff),
         {QStringLiteral("zytc")},
         [&] { return totalByHand(db, range, staff); }},
        {"会员消费提成, a year, all staff", CommissionQuery::lines(db, {}, from, to, 0, StaffRole::Any, {}), lineSums,
         [&] { return linesByHand(db, range, 0); }},
        {"会员消费提成, a year, one technician", CommissionQuery::lines(db, {}, from, to, staff, StaffRole::Technician, {}), lineSums,
         [&] { return linesByHand(db, range, staff); }},
    };
    std::printf("staff commission lists on %s, %d pairs each (sides alternated; medians, paired ratios); by hand: the same first\n"
                "page and one plain sum per source table\n",
                engine, rounds);
    for (const Case &c : cases) {
        const QStringList branches = SqlListModel::unionBranches(c.q.sql);
        if (printSql) {
            std::printf("%s\n", qPrintable(c.q.sql));
            for (auto it = c.q.params.begin(); it != c.q.params.end(); ++it)
                std::printf("  %s = %s\n", qPrintable(it.key()), qPrintable(it.value().toString()));
            continue;
        }
        const ListLoad l{c.q.sql, c.q.params, CommissionQuery::orderBy(), c.sums, branches, c.q.totalsSql, c.q.totalsParams};
        if (!compareLoads(db, l, rounds, c.what, 500, 1.5, c.plain))
            return false;
        if (&c == &cases[0] && !compareWithPlainSums(db, l, range, rounds))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const SeededArgs given = seededArgs(args, "--rounds", 5);
    if (given.seeded.isEmpty()) {
        std::fprintf(stderr, "usage: hy_bench_staffqueries <seeded database> [--rounds N] [--sql]\n");
        return 2;
    }
    const bool printSql = args.contains(QStringLiteral("--sql"));
    {
        SeededCopy shop;
        if (!shop.open(given.seeded, "hy_bench_staffqueries"))
            return 2;
        if (!runCases(shop.db(), given.count, printSql, "SQLite"))
            return 1;
    }
    auto server = serverDatabase();
    if (!server || printSql)
        return 0;
    try {
        QString error;
        auto shop = Shop::start(server->url, &error);
        if (!shop) {
            std::fprintf(stderr, "hy_bench_staffqueries: PostgreSQL: %s\n", qPrintable(error));
            return 1;
        }
        Database &pg = shop->db();
        exec(pg, QStringLiteral("DELETE FROM zy"));
        QElapsedTimer copying;
        copying.start();
        const QString seeded = QFileInfo(given.seeded).absoluteFilePath();
        const QStringList tables = {QStringLiteral("zy"),         QStringLiteral("sp"),      QStringLiteral("xs"),          QStringLiteral("xsc"),
                                    QStringLiteral("xsjiezhang"), QStringLiteral("chongsp"), QStringLiteral("hychongmoney")};
        for (const QString &table : tables)
            if (copyRows(seeded, pg, table) < 0) {
                std::fprintf(stderr, "hy_bench_staffqueries: %s was not copied to the server\n", qPrintable(table));
                return 1;
            }
        if (copyMembers(seeded, pg) <= 0) {
            std::fprintf(stderr, "hy_bench_staffqueries: the members were not copied to the server\n");
            return 1;
        }
        vacuumAsAShopServer(pg);
        std::printf("PostgreSQL: the shop's staff, goods, sales, counted goods, top-ups and members copied in %.0f s\n",
                    double(copying.elapsed()) / 1000);
        return runCases(pg, given.count, false, "PostgreSQL") ? 0 : 1;
    } catch (const DbError &e) {
        std::fprintf(stderr, "hy_bench_staffqueries: PostgreSQL: %s\n", qPrintable(e.message()));
        return 1;
    }
}
