#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

namespace hy {

// A checked copy of a live SQLite database through SQLite's online backup API, from a read-only connection that
// holds one read transaction over every step (a copy of one moment; writers of other counters go on meanwhile in
// WAL). Beside the copy, on a second thread, quick_check reads the very same moment (the two readers begin under
// a write lock held for an instant). The copy is written without a journal or a sync per page, its pages
// gathered into large writes and a hash kept of each; it is left in rollback-journal mode (it opens anywhere,
// read-only media included), synced, and read back page by page against those hashes, so the check of that
// moment is the check of the file. On success tables holds the copy's tables, as its own catalog names them.
// percent follows the pages copied; cancel stops between two steps (cancelled is then set). Runs on the calling
// thread; onStep is called after each step and at "backup-copied" and "backup-synced".
bool checkedOnlineCopy(const QString &from, const QString &to, std::atomic<int> &percent, const std::atomic<bool> &cancel, bool *cancelled,
                       QStringList *tables, QString *error, void (*onStep)(const char *) = nullptr);

// A file as an SQLite URI that opens it immutable: read only, without locks, journal or write-ahead log, so
// nothing is ever written beside it (a backup on a write-protected stick or share opens as well).
QString immutableUri(const QString &file);

// SQLite's quick_check of a whole file, opened immutable (every page of every table, index and the free list).
// On success tables holds the file's tables.
bool quickCheckFile(const QString &file, QStringList *tables, QString *error);

} // namespace hy
