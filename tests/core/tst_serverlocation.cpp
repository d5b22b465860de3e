// Pointing the program at another database: a server address is checked by connecting before it is stored,
// and the next start connects where the setting points.
#include "core/db.h"
#include "core/dblocation.h"
#include "core/pgpass.h"
#include "core/schema.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace hy;

namespace {

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString storedLocation(test::TestDatabase &t)
{
    IniStore reread(t.path(QStringLiteral("data/sys.ini")));
    return reread.readString(QStringLiteral("databaseinfo"), QStringLiteral("pathinfo"));
}

} // namespace

class TestServerLocation : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The password file of the test lives in a home folder of its own.
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        qunsetenv("PGPASSFILE");
    }

    void nextStartUsesTheChosenDatabase()
    {
        test::TestDatabase t;
        const QString location = t.createEmptyDatabase();
        QString problem;
        if (t.backend() == Backend::Postgres) {
            // An empty server database is accepted; the first start there creates the installed tables.
            problem = dblocation::useServerDatabase(t.module().settings(), *PgAddress::parse(location), QString());
        } else {
            Database file(QStringLiteral("chosen"));
            QVERIFY(file.openSqlite(location, true));
            schema::createInstalledDatabase(file);
            file.close();
            problem = dblocation::useDatabaseFile(t.module().settings(), location);
        }
        QCOMPARE(problem, QString());
        QCOMPARE(storedLocation(t), location);
        QCOMPARE(t.restart(), Tdm::StartResult::Ok);
        QCOMPARE(t.module().DatabasePath, location);
        QVERIFY(t.db().tableExists(QStringLiteral("sendSMS"))); // the upgrade ran there
        QCOMPARE(ScalarCount(t.db(), QStringLiteral("SELECT COUNT(*) FROM log")), 1);
    }

    void configuredFileThatIsGoneIsNotCreated()
    {
        test::TestDatabase t;
        const QString gone = t.path(QStringLiteral("data/gone.db"));
        QVERIFY(t.module().settings().writeString(QStringLiteral("databaseinfo"), QStringLiteral("pathinfo"), gone));
        QCOMPARE(t.restart(), Tdm::StartResult::DatabaseUnavailable);
        QVERIFY(!QFile::exists(gone));
    }

    void startRefusesServerLocations_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("unreachable server") << "unreachable";
        QTest::newRow("password in the address") << "password";
        QTest::newRow("database of another program") << "other program";
        QTest::newRow("no such database") << "missing";
    }
    void startRefusesServerLocations()
    {
        QFETCH(QString, kind);
        const bool needsServer = kind == u"other program" || kind == u"missing";
        if (needsServer && test::TestDatabase::backendName() != u"postgres")
            QSKIP("needs the test server");
        test::TestDatabase t;
        QString location;
        QString otherUrl;
        if (kind == u"unreachable") {
            PgAddress a;
            a.host = t.path(QStringLiteral("nosocket"));
            a.database = QStringLiteral("hy");
            a.user = QStringLiteral("postgres");
            location = a.toUrl();
        } else if (kind == u"password") {
            location = QStringLiteral("postgresql://postgres:secret@localhost:5432/hy");
        } else if (kind == u"other program") {
            otherUrl = t.createEmptyDatabase();
            Database other(QStringLiteral("other"));
            QVERIFY(other.openPostgres(otherUrl));
            exec(other, QStringLiteral("CREATE TABLE customers (id integer)"));
            location = otherUrl;
        } else {
            PgAddress a = *PgAddress::parse(t.module().DatabasePath);
            a.database = QStringLiteral("hy_not_there");
            location = a.toUrl();
        }
        QVERIFY(t.module().settings().writeString(QStringLiteral("databaseinfo"), QStringLiteral("pathinfo"), location));
        QCOMPARE(t.restart(), Tdm::StartResult::DatabaseUnavailable);
        if (!otherUrl.isEmpty()) {
            // Nothing is written into a database of another program.
            Database other(QStringLiteral("other_after"));
            QVERIFY(other.openPostgres(otherUrl));
            QCOMPARE(other.tables(), QStringList{QStringLiteral("customers")});
        }
    }

    void serverChecks_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database"); // "fixture", "empty", "other program", or a name that does not exist
        QTest::addColumn<QString>("message");
        const QString pwUser = qEnvironmentVariable("HY_TEST_PGPWUSER");
        const QString pwPass = qEnvironmentVariable("HY_TEST_PGPWPASS");
        QTest::newRow("program database") << QString() << QString() << "fixture"
                                          << "";
        QTest::newRow("empty database") << QString() << QString() << "empty"
                                        << "";
        QTest::newRow("another program") << QString() << QString() << "other program"
                                         << "该数据库不是本系统的数据库";
        QTest::newRow("no such database") << QString() << QString() << "hy_not_there"
                                          << "数据库服务器上没有这个数据库";
        QTest::newRow("no such user") << "hy_nobody" << QString() << "fixture"
                                      << "数据库用户名或密码错误";
        QTest::newRow("wrong password") << pwUser << "wrong"
                                        << "fixture"
                                        << "数据库用户名或密码错误";
        QTest::newRow("password missing") << pwUser << QString() << "fixture"
                                          << "数据库用户名或密码错误";
        QTest::newRow("right password") << pwUser << pwPass << "empty"
                                        << "";
    }
    void serverChecks()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(QString, message);
        if (test::TestDatabase::backendName() != u"postgres")
            QSKIP("needs the test server");
        test::TestDatabase t;
        if (user.isNull())
            user = qEnvironmentVariable("HY_TEST_PGUSER", QStringLiteral("postgres"));
        if (user.isEmpty())
            QSKIP("the test server has no password role (scripts/pg-test-server)");

        PgAddress address = *PgAddress::parse(t.module().DatabasePath);
        address.user = user;
        if (database == u"empty") {
            address.database = PgAddress::parse(t.createEmptyDatabase())->database;
        } else if (database == u"other program") {
            address.database = PgAddress::parse(t.createEmptyDatabase())->database;
            Database other(QStringLiteral("other"));
            QVERIFY(other.openPostgres(address.toUrl()));
            exec(other, QStringLiteral("CREATE TABLE customers (id integer)"));
        } else if (database != u"fixture") {
            address.database = database;
        }

        const QString before = storedLocation(t);
        QCOMPARE(dblocation::useServerDatabase(t.module().settings(), address, password), message);
        const QString passFile = m_home->path() + QStringLiteral("/.pgpass");
        if (!message.isEmpty()) {
            QCOMPARE(storedLocation(t), before);
            QVERIFY(!QFile::exists(passFile));
            return;
        }
        QCOMPARE(storedLocation(t), address.toUrl());
        const QString ini = readAll(t.path(QStringLiteral("data/sys.ini")));
        if (!password.isEmpty()) {
            // The password is in the user's password file only, owner-only; the settings never see it.
            QVERIFY(!ini.contains(password));
            QVERIFY(readAll(passFile).contains(u':' + address.user + u':' + password + u'\n'));
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(passFile).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
            // What the next start does: connect with the stored address alone.
            Database next(QStringLiteral("next"));
            QString error;
            QVERIFY2(next.openPostgres(storedLocation(t), &error), qPrintable(error));
        } else {
            QVERIFY(!QFile::exists(passFile));
        }
    }

    // A refused server leaves a password file that was there byte for byte, lines of other servers included.
    void refusalKeepsThePasswordFile_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::newRow("wrong password") << "wrong"
                                        << "fixture";
        QTest::newRow("no such database") << qEnvironmentVariable("HY_TEST_PGPWPASS") << "hy_not_there";
    }
    void refusalKeepsThePasswordFile()
    {
        QFETCH(QString, password);
        QFETCH(QString, database);
        if (test::TestDatabase::backendName() != u"postgres")
            QSKIP("needs the test server");
        const QString user = qEnvironmentVariable("HY_TEST_PGPWUSER");
        if (user.isEmpty())
            QSKIP("the test server has no password role (scripts/pg-test-server)");
        test::TestDatabase t;
        PgAddress address = *PgAddress::parse(t.module().DatabasePath);
        address.user = user;
        if (database != u"fixture")
            address.database = database;
        const QString passFile = m_home->path() + QStringLiteral("/.pgpass");
        const QByteArray kept = "# the shop's other server\nother.host:5432:*:" + user.toUtf8() + ":secret\n*:*:*:*:old\n";
        {
            QFile f(passFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            f.write(kept);
        }
        const QString before = storedLocation(t);
        QVERIFY(!dblocation::useServerDatabase(t.module().settings(), address, password).isEmpty());
        QCOMPARE(storedLocation(t), before);
        QFile f(passFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kept);
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;

    static qint64 ScalarCount(const Database &db, const QString &sql)
    {
        Query q(db, sql);
        q.exec();
        return q.next() ? q.value(0).toLongLong() : -1;
    }
};

QTEST_GUILESS_MAIN(TestServerLocation)
#include "tst_serverlocation.moc"
