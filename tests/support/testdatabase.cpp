/*
 * Sets up and tears down the per-test program folder and database behind TestDatabase, either as
 * SQLite inside the temporary folder or as a fresh database on a PostgreSQL test server. For
 * postgres, the constructor creates the server database and writes its address into data/sys.ini
 * before it starts the data module, then optionally logs in admin. Server databases are made
 * through one admin connection named hy_test_admin, shared by the whole process. The destructor
 * drops them once the module is gone. tableRows dumps whole tables so a test can compare them
 * before and after an operation.
 */
#include "support/testdatabase.h"

#include "core/db.h"
#include "core/password.h"
#include "core/session.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QFile>
#include <QUrl>
#include <QUuid>

#include <stdexcept>

namespace hy::test {

QString TestDatabase::backendName()
{
    // qEnvironmentVariable returns the default only when the variable is unset, so a variable set
    // to empty is mapped to sqlite here too.
    const QString b = qEnvironmentVariable("HY_TEST_BACKEND", QStringLiteral("sqlite"));
    return b.isEmpty() ? QStringLiteral("sqlite") : b;
}

TestDatabase::TestDatabase(bool login)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("report"));
    // The minimum hashing cost keeps password work fast in tests; it is set again once the module
    // has started.
    PasswordHasher::setCost(PasswordHasher::Cost::Minimum);
    // The server database and sys.ini must exist before the module is made, because the module
    // reads its location setting when it starts.
    if (backendName() == u"postgres")
        prepareServerDatabase();
    m_dm = std::make_unique<Tdm>(m_dir.path());
    QString error;
    if (m_dm->DataModuleCreate(&error) != Tdm::StartResult::Ok)
        throw std::runtime_error(("test database did not start: " + error).toStdString());
    PasswordHasher::setCost(PasswordHasher::Cost::Minimum);
    // Clears any operator left behind by an earlier fixture, so a fixture made with login false
    // starts with none.
    setCurrentOperator(std::nullopt);
    if (login && hy::login(db(), QStringLiteral("admin"), QString()) != LoginResult::Ok)
        throw std::runtime_error("admin login failed");
}

TestDatabase::~TestDatabase()
{
    setCurrentOperator(std::nullopt);
    // The module is destroyed before the drops so it no longer holds its database. WITH (FORCE)
    // ends any connection that is still open.
    m_dm.reset();
    QStringList drop = m_extraServerDbs;
    if (!m_serverDb.isEmpty())
        drop << m_serverDb;
    if (!drop.isEmpty()) {
        // The admin connection exists whenever drop is non-empty, because each name in drop came
        // from createServerDatabase.
        QSqlDatabase admin = QSqlDatabase::database(QStringLiteral("hy_test_admin"));
        for (const QString &name : drop)
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    }
}

bool TestDatabase::hasServer() { return !qEnvironmentVariable("HY_TEST_PGHOST").isEmpty(); }

PgAddress TestDatabase::serverAddress(const QString &database)
{
    PgAddress a;
    a.host = qEnvironmentVariable("HY_TEST_PGHOST");
    // The port defaults to 5432 and the user to postgres; a port that is not a number becomes 0
    // through toInt.
    a.port = qEnvironmentVariable("HY_TEST_PGPORT", QStringLiteral("5432")).toInt();
    a.user = qEnvironmentVariable("HY_TEST_PGUSER", QStringLiteral("postgres"));
    a.database = database;
    return a;
}

QString TestDatabase::createServerDatabase()
{
    if (!hasServer())
        throw std::runtime_error("no test server (scripts/pg-test-server)");
    // One admin connection to the server's postgres database is shared by every fixture in the
    // process. It is opened on first use and reused after that.
    QSqlDatabase admin = QSqlDatabase::contains(QStringLiteral("hy_test_admin"))
                             ? QSqlDatabase::database(QStringLiteral("hy_test_admin"))
                             : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("hy_test_admin"));
    if (!admin.isOpen()) {
        const PgAddress a = serverAddress(QStringLiteral("postgres"));
        admin.setHostName(a.host);
        admin.setPort(a.port);
        admin.setUserName(a.user);
        admin.setDatabaseName(a.database);
        if (!admin.open())
            throw std::runtime_error(("cannot reach the test server: " + admin.lastError().text()).toStdString());
    }
    // The name is hy_ followed by the first 16 hex digits of a random UUID, so fixtures sharing
    // one server get distinct names. It goes into the SQL unquoted and contains only letters,
    // digits and an underscore.
    const QString name = QStringLiteral("hy_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    QSqlQuery q(admin);
    // template0 lets the new database take the UTF8 encoding whatever template1's encoding is.
    if (!q.exec(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0")))
        throw std::runtime_error(("cannot create test database: " + q.lastError().text()).toStdString());
    return name;
}

QString TestDatabase::createEmptyDatabase()
{
    if (backendName() == u"postgres") {
        const QString name = createServerDatabase();
        m_extraServerDbs << name;
        return serverAddress(name).toUrl();
    }
    // Each call takes the next number (data/empty1.db, data/empty2.db and so on). The file is not
    // created, and it lives in the temporary folder, so it goes away with the fixture.
    return path(QStringLiteral("data/empty%1.db").arg(++m_extraFiles));
}

Backend TestDatabase::backend() const { return m_dm->db().backend(); }

Tdm::StartResult TestDatabase::restart()
{
    return restart([](Tdm &module) { return module.DataModuleCreate(); });
}

Tdm::StartResult TestDatabase::restart(const std::function<Tdm::StartResult(Tdm &)> &start)
{
    // The old module is destroyed before the new one is made, so the two never have the folder's
    // database open at the same time.
    m_dm.reset();
    m_dm = std::make_unique<Tdm>(m_dir.path());
    return start(*m_dm);
}

// Creates an empty database on the test server and points the program's location setting at it.
void TestDatabase::prepareServerDatabase()
{
    if (!hasServer())
        throw std::runtime_error("HY_TEST_BACKEND=postgres needs HY_TEST_PGHOST (scripts/pg-test-server)");
    m_serverDb = createServerDatabase();
    // The program reads the server address from its location setting, as at a counter.
    QFile ini(path(QStringLiteral("data/sys.ini")));
    ini.open(QIODevice::WriteOnly);
    // Writes a one-section INI with CRLF line ends; pathinfo carries the server address in URL
    // form.
    ini.write(QStringLiteral("[databaseinfo]\r\npathinfo=%1\r\n").arg(serverAddress(m_serverDb).toUrl()).toUtf8());
}

QStringList tableRows(const Database &db, std::initializer_list<const char *> tables)
{
    QStringList out;
    for (const char *table : tables) {
        // The table name is placed into the SQL as given, and every table named must have an id
        // column to order by.
        Query q(db, QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table)));
        q.exec();
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.raw().record().count(); ++i)
                values << q.value(i).toString();
            out << QLatin1String(table) + u':' + values.join(u'|');
        }
    }
    return out;
}

} // namespace hy::test
