/*
 * Checks a candidate data location and saves it as one settings entry only when the check passes:
 * an SQLite file as its absolute path, a PostgreSQL database as its URL. Each check runs on a
 * connection of its own and needs every installed table of the schema, though a server database
 * with no tables passes. A typed password is written to the password file, and the server is then
 * checked again without it; on failure the file is put back.
 */
#include "core/dblocation.h"

#include "core/db.h"
#include "core/inistore.h"
#include "core/pgpass.h"
#include "core/schema.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

namespace hy::dblocation {

namespace {

const QString kSection = QStringLiteral("databaseinfo");
const QString kKey = QStringLiteral("pathinfo");

// A fresh name for each check, so it never meets the program's connection or a check still
// registered.
QString checkConnectionName() { return QStringLiteral("hy_location_check_") + QUuid::createUuid().toString(QUuid::Id128).left(8); }

QString store(IniStore &settings, const QString &location)
{
    if (!settings.writeString(kSection, kKey, location))
        return QStringLiteral("数据库位置保存失败");
    return {};
}

} // namespace

// Scans the schema's installed tables in order and returns the first one the list lacks, letter
// case ignored; an empty list therefore fails whenever any table is installed.
QString missingInstalledTable(const QStringList &tables)
{
    for (const schema::Table &t : schema::tables())
        if (t.installed && !tables.contains(t.name, Qt::CaseInsensitive))
            return t.name;
    return {};
}

QString checkDatabaseFile(const QString &path)
{
    const QFileInfo file(path);
    if (path.trimmed().isEmpty() || !file.isFile())
        return QStringLiteral("文件不存在，请选择正确的文件");
    // The suffix match is case-sensitive: "data.DB" is refused, and so is a file with no suffix
    // (which gives ".").
    if (u'.' + file.suffix() != u".db")
        return QStringLiteral("请选择access 文件类型的文件");
    // Read-only, so looking at a file of another program changes nothing in it.
    const QString name = checkConnectionName();
    QString problem;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(file.absoluteFilePath());
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        // Failing to open, lacking an installed table, or an error left after listing the tables
        // all give the same text.
        if (!c.open() || !missingInstalledTable(c.tables()).isEmpty() || c.lastError().isValid())
            problem = QStringLiteral("该文件不是本系统的数据库");
        c.close();
    }
    // The block has ended, so no QSqlDatabase handle to the connection is alive when it is
    // removed.
    QSqlDatabase::removeDatabase(name);
    return problem;
}

QString useDatabaseFile(IniStore &settings, const QString &path)
{
    const QString problem = checkDatabaseFile(path);
    if (!problem.isEmpty())
        return problem;
    return store(settings, QFileInfo(path).absoluteFilePath());
}

// Phrases are tried in order, letter case ignored: 'FATAL: database "x" does not exist' gives the
// missing-database text because that test comes before the FATAL one.
QString serverErrorMessage(const QString &error)
{
    // The server's own words stay in the log; the operator reads what to check.
    qWarning().noquote() << "database server:" << error;
    const auto has = [&](const char *text) { return error.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (has("password authentication failed") || has("no password supplied") || has("authentication failed")
        || (has("role \"") && has("does not exist")))
        return QStringLiteral("数据库用户名或密码错误");
    if (has("database \"") && has("does not exist"))
        return QStringLiteral("数据库服务器上没有这个数据库");
    if (has("FATAL"))
        return QStringLiteral("数据库服务器拒绝连接，请检查服务器允许本机连接的设置");
    return QStringLiteral("无法连接数据库服务器，请检查服务器地址和端口");
}

QString checkServerDatabase(const PgAddress &address, const QString &password)
{
    const QString problem = address.problem();
    if (!problem.isEmpty())
        return problem;
    Database check(checkConnectionName());
    QString error;
    if (!check.openPostgres(address, password, &error))
        return serverErrorMessage(error);
    try {
        const QStringList tables = check.tables();
        // An empty database is fine: the first start creates the installed tables there.
        if (!tables.isEmpty() && !missingInstalledTable(tables).isEmpty())
            return QStringLiteral("该数据库不是本系统的数据库");
    } catch (const DbError &e) {
        return serverErrorMessage(e.message());
    }
    return {};
}

QString useServerDatabase(IniStore &settings, const PgAddress &address, const QString &password)
{
    QString problem = checkServerDatabase(address, password);
    if (!problem.isEmpty())
        return problem;
    // With no typed password, the check above already went through the password file, so nothing
    // is written.
    if (!password.isEmpty()) {
        // A refused location leaves the password file as it was, byte for byte (or absent).
        const QString passFile = pgpass::filePath();
        QFile before(passFile);
        const bool existed = before.exists();
        QByteArray previous;
        if (existed) {
            // An existing file that cannot be read stops here, before store changes it, since its
            // bytes could not be put back.
            if (!before.open(QIODevice::ReadOnly))
                return QStringLiteral("无法读取密码文件 ") + passFile;
            previous = before.readAll();
            before.close();
        }
        QString error;
        if (!pgpass::store(address, password, &error))
            return error;
        // The next start connects without the typed password: make sure the password file answers for it.
        problem = checkServerDatabase(address, QString());
        if (!problem.isEmpty()) {
            // Without an earlier file, the one store made is removed; otherwise the saved bytes
            // are written back whole through QSaveFile, readable and writable by the owner only.
            if (!existed) {
                QFile::remove(passFile);
            } else {
                QSaveFile back(passFile);
                if (back.open(QIODevice::WriteOnly)) {
                    back.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                    back.write(previous);
                    back.commit();
                }
            }
            return QStringLiteral("密码文件 %1 没有生效：").arg(passFile) + problem;
        }
    }
    return store(settings, address.toUrl());
}

} // namespace hy::dblocation
