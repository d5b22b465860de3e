#include "core/onlinecopy.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace hy {

namespace {

// A file system layer for the copy's target: the backup writes its pages one by one in ascending order, and a
// system call per page costs more than the copying. Consecutive writes are gathered into one large write; any
// other use of the file (read, size, sync, truncate, unlock, close) writes out what is gathered first.
struct GatheringFile {
    sqlite3_file base;
    sqlite3_file *real;
    char *buffer;
    sqlite3_int64 start;
    int length;
};

// SQLite's own file layer writes at most 128 KiB less one byte per call: the largest whole number of pages below.
constexpr int kGatherBytes = 64 << 10;
sqlite3_vfs *g_system = nullptr;
sqlite3_vfs g_gathering;

GatheringFile *self(sqlite3_file *f) { return reinterpret_cast<GatheringFile *>(f); }

int flush(GatheringFile *f)
{
    if (f->length == 0)
        return SQLITE_OK;
    const int rc = f->real->pMethods->xWrite(f->real, f->buffer, f->length, f->start);
    f->length = 0;
    return rc;
}

int gClose(sqlite3_file *p)
{
    GatheringFile *f = self(p);
    const int rc = flush(f);
    const int closed = f->real->pMethods->xClose(f->real);
    std::free(f->buffer);
    sqlite3_free(f->real);
    return rc != SQLITE_OK ? rc : closed;
}

int gRead(sqlite3_file *p, void *out, int n, sqlite3_int64 offset)
{
    GatheringFile *f = self(p);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xRead(f->real, out, n, offset);
}

int gWrite(sqlite3_file *p, const void *data, int n, sqlite3_int64 offset)
{
    GatheringFile *f = self(p);
    if (f->length > 0 && (offset != f->start + f->length || f->length + n > kGatherBytes)) {
        if (const int rc = flush(f); rc != SQLITE_OK)
            return rc;
    }
    if (n > kGatherBytes)
        return f->real->pMethods->xWrite(f->real, data, n, offset);
    if (f->length == 0)
        f->start = offset;
    std::memcpy(f->buffer + f->length, data, size_t(n));
    f->length += n;
    return SQLITE_OK;
}

int gTruncate(sqlite3_file *p, sqlite3_int64 size)
{
    GatheringFile *f = self(p);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xTruncate(f->real, size);
}

int gSync(sqlite3_file *p, int flags)
{
    GatheringFile *f = self(p);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xSync(f->real, flags);
}

int gFileSize(sqlite3_file *p, sqlite3_int64 *size)
{
    GatheringFile *f = self(p);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xFileSize(f->real, size);
}

int gLock(sqlite3_file *p, int level) { return self(p)->real->pMethods->xLock(self(p)->real, level); }

int gUnlock(sqlite3_file *p, int level)
{
    GatheringFile *f = self(p);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xUnlock(f->real, level);
}

int gCheckReservedLock(sqlite3_file *p, int *out) { return self(p)->real->pMethods->xCheckReservedLock(self(p)->real, out); }
int gFileControl(sqlite3_file *p, int op, void *arg) { return self(p)->real->pMethods->xFileControl(self(p)->real, op, arg); }
int gSectorSize(sqlite3_file *p) { return self(p)->real->pMethods->xSectorSize(self(p)->real); }
// Version 1 methods only: no memory map and no shared memory (the target is held exclusively, see below).
int gDeviceCharacteristics(sqlite3_file *p) { return self(p)->real->pMethods->xDeviceCharacteristics(self(p)->real); }

const sqlite3_io_methods kGatheringMethods = {1,           gClose,    gRead,     gWrite,       gTruncate,
                                              gSync,       gFileSize, gLock,     gUnlock,      gCheckReservedLock,
                                              gFileControl, gSectorSize, gDeviceCharacteristics,
                                              nullptr,     nullptr,   nullptr,   nullptr,      nullptr,
                                              nullptr};

int gOpen(sqlite3_vfs *, const char *name, sqlite3_file *p, int flags, int *outFlags)
{
    GatheringFile *f = self(p);
    f->base.pMethods = nullptr;
    f->real = static_cast<sqlite3_file *>(sqlite3_malloc(g_system->szOsFile));
    if (!f->real)
        return SQLITE_NOMEM;
    std::memset(f->real, 0, size_t(g_system->szOsFile));
    const int rc = g_system->xOpen(g_system, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        sqlite3_free(f->real);
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    f->buffer = static_cast<char *>(std::malloc(size_t(kGatherBytes)));
    if (!f->buffer) {
        f->real->pMethods->xClose(f->real);
        sqlite3_free(f->real);
        return SQLITE_NOMEM;
    }
    f->length = 0;
    f->start = 0;
    f->base.pMethods = &kGatheringMethods;
    return SQLITE_OK;
}

const char *gatheringVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_system = sqlite3_vfs_find(nullptr);
        g_gathering = *g_system;
        g_gathering.zName = "hy-gathering";
        g_gathering.szOsFile = int(sizeof(GatheringFile));
        g_gathering.xOpen = gOpen;
        g_gathering.pNext = nullptr;
        sqlite3_vfs_register(&g_gathering, 0);
    });
    return g_gathering.zName;
}

