#include "core/backupservice.h"

#include "core/backupdetail.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dblocation.h"
#include "core/helpers.h"
#include "core/onlinecopy.h"
#include "core/pgaddress.h"
#include "core/pgpass.h"
#include "core/upgrade.h"
#include "platform/instance/filelock.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Backups: the manual and automatic copy of the database (SQLite's online copy, pg_dump) and their folders.
// Restore and the recovery of an interrupted one are in backuprestore.cpp.

namespace hy {

namespace {

const QString kFileName = QStringLiteral("dodire.dat");
const QString kStampFormat = QStringLiteral("yyyy_MM_dd HH_mm_ss");
const QString kInfoCaption = QStringLiteral("提示信息");
const QString kAutoFailed = QStringLiteral("自动备份失败，请选择手动备份");

std::function<void(const char *)> &stepHook()
{
    static std::function<void(const char *)> hook;
    return hook;
}

bool makeOwnerFolder(const QString &path)
{
    QDir dir;
    if (!dir.mkdir(path))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool holdsInstalledTables(const QStringList &tables, QString *error)
{
    const QString missing = dblocation::missingInstalledTable(tables);
    if (!missing.isEmpty())
        *error = QStringLiteral("not a database of this program (missing table %1)").arg(missing);
    return missing.isEmpty();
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

} // namespace

namespace backupdetail {

BackupOutcome failure(const QString &message, const QString &caption)
{
    BackupOutcome o;
    o.message = message;
    o.caption = caption;
    return o;
}

void step(const char *name)
{
    if (stepHook())
        stepHook()(name);
}

// Runs work on a worker thread; the caller's event loop keeps turning meanwhile, so the window stays
// responsive and its "取消" can be pressed (its other buttons are disabled while this runs). tick runs on the
// caller's thread every 100 ms and once at the end.
void runInWorker(const std::function<void()> &work, const std::function<void()> &tick)
{
    QThread *thread = QThread::create(work);
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer timer;
        timer.setInterval(100);
        if (tick) {
            QObject::connect(&timer, &QTimer::timeout, &loop, tick);
            timer.start();
        }
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        if (!thread->isFinished())
            loop.exec();
    } else {
        thread->start();
    }
    thread->wait();
    delete thread;
    if (tick)
        tick();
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

// An SQLite file that passes quick_check and holds the program's installed tables; opened immutable, so
// nothing is written beside it.
bool checkSqliteFile(const QString &file, QString *error)
{
    if (!QFileInfo(file).isFile()) {
        *error = QStringLiteral("no such file: ") + file;
        return false;
    }
    QStringList tables;
    return quickCheckFile(file, &tables, error) && holdsInstalledTables(tables, error);
}

// Copies a file into a new one in large blocks, then syncs it.
bool copyAndSync(const QString &from, const QString &to, std::atomic<int> &percent, QString *why)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read ") + from;
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = QStringLiteral("cannot write ") + to;
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const qint64 size = qMax<qint64>(1, in.size());
    QByteArray block(4 << 20, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0) {
            *why = QStringLiteral("cannot read ") + from;
            return false;
        }
        if (n == 0)
            break;
        if (out.write(block.constData(), n) != n) {
            *why = QStringLiteral("cannot write ") + to;
            return false;
        }
        done += n;
        percent.store(int(100 * done / size));
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        *why = QStringLiteral("fsync failed: ") + to;
        return false;
    }
    return true;
}

// Runs a PostgreSQL client program to its end with the event loop turning; its output in out. A set cancel
// ends it (checked every 100 ms).
bool runPgTool(const QString &program, const QStringList &args, const PgAddress &a, QByteArray *out, QString *error, const std::atomic<bool> *cancel)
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
        QTimer watch;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        if (cancel) {
            QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
                if (cancel->load())
                    p.kill();
            });
            watch.start(100);
        }
        if (p.state() != QProcess::NotRunning)
            loop.exec();
    }
    p.waitForFinished(-1);
    if (cancel && cancel->load()) {
        *error = QStringLiteral("cancelled");
        return false;
    }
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

} // namespace backupdetail

using namespace backupdetail;

