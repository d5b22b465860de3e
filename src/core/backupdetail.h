#pragma once

// What the backup's two files (backupservice.cpp, backups; backuprestore.cpp, restore) share; nothing outside
// them includes it.

#include "core/backupservice.h"

#include <QString>

#include <atomic>
#include <functional>

namespace hy {
struct PgAddress;
}

namespace hy::backupdetail {

inline const QString kSystemCaption = QStringLiteral("系统提示");

BackupOutcome failure(const QString &message, const QString &caption = {});
// Marks a step of a backup or restore for the tests that stop the program between two steps.
void step(const char *name);
// Runs work on a worker thread while the caller's event loop keeps turning (see backupservice.cpp).
void runInWorker(const std::function<void()> &work, const std::function<void()> &tick = {});
bool syncPath(const QString &path, bool directory);
// An SQLite file that passes quick_check and holds the program's installed tables, opened immutable.
bool checkSqliteFile(const QString &file, QString *error);
bool copyAndSync(const QString &from, const QString &to, std::atomic<int> &percent, QString *why);
// Runs a PostgreSQL client program to its end with the event loop turning; a set cancel ends it.
bool runPgTool(const QString &program, const QStringList &args, const PgAddress &a, QByteArray *out, QString *error,
               const std::atomic<bool> *cancel = nullptr);
// A database name as a connection string, so no name is ever read as further connection options.
QString conninfoDatabase(const QString &name);

} // namespace hy::backupdetail
