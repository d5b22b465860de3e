// Several counters on one database: the numbers they hand out at the same moment never collide, and two
// counters starting together on an empty database set it up once.
#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/schema.h"
#include "core/upgrade.h"
#include "support/counters.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

using namespace hy;
using hy::test::openLocation;
using hy::test::runCounters;

class TestConcurrency : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 0))); }
    void cleanupTestCase() { Clock::setFixed(QDateTime()); }

    void numbersStayUnique()
    {
        test::TestDatabase t;
        constexpr int kCounters = 2;
        constexpr int kRounds = 150;
        QMutex lock;
        QList<qint64> rowIds;
        QStringList documentNos;
        QStringList rowKeys;
        const QStringList errors = runCounters(kCounters, t.module().DatabasePath, false, [&](int, Database &db) {
            for (int round = 0; round < kRounds; ++round) {
                // A ticket number on its own, a document number and a category key inside an operation.
                const qint64 id = NextRowId(db);
                QString no;
                QString key;
                runInTransaction(db, [&] {
                    no = NextDocumentNo(db, QStringLiteral("bianhao"), QStringLiteral("jh"), QStringLiteral("JH"));
                    key = NextRowKey(db, QStringLiteral("S"));
                });
                QMutexLocker l(&lock);
                rowIds << id;
                documentNos << no;
                rowKeys << key;
            }
        });
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(rowIds.size(), kCounters * kRounds);
        QCOMPARE(QSet<qint64>(rowIds.begin(), rowIds.end()).size(), rowIds.size());
        QCOMPARE(QSet<QString>(documentNos.begin(), documentNos.end()).size(), documentNos.size());
        QCOMPARE(QSet<QString>(rowKeys.begin(), rowKeys.end()).size(), rowKeys.size());
        // Row keys and row ids come from the one generator.
        for (const QString &key : rowKeys)
            QVERIFY(!rowIds.contains(key.mid(1).toLongLong()));
        // The day's document numbers run from 0001 without a gap.
        documentNos.sort();
        QCOMPARE(documentNos.first(), QStringLiteral("JH2612160001"));
        QCOMPARE(documentNos.last(), QStringLiteral("JH261216%1").arg(kCounters * kRounds, 4, 10, QLatin1Char('0')));
    }

    // A counter that loses one conflict after another (another counter saving a run of operations) keeps
    // trying past its ten tries while that run lasts; only a conflict without end gives up, with the message,
    // and nothing of any try is kept.
    void aCounterThatKeepsLosingGetsThrough_data()
    {
        QTest::addColumn<int>("losses");
        QTest::addColumn<bool>("saved");
        QTest::newRow("fifteen conflicts, then through") << 15 << true;
        QTest::newRow("conflicts without end") << 1000000 << false;
    }
    void aCounterThatKeepsLosingGetsThrough()
    {
        QFETCH(int, losses);
        QFETCH(bool, saved);
        test::TestDatabase t;
        int runs = 0;
        QString refusal;
        QElapsedTimer waited;
        waited.start();
        try {
            runInTransaction(t.db(), [&] {
                exec(t.db(), QStringLiteral("INSERT INTO jh (bianhao) VALUES (:b)"), {{":b", QStringLiteral("JH%1").arg(++runs)}});
                if (runs <= losses)
                    throw DbError(QStringLiteral("could not serialize access"), QStringLiteral("40001"), true);
            });
        } catch (const DbError &e) {
            refusal = e.message();
        }
        QCOMPARE(refusal, saved ? QString() : Database::kTooBusyText);
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT COUNT(*) FROM jh")).toInt(), saved ? 1 : 0);
        if (saved)
            QCOMPARE(runs, losses + 1);
        else
            QVERIFY(runs >= 10 && waited.elapsed() >= 3000);
    }

    void documentNumberFollowsStoredOnes()
    {
        // A database whose documents were numbered before the counter table existed goes on after the highest.
        test::TestDatabase t;
        exec(t.db(), QStringLiteral("INSERT INTO jh (bianhao) VALUES ('JH2612160007')"));
        exec(t.db(), QStringLiteral("INSERT INTO jh (bianhao) VALUES ('JH2612150020')"));
        QCOMPARE(NextDocumentNo(t.db(), QStringLiteral("bianhao"), QStringLiteral("jh"), QStringLiteral("JH")), QStringLiteral("JH2612160008"));
        QCOMPARE(NextDocumentNo(t.db(), QStringLiteral("bianhao"), QStringLiteral("jh"), QStringLiteral("JH")), QStringLiteral("JH2612160009"));
        QCOMPARE(NextDocumentNo(t.db(), QStringLiteral("bianhao"), QStringLiteral("jh"), QStringLiteral("TH")), QStringLiteral("TH2612160001"));
    }

    // Counters opening one file that is not in WAL yet (an older version's file, or a new empty one) at the
    // same moment: each waits for the other's switch instead of failing with "database is locked". Looped
    // here, so one run of the test is a real test of the race.
    void simultaneousOpensSwitchToWal_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("older file of this program") << true;
        QTest::newRow("new empty file") << false;
    }
    void simultaneousOpensSwitchToWal()
    {
        QFETCH(bool, older);
        if (test::TestDatabase::backendName() != u"sqlite")
            QSKIP("SQLite's journal");
        // In memory where the machine has it: the race is in the locks, not in the disk's flushes.
        QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/hy_wal_XXXXXX") : QString());
        const QString file = dir.filePath(QStringLiteral("shop.db"));
        if (older) {
            Database make(QStringLiteral("make"));
            QVERIFY(make.openSqlite(file, true));
            schema::createInstalledDatabase(make);
        }
        constexpr int kCounters = 3;
        for (int round = 0; round < 100; ++round) {
            if (older) {
                {
                    QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rollback"));
                    raw.setDatabaseName(file);
                    QVERIFY(raw.open());
                    QSqlQuery q(raw);
                    QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) && q.next());
                    QCOMPARE(q.value(0).toString(), QStringLiteral("delete"));
                    raw.close();
                }
                QSqlDatabase::removeDatabase(QStringLiteral("rollback"));
            } else {
                QFile::remove(file);
                QFile::remove(file + QStringLiteral("-wal"));
                QFile::remove(file + QStringLiteral("-shm"));
            }
            QStringList errors;
            QMutex lock;
            QSemaphore go;
            std::vector<std::unique_ptr<QThread>> threads;
            for (int i = 0; i < kCounters; ++i) {
                threads.emplace_back(QThread::create([&, i] {
                    go.acquire();
                    Database db(QStringLiteral("opener_%1").arg(i));
                    QString error;
                    QString mode;
                    if (db.openSqlite(file, !older, &error)) {
                        Query q(db, QStringLiteral("PRAGMA journal_mode"));
                        q.exec();
                        q.next();
                        mode = q.value(0).toString();
                    }
                    if (mode != u"wal") {
                        QMutexLocker l(&lock);
                        errors << error + QStringLiteral(" mode ") + mode;
                    }
                }));
                threads.back()->start();
            }
            go.release(kCounters);
            for (auto &t : threads)
                QVERIFY(t->wait(60000));
            QVERIFY2(errors.isEmpty(), qPrintable(QStringLiteral("round %1: ").arg(round) + errors.join(u'\n')));
        }
    }

    void countersStartTogetherOnAnEmptyDatabase()
    {
        test::TestDatabase t;
        const QString location = t.createEmptyDatabase();
        const QStringList errors = runCounters(3, location, true, [&](int, Database &db) {
            // What the data module's start does on a database without tables.
            if (db.tables().isEmpty())
                schema::createInstalledDatabase(db);
            SchemaUpgrade(db, nullptr).run();
        });
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));

        Database check(QStringLiteral("check"));
        QString error;
        QVERIFY2(openLocation(check, location, false, &error), qPrintable(error));
        for (const schema::Table &table : schema::tables())
            QVERIFY2(check.tableExists(table.name), qPrintable(table.name));
        QCOMPARE(ScalarInteger(check, QStringLiteral("SELECT COUNT(*) FROM log")), 1);
        QCOMPARE(ScalarInteger(check, QStringLiteral("SELECT COUNT(*) FROM pass")),
                 ScalarInteger(check, QStringLiteral("SELECT COUNT(DISTINCT name) FROM pass")));
    }
};

QTEST_GUILESS_MAIN(TestConcurrency)
#include "tst_concurrency.moc"
