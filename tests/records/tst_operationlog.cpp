/*
 * Tests the operation log. It covers quick date ranges worked out from a given day, and the
 * year-month-day tree built from per-day counts. It also covers loading those counts and the
 * filtered list from the record table, and clearing, which deletes the matching rows and logs
 * itself. Tests that touch the database build their own TestDatabase and empty the record table
 * first.
 */
#include "core/listmodel.h"
#include "core/session.h"
#include "members/dbfault.h"
#include "records/operationlog.h"
#include "records/recordsfixture.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;
using namespace hy::test;

Q_DECLARE_METATYPE(hy::DateSpan)

namespace {

// Every row has zybh 1 and leixing 基本操作; only the name, the content and the time vary.
void addLog(Database &db, const QString &name, const QDateTime &at, const QString &content = QStringLiteral("登录系统"))
{
    exec(db, QStringLiteral("INSERT INTO record (zybh, zymc, content, leixing, riqi, bz1, bz2) VALUES (1, :n, :c, '基本操作', :d, '', '')"),
         {{":n", name}, {":c", content}, {":d", db.toDb(at)}});
}

QStringList listed(Database &db, const DateSpan &range, const QString &name)
{
    // Lists the rows logQuery picks for the span and name, as "name:content" in logOrderBy order,
    // after fetching every batch.
    const BuiltQuery q = logQuery(db, range, name);
    SqlListModel m(db);
    m.setQuery(q.sql, q.params, {{QStringLiteral("zymc"), QStringLiteral("操作员")}, {QStringLiteral("content"), QStringLiteral("操作内容")}},
               logOrderBy());
    while (m.canFetchMore({}))
        m.fetchMore({});
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.value(r, QStringLiteral("zymc")).toString() + u':' + m.value(r, QStringLiteral("content")).toString();
    return out;
}

QStringList texts(const QVector<LogTreeNode> &nodes)
{
    QStringList out;
    for (const LogTreeNode &n : nodes)
        out << n.text;
    return out;
}

} // namespace

