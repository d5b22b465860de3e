#include "support/testdatabase.h"

#include "core/password.h"
#include "core/session.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QFile>
#include <QUrl>
#include <QUuid>

#include <stdexcept>

namespace hy::test {

QString TestDatabase::backendName()
{
    const QString b = qEnvironmentVariable("HY_TEST_BACKEND", QStringLiteral("sqlite"));
    return b.isEmpty() ? QStringLiteral("sqlite") : b;
}

TestDatabase::TestDatabase(bool login)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    QDir(m_dir.path()).mkpath(QStringLiteral("report"));
    PasswordHasher::setCost(PasswordHasher::Cost::Minimum);
    if (backendName() == u"postgres")
        prepareServerDatabase();
    m_dm = std::make_unique<Tdm>(m_dir.path());
    QString error;
    if (m_dm->DataModuleCreate(&error) != Tdm::StartResult::Ok)
        throw std::runtime_error(("test database did not start: " + error).toStdString());
    PasswordHasher::setCost(PasswordHasher::Cost::Minimum);
    setCurrentOperator(std::nullopt);
    if (login && hy::login(db(), QStringLiteral("admin"), QString()) != LoginResult::Ok)
        throw std::runtime_error("admin login failed");
}

TestDatabase::~TestDatabase()
{
    setCurrentOperator(std::nullopt);
    m_dm.reset();
    if (!m_serverDb.isEmpty()) {
        QSqlDatabase admin = QSqlDatabase::database(QStringLiteral("hy_test_admin"));
        QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_serverDb);
    }
}

Backend TestDatabase::backend() const
{
    return m_dm->db().backend();
}

Tdm::StartResult TestDatabase::restart()
{
    m_dm.reset();
    m_dm = std::make_unique<Tdm>(m_dir.path());
    return m_dm->DataModuleCreate();
}

// Creates an empty database on the test server and points the program's location setting at it.
void TestDatabase::prepareServerDatabase()
{
    const QString host = qEnvironmentVariable("HY_TEST_PGHOST");
    const QString port = qEnvironmentVariable("HY_TEST_PGPORT", QStringLiteral("5432"));
    const QString user = qEnvironmentVariable("HY_TEST_PGUSER", QStringLiteral("postgres"));
    if (host.isEmpty())
        throw std::runtime_error("HY_TEST_BACKEND=postgres needs HY_TEST_PGHOST (scripts/pg-test-server)");
    QSqlDatabase admin = QSqlDatabase::contains(QStringLiteral("hy_test_admin"))
                             ? QSqlDatabase::database(QStringLiteral("hy_test_admin"))
                             : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("hy_test_admin"));
    admin.setHostName(host);
    admin.setPort(port.toInt());
    admin.setUserName(user);
    admin.setDatabaseName(QStringLiteral("postgres"));
    if (!admin.isOpen() && !admin.open())
        throw std::runtime_error(("cannot reach the test server: " + admin.lastError().text()).toStdString());
    m_serverDb = QStringLiteral("hy_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    QSqlQuery q(admin);
    if (!q.exec(QStringLiteral("CREATE DATABASE ") + m_serverDb + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0")))
        throw std::runtime_error(("cannot create test database: " + q.lastError().text()).toStdString());
    // The program reads the server address from its location setting, as at a counter.
    const QString hostPart = host.startsWith(u'/') ? QString::fromLatin1(QUrl::toPercentEncoding(host)) : host;
    QFile ini(path(QStringLiteral("data/sys.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[databaseinfo]\r\npathinfo=postgresql://%1@%2:%3/%4\r\n").arg(user, hostPart, port, m_serverDb).toUtf8());
}

} // namespace hy::test
