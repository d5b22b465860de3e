#pragma once

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace hy {

class Tdm;

// What a backup or restore did, with the message for the operator and the caption it goes under.
struct BackupOutcome {
    bool ok = false;
    QString message;      // empty: nothing to show
    QString caption;      // "提示信息" or "系统提示"; empty for the default
    QString file;         // the "dodire.dat" written (backups)
    QStringList warnings; // shown after the message (an old automatic backup that could not be removed)
};

// Backups and restores of the whole database (widget-free; the windows show the outcome).
// A backup is a checked copy: SQLite's own online copy (VACUUM INTO, on a second read-only connection in a
// worker thread) or pg_dump, written beside as "dodire.dat.part", checked, and only then renamed to
// "dodire.dat". Folders are made owner-only (0700), files 0600. Paths are absolute (relative ones are taken
// from the program folder); the current folder is never changed.
class BackupService {
public:
    explicit BackupService(Tdm &module);

    // Called with 0..100 as a manual backup or a restore goes on.
    void setProgress(std::function<void(int)> progress) { m_progress = std::move(progress); }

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

private:
    QString absolute(const QString &path) const;
    void progress(int percent) const;
    bool restoreSqlite(const QString &file, QString *error);
    bool restorePostgres(const QString &file, QString *error);
    bool reopen(QString *error);

    Tdm &m_dm;
    std::function<void(int)> m_progress;
};

} // namespace hy