namespace {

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

QString BackupService::defaultManualFolder() const { return m_dm.path(QStringLiteral("databak")); }

QString BackupService::defaultAutoFolder() const { return m_dm.path(QStringLiteral("autobak")); }

QString BackupService::absolute(const QString &path) const { return QDir::cleanPath(QDir(m_dm.programDir()).absoluteFilePath(path)); }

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
    bool cancelled = false;
    const QString part = file + QStringLiteral(".part");
    for (const QString &side : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal")})
        QFile::remove(part + side);
    m_cancel->store(false);
    // Held until the copy is in place: a start or a backup that finds the part unlocked knows its writer is
    // gone and removes it.
    FileLock writing(part);
    bool ok = writing.tryLock() == FileLock::Result::Locked;
    if (!ok)
        why = QStringLiteral("cannot create ") + part;
    step("backup-part-created");
    Database &db = m_dm.db();
    if (!ok) {
    } else if (db.backend() == Backend::Postgres) {
        ok = false;
        const std::optional<PgAddress> a = PgAddress::parse(m_dm.DatabasePath);
        if (!a) {
            why = QStringLiteral("not a server address: ") + m_dm.DatabasePath;
        } else if (runPgTool(QStringLiteral("pg_dump"),
                             {QStringLiteral("--format=custom"), QStringLiteral("--exclude-table=") + Database::kServerMarksTable,
                              QStringLiteral("--file=") + part},
                             *a, nullptr, &why, m_cancel.get())) {
            QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            ok = syncPath(part, false) && checkPgArchive(part, *a, &why);
        }
        cancelled = m_cancel->load();
    } else {
        ok = false;
        const QString source = m_dm.DatabasePath;
        const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
        std::atomic<int> percent{0};
        const auto tick = [&] { progress(m_copyFrom + (m_copyTo - m_copyFrom) * percent.load() / 100); };
        runInWorker(
            [&] {
                QStringList tables;
                if (!checkedOnlineCopy(source, part, percent, *cancel, &cancelled, &tables, &why, &step))
                    return;
                ok = holdsInstalledTables(tables, &why);
                step("backup-checked");
            },
            tick);
    }
    if (ok) {
        QFile::remove(file);
        ok = QFile::rename(part, file);
        if (!ok)
            why = QStringLiteral("cannot rename ") + part;
        else
            syncPath(QFileInfo(file).absolutePath(), true);
        step("backup-renamed");
    }
    if (!ok) {
        for (const QString &side : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal")})
            QFile::remove(part + side);
        if (error)
            *error = cancelled ? QString() : why;
    }
    m_lastCancelled = cancelled;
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
    removeUnfinishedBackups(path);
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
        QDir(folder).removeRecursively();
        progress(0);
        if (m_lastCancelled) {
            BackupOutcome o = failure(QStringLiteral("数据库备份已取消"), kSystemCaption);
            o.cancelled = true;
            return o;
        }
        qWarning().noquote() << "backup failed:" << why;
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

    removeUnfinishedBackups(root);
    const QString name = QStringLiteral("auto") + Clock::now().toString(kStampFormat);
    const QString folder = root + u'/' + name;
    if (QFileInfo::exists(folder) || !makeOwnerFolder(folder))
        return failure(kAutoFailed);
    QString why;
    m_copyFrom = 0;
    m_copyTo = 95;
    const bool copied = copyDatabaseTo(folder + u'/' + kFileName, &why);
    m_copyFrom = 70;
    if (!copied) {
        QDir(folder).removeRecursively();
        if (m_lastCancelled) {
            BackupOutcome o = failure(QStringLiteral("自动备份已取消"));
            o.cancelled = true;
            return o;
        }
        qWarning().noquote() << "automatic backup failed:" << why;
        return failure(kAutoFailed);
    }
    BackupOutcome o;
    o.ok = true;
    o.file = folder + u'/' + kFileName;

    // Only now, with a good new copy, the oldest earlier ones go, until keep remain with the new one. Only a
    // finished backup (its checked file in place) counts; one that cannot be removed is passed over, so the
    // others are still pruned, and named in one warning. A link named like a backup is no backup of this folder:
    // deleting through it would empty the folder it points at.
    QDir dir(root);
    QFileInfoList earlier;
    for (const QFileInfo &f : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        if (f.fileName() != name && isAutoBackupName(f.fileName()) && QFileInfo(f.absoluteFilePath() + u'/' + kFileName).isFile())
            earlier << f;
    }
    std::stable_sort(earlier.begin(), earlier.end(), [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    QStringList stuck;
    qsizetype counted = earlier.size();
    for (const QFileInfo &f : std::as_const(earlier)) {
        if (counted + 1 <= keep)
            break;
        if (!DeleteBackupFolder(f.absoluteFilePath()))
            stuck << f.absoluteFilePath();
        --counted;
    }
    progress(100);
    if (!stuck.isEmpty())
        o.warnings << QStringLiteral("删除旧的自动备份失败：") + stuck.join(QStringLiteral("、"));
    return o;
}

void BackupService::removeUnfinishedBackups(const QString &root)
{
    static const QRegularExpression stamp(QStringLiteral("^(auto)?\\d{4}_\\d{2}_\\d{2} \\d{2}_\\d{2}_\\d{2}$"));
    const QString part = kFileName + QStringLiteral(".part");
    const QStringList leftovers = {part, part + QStringLiteral("-journal"), part + QStringLiteral("-wal"), part + QStringLiteral("-shm")};
    for (const QFileInfo &f : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!stamp.match(f.fileName()).hasMatch())
            continue;
        QDir folder(f.absoluteFilePath());
        const QStringList inside = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        const bool onlyLeftovers = std::all_of(inside.begin(), inside.end(), [&](const QString &n) { return leftovers.contains(n); });
        if (!onlyLeftovers)
            continue; // a finished backup, or something the program did not write
        if (inside.contains(part)) {
            FileLock writer(folder.filePath(part));
            if (writer.tryLock() != FileLock::Result::Locked)
                continue; // a backup still writing it
        }
        for (const QString &n : inside)
            QFile::remove(folder.filePath(n));
        QDir().rmdir(f.absoluteFilePath());
    }
}

void BackupService::setStepHook(std::function<void(const char *)> hook) { stepHook() = std::move(hook); }

} // namespace hy
