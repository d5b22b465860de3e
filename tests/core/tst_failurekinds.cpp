// What the transaction runner makes of each failure at a commit: the kind the window is told, the text the
// operator reads, and what is stored; and which statements are run again on a new connection.
#include "core/clock.h"
#include "core/db.h"
#include "core/dbfailure.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

qint64 scalar(const Database &db, const QString &sql)
{
    Query q(db, sql);
    q.exec();
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Every try but the first commits as the server would.
std::function<InjectedFault()> once(InjectedFault fault)
{
    return [fault, used = false]() mutable {
        const InjectedFault now = used ? InjectedFault::None : fault;
        used = true;
        return now;
    };
}

} // namespace

class TestFailureKinds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setConflictPatienceMs(0); }
    void cleanup() { setFaultHook({}); }

    void eachFaultAtTheCommit_data()
    {
        QTest::addColumn<InjectedFault>("fault");
        QTest::addColumn<bool>("everyTry");
        QTest::addColumn<int>("kind"); // -1: the operation is done
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("stored");
        QTest::newRow("conflicts through every try") << InjectedFault::Conflict << true << int(DbError::Kind::Busy)
                                                     << QStringLiteral("其他收银台正在同时修改相同的数据，操作没有保存，请重试") << 0;
        QTest::newRow("one conflict") << InjectedFault::Conflict << false << -1 << QString() << 1;
        QTest::newRow("connection lost at every try") << InjectedFault::ConnectionLost << true << int(DbError::Kind::Unreachable)
                                                      << QStringLiteral("无法连接到数据库服务器，操作没有保存，请检查网络和服务器后重试") << 0;
        QTest::newRow("connection lost once") << InjectedFault::ConnectionLost << false << -1 << QString() << 1;
        QTest::newRow("answer lost, key found") << InjectedFault::CommitAnswerLost << false << -1 << QString() << 1;
        QTest::newRow("request lost, key absent: run again") << InjectedFault::CommitRequestLost << false << -1 << QString() << 1;
        QTest::newRow("answer lost, server away") << InjectedFault::ServerGone << false << int(DbError::Kind::CommitUnknown)
                                                  << QStringLiteral("与数据库服务器的连接在保存时中断，无法确认操作是否已保存，请查看记录后再操作")
                                                  << 1;
        QTest::newRow("request lost, server away") << InjectedFault::ServerGoneUncommitted << false << int(DbError::Kind::CommitUnknown)
                                                   << QStringLiteral("与数据库服务器的连接在保存时中断，无法确认操作是否已保存，请查看记录后再操作")
                                                   << 0;
        QTest::newRow("the engine's own failure") << InjectedFault::Other << true << int(DbError::Kind::Other) << QStringLiteral("充值失败") << 0;
    }

    void eachFaultAtTheCommit()
    {
        QFETCH(InjectedFault, fault);
        QFETCH(bool, everyTry);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QFETCH(int, stored);
        TestDatabase t;
        Database &db = t.db();
        exec(db, QStringLiteral("CREATE TABLE booked (n INTEGER)"));
        const qint64 keysBefore = scalar(db, QStringLiteral("SELECT COUNT(*) FROM hy_opkey"));
        int tries = 0;
        if (everyTry)
            setFaultHook([fault] { return fault; });
        else
            setFaultHook(once(fault));
        try {
            runOperation(db, [&] {
                ++tries;
                exec(db, QStringLiteral("INSERT INTO booked (n) VALUES (:n)"), {{":n", tries}});
            });
            QCOMPARE(kind, -1);
        } catch (const DbError &e) {
            QCOMPARE(int(e.kind()), kind);
            QCOMPARE(dbFailureText(e, QStringLiteral("充值失败")), shown);
        }
        setFaultHook({});
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM booked")), qint64(stored));
        // The key goes with the rows: one for each operation stored, none for one rolled back.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM hy_opkey")) - keysBefore, qint64(stored));
    }

    // A key the caller keeps: asked afterwards it tells whether its operation committed, and an operation run
    // again under a key that committed is refused by the key's row, so it never books twice.
    void aKeptKeyIsAskedAndNeverBooksTwice()
    {
        TestDatabase t;
        Database &db = t.db();
        exec(db, QStringLiteral("CREATE TABLE booked (n INTEGER)"));
        const QString key = newOperationKey();
        QCOMPARE(operationLanded(db, key), OperationLanded::NotCommitted);
        auto book = [&] { exec(db, QStringLiteral("INSERT INTO booked (n) VALUES (1)")); };
        setFaultHook([] { return InjectedFault::ServerGone; });
        QVERIFY_THROWS_EXCEPTION(DbError, runOperationWithKey(db, key, book));
        setFaultHook({});
        QCOMPARE(operationLanded(db, key), OperationLanded::Committed);
        QVERIFY_THROWS_EXCEPTION(DbError, runOperationWithKey(db, key, book));
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM booked")), qint64(1));

        const QString lost = newOperationKey();
        QVERIFY(lost != key);
        setFaultHook([] { return InjectedFault::ServerGoneUncommitted; });
        QVERIFY_THROWS_EXCEPTION(DbError, runOperationWithKey(db, lost, book));
        setFaultHook({});
        QCOMPARE(operationLanded(db, lost), OperationLanded::NotCommitted);
        runOperationWithKey(db, lost, book);
        QCOMPARE(operationLanded(db, lost), OperationLanded::Committed);
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM booked")), qint64(2));
    }

    // Two operations never share a key, and a transaction that is no operation writes none.
    void keysAreTheOperationsOwn()
    {
        TestDatabase t;
        Database &db = t.db();
        const qint64 before = scalar(db, QStringLiteral("SELECT COUNT(*) FROM hy_opkey"));
        runOperation(db, [] {});
        runOperation(db, [] {});
        runInTransaction(db, [] {});
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(DISTINCT opkey) FROM hy_opkey")) - before, qint64(2));
        Query key(db, QStringLiteral("SELECT opkey FROM hy_opkey"));
        key.exec();
        while (key.next())
            QVERIFY2(QRegularExpression(QStringLiteral("^t[0-9a-f]{31}$")).match(key.value(0).toString()).hasMatch(),
                     qPrintable(key.value(0).toString()));
    }

    // Keys live a day: a prune deletes those older, and the keys of an older version (no time in them), and
    // keeps the younger ones, the key an operation just wrote among them; an operation's key still settles a
    // lost answer afterwards. Now is 2026-12-18 12:00:00 UTC, 0x6b252040 s; a day before, 0x6b23cec0.
    void keysOlderThanADayArePruned()
    {
        TestDatabase t;
        Database &db = t.db();
        exec(db, QStringLiteral("DELETE FROM hy_opkey"));
        Clock::setFixed(QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0), Qt::UTC));
        const QStringList old = {
            QStringLiteral("0123456789abcdef0123456789abcdef"), // an older version's key
            QStringLiteral("ffffffffffffffffffffffffffffffff"),
            QStringLiteral("t6b23cebf0123456789abcdef0123456"), // one second over a day
            QStringLiteral("t000000000123456789abcdef0123456"),
        };
        const QStringList young = {
            QStringLiteral("t6b23cec00123456789abcdef0123456"), // a day to the second
            QStringLiteral("t6b2520400123456789abcdef0123456"), // the fixed time itself
        };
        for (const QString &key : old + young)
            exec(db, QStringLiteral("INSERT INTO hy_opkey (opkey) VALUES (:k)"), {{":k", key}});
        runOperation(db, [] {});
        Query newest(db, QStringLiteral("SELECT MAX(opkey) FROM hy_opkey"));
        newest.exec();
        QVERIFY(newest.next());
        const QString fresh = newest.value(0).toString().trimmed();
        QVERIFY2(fresh.startsWith(u"t6b252040"), qPrintable(fresh));
        QCOMPARE(pruneOperationKeys(db), int(old.size()));
        Query left(db, QStringLiteral("SELECT opkey FROM hy_opkey ORDER BY opkey"));
        left.exec();
        QStringList kept;
        while (left.next())
            kept << left.value(0).toString().trimmed();
        QCOMPARE(kept, (young + QStringList{fresh}));
        QCOMPARE(pruneOperationKeys(db), 0);
        // After a prune the runner still finds a lost answer by its key.
        exec(db, QStringLiteral("CREATE TABLE booked (n INTEGER)"));
        setFaultHook(once(InjectedFault::CommitAnswerLost));
        runOperation(db, [&] { exec(db, QStringLiteral("INSERT INTO booked (n) VALUES (1)")); });
        setFaultHook({});
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM booked")), qint64(1));
        Clock::setFixed({});
    }

    void refusalsAndOwnTextsAreShownAsTheyAre()
    {
        const DbError gone = DbError::refused(QStringLiteral("该记录已在其他收银台删除，请刷新后核对"));
        QCOMPARE(gone.kind(), DbError::Kind::Refused);
        QCOMPARE(dbFailureText(gone, QStringLiteral("删除失败")), QStringLiteral("该记录已在其他收银台删除，请刷新后核对"));
        const DbError engine(QStringLiteral("ERROR: injected failure [INSERT INTO hy ...]"), QStringLiteral("P0001"));
        QCOMPARE(engine.kind(), DbError::Kind::Other);
        QCOMPARE(dbFailureText(engine, QStringLiteral("删除失败")), QStringLiteral("删除失败"));
        QCOMPARE(DbError::lostConnection().kind(), DbError::Kind::Unreachable);
    }

    // A lost connection: a plain SELECT, or a statement marked as a read, runs again on a new one; a WITH
    // that writes is reported, never run a second time.
    void onlyReadsRunAgainAfterALostConnection_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("markedRead");
        QTest::addColumn<bool>("runAgain");
        QTest::newRow("plain select") << QStringLiteral("SELECT COUNT(*) FROM booked") << false << true;
        QTest::newRow("with that reads, unmarked") << QStringLiteral("WITH b AS (SELECT n FROM booked) SELECT COUNT(*) FROM b") << false << false;
        QTest::newRow("with that reads, marked") << QStringLiteral("WITH b AS (SELECT n FROM booked) SELECT COUNT(*) FROM b") << true << true;
        QTest::newRow("with that inserts") << QStringLiteral("WITH i AS (INSERT INTO booked (n) VALUES (7) RETURNING n) SELECT COUNT(*) FROM i")
                                           << false << false;
        QTest::newRow("select for update") << QStringLiteral("SELECT n FROM booked FOR UPDATE") << false << false;
        QTest::newRow("a word starting with select") << QStringLiteral("SELECTED") << false << false;
    }

    void onlyReadsRunAgainAfterALostConnection()
    {
        QFETCH(QString, sql);
        QFETCH(bool, markedRead);
        QFETCH(bool, runAgain);
        TestDatabase t;
        if (t.backend() != Backend::Postgres)
            QSKIP("a server connection");
        Database &db = t.db();
        exec(db, QStringLiteral("CREATE TABLE booked (n INTEGER)"));
        Database admin(QStringLiteral("admin"));
        QString error;
        QVERIFY2(admin.openPostgres(TestDatabase::serverAddress(QStringLiteral("postgres")), QString(), &error), qPrintable(error));
        Query pid(db, QStringLiteral("SELECT pg_backend_pid()"));
        pid.exec();
        QVERIFY(pid.next());
        const qint64 id = pid.value(0).toLongLong();
        pid.raw().finish();
        // The session ends before the statement runs.
        Query q(db, sql);
        if (markedRead)
            q.markAsRead();
        exec(admin, QStringLiteral("SELECT pg_terminate_backend(CAST(:p AS INTEGER), 10000)"), {{":p", id}});
        bool ran = false;
        try {
            q.exec();
            ran = true;
        } catch (const DbError &e) {
            QVERIFY(e.connectionLost());
        }
        QCOMPARE(ran, runAgain);
        // The connection is back for the next statement, and nothing was written twice (or at all).
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM booked")), qint64(0));
    }
};

QTEST_MAIN(TestFailureKinds)
#include "tst_failurekinds.moc"
