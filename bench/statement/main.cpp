// The member consumption statistics on a seeded database, over a month and over a year: the statement as the
// window loads it (first screen, then footer sums, through the list model) against the same SQL by hand,
// with absolute times. The copy gets 2 000 transfers between members first (the seed writes none). Targets:
// first screen within 500 ms, the whole load at most 1.5 × by hand.
//
//   hy_bench_statement <seeded database> [--rounds N] [--plan]
#include "../listload.h"
#include "../seededcopy.h"

#include "core/helpers.h"
#include "core/money.h"
#include "records/memberstatement.h"

#include <QCoreApplication>

using namespace hy;
using namespace hy::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const SeededArgs given = seededArgs(args, "--rounds", 5);
    if (given.seeded.isEmpty()) {
        std::fprintf(stderr, "usage: hy_bench_statement <seeded database> [--rounds N] [--plan]\n");
        return 2;
    }
    const int rounds = given.count;
    SeededCopy shop;
    if (!shop.open(given.seeded, "hy_bench_statement"))
        return 2;
    Database &db = shop.db();
    {
        Transaction tx(db);
        const qint64 first = ScalarInteger(db, QStringLiteral("SELECT MIN(id) FROM hy"));
        const qint64 last = ScalarInteger(db, QStringLiteral("SELECT MAX(id) FROM hy"));
        for (int i = 0; i < 2000; ++i) {
            const qint64 f = first + (i * 7919LL) % (last - first + 1);
            const qint64 t = first + (i * 104729LL + 13) % (last - first + 1);
            exec(db,
                 QStringLiteral(
                     "INSERT INTO changehymoney (fkhbh, fcardno, tkhbh, tcardno, jine, DaiJQ, bz, riqi) VALUES (:f, '', :t, '', :j, 0, '', :d)"),
                 {{":f", f},
                  {":t", t},
                  {":j", Money::fromYuan(10 + i % 90).toDb()},
                  {":d", db.toDb(QDateTime(QDate(2023, 1, 1).addDays(i % 730), QTime(12, 0)))}});
        }
        tx.commit();
    }
    const QStringList sums = {QStringLiteral("QICHUYUE"),     QStringLiteral("QICHUDAIJINQ"), QStringLiteral("ZONGXF"),
                              QStringLiteral("XIANJINXF"),    QStringLiteral("CHUZHIKAXF"),   QStringLiteral("XINYONGKAXF"),
                              QStringLiteral("DAIJINQUANXF"), QStringLiteral("ZCHONGZHI"),    QStringLiteral("ZDAIJQ"),
                              QStringLiteral("QIMOYUE"),      QStringLiteral("QIMODAIJQ")};
    struct Case {
        const char *what;
        QDate from;
        QDate to;
        QString card;
    };
    const Case cases[] = {
        {"a month (2024-06)", QDate(2024, 6, 1), QDate(2024, 6, 30), {}},
        {"a year (2024)", QDate(2024, 1, 1), QDate(2024, 12, 31), {}},
    };
    std::printf("member consumption statistics, %d pairs each (sides alternated; medians, paired ratios)\n", rounds);
    for (const Case &c : cases) {
        const BuiltQuery q = MemberStatement::query(db, c.from, c.to, c.card);
        const ListLoad l{q.sql, q.params, MemberStatement::orderBy(), sums, {}, q.totalsSql, q.totalsParams};
        if (args.contains(QStringLiteral("--sql"))) {
            std::printf("%s\n", qPrintable(q.sql));
            for (auto it = q.params.begin(); it != q.params.end(); ++it)
                std::printf("  %s = %s\n", qPrintable(it.key()), qPrintable(it.value().toString()));
            continue;
        }
        if (args.contains(QStringLiteral("--plan")))
            std::printf("%s\n", qPrintable(db.queryPlan(q.sql, q.params)));
        if (!compareLoads(db, l, rounds, c.what, 500, 1.5))
            return 1;
    }
    return 0;
}
