#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/password.h"
#include "platform/instance/instanceguard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
        QCOMPARE(module.IntroCommission, 0.0);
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
            exec(module.db(), QStringLiteral("INSERT INTO xtsz (szname, szvalue) VALUES ('会员卡结帐提成', ' 1 '), ('会员销售员工提成方式', '2'), ('技师提成', '12.5')"));
        }
        Tdm module(dir.path());
        QCOMPARE(module.DataModuleCreate(), Tdm::StartResult::Ok);
        QCOMPARE(module.PointsMode, 0);
        QVERIFY(module.DiscountEarnsPoints);
        QCOMPARE(module.CardCheckoutCommission, QStringLiteral("1"));
        QCOMPARE(module.SaleCommissionMode, 2);
        QCOMPARE(module.TechnicianCommission, 12.5);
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
        // a lock left by a copy that was killed names a process that no longer runs
        writeFile(dir.filePath("za_di.lock"), "999999\nhuiyuan\n" + QSysInfo::machineHostName().toUtf8() + "\n");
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