class TestOperationLog : public QObject {
    Q_OBJECT
private slots:
    void quickRanges_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDate jan15(2024, 1, 15);
        const QDate mar31(2024, 3, 31);
        QTest::newRow("上月 in January: the previous year's December") << jan15 << "上月" << QDate(2023, 12, 1) << QDate(2023, 12, 31);
        QTest::newRow("上月 after a leap February") << mar31 << "上月" << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("本月") << mar31 << "本月" << QDate(2024, 3, 1) << mar31;
        QTest::newRow("最近1月: 30 days back") << mar31 << "最近1月" << QDate(2024, 3, 1) << mar31;
        // Today less seven days, 31 − 7 = 24, so the span holds eight days counting both ends.
        QTest::newRow("最近7天") << mar31 << "最近7天" << QDate(2024, 3, 24) << mar31;
        // The span starts on a fixed 1990-01-01 and ends today.
        QTest::newRow("所有时间") << mar31 << "所有时间" << QDate(1990, 1, 1) << mar31;
        QTest::newRow("今天") << mar31 << "今天" << mar31 << mar31;
        // On 1 March of a leap year, yesterday is 29 February.
        QTest::newRow("昨天 across a month") << QDate(2024, 3, 1) << "昨天" << QDate(2024, 2, 29) << QDate(2024, 2, 29);
        QTest::newRow("前天") << mar31 << "前天" << QDate(2024, 3, 29) << QDate(2024, 3, 29);
    }
    void quickRanges()
    {
        QFETCH(QDate, today);
        QFETCH(QString, item);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QCOMPARE(LogRanges::range(item, today), (DateSpan{from, to}));
    }

    void treeTextsAndRanges()
    {
        // Four days over two years: year nodes carry the year, month nodes the month without a
        // leading zero, and day nodes a two-digit day with that day's count.
        const QVector<LogTreeNode> tree =
            LogTree::build({{QDate(2023, 12, 31), 4}, {QDate(2024, 2, 29), 1}, {QDate(2024, 3, 5), 12}, {QDate(2024, 3, 6), 1}});
        QCOMPARE(texts(tree), (QStringList{"2023", "2024"}));
        QCOMPARE(texts(tree[0].children), QStringList{"12"});
        QCOMPARE(texts(tree[1].children), (QStringList{"2", "3"}));
        QCOMPARE(texts(tree[1].children[1].children), (QStringList{"05(12条记录)", "06(1条记录)"}));
        QCOMPARE(texts(tree[1].children[0].children), QStringList{"29(1条记录)"});
        // Each node's range covers its whole year, month or day, not only the days that have rows.
        QCOMPARE(tree[1].range, (DateSpan{QDate(2024, 1, 1), QDate(2024, 12, 31)}));
        QCOMPARE(tree[1].children[0].range, (DateSpan{QDate(2024, 2, 1), QDate(2024, 2, 29)})); // a leap February
        QCOMPARE(tree[0].children[0].range, (DateSpan{QDate(2023, 12, 1), QDate(2023, 12, 31)}));
        QCOMPARE(tree[1].children[1].children[0].range, (DateSpan{QDate(2024, 3, 5), QDate(2024, 3, 5)}));
        // The same month in another year is a month node of its own.
        const QVector<LogTreeNode> twoYears = LogTree::build({{QDate(2023, 3, 1), 1}, {QDate(2024, 3, 1), 2}});
        QCOMPARE(texts(twoYears[1].children), QStringList{"3"});
        // No counts give no nodes.
        QVERIFY(LogTree::build({}).isEmpty());
    }

    void listsAndTreeFromTheLog()
    {
        TestDatabase t;
        Database &db = t.db();
        // The record table is emptied so the counts hold only the rows added here.
        exec(db, QStringLiteral("DELETE FROM record"));
        QVERIFY(LogTree::load(db).isEmpty()); // an empty log: an empty tree
        const QDate day(2024, 3, 5);
        for (int i = 0; i < 12; ++i)
            addLog(db, i % 2 ? QStringLiteral("Admin") : QStringLiteral("收银员"), QDateTime(day, QTime(0, 0)), QString::number(i));
        addLog(db, QStringLiteral("收银员"), QDateTime(day, QTime(18, 30))); // a row written with a time of day
        addLog(db, QStringLiteral("收银员"), QDateTime(day.addDays(1), QTime(0, 0)));
        addLog(db, QStringLiteral("o'neil"), QDateTime(QDate(2023, 12, 31), QTime(0, 0)));
        const QVector<LogDayCount> days = LogTree::load(db);
        // Three days: 2023-12-31, 5 March and 6 March; 5 March's count of 13 shows the 18:30 row
        // counts on its date.
        QCOMPARE(days.size(), 3);
        QCOMPARE(days[1].day, day);
        QCOMPARE(days[1].count, 13);
        QCOMPARE(listed(db, {day, day}, {}).size(), 13);
        QCOMPARE(listed(db, {day, day}, QStringLiteral("admin")).size(), 6); // names compare without letter case
        // The name with a quote matches as text; its only row is in 2023, outside this day.
        QCOMPARE(listed(db, {day, day}, QStringLiteral("o'neil")).size(), 0);
        QCOMPARE(listed(db, {QDate(2023, 1, 1), QDate(2023, 12, 31)}, QStringLiteral("o'neil")), QStringList{"o'neil:登录系统"});
        QVERIFY(listed(db, {day.addDays(1), day}, {}).isEmpty()); // start after end
        // Each name appears once, though 收银员 wrote many rows.
        QCOMPARE(logNames(db), (QStringList{"Admin", "o'neil", "收银员"}));
    }

    void clearDeletesWhatIsListed()
    {
        TestDatabase t;
        Database &db = t.db();
        exec(db, QStringLiteral("DELETE FROM record"));
        const QDate day(2024, 3, 5);
        for (const char *name : {"甲", "乙", "甲"})
            addLog(db, QString::fromUtf8(name), QDateTime(day, QTime(0, 0)));
        addLog(db, QStringLiteral("甲"), QDateTime(day.addDays(1), QTime(0, 0)));
        // Only 甲's two rows on that day go; 乙's row and 甲's row of the next day stay.
        QCOMPARE(clearLog(db, {day, day}, QStringLiteral("甲")), 2);
        QCOMPARE(listed(db, {day, day.addDays(1)}, {}), (QStringList{"乙:登录系统", "甲:登录系统"}));
        // The clearing is itself logged, by today's date and the operator.
        const QString text = clearLogText({day, day});
        QCOMPARE(text, QStringLiteral("清除系统日志：2024-03-05至2024-03-05"));
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = :c AND leixing = '基本操作'"), {{":c", text}}), 1);

        // A failure while clearing: nothing deleted, no log row.
        failOn(db, QStringLiteral("record"), QStringLiteral("INSERT"));
        // With the log row's INSERT failing, the clear over both days throws and three rows remain
        // (乙, 甲 of 6 March and the earlier clear's log row), so the deletes do not stand without
        // their log row.
        QVERIFY_THROWS_EXCEPTION(DbError, clearLog(db, {day, day.addDays(1)}, {}));
        QCOMPARE(rows(db, QStringLiteral("record")), 3);
    }
};

QTEST_MAIN(TestOperationLog)
#include "tst_operationlog.moc"
