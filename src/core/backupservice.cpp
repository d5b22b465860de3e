#include "core/backupservice.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dblocation.h"
#include "core/pgaddress.h"
#include "core/pgpass.h"
#include "core/upgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace hy {

namespace {

const QString kFileName = QStringLiteral("dodire.dat");
const QString kStampFormat = QStringLiteral("yyyy_MM_dd HH_mm_ss");
const QString kInfoCaption = QStringLiteral("提示信息");
const QString kSystemCaption = QStringLiteral("系统提示");
const QString kAutoFailed = QStringLiteral("自动备份失败，请选择手动备份");

BackupOutcome failure(const QString &message, const QString &caption = {})
{
    BackupOutcome o;
    o.message = message;
    o.caption = caption;
    return o;
}

// Runs work on a worker thread; the caller's event loop keeps turning meanwhile, so the window stays
// responsive (its own buttons are disabled while this runs).
void runInWorker(const std::function<void()> &work)
{
    QThread *thread = QThread::create(work);
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        if (!thread->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        thread->start();
    }
    thread->wait();
    delete thread;
}

bool syncPath(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool makeOwnerFolder(const QString &path)
{
    QDir dir;
    if (!dir.mkdir(path))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// A scratch connection of this thread, removed when it goes.
class ScratchConnection {
public:
    explicit ScratchConnection(const QString &file, bool readOnly)
        : m_name(QStringLiteral("backup-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        m_open = db.open();
        if (!m_open)
            m_error = db.lastError().text();
    }
    ~ScratchConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// An SQLite file that passes quick_check and holds the program's installed tables.
bool checkSqliteFile(const QString &file, QString *error)
{
    if (!QFileInfo(file).isFile()) {
        *error = QStringLiteral("no such file: ") + file;
        return false;
    }
    ScratchConnection c(file, true);
    if (!c.isOpen()) {
        *error = c.error();
        return false;
    }
    QSqlQuery q(c.db());
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
        *error = q.lastError().text();
        return false;
    }
    if (q.value(0).toString() != u"ok") {
        *error = QStringLiteral("quick_check: ") + q.value(0).toString();
        return false;
    }
    q.finish();
    const QString missing = dblocation::missingInstalledTable(c.db().tables());
    if (!missing.isEmpty()) {
        *error = QStringLiteral("not a database of this program (missing table %1)").arg(missing);
        return false;
    }
    return true;
}

// pg_dump and pg_restore reach the server through the environment, the password through the user's password
// file: nothing secret is ever on a command line.
QProcessEnvironment pgEnvironment(const PgAddress &a)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), a.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(a.port));
    env.insert(QStringLiteral("PGUSER"), a.user);
    env.insert(QStringLiteral("PGDATABASE"), a.database);
    env.insert(QStringLiteral("PGPASSFILE"), pgpass::filePath());
    env.remove(QStringLiteral("PGPASSWORD"));
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    return env;
}

// The newest installed client program (a newer pg_dump reads older servers); the wrapper on the path
// otherwise.
QString pgTool(const QString &name)
{
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : found) {
        const QString path = versions.filePath(v + QStringLiteral("/bin/") + name);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return name;
}

// Runs a PostgreSQL client program to its end with the event loop turning; its output in out.
bool runPgTool(const QString &program, const QStringList &args, const PgAddress &a, QByteArray *out, QString *error)
{
    QProcess p;
    p.setProcessEnvironment(pgEnvironment(a));
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(pgTool(program), args);
    if (!p.waitForStarted(10000)) {
        *error = program + QStringLiteral(": ") + p.errorString();
        return false;
    }
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        if (p.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    p.waitForFinished(-1);
    if (out)
        *out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

// A database name as a connection string, so no name is ever read as further connection options.
QString conninfoDatabase(const QString &name)
{
    QString escaped = name;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return QStringLiteral("dbname='") + escaped + u'\'';
}

bool checkPgArchive(const QString &file, const PgAddress &a, QString *error)
{
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0) {
        *error = QStringLiteral("no such archive: ") + file;
        return false;
    }
    QByteArray list;
    if (!runPgTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, a, &list, error))
        return false;
    // The table of contents names each table as "TABLE <schema> <name> <owner>".
    QStringList tables;
    static const QRegularExpression entry(QStringLiteral("^\\d+; \\d+ \\d+ TABLE \\S+ (\\S+) "));
    for (const QString &line : QString::fromUtf8(list).split(u'\n')) {
        const QRegularExpressionMatch m = entry.match(line);
        if (m.hasMatch())
            tables << m.captured(1);
    }
    const QString missing = dblocation::missingInstalledTable(tables);
    if (!missing.isEmpty()) {
        *error = QStringLiteral("not a backup of this program (missing table %1)").arg(missing);
        return false;
    }
    return true;
}

} // namespace

