// The staff commission lists on a seeded database: "总提成" (ten selects) and "会员消费提成" (sale lines and
// counted uses) over a year, for all staff and for one staff member, each loaded as the window loads it
// (first screen and footers through the list model) against the same SQL by hand. Target: at most 1.5 ×.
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
    const SeededArgs given = seededArgs(args, "--rounds", 7);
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
    std::printf("staff commission lists (median of %d rounds each)\n", rounds);
    for (const Case &c : cases) {
        const ListLoad l{c.q.sql, c.q.params, CommissionQuery::orderBy(), c.sums};
        const int a = loadThroughModel(db, l);
        const int b = loadByHand(db, l);
        if (a != b) {
            std::fprintf(stderr, "%s: %d rows through the model, %d by hand\n", c.what, a, b);
            return 1;
        }
        const auto [program, hand] = alternate(rounds, [&] { loadThroughModel(db, l); }, [&] { loadByHand(db, l); });
        std::printf("%s (%d rows)\n", c.what, a);
        report("  window load", program, hand, 1.5);
    }
    return 0;
}
