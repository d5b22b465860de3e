// The staff commission lists on a seeded database: "总提成" (ten selects) and "会员消费提成" (sale lines and
// counted uses) over a year, for all staff and for one staff member, each loaded as the window loads it
// (first screen, then footers, through the list model) against the same statements by hand. Targets: the
// first screen within 500 ms, the whole load at most 1.5 × by hand.
//
//   hy_bench_staffqueries <seeded database> [--rounds N]
#include "../listload.h"
#include "../seededcopy.h"

#include "core/helpers.h"
#include "records/staffqueries.h"

#include <QCoreApplication>

using namespace hy;
using namespace hy::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const SeededArgs given = seededArgs(args, "--rounds", 5);
    if (given.seeded.isEmpty()) {
        std::fprintf(stderr, "usage: hy_bench_staffqueries <seeded database> [--rounds N]\n");
        return 2;
    }
    const int rounds = given.count;
    SeededCopy shop;
    if (!shop.open(given.seeded, "hy_bench_staffqueries"))
        return 2;
    Database &db = shop.db();
    const QDate from(2024, 1, 1);
    const QDate to(2024, 12, 31);
    const qint64 staff = ScalarInteger(db, QStringLiteral("SELECT MIN(id) FROM zy"));
    const QStringList lineSums = {QStringLiteral("jstc"), QStringLiteral("zltc"), QStringLiteral("xgtc")};
    struct Case {
        const char *what;
        BuiltQuery q;
        QStringList sums;
    };
    const Case cases[] = {
        {"总提成, a year, all staff", CommissionQuery::total(db, from, to, 0), {QStringLiteral("zytc")}},
        {"总提成, a year, one staff member", CommissionQuery::total(db, from, to, staff), {QStringLiteral("zytc")}},
        {"会员消费提成, a year, all staff", CommissionQuery::lines(db, {}, from, to, 0, StaffRole::Any, {}), lineSums},
        {"会员消费提成, a year, one technician", CommissionQuery::lines(db, {}, from, to, staff, StaffRole::Technician, {}), lineSums},
    };
    std::printf("staff commission lists, %d pairs each (sides alternated; medians, paired ratios)\n", rounds);
    for (const Case &c : cases) {
        const QStringList branches = SqlListModel::unionBranches(c.q.sql);
        if (args.contains(QStringLiteral("--sql"))) {
            std::printf("%s\n", qPrintable(c.q.sql));
            for (auto it = c.q.params.begin(); it != c.q.params.end(); ++it)
                std::printf("  %s = %s\n", qPrintable(it.key()), qPrintable(it.value().toString()));
            continue;
        }
        const ListLoad l{c.q.sql, c.q.params, CommissionQuery::orderBy(), c.sums, branches};
        if (!compareLoads(db, l, rounds, c.what, 500, 1.5))
            return 1;
        // For comparison: the union as one statement, as the list model ran it before it paged per branch.
        const ListLoad whole{c.q.sql, c.q.params, CommissionQuery::orderBy(), c.sums, {}};
        std::vector<double> first, all;
        for (int i = 0; i < qMax(1, rounds / 2); ++i) {
            const LoadTimes t = timedByHand(db, whole);
            first.push_back(t.firstMs);
            all.push_back(t.wholeMs);
        }
        std::printf("  the union as one statement, by hand: first screen %9.1f ms, with totals %9.1f ms\n", median(first), median(all));
    }
    return 0;
}