BackupService::BackupService(Tdm &module) : m_dm(module) {}

QString BackupService::defaultManualFolder() const
{
    return m_dm.path(QStringLiteral("databak"));
}

QString BackupService::defaultAutoFolder() const
{
    return m_dm.path(QStringLiteral("autobak"));
}

QString BackupService::absolute(const QString &path) const
{
    return QDir::cleanPath(QDir(m_dm.programDir()).absoluteFilePath(path));
}

void BackupService::progress(int percent) const
{
    if (m_progress)
        m_progress(percent);
}

bool BackupService::isAutoBackupName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^auto\\d{4}_\\d{2}_\\d{2} \\d{2}_\\d{2}_\\d{2}$"));
    return pattern.match(name).hasMatch();
}

bool BackupService::copyDatabaseTo(const QString &file, QString *error)
{
    QString why;
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    bool ok = false;
    Database &db = m_dm.db();
    if (db.backend() == Backend::Postgres) {
        const std::optional<PgAddress> a = PgAddress::parse(m_dm.DatabasePath);
        if (!a) {
            why = QStringLiteral("not a server address: ") + m_dm.DatabasePath;
        } else if (runPgTool(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--file=") + part}, *a,
                             nullptr, &why)) {
            QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            ok = syncPath(part, false) && checkPgArchive(part, *a, &why);
        }
    } else {
        const QString source = m_dm.DatabasePath;
        runInWorker([&] {
            {
                ScratchConnection c(source, true);
                if (!c.isOpen()) {
                    why = c.error();
                    return;
                }
                QSqlQuery q(c.db());
                // The copy is synced once when written and checked before it counts, so it is written without a
                // sync per page.
                q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
                q.prepare(QStringLiteral("VACUUM INTO :file"));
                q.bindValue(QStringLiteral(":file"), part);
                if (!q.exec()) {
                    why = q.lastError().text();
                    return;
                }
            }
            QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (!syncPath(part, false)) {
                why = QStringLiteral("fsync failed: ") + part;
                return;
            }
            ok = checkSqliteFile(part, &why);
        });
    }
    if (ok) {
        QFile::remove(file);
        ok = QFile::rename(part, file);
        if (!ok)
            why = QStringLiteral("cannot rename ") + part;
        else
            syncPath(QFileInfo(file).absolutePath(), true);
    }
    if (!ok) {
        QFile::remove(part);
        if (error)
            *error = why;
    }
    return ok;
}

bool BackupService::checkBackupFile(const QString &file, QString *error) const
{
    QString why;
    bool ok;
    if (m_dm.db().backend() == Backend::Postgres) {
        const std::optional<PgAddress> a = PgAddress::parse(m_dm.DatabasePath);
        ok = a && checkPgArchive(file, *a, &why);
    } else {
        runInWorker([&] { ok = checkSqliteFile(file, &why); });
    }
    if (!ok && error)
        *error = why;
    return ok;
}

