/*
 * Tests of the database helpers against a fresh TestDatabase per test. They cover scalar queries
 * with no row or NULL, daily document numbers, row ids and keys, the operation log row, the staff
 * list, literal "contains" lookups and transaction rollback. Some tests pin the time with
 * Clock::setFixed, and cleanup clears it after each test so the next one starts on the real clock.
 */
#include "core/clock.h"
#include "core/helpers.h"
#include "core/session.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

class TestHelpers : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Clock::setFixed({}); }

    void scalarsOnNoRowAndNull()
    {
        test::TestDatabase t;
        // A query with no row and a MAX over an empty table both give 0, and ScalarText gives an
        // empty string; an invalid statement throws DbError instead of returning a default.
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT id FROM hy WHERE id = -1")), 0);
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT mingcheng FROM hy WHERE id = -1")), QString());
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT MAX(id) FROM hy")), 0);
        QVERIFY_THROWS_EXCEPTION(DbError, ScalarText(t.db(), QStringLiteral("SELECT nonsense FROM nowhere")));
    }

    void documentNumbersAcrossADayAndPastNine()
    {
        test::TestDatabase t;
        Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
        // The number is the prefix, the date as yymmdd and a four-digit sequence: 2026-12-16 gives
        // "261216", and the day's first number ends in 0001.
        QCOMPARE(NextDocumentNo(t.db(), "bianhao", "jh", "JH"), QStringLiteral("JH2612160001"));
        exec(t.db(), QStringLiteral("INSERT INTO jh (bianhao) VALUES ('JH2612160009')"));
        // With JH2612160009 stored, the next is 0010, so the sequence carries past nine inside the
        // four digits.
        QCOMPARE(NextDocumentNo(t.db(), "bianhao", "jh", "JH"), QStringLiteral("JH2612160010"));
        // 0010 was never stored, yet the next call gives 0011, so each call hands out a new number
        // even when the previous one went unused.
        QCOMPARE(NextDocumentNo(t.db(), "bianhao", "jh", "JH"), QStringLiteral("JH2612160011"));
        Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(0, 0, 1)));
        // One second past midnight the date part changes and the sequence starts again at 0001.
        QCOMPARE(NextDocumentNo(t.db(), "bianhao", "jh", "JH"), QStringLiteral("JH2612170001"));
    }

    void rowIdsAreNeverReused()
    {
        test::TestDatabase t;
        const qint64 a = NextRowId(t.db());
        const qint64 b = NextRowId(t.db());
        QVERIFY(b > a);
        // Emptying tceshi does not lower the next id.
        exec(t.db(), QStringLiteral("DELETE FROM tceshi"));
        QVERIFY(NextRowId(t.db()) > b);
        // NextRowKey puts the prefix before a number that is still above b.
        const QString key = NextRowKey(t.db(), QStringLiteral("S"));
        QVERIFY(key.startsWith(u'S'));
        QVERIFY(key.mid(1).toLongLong() > b);
    }

    void operationLogRow()
    {
        test::TestDatabase t;
        Clock::setFixed(QDateTime(QDate(2026, 5, 6), QTime(13, 14, 15)));
        // The content holds a quote and SQL comment text; it is stored as given and table hy still
        // exists afterwards, so the text is bound as a value.
        WriteOperationLog(t.db(), QStringLiteral("业务操作"), QStringLiteral("删除会员'; DROP TABLE hy; --"));
        Query q(t.db(), QStringLiteral("SELECT zybh, zymc, content, leixing, riqi, bz1 FROM record ORDER BY id DESC"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), CurrentOperator()->OperatorId);
        QCOMPARE(q.value(1).toString(), QStringLiteral("admin"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("删除会员'; DROP TABLE hy; --"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("业务操作"));
        // riqi keeps only the day: the fixed time 13:14:15 comes back as midnight.
        QCOMPARE(Database::dateTimeFromDb(q.value(4)), QDateTime(QDate(2026, 5, 6), QTime(0, 0)));
        QCOMPARE(q.value(5).toString(), QString());
        QVERIFY(t.db().tableExists(QStringLiteral("hy")));
    }

    void staffListInTableOrder()
    {
        test::TestDatabase t;
        exec(t.db(), QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('王五'), ('李四')"));
        const TStaffList staff = LoadStaffList(t.db());
        // Names come back in insertion order, not sorted; indexOfId maps an id to its position in
        // the list, or -1 for an unknown id.
        QCOMPARE(staff.Names, QStringList({QStringLiteral("王五"), QStringLiteral("李四")}));
        QCOMPARE(staff.indexOfId(staff.Ids.at(1).toLongLong()), 1);
        QCOMPARE(staff.indexOfId(999), -1);
    }

    void literalContainsLookup_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("hits");
        QTest::newRow("percent is literal") << "50%" << 1;
        QTest::newRow("underscore is literal") << "a_b" << 1;
        QTest::newRow("quote") << "O'Neil" << 1;
        QTest::newRow("backslash") << "c\\d" << 1;
        QTest::newRow("letter case ignored") << "o'neil" << 1;
        // Percent, underscore, quote and backslash match only themselves, and letter case is
        // ignored. "张" is found in both 张三 and 张四, hence 2.
        QTest::newRow("plain") << "张" << 2;
    }
    void literalContainsLookup()
    {
        QFETCH(QString, typed);
        QFETCH(int, hits);
        test::TestDatabase t;
        for (const char *name : {"50%折扣", "a_b", "axb", "O'Neil", "c\\d", "张三", "张四"})
            exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng) VALUES (:n)"), {{":n", QString::fromUtf8(name)}});
        const QString sql =
            QStringLiteral("SELECT COUNT(*) FROM hy WHERE ") + t.db().containsCondition(QStringLiteral("mingcheng"), QStringLiteral(":p"));
        QCOMPARE(ScalarInteger(t.db(), sql, {{":p", Database::containsPattern(typed)}}), hits);
    }

    void transactionRollsBackUnlessCommitted()
    {
        test::TestDatabase t;
        try {
            runInTransaction(t.db(), [&] {
                exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng) VALUES ('半途')"));
                exec(t.db(), QStringLiteral("INSERT INTO nowhere VALUES (1)"));
            });
            // Reached only if the failing statement inside the lambda did not throw out of
            // runInTransaction.
            QFAIL("the failing statement must throw");
        } catch (const DbError &) {
        }
        // The first insert succeeded before the failure, yet the count is 0, so the whole
        // transaction was rolled back and none is left open.
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")), 0);
        QVERIFY(!t.db().inTransaction());
        // a quiet failure inside a transaction leaves the rest of it intact
        runInTransaction(t.db(), [&] {
            exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng) VALUES ('一')"));
            // execQuiet reports failure as false instead of throwing, and the transaction still
            // commits both inserts around it, giving 2 rows.
            QVERIFY(!execQuiet(t.db(), QStringLiteral("INSERT INTO nowhere VALUES (1)")));
            exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng) VALUES ('二')"));
        });
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")), 2);
    }
};

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
