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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Restoring a backup (SQLite: a checked copy renamed over the database; PostgreSQL: pg_restore in one
// transaction), the recovery of a restore a kill interrupted, and the marks a restore on the server leaves.

namespace hy {

using namespace backupdetail;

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

// Restore: the chosen file must be a sound backup of this program, and the current database is backed up first
// into the default manual folder. SQLite: the chosen file is copied beside the database as ".restoring" and that
// copy checked (opened immutable, so nothing is written beside the chosen file, which may sit on read-only
// media); then the safety copy; then the database is closed and the checked copy renamed over it in one step, so
// the database path always holds a whole database, the old or the restored one. The old file stays linked as
// ".replaced" until the restored one has opened and upgraded; a failure puts it back. A start after a kill at any
// step finds these names (recoverInterruptedRestore). PostgreSQL: pg_restore in one transaction, so a failure
// changes nothing.
BackupOutcome BackupService::restoreFrom(const QString &typed)
{
    const QString file = typed.trimmed().isEmpty() ? QString() : absolute(typed.trimmed());
    const BackupOutcome refused = failure(QStringLiteral("数据恢复失败！"), kSystemCaption);
    const bool sqlite = m_dm.db().backend() == Backend::Sqlite;
    const QString restoring = m_dm.DatabasePath + QStringLiteral(".restoring");
    QString why;
    progress(5);
    bool checked = !file.isEmpty();
    if (checked && sqlite) {
        std::atomic<int> percent{0};
        runInWorker(
            [&] {
                QFile::remove(restoring);
                checked = copyAndSync(file, restoring, percent, &why);
                step("restore-copied");
                checked = checked && checkSqliteFile(restoring, &why);
            },
            [&] { progress(5 + 25 * percent.load() / 100); });
    } else if (checked) {
        checked = checkBackupFile(file, &why);
    }
    if (!checked) {
        qWarning().noquote() << "restore refused:" << why;
        QFile::remove(restoring);
        progress(0);
        return refused;
    }
    step("restore-checked");
    progress(30);
    BackupOutcome safety;
    {
        const auto outer = m_progress;
        m_progress = [outer](int p) {
            if (outer)
                outer(30 + p * 30 / 100);
        };
        safety = backupInto(defaultManualFolder());
        m_progress = outer;
    }
    if (!safety.ok) {
        qWarning().noquote() << "restore stopped: the current database could not be backed up first";
        QFile::remove(restoring);
        progress(0);
        return refused;
    }
    step("restore-safety-copied");
    progress(60);
    const bool ok = sqlite ? restoreSqlite(restoring, safety.file, &why) : restorePostgres(file, &why);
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

namespace {

const QStringList kSides = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

bool renameOver(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void removeSides(const QString &database)
{
    for (const QString &side : kSides)
        QFile::remove(database + side);
}

} // namespace

bool BackupService::restoreSqlite(const QString &restoring, const QString &safetyCopy, QString *error)
{
    const QString target = m_dm.DatabasePath;
    const QString replaced = target + QStringLiteral(".replaced");
    // Everything committed goes into the file itself, so the write-ahead log left after closing holds nothing
    // and the file alone is the whole old database.
    try {
        const QString busy = ScalarText(m_dm.db(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        if (busy != u"0")
            throw DbError(QStringLiteral("the database is in use elsewhere"));
    } catch (const DbError &e) {
        *error = e.message();
        QFile::remove(restoring);
        return false;
    }
    m_dm.db().close();
    step("restore-closed");
    if (QFileInfo(target + QStringLiteral("-wal")).size() > 0) {
        *error = QStringLiteral("another connection keeps the database open");
        QFile::remove(restoring);
        QString again;
        reopen(&again);
        return false;
    }
    removeSides(target);
    step("restore-sides-removed");
    for (const QString &side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(replaced + side);
    // A second name for the old file, kept until the restored one has opened: no copy, and put back in one step.
    const bool linked = ::link(QFile::encodeName(target).constData(), QFile::encodeName(replaced).constData()) == 0;
    step("restore-linked");
    if (!renameOver(restoring, target)) {
        *error = QStringLiteral("cannot put the restored file in place: ") + QString::fromLocal8Bit(strerror(errno));
        QFile::remove(restoring);
        QFile::remove(replaced);
        QString again;
        reopen(&again);
        return false;
    }
    step("restore-renamed");
    syncPath(QFileInfo(target).absolutePath(), true);
    step("restore-synced");
    if (reopen(error)) {
        step("restore-reopened");
        QFile::remove(replaced);
        step("restore-done");
        return true;
    }
    // The restored file did not open or upgrade: the old one goes back in its place.
    m_dm.db().close();
    removeSides(target);
    if (!(linked && renameOver(replaced, target)))
        putBackAfterFailedSwap(safetyCopy);
    QString again;
    reopen(&again);
    return false;
}

// Without a second name for the old file (a file system without hard links), the safety copy goes back.
bool BackupService::putBackAfterFailedSwap(const QString &safetyCopy)
{
    const QString target = m_dm.DatabasePath;
    const QString restoring = target + QStringLiteral(".restoring");
    std::atomic<int> percent{0};
    QString why;
    if (!copyAndSync(safetyCopy, restoring, percent, &why) || !renameOver(restoring, target)) {
        qWarning().noquote() << "the data from before the restore is in" << safetyCopy << ":" << why;
        QFile::remove(restoring);
        return false;
    }
    return true;
}

namespace {

const QString kNoticeKeptOld = QStringLiteral("上次的数据恢复在完成前被中断：现在使用的仍是恢复前的数据，没有任何改动");
const QString kNoticeKeptRestored = QStringLiteral("上次的数据恢复在完成前被中断：恢复的数据已完整放好，现在使用的是恢复后的数据");

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

// The recovery's finding, kept in a file of its own until the leftovers are gone, so a start killed while it
// removes them still tells the next start what it found (the names left then no longer say it). Written
// beside and renamed, so it is whole or absent.
bool writeFinding(const QString &path, RestoreRecovery finding)
{
    const QString part = path + QStringLiteral(".part");
    const int fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char byte = finding == RestoreRecovery::KeptRestored ? 'R' : 'O';
    const bool written = ::write(fd, &byte, 1) == 1 && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !renameOver(part, path)) {
        QFile::remove(part);
        return false;
    }
    return syncPath(QFileInfo(path).absolutePath(), true);
}

std::optional<RestoreRecovery> readFinding(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray b = f.read(1);
    if (b == "R")
        return RestoreRecovery::KeptRestored;
    if (b == "O")
        return RestoreRecovery::KeptOld;
    return std::nullopt;
}

} // namespace

// Decided from the files themselves: ".replaced" is a second name of the old file, made before the swap. While
// it is the same file as the database, the swap had not happened (whether or not ".restoring" is still there);
// once it is another file, the restored one is in place. Every step below leaves files that decide the same.
RestoreRecovery BackupService::recoverInterruptedRestore(const QString &target, QString *notice)
{
    const QString restoring = target + QStringLiteral(".restoring");
    const QString replaced = target + QStringLiteral(".replaced");
    const QString findingFile = target + QStringLiteral(".restore-finding");
    const bool hasTarget = QFileInfo::exists(target);
    const bool hasRestoring = QFileInfo::exists(restoring);
    const bool hasReplaced = QFileInfo::exists(replaced);
    std::optional<RestoreRecovery> finding;
    if (hasReplaced && (!hasTarget || sameFile(target, replaced)))
        finding = RestoreRecovery::KeptOld; // no database: an older version had moved the old file aside
    else if (hasReplaced && hasTarget)
        finding = RestoreRecovery::KeptRestored;
    else if (hasRestoring && hasTarget)
        finding = RestoreRecovery::KeptOld;
    else if (hasTarget)
        finding = readFinding(findingFile); // an earlier recovery was stopped after it had removed the names
    if (!finding) {
        QFile::remove(findingFile);
        return RestoreRecovery::None; // nothing left over, or nothing whole to put back (the start reports it)
    }
    writeFinding(findingFile, *finding);
    step("recovery-noted");
    if (!hasTarget) {
        for (const QString &side : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile::remove(target + side);
            if (QFileInfo::exists(replaced + side))
                renameOver(replaced + side, target + side);
        }
        renameOver(replaced, target);
        syncPath(QFileInfo(target).absolutePath(), true);
        step("recovery-put-back");
    }
    for (const QString &side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(restoring + side);
    step("recovery-restoring-removed");
    for (const QString &side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(replaced + side);
    syncPath(QFileInfo(target).absolutePath(), true);
    step("recovery-replaced-removed");
    QFile::remove(findingFile);
    syncPath(QFileInfo(target).absolutePath(), true);
    if (notice)
        *notice = *finding == RestoreRecovery::KeptRestored ? kNoticeKeptRestored : kNoticeKeptOld;
    return *finding;
}

QVector<ServerSession> BackupService::otherSessions(const Database &db)
{
    QVector<ServerSession> out;
    if (db.backend() != Backend::Postgres)
        return out;
    Query q(db, QStringLiteral("SELECT pid, COALESCE(application_name, ''), COALESCE(host(client_addr), ''), backend_start, state "
                               "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
                               "AND backend_type = 'client backend' ORDER BY backend_start, pid"));
    q.exec();
    while (q.next()) {
        ServerSession s;
        s.pid = q.value(0).toLongLong();
        s.application = q.value(1).toString();
        s.address = q.value(2).toString();
        s.since = Database::dateTimeFromDb(q.value(3));
        const QString state = q.value(4).toString();
        // Running a statement, or inside a transaction between two: its work would be overwritten.
        s.working = state == u"active" || state.startsWith(u"idle in transaction");
        out << s;
    }
    return out;
}

QString ServerSession::text() const
{
    QString who = application.isEmpty() ? QStringLiteral("未知程序") : application;
    if (!address.isEmpty())
        who += QStringLiteral("（") + address + QStringLiteral("）");
    if (since.isValid())
        who += QStringLiteral("，连接于 ") + since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (working)
        who += QStringLiteral("，正在操作");
    return who;
}

namespace {

void ensureServerMarks(Database &db)
{
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name varchar(100) PRIMARY KEY, value bigint NOT NULL)").arg(Database::kServerMarksTable));
}

// Each identity counter's value now, kept as its high-water mark (a mark never goes down).
void keepHighWaterMarks(Database &db)
{
    runInTransaction(db, [&] {
        exec(db, QStringLiteral("INSERT INTO %1 (name, value) SELECT 'seq:' || sequencename, COALESCE(last_value, 0) FROM pg_sequences "
                                "WHERE schemaname = current_schema() ON CONFLICT (name) DO UPDATE SET value = GREATEST(%1.value, EXCLUDED.value)")
                     .arg(Database::kServerMarksTable));
    });
}

} // namespace

void BackupService::raiseCountersToHighWater(Database &db)
{
    if (db.backend() != Backend::Postgres || !db.tableExists(Database::kServerMarksTable))
        return;
    runInTransaction(db, [&] {
        Query q(db, QStringLiteral("SELECT setval(format('%I.%I', s.schemaname, s.sequencename)::regclass, m.value, true) FROM pg_sequences s "
                                   "JOIN %1 m ON m.name = 'seq:' || s.sequencename "
                                   "WHERE s.schemaname = current_schema() AND m.value > COALESCE(s.last_value, 0)")
                        .arg(Database::kServerMarksTable));
        q.exec();
        while (q.next()) {
        }
    });
}

bool BackupService::restorePostgres(const QString &file, QString *error)
{
    return restoreServer(
        m_dm.db(), m_dm.DatabasePath, file, [this](QString *why) { return reopen(why); }, error);
}

bool BackupService::restoreServer(Database &db, const QString &address, const QString &file, const std::function<bool(QString *)> &reopen,
                                  QString *error)
{
    const std::optional<PgAddress> a = PgAddress::parse(address);
    if (!a) {
        *error = QStringLiteral("not a server address");
        return false;
    }
    // The counters' high-water marks first: the restore brings back the counters of the backup's day, and
    // a row added after it must never get an id a row had before the restore.
    try {
        ensureServerMarks(db);
        keepHighWaterMarks(db);
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
    db.close();
    const bool ok =
        runPgTool(QStringLiteral("pg_restore"),
                  {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                   QStringLiteral("--exit-on-error"), QStringLiteral("--dbname=") + conninfoDatabase(a->database), file},
                  *a, nullptr, error);
    QString reopenError;
    const bool reopened = reopen(&reopenError);
    if (ok && !reopened)
        *error = reopenError;
    if (!ok || !reopened)
        return false;
    // The counters past every id handed out, and the mark that tells the other counters at their next action.
    try {
        raiseCountersToHighWater(db);
        qint64 mark = 0;
        runInTransaction(db, [&] {
            Query q(db, QStringLiteral("INSERT INTO %1 (name, value) VALUES ('restore', 1) ON CONFLICT (name) DO UPDATE SET value = %1.value + 1 "
                                       "RETURNING value")
                            .arg(Database::kServerMarksTable));
            q.exec();
            mark = q.next() ? q.value(0).toLongLong() : 0;
        });
        db.noteRestoreMark(mark);
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
    return true;
}

} // namespace hy
