// The operation log viewer's day tree over 1 000 000 log rows: the grouping read and the tree built by the
// log rules against the same SQL read by hand (a plain prepared query, days folded in a loop). A second
// figure: one day's list as the window loads it against the same SQL by hand. The rows go into a copy of a
// seeded database, spread over three years. Target: at most 1.5 ×.
//
//   hy_bench_logtree <seeded database> [--rows N] [--rounds N]
#include "../listload.h"
#include "../seededcopy.h"

#include "records/operationlog.h"

#include <QCoreApplication>
#include <QSqlQuery>

using namespace hy;
using namespace hy::bench;

namespace {

int argValue(const QStringList &args, const char *name, int fallback)
{
    const int at = int(args.indexOf(QString::fromLatin1(name)));
    return at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

void fill(Database &db, int rows)
{
    Transaction tx(db);
    QSqlQuery ins(db.connection());
    ins.prepare(QStringLiteral("INSERT INTO record (zybh, zymc, content, leixing, riqi, bz1, bz2) VALUES (?, ?, ?, ?, ?, '', '')"));
    const QStringList names = {QStringLiteral("admin"), QStringLiteral("收银员"), QStringLiteral("店长"), QStringLiteral("小王")};
    const QDate first(2022, 1, 1);
    for (int i = 0; i < rows; ++i) {
        ins.bindValue(0, i % 4 + 1);
        ins.bindValue(1, names[i % 4]);
        ins.bindValue(2, QStringLiteral("会员消费:") + QString::number(i));
        ins.bindValue(3, QStringLiteral("业务操作"));
        ins.bindValue(4, db.toDb(first.addDays(qint64(i) * 1096 / rows)));
        if (!ins.exec())
            throw DbError(ins.lastError().text());
    }
    tx.commit();
}

int treeByHand(Database &db)
{
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    q.prepare(LogTree::groupingSql());
    q.exec();
    QDate last;
    int days = 0;
    while (q.next()) {
        const QDate d = Database::dateFromDb(q.value(0));
        if (d != last)
            ++days;
        last = d;
    }
    return days;
}

int treeByRules(Database &db)
{
    const QVector<LogTreeNode> tree = LogTree::build(LogTree::load(db));
    int days = 0;
    for (const LogTreeNode &y : tree)
        for (const LogTreeNode &m : y.children)
            days += int(m.children.size());
    return days;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: hy_bench_logtree <seeded database> [--rows N] [--rounds N]\n");
        return 2;
    }
    const int rows = argValue(args, "--rows", 1000000);
    const int rounds = argValue(args, "--rounds", 7);
    SeededCopy shop;
    if (!shop.open(args[1], "hy_bench_logtree"))
        return 2;
    Database &db = shop.db();
    fill(db, rows);
    exec(db, QStringLiteral("ANALYZE"));
    const int a = treeByRules(db);
    const int b = treeByHand(db);
    if (a != b) {
        std::fprintf(stderr, "%d days by the rules, %d by hand\n", a, b);
        return 1;
    }
    std::printf("operation log, %d rows over %d days (median of %d rounds each)\n", rows, a, rounds);
    report("day tree",
           alternate(
               rounds, [&] { treeByRules(db); }, [&] { treeByHand(db); }),
           1.5);
    const BuiltQuery q = logQuery(db, {QDate(2023, 6, 1), QDate(2023, 6, 1)}, {});
    const ListLoad l{q.sql, q.params, logOrderBy(), {}};
    report("one day's list",
           alternate(
               rounds, [&] { loadThroughModel(db, l); }, [&] { loadByHand(db, l); }),
           1.5);
    return 0;
}
