// Server addresses, the password file and the checks on a chosen database file.
#include "core/db.h"
#include "core/dblocation.h"
#include "core/inistore.h"
#include "core/pgaddress.h"
#include "core/pgpass.h"
#include "core/schema.h"

#include <QFile>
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

void writeAll(const QString &path, const QString &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

int unixMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

PgAddress address(const QString &host, int port, const QString &database, const QString &user)
{
    PgAddress a;
    a.host = host;
    a.port = port;
    a.database = database;
    a.user = user;
    return a;
}

} // namespace

class TestPgAddress : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::newRow("host name") << "postgresql://shop@db.example.com:5433/huiyuan" << true << "db.example.com" << 5433 << "huiyuan"
                                   << "shop";
        QTest::newRow("default port") << "postgres://shop@10.0.0.5/huiyuan" << true << "10.0.0.5" << 5432 << "huiyuan"
                                      << "shop";
        QTest::newRow("socket folder") << "postgresql://shop@%2Fvar%2Frun%2Fpostgresql:5432/huiyuan" << true << "/var/run/postgresql" << 5432
                                       << "huiyuan"
                                       << "shop";
        QTest::newRow("ipv6") << "postgresql://shop@[::1]:6000/hy" << true << "::1" << 6000 << "hy"
                              << "shop";
        QTest::newRow("encoded names") << "postgresql://%E5%BA%97%E9%95%BF@host/%E4%BC%9A%E5%91%98" << true << "host" << 5432 << "会员"
                                       << "店长";
        QTest::newRow("password in address") << "postgresql://shop:secret@host/db" << false << "" << 0 << ""
                                             << "";
        QTest::newRow("no user") << "postgresql://host/db" << false << "" << 0 << ""
                                 << "";
        QTest::newRow("no host") << "postgresql://shop@/db" << false << "" << 0 << ""
                                 << "";
        QTest::newRow("no database") << "postgresql://shop@host/" << false << "" << 0 << ""
                                     << "";
        QTest::newRow("port zero") << "postgresql://shop@host:0/db" << false << "" << 0 << ""
                                   << "";
        QTest::newRow("port too big") << "postgresql://shop@host:99999/db" << false << "" << 0 << ""
                                      << "";
        QTest::newRow("port letters") << "postgresql://shop@host:54a/db" << false << "" << 0 << ""
                                      << "";
        QTest::newRow("parameters") << "postgresql://shop@host/db?sslmode=disable" << false << "" << 0 << ""
                                    << "";
        QTest::newRow("host list") << "postgresql://shop@a,b/db" << false << "" << 0 << ""
                                   << "";
        QTest::newRow("blank in host") << "postgresql://shop@bad%20host/db" << false << "" << 0 << ""
                                       << "";
        QTest::newRow("a file") << "data/dizozivivovi.db" << false << "" << 0 << ""
                                << "";
    }
    void parse()
    {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        const std::optional<PgAddress> a = PgAddress::parse(url);
        QCOMPARE(a.has_value(), valid);
        if (!valid)
            return;
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QCOMPARE(a->host, host);
        QCOMPARE(a->port, port);
        QCOMPARE(a->database, database);
        QCOMPARE(a->user, user);
        // What the settings store reads back as the same address.
        const std::optional<PgAddress> again = PgAddress::parse(a->toUrl());
        QVERIFY(again);
        QCOMPARE(again->host, host);
        QCOMPARE(again->port, port);
        QCOMPARE(again->database, database);
        QCOMPARE(again->user, user);
    }

    void socketFolderIsPercentEncoded()
    {
        QCOMPARE(address(QStringLiteral("/tmp/hy sock"), 5432, QStringLiteral("hy"), QStringLiteral("postgres")).toUrl(),
                 QStringLiteral("postgresql://postgres@%2Ftmp%2Fhy%20sock:5432/hy"));
    }

    void passwordFileKeepsOtherLines()
    {
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("PGPASSFILE");
        const QString file = home.path() + QStringLiteral("/.pgpass");
        QCOMPARE(pgpass::filePath(), file);

        // No file yet: created owner-only.
        const PgAddress shop = address(QStringLiteral("db.example.com"), 5432, QStringLiteral("huiyuan"), QStringLiteral("shop"));
        QVERIFY(pgpass::store(shop, QStringLiteral("first")));
        QCOMPARE(readAll(file), QStringLiteral("db.example.com:5432:huiyuan:shop:first\n"));
        QCOMPARE(unixMode(file), 0600);

        writeAll(file, QStringLiteral("# kept\n"
                                      "other.host:5432:*:admin:x1\n"
                                      "db.example.com:5432:huiyuan:shop:old\n"
                                      "db.example.com:5432:huiyuan:shop:stale copy\n"
                                      "*:*:*:shop:wild\n"
                                      "last:1:2:3:no newline"));
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // The line for the same host, port, database and user is replaced; every other one is kept.
        QVERIFY(pgpass::store(shop, QStringLiteral("n:e\\w")));
        QCOMPARE(readAll(file), QStringLiteral("# kept\n"
                                               "other.host:5432:*:admin:x1\n"
                                               "db.example.com:5432:huiyuan:shop:n\\:e\\\\w\n"
                                               "*:*:*:shop:wild\n"
                                               "last:1:2:3:no newline\n"));
        QCOMPARE(unixMode(file), 0600);

        // A new address goes before a wildcard line that would otherwise answer for it.
        const PgAddress branch = address(QStringLiteral("/run/postgresql"), 5433, QStringLiteral("branch"), QStringLiteral("shop"));
        QVERIFY(pgpass::store(branch, QStringLiteral("b")));
        QStringList lines = readAll(file).split(u'\n');
        QCOMPARE(lines.indexOf(QStringLiteral("/run/postgresql:5433:branch:shop:b")), lines.indexOf(QStringLiteral("*:*:*:shop:wild")) - 1);
        // One with no matching line at all goes at the end.
        const PgAddress other = address(QStringLiteral("h2"), 5432, QStringLiteral("d"), QStringLiteral("boss"));
        QVERIFY(pgpass::store(other, QStringLiteral("c")));
        lines = readAll(file).split(u'\n');
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("h2:5432:d:boss:c"));

        // A line break cannot be stored (it would start a line of its own); the file stays as it was.
        const QString before = readAll(file);
        QString error;
        QVERIFY(!pgpass::store(shop, QStringLiteral("a\nh2:5432:d:boss:evil"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(file), before);
    }

    void passwordFileFromEnvironment()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/pw");
        qputenv("PGPASSFILE", file.toUtf8());
        QCOMPARE(pgpass::filePath(), file);
        QVERIFY(pgpass::store(address(QStringLiteral("h"), 5432, QStringLiteral("d"), QStringLiteral("u")), QStringLiteral("p")));
        QCOMPARE(readAll(file), QStringLiteral("h:5432:d:u:p\n"));
        qunsetenv("PGPASSFILE");
    }

    void databaseFileChecks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing.db"
                                 << "文件不存在，请选择正确的文件";
        QTest::newRow("nothing chosen") << ""
                                        << "文件不存在，请选择正确的文件";
        QTest::newRow("capital extension") << "DATA.DB"
                                           << "请选择access 文件类型的文件";
        QTest::newRow("other extension") << "notes.txt"
                                         << "请选择access 文件类型的文件";
        QTest::newRow("empty file") << "empty.db"
                                    << "该文件不是本系统的数据库";
        QTest::newRow("not a database") << "text.db"
                                        << "该文件不是本系统的数据库";
        QTest::newRow("another program") << "other.db"
                                         << "该文件不是本系统的数据库";
        QTest::newRow("this program") << "shop.db"
                                      << "";
    }
    void databaseFileChecks()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString folder = dir.path() + u'/';
        writeAll(folder + QStringLiteral("DATA.DB"), QStringLiteral("x"));
        writeAll(folder + QStringLiteral("notes.txt"), QStringLiteral("x"));
        writeAll(folder + QStringLiteral("empty.db"), QString());
        writeAll(folder + QStringLiteral("text.db"), QStringLiteral("not a database, only text\n"));
        {
            Database other(QStringLiteral("other"));
            QVERIFY(other.openSqlite(folder + QStringLiteral("other.db"), true));
            exec(other, QStringLiteral("CREATE TABLE customers (id INTEGER)"));
            Database shop(QStringLiteral("shop"));
            QVERIFY(shop.openSqlite(folder + QStringLiteral("shop.db"), true));
            schema::createInstalledDatabase(shop);
        }
        const QByteArray otherBefore = readAll(folder + QStringLiteral("other.db")).toUtf8();

        IniStore settings(folder + QStringLiteral("sys.ini"));
        QVERIFY(settings.writeString(QStringLiteral("databaseinfo"), QStringLiteral("pathinfo"), QStringLiteral("before")));
        const QString path = file.isEmpty() ? QString() : folder + file;
        QCOMPARE(dblocation::useDatabaseFile(settings, path), message);
        IniStore reread(folder + QStringLiteral("sys.ini"));
        QCOMPARE(reread.readString(QStringLiteral("databaseinfo"), QStringLiteral("pathinfo")), message.isEmpty() ? path : QStringLiteral("before"));
        // Looking at a file of another program leaves it untouched.
        QCOMPARE(readAll(folder + QStringLiteral("other.db")).toUtf8(), otherBefore);
    }

    void unreachableServer()
    {
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        IniStore settings(home.path() + QStringLiteral("/sys.ini"));
        // A socket folder where no server listens.
        const PgAddress nowhere = address(home.path(), 5432, QStringLiteral("hy"), QStringLiteral("postgres"));
        QCOMPARE(dblocation::useServerDatabase(settings, nowhere, QStringLiteral("secret")),
                 QStringLiteral("无法连接数据库服务器，请检查服务器地址和端口"));
        QVERIFY(!QFile::exists(home.path() + QStringLiteral("/.pgpass")));
        QVERIFY(!QFile::exists(settings.path()));
        // An address that is not complete never reaches the network.
        QCOMPARE(dblocation::useServerDatabase(settings, address(QString(), 5432, QStringLiteral("hy"), QStringLiteral("u")), QString()),
                 QStringLiteral("请输入数据库服务器地址"));
        QCOMPARE(dblocation::useServerDatabase(settings, address(QStringLiteral("h"), 0, QStringLiteral("hy"), QStringLiteral("u")), QString()),
                 QStringLiteral("端口应为1到65535之间的数字"));
        QCOMPARE(dblocation::useServerDatabase(settings, address(QStringLiteral("h"), 5432, QString(), QStringLiteral("u")), QString()),
                 QStringLiteral("请输入数据库名"));
        QCOMPARE(dblocation::useServerDatabase(settings, address(QStringLiteral("h"), 5432, QStringLiteral("d"), QString()), QString()),
                 QStringLiteral("请输入数据库用户名"));
    }
};

QTEST_GUILESS_MAIN(TestPgAddress)
#include "tst_pgaddress.moc"
