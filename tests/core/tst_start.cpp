#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/password.h"
#include "platform/instance/filelock.h"
#include "platform/instance/instanceguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace hy;

class TestStart : public QObject {
    Q_OBJECT

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase() { PasswordHasher::setCost(PasswordHasher::Cost::Minimum); }

    void freshFolderGetsDataFolderAndDatabase()
    {
        QTemporaryDir dir;
        Tdm module(dir.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
        QVERIFY(QFileInfo(dir.filePath("data")).isDir());
        QCOMPARE(module.DatabasePath, QDir::cleanPath(dir.filePath("data/dizozivivovi.db")));
        // no commission rows: the defaults
        QCOMPARE(module.IntroCommission, Money());
        QCOMPARE(module.CardCheckoutCommission, QStringLiteral("0"));
        QCOMPARE(module.SaleCommissionMode, 0);
        QCOMPARE(module.PointsMode, 0);
    }

    void settingsAndCommissionRowsAreRead()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("data");
        writeFile(dir.filePath("data/sys.ini"), "[OPTION]\nJiFenFangShi=abc\nyouhuijifen=1\n[dianbie]\ndianbie=东门店\n");
        {
            Tdm module(dir.path());
            QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
            exec(module.db(),
                 QStringLiteral(
                     "INSERT INTO xtsz (szname, szvalue) VALUES ('会员卡结帐提成', ' 1 '), ('会员销售员工提成方式', '2'), ('技师提成', '12.5')"));
        }
        Tdm module(dir.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
        QCOMPARE(module.PointsMode, 0);
        QVERIFY(module.DiscountEarnsPoints);
        QCOMPARE(module.CardCheckoutCommission, QStringLiteral("1"));
        QCOMPARE(module.SaleCommissionMode, 2);
        QCOMPARE(module.TechnicianCommission, Rate::fromUnits(125000));
        QCOMPARE(module.BranchName, QStringLiteral("东门店"));
    }

    void unusableDatabases_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("configured");
        QTest::newRow("not a database") << QByteArray("this is no database file at all, just text....") << false;
        QTest::newRow("configured file missing") << QByteArray() << true;
    }
    void unusableDatabases()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, configured);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("data");
        if (configured)
            writeFile(dir.filePath("data/sys.ini"), "[databaseinfo]\npathinfo=data/other.db\n");
        else
            writeFile(dir.filePath("data/dizozivivovi.db"), content);
        Tdm module(dir.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::DatabaseUnavailable);
        QVERIFY(!QFile::exists(dir.filePath("data/other.db"))); // never created silently
        if (!configured) {
            QFile f(dir.filePath("data/dizozivivovi.db"));
            f.open(QIODevice::ReadOnly);
            QCOMPARE(f.readAll(), content); // nothing written
        }
    }

    void databaseOfAnotherProgramIsRefused()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("data");
        {
            Database other(QStringLiteral("other"));
            QVERIFY(other.openSqlite(dir.filePath("data/dizozivivovi.db"), true));
            exec(other, QStringLiteral("CREATE TABLE customers (id INTEGER)"));
        }
        Tdm module(dir.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::DatabaseUnavailable);
        Database check(QStringLiteral("check"));
        QVERIFY(check.openSqlite(dir.filePath("data/dizozivivovi.db"), false));
        QCOMPARE(check.tables(), QStringList({QStringLiteral("customers")}));
    }

    // A file that is not this program's database is refused byte for byte as it was: it is looked at through
    // a read-only connection before anything could switch its journal.
    void foreignFilesAreLeftUnchanged_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("another program's database") << QByteArray("foreign");
        QTest::newRow("another program's WAL database with its own id") << QByteArray("foreign-wal");
        QTest::newRow("one byte") << QByteArray("x");
    }
    void foreignFilesAreLeftUnchanged()
    {
        QFETCH(QByteArray, kind);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("data");
        const QString file = dir.filePath("data/dizozivivovi.db");
        if (kind.startsWith("foreign")) {
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                other.setDatabaseName(file);
                QVERIFY(other.open());
                QVERIFY(QSqlQuery(other).exec(QStringLiteral("CREATE TABLE customers (id INTEGER, name TEXT)")));
                if (kind == "foreign-wal") {
                    QVERIFY(QSqlQuery(other).exec(QStringLiteral("PRAGMA journal_mode=WAL")));
                    QVERIFY(QSqlQuery(other).exec(QStringLiteral("PRAGMA application_id=1234")));
                    QVERIFY(QSqlQuery(other).exec(QStringLiteral("PRAGMA user_version=3")));
                }
                other.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        } else {
            writeFile(file, kind);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        Tdm module(dir.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::DatabaseUnavailable);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
    }

    // The program marks its database in the header; a start on a marked file in WAL mode opens it without the
    // read-only look first, and works on it as on any other.
    void ownDatabaseIsMarkedAndOpenedDirectly()
    {
        QTemporaryDir dir;
        QString path;
        {
            Tdm module(dir.path());
            QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
            path = module.DatabasePath;
        }
        // The header as the last connection's close wrote it back from the WAL.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray header = f.read(100);
        f.close();
        QCOMPARE(int(header.at(18)), 2); // WAL
        QCOMPARE(qFromBigEndian<qint32>(header.constData() + 68), Database::kApplicationId);
        Tdm module(dir.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
        QCOMPARE(ScalarInteger(module.db(), QStringLiteral("SELECT COUNT(*) FROM log")), 1);
        exec(module.db(), QStringLiteral("UPDATE log SET name = name"));
    }

    // A first start killed before its tables were committed left a file without tables (older versions) or
    // a half-built file under the temporary name: the next start makes the database anew.
    void tableLessFileAndLeftoverStartAsNew()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("data");
        const QString file = dir.filePath("data/dizozivivovi.db");
        {
            QSqlDatabase empty = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tableless"));
            empty.setDatabaseName(file);
            QVERIFY(empty.open());
            QVERIFY(QSqlQuery(empty).exec(QStringLiteral("PRAGMA journal_mode=WAL")));
            QVERIFY(QSqlQuery(empty).exec(QStringLiteral("PRAGMA user_version=7")));
            empty.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tableless"));
        QVERIFY(QFileInfo(file).size() > 0);
        writeFile(file + QStringLiteral(".new"), "half");
        Tdm module(dir.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
        QCOMPARE(ScalarText(module.db(), QStringLiteral("SELECT name FROM log")), QStringLiteral("admin"));
        QVERIFY(!QFile::exists(file + QStringLiteral(".new")));
    }

    // A read-only database file in a writable folder: the start refuses it (the program then says
    // "请确保安装文件的数据库路径正确") and writes nothing.
    void readOnlyFileIsRefused()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("data/dizozivivovi.db");
        {
            Tdm first(dir.path());
            QCOMPARE(first.DataModuleCreate(), Tdm::StartResult::Ok);
        }
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        {
            Tdm again(dir.path());
            QString error;
            QCOMPARE(again.DataModuleCreate(&error), Tdm::StartResult::DatabaseUnavailable);
            QVERIFY2(error.contains(u"read-only"), qPrintable(error));
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The database file removed, or replaced by another, while the program runs: the next write is refused
    // with the reason, and nothing is reported as saved.
    void replacedFileRefusesWrites_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("removed") << false;
        QTest::newRow("replaced by a copy") << true;
    }
    void replacedFileRefusesWrites()
    {
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        Tdm module(dir.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
        const QString file = dir.filePath("data/dizozivivovi.db");
        runInTransaction(module.db(), [&] { exec(module.db(), QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('甲')")); });
        if (replaced) {
            QVERIFY(QFile::copy(file, file + QStringLiteral(".copy")));
            QVERIFY(QFile::remove(file));
            QVERIFY(QFile::rename(file + QStringLiteral(".copy"), file));
        } else {
            QVERIFY(QFile::remove(file));
        }
        try {
            runInTransaction(module.db(), [&] { exec(module.db(), QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('乙')")); });
            QFAIL("the write went on");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), Database::kFileReplacedText);
        }
        QVERIFY(!module.db().inTransaction());
    }

    // The first start takes its turn through the operating system's lock: a start that holds it is waited
    // for, and a lock file a killed start left (even empty) is no hindrance.
    void firstStartTakesTurns()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("data");
        const QString file = dir.filePath("data/dizozivivovi.db");
        FileLock other(file + QStringLiteral(".lock"));
        QCOMPARE(other.tryLock(), FileLock::Result::Locked);
        std::atomic<bool> done = false;
        Tdm::StartResult result = Tdm::StartResult::DatabaseUnavailable;
        QString admin;
        std::thread start([&] {
            Tdm module(dir.path());
            result = module.DataModuleCreate();
            if (result == Tdm::StartResult::Ok)
                admin = ScalarText(module.db(), QStringLiteral("SELECT name FROM log"));
            done = true;
        });
        // The start is seen waiting for the lock (not guessed from a pause), and has made nothing meanwhile.
        const bool seenWaiting = QTest::qWaitFor([] { return FileLock::waitingNow() == 1; }, 5000);
        const bool waited = seenWaiting && !done && !QFileInfo::exists(file) && !QFileInfo::exists(file + QStringLiteral(".new"));
        other.unlock();
        start.join();
        QVERIFY(waited);
        QCOMPARE(FileLock::waitingNow(), 0);
        QCOMPARE(result, Tdm::StartResult::Ok);
        QCOMPARE(admin, QStringLiteral("admin"));

        QTemporaryDir fresh;
        QDir(fresh.path()).mkpath("data");
        writeFile(fresh.filePath("data/dizozivivovi.db.lock"), QByteArray());
        Tdm module(fresh.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
        QCOMPARE(ScalarText(module.db(), QStringLiteral("SELECT name FROM log")), QStringLiteral("admin"));
    }

    // Once a folder's database has been created, a missing (or emptied) file is a lost database: the start
    // refuses, names the file, and creates nothing. A new folder still gets its database.
    void vanishedDatabaseIsNotAFirstStart_data()
    {
        QTest::addColumn<bool>("emptied");
        QTest::newRow("deleted") << false;
        QTest::newRow("emptied") << true;
    }
    void vanishedDatabaseIsNotAFirstStart()
    {
        QFETCH(bool, emptied);
        QTemporaryDir dir;
        const QString file = dir.filePath("data/dizozivivovi.db");
        {
            Tdm module(dir.path());
            QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
            QVERIFY(module.MissingDatabaseFile.isEmpty());
        }
        QVERIFY(QFile::remove(file));
        if (emptied)
            writeFile(file, QByteArray());
        for (const QString &side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(file + side);
        const QStringList before = QDir(dir.filePath("data")).entryList(QDir::Files);
        Tdm module(dir.path());
        QString error;
        QCOMPARE(module.DataModuleCreate(&error), Tdm::StartResult::DatabaseUnavailable);
        QCOMPARE(module.MissingDatabaseFile, file);
        QCOMPARE(error, QStringLiteral("数据库文件不存在：") + file);
        QVERIFY(!module.db().isOpen());
        QCOMPARE(QDir(dir.filePath("data")).entryList(QDir::Files), before);
        QCOMPARE(QFileInfo(file).exists(), emptied);
        QCOMPARE(QFileInfo(file).size(), 0);
    }

    void emptyFileIsTheInstalledDatabase()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("data");
        writeFile(dir.filePath("data/dizozivivovi.db"), QByteArray());
        Tdm module(dir.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
        QCOMPARE(ScalarText(module.db(), QStringLiteral("SELECT name FROM log")), QStringLiteral("admin"));
    }

    void secondCopyIsRefusedAndStaleLockTakenOver()
    {
        QTemporaryDir dir;
        {
            InstanceGuard first(dir.path());
            QVERIFY(first.tryLock());
            InstanceGuard second(dir.path());
            QVERIFY(!second.tryLock());
        }
        // a lock file left by a copy that was killed, naming a process that no longer runs, or empty (killed
        // before it wrote anything)
        for (const QByteArray &left : {"999999\nhuiyuan\n" + QSysInfo::machineHostName().toUtf8() + "\n", QByteArray()}) {
            writeFile(dir.filePath("za_di.lock"), left);
            InstanceGuard after(dir.path());
            QVERIFY(after.tryLock());
        }
        InstanceGuard again(dir.path());
        QVERIFY(again.tryLock());
        // a program folder where no lock can be made at all (read-only, or gone) still starts
        InstanceGuard unwritable(dir.filePath("no/such/folder"));
        QVERIFY(unwritable.tryLock());
        // and the running copy's lock still ends a second one
        InstanceGuard third(dir.path());
        QVERIFY(!third.tryLock());
    }
};

QTEST_MAIN(TestStart)
#include "tst_start.moc"
