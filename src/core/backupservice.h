#pragma once

#include "core/db.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

namespace hy {

class Tdm;

// What a backup or restore did, with the message for the operator and the caption it goes under.
struct BackupOutcome {
    bool ok = false;
    QString message;        // empty: nothing to show
    QString caption;        // "提示信息" or "系统提示"; empty for the default
    QString file;           // the "dodire.dat" written (backups)
    QStringList warnings;   // shown after the message (an old automatic backup that could not be removed)
    bool cancelled = false; // the operator stopped it; nothing was changed
};

// What a start found of a restore that was interrupted (killed, crashed, power lost).
enum class RestoreRecovery {
    None,         // nothing left over
    KeptOld,      // the swap had not happened: the data from before the restore is in place
    KeptRestored, // the swap had happened: the restored data is in place
};

// Another session of the shared database (another counter, or a tool), as the server lists it.
struct ServerSession {
    qint64 pid = 0;
    QString application; // the counter's own name ("huiyuan@" + its machine) or the tool's
    QString address;     // the client's address; empty for a local socket
    QDateTime since;
    bool working = false; // running a statement or inside a transaction
    // One line for the operator.
    QString text() const;
};

// Backups and restores of the whole database (widget-free; the windows show the outcome).
// A backup is a checked copy: SQLite's online backup API (page by page on a worker thread, from a read-only
// connection, into a rollback-journal file) or pg_dump, written beside as "dodire.dat.part", synced, checked,
// and only then renamed to "dodire.dat": a backup folder counts only once that file is there. Folders are made
// owner-only (0700), files 0600. Paths are absolute (relative ones are taken from the program folder); the
// current folder is never changed.
class BackupService {
public:
    explicit BackupService(Tdm &module);

    // Called with 0..100 as a manual backup or a restore goes on.
    void setProgress(std::function<void(int)> progress) { m_progress = std::move(progress); }
    // Stops a running backup (called from the window's "取消" while the copy runs): the call in progress
    // returns cancelled and leaves nothing behind.
    void cancel() { m_cancel->store(true); }

    // Program folder + "databak": the default of the backup dialog and the place the current database goes
    // before a restore replaces it.
    QString defaultManualFolder() const;
    // Program folder + "autobak": the default of autobak/path.
    QString defaultAutoFolder() const;

    // Manual backup: path/"yyyy_MM_dd HH_mm_ss"/"dodire.dat".
    BackupOutcome backupInto(const QString &path);
    // Automatic backup into autobak/path as "auto" + date and time, keeping autobak/fileCount copies (the new
    // one included; a count below 2 counts as 2). The new copy is made and checked before older ones go.
    BackupOutcome AutoBackup();
    // Deletes the files of one backup folder, then the folder; false (with the reason) when something stays.
    static bool DeleteBackupFolder(const QString &folder, QString *error = nullptr);
    // Puts a backup in place of the current database (see restoreFrom in the source for the steps).
    BackupOutcome restoreFrom(const QString &file);

    // The copy alone: the current database into file (a ".part" beside it until checked).
    bool copyDatabaseTo(const QString &file, QString *error = nullptr);
    // A backup file of the back end in use: a sound database (or archive) holding this program's tables.
    bool checkBackupFile(const QString &file, QString *error = nullptr) const;

    // The names of automatic backup folders: "auto" + "yyyy_MM_dd HH_mm_ss", nothing else.
    static bool isAutoBackupName(const QString &name);
    // Removes from folder the backup folders a killed backup left unfinished: named by date and time, without
    // their "dodire.dat" and holding only the copy's own files, which no running backup holds any more.
    static void removeUnfinishedBackups(const QString &folder);
    // Brings the database file back to a whole state after a restore that was interrupted at any step; the
    // message for the operator in notice (empty when there was nothing to do).
    static RestoreRecovery recoverInterruptedRestore(const QString &database, QString *notice);
    // PostgreSQL: the other sessions of the database, which a restore would overwrite (empty on SQLite).
    static QVector<ServerSession> otherSessions(const Database &db);
    // PostgreSQL: every identity counter set past the highest value it ever handed out (its high-water mark
    // from before the last restore); nothing when none went back. A start after a restore interrupted
    // between its two steps does it too.
    static void raiseCountersToHighWater(Database &db);
    // PostgreSQL: the server's part of a restore on a connection to address: each identity counter's
    // high-water mark kept, the backup file put in place in one transaction (db closed meanwhile), db opened
    // again by reopen, the counters raised past every id handed out and the restore mark raised, which the
    // other counters read at their next action; db notes the new mark, so it is not told of its own restore.
    static bool restoreServer(Database &db, const QString &address, const QString &file, const std::function<bool(QString *)> &reopen,
                              QString *error);
    // Test hook: called at each named step of a backup and a restore (the crash tests end the process there).
    static void setStepHook(std::function<void(const char *step)> hook);

private:
    QString absolute(const QString &path) const;
    void progress(int percent) const;
    bool restoreSqlite(const QString &file, const QString &safetyCopy, QString *error);
    bool putBackAfterFailedSwap(const QString &safetyCopy);
    bool restorePostgres(const QString &file, QString *error);
    bool reopen(QString *error);

    Tdm &m_dm;
    std::function<void(int)> m_progress;
    int m_copyFrom = 70; // the part of the progress bar the copy fills
    int m_copyTo = 95;
    bool m_lastCancelled = false;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};

} // namespace hy