BackupOutcome BackupService::backupInto(const QString &typed)
{
    QString path = typed.trimmed();
    if (path.isEmpty())
        return failure(QStringLiteral("请指定备份路径！"), kInfoCaption);
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    path = absolute(path);
    progress(40);
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        progress(0);
        return failure(QStringLiteral("不能创建备份路径！"), kInfoCaption);
    }
    progress(50);
    if (m_dm.db().backend() == Backend::Sqlite && !QFileInfo(m_dm.DatabasePath).isFile())
        return failure(QStringLiteral("没有找到目标文件！"), kInfoCaption);
    // One folder per second: a second backup within it finds the folder there and stops.
    const QString folder = path + u'/' + Clock::now().toString(kStampFormat);
    if (QFileInfo::exists(folder) || !makeOwnerFolder(folder)) {
        progress(0);
        return failure(QStringLiteral("不能创建备份路径！"), kInfoCaption);
    }
    progress(70);
    const QString file = folder + u'/' + kFileName;
    QString why;
    if (!copyDatabaseTo(file, &why)) {
        qWarning().noquote() << "backup failed:" << why;
        QDir(folder).removeRecursively();
        progress(0);
        return failure(QStringLiteral("数据库备份失败！"), kSystemCaption);
    }
    progress(100);
    BackupOutcome o;
    o.ok = true;
    o.file = file;
    o.message = QStringLiteral("数据库备份成功！");
    o.caption = kSystemCaption;
    return o;
}

bool BackupService::DeleteBackupFolder(const QString &folder, QString *error)
{
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : files) {
        if (!QFile::remove(f.absoluteFilePath())) {
            if (error)
                *error = f.absoluteFilePath();
            return false;
        }
    }
    // A folder that still holds a subfolder is not removed: the failure reaches the caller.
    if (!QDir().rmdir(folder)) {
        if (error)
            *error = folder;
        return false;
    }
    return true;
}