QString sqliteError(sqlite3 *db, const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

// Pages copied per step: small enough for the progress bar and "取消" to answer at once, large enough that the
// steps cost nothing beside the copying.
constexpr int kPagesPerStep = 2048;

} // namespace

bool onlineCopy(const QString &from, const QString &to, std::atomic<int> &percent, const std::atomic<bool> &cancel, bool *cancelled,
                QString *error, void (*onStep)(const char *))
{
    sqlite3 *source = nullptr;
    sqlite3 *target = nullptr;
    const auto closeBoth = qScopeGuard([&] {
        sqlite3_close_v2(source);
        sqlite3_close_v2(target);
    });
    if (sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = sqliteError(source, "open");
        return false;
    }
    sqlite3_busy_timeout(source, 10000);
    if (sqlite3_exec(source, "BEGIN; SELECT COUNT(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = sqliteError(source, "read");
        return false;
    }
    if (sqlite3_open_v2(QFile::encodeName(to).constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, gatheringVfs())
        != SQLITE_OK) {
        *error = sqliteError(target, "create");
        return false;
    }
    // The target is the copy's alone: held exclusively, which also lets it pass through WAL mode (below) without
    // shared memory.
    sqlite3_exec(target, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;", nullptr, nullptr, nullptr);
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) {
        *error = sqliteError(target, "backup");
        return false;
    }
    int rc = SQLITE_OK;
    while (!cancel.load()) {
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        const int total = sqlite3_backup_pagecount(backup);
        if (total > 0)
            percent.store(int(100LL * (total - sqlite3_backup_remaining(backup)) / total));
        if (onStep)
            onStep("backup-step");
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
    }
    sqlite3_backup_finish(backup);
    if (cancel.load() && rc != SQLITE_DONE) {
        *cancelled = true;
        *error = QStringLiteral("cancelled");
        return false;
    }
    if (rc != SQLITE_DONE) {
        *error = sqliteError(target, "backup step");
        return false;
    }
    if (onStep)
        onStep("backup-copied");
    sqlite3_exec(source, "COMMIT", nullptr, nullptr, nullptr);
    // The pages came with the source's WAL mark in the header; the copy is a rollback-journal file.
    if (sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = sqliteError(target, "journal mode");
        return false;
    }
    return true;
}

QString immutableUri(const QString &file)
{
    return QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded()) + QStringLiteral("?immutable=1");
}

namespace {

sqlite3 *openImmutable(const QString &file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(immutableUri(file).toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

} // namespace

bool quickCheckFile(const QString &file, QStringList *tables, QString *error)
{
    sqlite3 *db = openImmutable(file);
    if (!db) {
        *error = QStringLiteral("cannot open ") + file;
        return false;
    }
    const auto close = qScopeGuard([&] { sqlite3_close_v2(db); });
    // The first row of the check: "ok", else the first fault; then the tables.
    const auto rows = [&](const char *sql, QStringList *out) {
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW)
            *out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
        if (rc != SQLITE_DONE) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }
        return true;
    };
    // Read through a memory map: the check reads every page once, without a copy into the page cache.
    sqlite3_exec(db, "PRAGMA mmap_size=2147483647", nullptr, nullptr, nullptr);
    QStringList result;
    if (!rows("PRAGMA quick_check", &result))
        return false;
    if (result.value(0) != u"ok") {
        *error = QStringLiteral("quick_check: ") + result.value(0);
        return false;
    }
    QStringList names;
    if (!rows("SELECT name FROM sqlite_schema WHERE type = 'table'", &names))
        return false;
    if (tables)
        *tables = names;
    return true;
}

} // namespace hy
