// The database layer on both back ends: the schema from one description, the upgrade, the dialect helpers and
// the transaction rules behave alike on SQLite and on PostgreSQL.
#include "core/db.h"
#include "core/money.h"
#include "core/schema.h"
#include "core/upgrade.h"
#include "support/quantities.h"
#include "support/testdatabase.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <ctime>

using namespace hy;

namespace {

// Opens a second connection on the fixture's database (or on another location of the same back end).
bool openLocation(Database &db, const QString &location, bool create = false)
{
    QString error;
    const bool ok = location.startsWith(u"postgresql://") ? db.openPostgres(location, &error) : db.openSqlite(location, create, &error);
    if (!ok)
        qWarning() << "open failed:" << error;
    return ok;
}

QStringList upgradeLog(Database &db)
{
    QStringList lines;
    SchemaUpgrade(db, nullptr, [&](const QString &line) { lines << line; }).run();
    return lines;
}

} // namespace

class TestBackend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A counter whose clock is not the server's zone: stored times must keep their wall-clock value.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void firstStartCreatesAndUpgrades()
    {
        test::TestDatabase t;
        for (const schema::Table &table : schema::tables()) {
            QVERIFY2(t.db().tableExists(table.name), qPrintable(table.name));
            // Every column of the description is there, upgrade columns included (names fold to lower case on
            // PostgreSQL; the lookups ignore letter case).
            const QStringList columns = t.db().columns(table.name);
            for (const schema::Column &c : table.columns)
                QVERIFY2(columns.contains(c.name, Qt::CaseInsensitive), qPrintable(table.name + u'.' + c.name));
        }
        QCOMPARE(ScalarCount(t.db(), "SELECT COUNT(*) FROM log WHERE name = 'admin' AND qx = 'a'"), 1);
        QVERIFY(ScalarCount(t.db(), "SELECT COUNT(*) FROM pass") > 40);

        // An up-to-date database: the next start adds nothing.
        QCOMPARE(upgradeLog(t.db()).size(), 2);
        QCOMPARE(t.restart(), Tdm::StartResult::Ok);
        QCOMPARE(ScalarCount(t.db(), "SELECT COUNT(*) FROM log"), 1);
    }

    void upgradeFillsAnOldDatabase()
    {
        test::TestDatabase t;
        Database old(QStringLiteral("old_db"));
        QVERIFY(openLocation(old, t.createEmptyDatabase(), true));
        schema::createInstalledDatabase(old);
        test::makeFixedPointFloating(old);
        // A database of an earlier version: the lunar date column that the text column replaces.
        schema::Column lunar;
        lunar.name = QStringLiteral("ccbuyfirst");
        lunar.type = schema::Type::DateTime;
        exec(old, QStringLiteral("ALTER TABLE hy ADD COLUMN ") + schema::columnDefinition(lunar, old.backend()));
        exec(old, QStringLiteral("INSERT INTO hy (mingcheng, jifen, ye, ccbuyfirst) VALUES ('张三', 50, :ye, :lunar)"),
             {{":ye", Money::fromYuan(100).toDb()}, {":lunar", old.toDb(QDate(1990, 3, 7))}});
        exec(old, QStringLiteral("INSERT INTO chongsp (hybianhao, shuliang, jine) VALUES (1, 3, :j)"), {{":j", Money::fromYuan(100).toDb()}});
        exec(old, QStringLiteral("INSERT INTO chongsp (hybianhao, shuliang, jine) VALUES (1, 0, :j)"), {{":j", Money::fromYuan(5).toDb()}});

        const QStringList log = upgradeLog(old);
        QVERIFY(log.size() > 40);
        Query hy(old, QStringLiteral("SELECT iscc, LeiJJF, state, nlbirthday, curyear FROM hy"));
        hy.exec();
        QVERIFY(hy.next());
        QCOMPARE(hy.value(0).toInt(), 1);
        QCOMPARE(hy.value(1).toLongLong(), 500000); // 50 points, converted to ten-thousandths
        QCOMPARE(hy.value(2).toInt(), 0);
        QCOMPARE(hy.value(3).toString(), QStringLiteral("1990-03-07"));
        Query cs(old, QStringLiteral("SELECT danjia, xflx, Dq_riqi FROM chongsp ORDER BY id"));
        cs.exec();
        QVERIFY(cs.next());
        QCOMPARE(Money::fromDb(cs.value(0)), Money::fromUnits(333333)); // 100 / 3, rounded to a ten-thousandth
        QCOMPARE(cs.value(1).toString(), QStringLiteral("按次数消费"));
        QCOMPARE(Database::dateFromDb(cs.value(2)), QDate(3000, 1, 1));
        QVERIFY(cs.next());
        QCOMPARE(Money::fromDb(cs.value(0)), Money());

        QCOMPARE(upgradeLog(old).size(), 2);
    }

    void valuesKeepTheirMeaning()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const QDateTime when(QDate(2024, 1, 31), QTime(23, 30, 15));
        const Money big = Money::fromUnits(1234567890123456LL);
        const qint64 id =
            insertReturningId(db, QStringLiteral("INSERT INTO hy (mingcheng, ye, iscc, bkriqi, buyfirst) VALUES ('a', :ye, :cc, :bk, :bf)"),
                              {{":ye", big.toDb()}, {":cc", true}, {":bk", db.toDb(when)}, {":bf", when}});
        Query q(db, QStringLiteral("SELECT ye, iscc, bkriqi, buyfirst FROM hy WHERE id = :id"), {{":id", id}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(Money::fromDb(q.value(0)), big);
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(Database::dateTimeFromDb(q.value(2)), when);
        QCOMPARE(Database::dateTimeFromDb(q.value(3)), when);
        // A day range compares whole days of the stored wall-clock time.
        QCOMPARE(ScalarCount(db, QStringLiteral("SELECT COUNT(*) FROM hy WHERE %1 = '2024-01-31'").arg(db.dayText(QStringLiteral("bkriqi")))), 1);
        QCOMPARE(ScalarCount(db, "SELECT COUNT(*) FROM hy WHERE bkriqi >= :from AND bkriqi < :to",
                             {{":from", db.toDb(QDate(2024, 1, 31))}, {":to", db.toDb(QDate(2024, 2, 1))}}),
                 1);

        // Texts longer than their column are refused on both back ends.
        QVERIFY_THROWS_EXCEPTION(DbError, exec(db, QStringLiteral("UPDATE hy SET CardDJ = :d"), {{":d", QStringLiteral("12345678901")}}));
        exec(db, QStringLiteral("UPDATE hy SET CardDJ = :d"), {{":d", QStringLiteral("一二三四五六七八九十")}});
    }

    // Stored date texts read back as the program wrote them; texts of other shapes keep their old reading
    // (the date part, or nothing).
    void dateTextsReadBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("read");
        const QDate day(2024, 3, 5);
        QTest::newRow("date and time") << "2024-03-05 10:20:30" << QDateTime(day, QTime(10, 20, 30));
        QTest::newRow("with fraction") << "2024-03-05 10:20:30.250" << QDateTime(day, QTime(10, 20, 30));
        QTest::newRow("date only") << "2024-03-05" << QDateTime(day, QTime(0, 0));
        QTest::newRow("spaces around") << " 2024-03-05 " << QDateTime(day, QTime(0, 0));
        QTest::newRow("minutes only") << "2024-03-05 10:20" << QDateTime(day, QTime(0, 0));
        QTest::newRow("T between") << "2024-03-05T10:20:30" << QDateTime(day, QTime(0, 0));
        QTest::newRow("hour 24") << "2024-03-05 24:00:00" << QDateTime(day, QTime(0, 0));
        QTest::newRow("leap day") << "2024-02-29 23:59:59" << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59));
        QTest::newRow("no such day") << "2023-02-29" << QDateTime();
        QTest::newRow("month 13") << "2024-13-01 00:00:00" << QDateTime();
        QTest::newRow("letters") << "abcd-ef-gh" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void dateTextsReadBack()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, read);
        QCOMPARE(Database::dateTimeFromDb(QVariant(stored)), read);
    }

    void moneyRoundsAlike_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<qlonglong>("expected");
        QTest::newRow("half up") << "2.5" << 3LL;
        QTest::newRow("half away below zero") << "-2.5" << -3LL;
        QTest::newRow("below half") << "2.4999" << 2LL;
        QTest::newRow("price times rate") << "1234 * 0.85" << 1049LL;
        QTest::newRow("integer division stays exact") << "1000000 / 3.0" << 333333LL;
    }
    void moneyRoundsAlike()
    {
        if (!m_shared)
            m_shared = std::make_unique<test::TestDatabase>(false);
        QFETCH(QString, expr);
        QFETCH(qlonglong, expected);
        QCOMPARE(ScalarCount(m_shared->db(), QStringLiteral("SELECT ") + m_shared->db().moneyExpr(expr)), expected);
        if (QString::fromLatin1(QTest::currentDataTag()) == u"integer division stays exact")
            m_shared.reset();
    }

    void textLookupsIgnoreLetterCase()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // Operator names are unique without regard to letter case.
        QVERIFY_THROWS_EXCEPTION(DbError, exec(db, QStringLiteral("INSERT INTO log (name, qx) VALUES ('ADMIN', '1')")));
        QCOMPARE(ScalarCount(db, QStringLiteral("SELECT COUNT(*) FROM log WHERE ") + db.equalsNoCase(QStringLiteral("name"), QStringLiteral(":n")),
                             {{":n", QStringLiteral("Admin")}}),
                 1);
        // So are card numbers of members that have one; members without a card may be many.
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('a', 'AB01')"));
        QVERIFY_THROWS_EXCEPTION(DbError, exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('b', 'ab01')")));
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('c', '')"));
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('d', '')"));
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng) VALUES ('e')"));

        for (const char *name : {"50%折扣", "50折扣", "a_b", "aXb", "C:\\x", "Cx"})
            exec(db, QStringLiteral("INSERT INTO sp (mingcheng) VALUES (:m)"), {{":m", QString::fromUtf8(name)}});
        auto contains = [&](const QString &typed) {
            QStringList found;
            Query q(db,
                    QStringLiteral("SELECT mingcheng FROM sp WHERE ") + db.containsCondition(QStringLiteral("mingcheng"), QStringLiteral(":p"))
                        + QStringLiteral(" ORDER BY id"),
                    {{":p", Database::containsPattern(typed)}});
            q.exec();
            while (q.next())
                found << q.value(0).toString();
            return found;
        };
        QCOMPARE(contains(QStringLiteral("50%")), QStringList{QStringLiteral("50%折扣")});
        QCOMPARE(contains(QStringLiteral("A_B")), QStringList{QStringLiteral("a_b")});
        QCOMPARE(contains(QStringLiteral("c:\\")), QStringList{QStringLiteral("C:\\x")});
        QCOMPARE(contains(QStringLiteral("折扣")).size(), 2);
    }

    void quietStepKeepsTheTransaction()
    {
        test::TestDatabase t;
        Database &db = t.db();
        bool quiet = true;
        runInTransaction(db, [&] {
            exec(db, QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('甲')"));
            quiet = execQuiet(db, QStringLiteral("INSERT INTO no_such_table (x) VALUES (1)"));
            exec(db, QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('乙')"));
        });
        QVERIFY(!quiet);
        QCOMPARE(ScalarCount(db, "SELECT COUNT(*) FROM zy"), 2);

        // A failed statement rolls the whole operation back.
        QVERIFY_THROWS_EXCEPTION(DbError, runInTransaction(db, [&] {
                                     exec(db, QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('丙')"));
                                     exec(db, QStringLiteral("INSERT INTO no_such_table (x) VALUES (1)"));
                                 }));
        QCOMPARE(ScalarCount(db, "SELECT COUNT(*) FROM zy"), 2);
    }

    // A statement run per row with Reuse::Prepared is prepared once per connection, gives the right rows each
    // run, survives a rolled-back transaction, and a failed run is not kept.
    void keptStatementPreparesOnce()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const QString insert = QStringLiteral("INSERT INTO zy (mingcheng, ticheng) VALUES (:n, :t)");
        const QString select = QStringLiteral("SELECT mingcheng, ticheng FROM zy WHERE id = :id");
        const int before = db.statementsPrepared();
        QList<qint64> ids;
        runInTransaction(db, [&] {
            for (int i = 0; i < 30; ++i)
                ids << insertReturningId(db, insert, {{":n", QStringLiteral("职员%1").arg(i)}, {":t", i}}, Reuse::Prepared);
        });
        for (int i = 0; i < ids.size(); ++i) {
            Query q(db, select, {{":id", ids[i]}}, Reuse::Prepared);
            q.raw().setForwardOnly(i % 2 == 0);
            q.exec();
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("职员%1").arg(i));
            QCOMPARE(q.value(1).toInt(), i);
            QVERIFY(!q.next());
        }
        QCOMPARE(db.statementsPrepared() - before, 2);

        // Prepared inside a transaction that rolls back: still kept, and the rows are gone.
        QVERIFY_THROWS_EXCEPTION(
            DbError, runInTransaction(db, [&] {
                exec(db, QStringLiteral("UPDATE zy SET ticheng = :t WHERE id = :id"), {{":t", 99}, {":id", ids[0]}}, Reuse::Prepared);
                throw DbError(QStringLiteral("stop"));
            }));
        exec(db, QStringLiteral("UPDATE zy SET ticheng = :t WHERE id = :id"), {{":t", 7}, {":id", ids[1]}}, Reuse::Prepared);
        QCOMPARE(db.statementsPrepared() - before, 3);
        QCOMPARE(ScalarCount(db, "SELECT ticheng FROM zy WHERE mingcheng = '职员0'"), 0);
        QCOMPARE(ScalarCount(db, "SELECT ticheng FROM zy WHERE mingcheng = '职员1'"), 7);

        // A run that fails (a name taken twice) is not kept; the next run prepares again and works.
        const QString login = QStringLiteral("INSERT INTO log (name, qx) VALUES (:n, 'b')");
        QCOMPARE(exec(db, login, {{":n", QStringLiteral("收银一")}}, Reuse::Prepared), 1);
        const int beforeFailure = db.statementsPrepared();
        QCOMPARE(exec(db, login, {{":n", QStringLiteral("收银二")}}, Reuse::Prepared), 1);
        QCOMPARE(db.statementsPrepared(), beforeFailure);
        QVERIFY_THROWS_EXCEPTION(DbError, exec(db, login, {{":n", QStringLiteral("收银一")}}, Reuse::Prepared));
        QCOMPARE(exec(db, login, {{":n", QStringLiteral("收银三")}}, Reuse::Prepared), 1);
        QCOMPARE(db.statementsPrepared() - beforeFailure, 1);
        QCOMPARE(ScalarCount(db, "SELECT COUNT(*) FROM log WHERE qx = 'b'"), 3);
        // One whose prepare fails is not kept either.
        QVERIFY_THROWS_EXCEPTION(DbError, exec(db, QStringLiteral("INSERT INTO no_such_table (x) VALUES (:x)"), {{":x", 1}}, Reuse::Prepared));
        QVERIFY_THROWS_EXCEPTION(DbError, exec(db, QStringLiteral("INSERT INTO no_such_table (x) VALUES (:x)"), {{":x", 1}}, Reuse::Prepared));
    }

    // While a kept statement is still being read, the same text run again (a nested read) gets a statement
    // of its own and leaves the outer rows alone; a run with another set of values never takes the values
    // of an earlier run.
    void keptStatementNestedAndOtherValues()
    {
        test::TestDatabase t;
        Database &db = t.db();
        for (int i = 1; i <= 5; ++i)
            exec(db, QStringLiteral("INSERT INTO zy (mingcheng, ticheng) VALUES (:n, :t)"), {{":n", QStringLiteral("z%1").arg(i)}, {":t", i}});
        const QString list = QStringLiteral("SELECT ticheng FROM zy WHERE ticheng >= :from ORDER BY ticheng");
        QList<int> outer, inner;
        {
            Query q(db, list, {{":from", 1}}, Reuse::Prepared);
            q.exec();
            while (q.next()) {
                outer << q.value(0).toInt();
                Query nested(db, list, {{":from", 4}}, Reuse::Prepared);
                nested.exec();
                int n = 0;
                while (nested.next())
                    ++n;
                inner << n;
            }
        }
        QCOMPARE(outer, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(inner, (QList<int>{2, 2, 2, 2, 2}));

        // The kept statement was given back when the outer query ended: the next run takes it again.
        const int before = db.statementsPrepared();
        {
            Query q(db, list, {{":from", 3}}, Reuse::Prepared);
            q.exec();
            int n = 0;
            while (q.next())
                ++n;
            QCOMPARE(n, 3);
        }
        QCOMPARE(db.statementsPrepared(), before);

        const QString two = QStringLiteral("SELECT COUNT(*) FROM zy WHERE ticheng >= :a AND mingcheng <> :b");
        Query first(db, two, {{":a", 2}, {":b", QStringLiteral("z5")}}, Reuse::Prepared);
        first.exec();
        QVERIFY(first.next());
        QCOMPARE(first.value(0).toInt(), 3);
        first.raw().finish();
        // Bound later, one by one, on the same Query: the same statement, new values.
        first.bind(QStringLiteral(":a"), 1).bind(QStringLiteral(":b"), QStringLiteral("z1")).exec();
        QVERIFY(first.next());
        QCOMPARE(first.value(0).toInt(), 4);
        // :b left out: the run fails as a fresh statement would, instead of taking "z1" again.
        Query missing(db, two, {{":a", 1}}, Reuse::Prepared);
        bool failed = false;
        try {
            missing.exec();
            failed = !missing.next() || missing.value(0).toInt() != 4;
        } catch (const DbError &) {
            failed = true;
        }
        QVERIFY(failed);
    }

    // Closing the connection or replacing its data (a restore) drops the kept statements; runs after a
    // reopen prepare again and work.
    void keptStatementsDroppedOnReopen()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const QString insert = QStringLiteral("INSERT INTO zy (mingcheng) VALUES (:n)");
        exec(db, insert, {{":n", QStringLiteral("甲")}}, Reuse::Prepared);
        QVERIFY(db.keptStatements() >= 1);
        emit db.reopened();
        QCOMPARE(db.keptStatements(), 0);
        int before = db.statementsPrepared();
        exec(db, insert, {{":n", QStringLiteral("乙")}}, Reuse::Prepared);
        QCOMPARE(db.statementsPrepared() - before, 1);

        const QString location = t.module().DatabasePath;
        db.close();
        QCOMPARE(db.keptStatements(), 0);
        QVERIFY(openLocation(db, location));
        before = db.statementsPrepared();
        exec(db, insert, {{":n", QStringLiteral("丙")}}, Reuse::Prepared);
        exec(db, insert, {{":n", QStringLiteral("丁")}}, Reuse::Prepared);
        QCOMPARE(db.statementsPrepared() - before, 1);
        QCOMPARE(ScalarCount(db, "SELECT COUNT(*) FROM zy"), 4);
    }

    void deadlockIsRunAgain()
    {
        test::TestDatabase t;
        if (t.backend() != Backend::Postgres)
            QSKIP("SQLite transactions take the write lock at BEGIN IMMEDIATE and cannot deadlock");
        const qint64 a = insertReturningId(t.db(), QStringLiteral("INSERT INTO zy (mingcheng, ticheng) VALUES ('a', 0)"));
        const qint64 b = insertReturningId(t.db(), QStringLiteral("INSERT INTO zy (mingcheng, ticheng) VALUES ('b', 0)"));
        const QString location = t.module().DatabasePath;
        QSemaphore firstLocked;
        std::atomic<int> attempts{0};
        QStringList errors;
        QMutex errorsLock;
        auto worker = [&](int index, qint64 first, qint64 second) {
            Database db(QStringLiteral("deadlock_%1").arg(index));
            if (!openLocation(db, location))
                return;
            try {
                int round = 0;
                runInTransaction(db, [&] {
                    ++attempts;
                    exec(db, QStringLiteral("UPDATE zy SET ticheng = ticheng + 1 WHERE id = :id"), {{":id", first}});
                    if (round++ == 0) {
                        // Both hold their first row before either asks for the other's.
                        firstLocked.release();
                        firstLocked.tryAcquire(2, 5000);
                        firstLocked.release(2);
                    }
                    exec(db, QStringLiteral("UPDATE zy SET ticheng = ticheng + 1 WHERE id = :id"), {{":id", second}});
                });
            } catch (const DbError &e) {
                QMutexLocker lock(&errorsLock);
                errors << e.message();
            }
        };
        std::unique_ptr<QThread> one(QThread::create(worker, 1, a, b));
        std::unique_ptr<QThread> two(QThread::create(worker, 2, b, a));
        one->start();
        two->start();
        QVERIFY(one->wait(60000));
        QVERIFY(two->wait(60000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QVERIFY(attempts > 2); // one of them was chosen as the deadlock victim and ran again
        QCOMPARE(ScalarCount(t.db(), "SELECT SUM(ticheng) FROM zy"), 4);
    }

private:
    std::unique_ptr<test::TestDatabase> m_shared;

    static qint64 ScalarCount(const Database &db, const QString &sql, const Params &params = {})
    {
        Query q(db, sql, params);
        q.exec();
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    static qint64 ScalarCount(const Database &db, const char *sql, const Params &params = {})
    {
        return ScalarCount(db, QString::fromUtf8(sql), params);
    }
};

QTEST_GUILESS_MAIN(TestBackend)
#include "tst_backend.moc"