BackupOutcome BackupService::AutoBackup()
{
    const IniStore &s = m_dm.settings();
    const QString root = absolute(s.readString(QStringLiteral("autobak"), QStringLiteral("path"), defaultAutoFolder()));
    // The dialog stores nothing below 2; a smaller count written by hand keeps two copies.
    const int keep = qMax(2, s.readInteger(QStringLiteral("autobak"), QStringLiteral("fileCount"), 5));
    if (!QFileInfo(root).isDir())
        return failure(QStringLiteral("自动备份的备份路径不存在，自动备份失败，请再系统中设置中指定正确的备份路径"));

    const QString name = QStringLiteral("auto") + Clock::now().toString(kStampFormat);
    const QString folder = root + u'/' + name;
    if (QFileInfo::exists(folder) || !makeOwnerFolder(folder))
        return failure(kAutoFailed);
    QString why;
    if (!copyDatabaseTo(folder + u'/' + kFileName, &why)) {
        qWarning().noquote() << "automatic backup failed:" << why;
        QDir(folder).removeRecursively();
        return failure(kAutoFailed);
    }
    BackupOutcome o;
    o.ok = true;
    o.file = folder + u'/' + kFileName;

    // Only now, with a good new copy, the oldest earlier ones go, until keep remain with the new one.
    QDir dir(root);
    QFileInfoList earlier;
    for (const QFileInfo &f : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (f.fileName() != name && isAutoBackupName(f.fileName()))
            earlier << f;
    }
    std::stable_sort(earlier.begin(), earlier.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    for (qsizetype i = 0; earlier.size() - i + 1 > keep; ++i) {
        if (!DeleteBackupFolder(earlier.at(i).absoluteFilePath())) {
            o.warnings << QStringLiteral("删除旧的自动备份失败：") + earlier.at(i).absoluteFilePath();
            break;
        }
    }
    return o;
}

bool BackupService::reopen(QString *error)
{
    if (!m_dm.ConnectDatabase(error))
        return false;
    try {
        // An older backup lacks columns added since: the upgrade of every start brings it up to date.
        SchemaUpgrade(m_dm.db(), &m_dm.settings()).run();
        m_dm.LoadCommissionSettings();
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

// Restore: the chosen file must be a sound backup of this program; the current database is first backed up
// into the default manual folder. SQLite: the file is copied beside the database as ".restoring", the
// connection closed, the current file kept as ".replaced", the copy renamed into place, reopened and upgraded;
// any failure puts the old file back. PostgreSQL: pg_restore in one transaction, so a failure changes nothing.
BackupOutcome BackupService::restoreFrom(const QString &typed)
{
    const QString file = typed.trimmed().isEmpty() ? QString() : absolute(typed.trimmed());
    const BackupOutcome refused = failure(QStringLiteral("数据恢复失败！"), kSystemCaption);
    QString why;
    progress(10);
    if (file.isEmpty() || !checkBackupFile(file, &why)) {
        qWarning().noquote() << "restore refused:" << why;
        progress(0);
        return refused;
    }
    progress(30);
    const BackupOutcome safety = backupInto(defaultManualFolder());
    if (!safety.ok) {
        qWarning().noquote() << "restore stopped: the current database could not be backed up first";
        progress(0);
        return refused;
    }
    progress(50);
    const bool ok = m_dm.db().backend() == Backend::Postgres ? restorePostgres(file, &why) : restoreSqlite(file, &why);
    emit m_dm.db().reopened();
    if (!ok) {
        qWarning().noquote() << "restore failed:" << why;
        progress(0);
        return refused;
    }
    progress(100);
    BackupOutcome o;
    o.ok = true;
    o.message = QStringLiteral("数据恢复成功！");
    o.caption = kSystemCaption;
    o.file = safety.file;
    return o;
}

bool BackupService::restoreSqlite(const QString &file, QString *error)
{
    const QString target = m_dm.DatabasePath;
    const QString restoring = target + QStringLiteral(".restoring");
    const QString replaced = target + QStringLiteral(".replaced");
    const QStringList sides = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    QFile::remove(restoring);
    if (!QFile::copy(file, restoring)) {
        *error = QStringLiteral("cannot copy ") + file;
        return false;
    }
    QFile::setPermissions(restoring, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    syncPath(restoring, false);
    m_dm.db().close();
    for (const QString &side : sides)
        QFile::remove(replaced + side);
    // The old file (and what may be left of its journal) is kept beside until the restore has succeeded.
    if (!QFile::rename(target, replaced)) {
        QFile::remove(restoring);
        *error = QStringLiteral("cannot move the current database aside");
        QString again;
        reopen(&again);
        return false;
    }
    for (const QString &side : sides.mid(1)) {
        if (QFileInfo::exists(target + side))
            QFile::rename(target + side, replaced + side);
    }
    if (QFile::rename(restoring, target)) {
        syncPath(QFileInfo(target).absolutePath(), true);
        if (reopen(error)) {
            for (const QString &side : sides)
                QFile::remove(replaced + side);
            return true;
        }
    } else {
        *error = QStringLiteral("cannot put the restored file in place");
    }
    // Any failure: the old file goes back where it was.
    m_dm.db().close();
    for (const QString &side : sides) {
        QFile::remove(target + side);
        if (QFileInfo::exists(replaced + side))
            QFile::rename(replaced + side, target + side);
    }
    QFile::remove(restoring);
    QString again;
    reopen(&again);
    return false;
}

bool BackupService::restorePostgres(const QString &file, QString *error)
{
    const std::optional<PgAddress> a = PgAddress::parse(m_dm.DatabasePath);
    if (!a) {
        *error = QStringLiteral("not a server address");
        return false;
    }
    m_dm.db().close();
    const bool ok = runPgTool(QStringLiteral("pg_restore"),
                              {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
                               QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"),
                               QStringLiteral("--dbname=") + conninfoDatabase(a->database), file},
                              *a, nullptr, error);
    QString reopenError;
    const bool reopened = reopen(&reopenError);
    if (ok && !reopened)
        *error = reopenError;
    return ok && reopened;
}

} // namespace hy
