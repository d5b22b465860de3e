#include "core/onlinecopy.h"

#include "platform/lazylibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace hy {

namespace {

// The SQLite functions the online copy calls directly; the library is opened at the first copy or check (by then
// the database driver has loaded it), not with the program.
struct SqliteApi {
    decltype(&::sqlite3_free) free = nullptr;
    decltype(&::sqlite3_malloc) malloc = nullptr;
    decltype(&::sqlite3_vfs_find) vfs_find = nullptr;
    decltype(&::sqlite3_vfs_register) vfs_register = nullptr;
    decltype(&::sqlite3_errmsg) errmsg = nullptr;
    decltype(&::sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&::sqlite3_step) step = nullptr;
    decltype(&::sqlite3_column_text) column_text = nullptr;
    decltype(&::sqlite3_finalize) finalize = nullptr;
    decltype(&::sqlite3_interrupt) interrupt = nullptr;
    decltype(&::sqlite3_close_v2) close_v2 = nullptr;
    decltype(&::sqlite3_open_v2) open_v2 = nullptr;
    decltype(&::sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&::sqlite3_exec) exec = nullptr;
    decltype(&::sqlite3_backup_init) backup_init = nullptr;
    decltype(&::sqlite3_backup_step) backup_step = nullptr;
    decltype(&::sqlite3_backup_pagecount) backup_pagecount = nullptr;
    decltype(&::sqlite3_backup_remaining) backup_remaining = nullptr;
    decltype(&::sqlite3_backup_finish) backup_finish = nullptr;
    QString error;
};

const SqliteApi &sq()
{
    static const SqliteApi api = [] {
        SqliteApi a;
        LazyLibrary lib(HY_SQLITE3_FILE);
        lib.bind(a.free, "sqlite3_free");
        lib.bind(a.malloc, "sqlite3_malloc");
        lib.bind(a.vfs_find, "sqlite3_vfs_find");
        lib.bind(a.vfs_register, "sqlite3_vfs_register");
        lib.bind(a.errmsg, "sqlite3_errmsg");
        lib.bind(a.prepare_v2, "sqlite3_prepare_v2");
        lib.bind(a.step, "sqlite3_step");
        lib.bind(a.column_text, "sqlite3_column_text");
        lib.bind(a.finalize, "sqlite3_finalize");
        lib.bind(a.interrupt, "sqlite3_interrupt");
        lib.bind(a.close_v2, "sqlite3_close_v2");
        lib.bind(a.open_v2, "sqlite3_open_v2");
        lib.bind(a.busy_timeout, "sqlite3_busy_timeout");
        lib.bind(a.exec, "sqlite3_exec");
        lib.bind(a.backup_init, "sqlite3_backup_init");
        lib.bind(a.backup_step, "sqlite3_backup_step");
        lib.bind(a.backup_pagecount, "sqlite3_backup_pagecount");
        lib.bind(a.backup_remaining, "sqlite3_backup_remaining");
        lib.bind(a.backup_finish, "sqlite3_backup_finish");
        a.error = lib.error();
        return a;
    }();
    return api;
}

// Empty when the library is there; else why the copy or check cannot run.
QString sqliteMissing() { return sq().error.isEmpty() ? QString() : QStringLiteral("SQLite: ") + sq().error; }

// A 64-bit hash of a page, four independent lanes so it runs at memory speed. It tells a page read back from
// the page written; nobody chooses the data to defeat it.
quint64 pageHash(const unsigned char *p, int n)
{
    constexpr quint64 k = 0x9E3779B97F4A7C15ULL;
    quint64 lane[4] = {k, k ^ 0x3C6EF372FE94F82AULL, k ^ 0xDAA66D2C7DDF743FULL, k ^ 0x78DDE6E5FD29F054ULL};
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int l = 0; l < 4; ++l) {
            quint64 w;
            std::memcpy(&w, p + i + 8 * l, 8);
            lane[l] = (lane[l] ^ w) * 0xFF51AFD7ED558CCDULL;
            lane[l] ^= lane[l] >> 32;
        }
    }
    quint64 h = quint64(n);
    for (; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ULL;
    for (quint64 l : lane)
        h = (h ^ l) * 0xC4CEB9FE1A85EC53ULL, h ^= h >> 29;
    return h;
}

// What the copy wrote into its main file, a hash per page, so that the file can be read back and compared.
// A write that is not of whole pages makes the record incomplete, and the copy is then checked whole instead.
struct WrittenPages {
    int pageSize = 0;
    std::vector<quint64> hashes;
    std::vector<bool> present;
    bool complete = true;

    void wrote(const void *data, int n, sqlite3_int64 offset)
    {
        if (pageSize <= 0 || offset % pageSize != 0 || n % pageSize != 0) {
            complete = false;
            return;
        }
        const size_t first = size_t(offset / pageSize);
        const size_t count = size_t(n / pageSize);
        if (hashes.size() < first + count) {
            hashes.resize(first + count);
            present.resize(first + count);
        }
        for (size_t i = 0; i < count; ++i) {
            hashes[first + i] = pageHash(static_cast<const unsigned char *>(data) + i * size_t(pageSize), pageSize);
            present[first + i] = true;
        }
    }
    void truncated(sqlite3_int64 size)
    {
        if (pageSize <= 0 || size % pageSize != 0) {
            complete = false;
            return;
        }
        if (size_t(size / pageSize) < hashes.size()) {
            hashes.resize(size_t(size / pageSize));
            present.resize(size_t(size / pageSize));
        }
    }
};

// Set while a copy opens its target, on the copying thread.
thread_local WrittenPages *t_recording = nullptr;

// A file system layer for the copy's target: the backup writes its pages one by one in ascending order, and a
// system call per page costs more than the copying. Consecutive writes are gathered into one large write; any
// other use of the file (read, size, sync, truncate, unlock, close) writes out what is gathered first.
struct GatheringFile {
    sqlite3_file base;
    sqlite3_file *real;
    char *buffer;
    sqlite3_int64 start;
    int length;
    WrittenPages *written; // the main file's pages, as written (null for a journal)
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
    sq().free(f->real);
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
    if (f->written)
        f->written->wrote(data, n, offset);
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
    if (f->written)
        f->written->truncated(size);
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

const sqlite3_io_methods kGatheringMethods = {1,
                                              gClose,
                                              gRead,
                                              gWrite,
                                              gTruncate,
                                              gSync,
                                              gFileSize,
                                              gLock,
                                              gUnlock,
                                              gCheckReservedLock,
                                              gFileControl,
                                              gSectorSize,
                                              gDeviceCharacteristics,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr};

int gOpen(sqlite3_vfs *, const char *name, sqlite3_file *p, int flags, int *outFlags)
{
    GatheringFile *f = self(p);
    f->base.pMethods = nullptr;
    f->real = static_cast<sqlite3_file *>(sq().malloc(g_system->szOsFile));
    if (!f->real)
        return SQLITE_NOMEM;
    std::memset(f->real, 0, size_t(g_system->szOsFile));
    const int rc = g_system->xOpen(g_system, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        sq().free(f->real);
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    f->buffer = static_cast<char *>(std::malloc(size_t(kGatherBytes)));
    if (!f->buffer) {
        f->real->pMethods->xClose(f->real);
        sq().free(f->real);
        return SQLITE_NOMEM;
    }
    f->length = 0;
    f->start = 0;
    f->written = (flags & SQLITE_OPEN_MAIN_DB) ? t_recording : nullptr;
    f->base.pMethods = &kGatheringMethods;
    return SQLITE_OK;
}

const char *gatheringVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_system = sq().vfs_find(nullptr);
        g_gathering = *g_system;
        g_gathering.zName = "hy-gathering";
        g_gathering.szOsFile = int(sizeof(GatheringFile));
        g_gathering.xOpen = gOpen;
        g_gathering.pNext = nullptr;
        sq().vfs_register(&g_gathering, 0);
    });
    return g_gathering.zName;
}

QString sqliteError(sqlite3 *db, const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(db ? sq().errmsg(db) : "out of memory");
}

// Pages copied per step: small enough for the progress bar and "取消" to answer at once, large enough that the
// steps cost nothing beside the copying.
constexpr int kPagesPerStep = 2048;

// A file as an SQLite connection that reads it immutable (see immutableUri).
sqlite3 *openImmutable(const QString &file);

// Every row's first column of a statement, as text; false (and the engine's message) on an error.
bool rows(sqlite3 *db, const char *sql, QStringList *out, QString *error)
{
    sqlite3_stmt *q = nullptr;
    if (sq().prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sq().errmsg(db));
        return false;
    }
    int rc;
    while ((rc = sq().step(q)) == SQLITE_ROW)
        *out << QString::fromUtf8(reinterpret_cast<const char *>(sq().column_text(q, 0)));
    sq().finalize(q);
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sq().errmsg(db));
        return false;
    }
    return true;
}

// The file read back from the start, each page compared with the hash of the page written.
bool matchesWhatWasWritten(int fd, const WrittenPages &written, QString *error)
{
    const size_t pageSize = size_t(written.pageSize);
    std::vector<unsigned char> block(pageSize * 1024);
    size_t page = 0;
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, block.data(), block.size(), offset);
        if (n < 0) {
            *error = QStringLiteral("cannot read the copy back");
            return false;
        }
        if (n == 0)
            break;
        if (size_t(n) % pageSize != 0) {
            *error = QStringLiteral("the copy ends inside a page");
            return false;
        }
        for (size_t i = 0; i < size_t(n) / pageSize; ++i, ++page) {
            if (page >= written.hashes.size() || !written.present[page]
                || pageHash(block.data() + i * pageSize, int(pageSize)) != written.hashes[page]) {
                *error = QStringLiteral("page %1 of the copy differs from the page written").arg(page + 1);
                return false;
            }
        }
        offset += n;
    }
    if (page != written.hashes.size()) {
        *error = QStringLiteral("the copy is shorter than what was written");
        return false;
    }
    return true;
}

} // namespace

bool checkedOnlineCopy(const QString &from, const QString &to, std::atomic<int> &percent, const std::atomic<bool> &cancel, bool *cancelled,
                       QStringList *tables, QString *error, void (*onStep)(const char *))
{
    if (const QString missing = sqliteMissing(); !missing.isEmpty()) {
        if (error)
            *error = missing;
        return false;
    }
    sqlite3 *gate = nullptr;
    sqlite3 *source = nullptr;
    sqlite3 *checker = nullptr;
    sqlite3 *target = nullptr;
    int fd = -1;
    std::thread checking;
    QString checkResult;
    QString checkError;
    WrittenPages written; // outlives the target's connection, which records into it
    const auto closeAll = qScopeGuard([&] {
        if (checking.joinable()) {
            sq().interrupt(checker);
            checking.join();
        }
        if (fd >= 0)
            ::close(fd);
        sq().close_v2(target);
        sq().close_v2(checker);
        sq().close_v2(source);
        sq().close_v2(gate);
    });
    const QByteArray fromName = QFile::encodeName(from);
    for (sqlite3 **db : {&gate, &source, &checker}) {
        if (sq().open_v2(fromName.constData(), db, db == &gate ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            *error = sqliteError(*db, "open");
            return false;
        }
        sq().busy_timeout(*db, 10000);
    }
    // Both readers begin while the write lock is held for a moment, so the check reads the very moment the copy
    // copies, whatever other counters commit meanwhile (they wait those few statements, never the copy).
    // Pages are read through a memory map: each page once, without a copy into a page cache.
    for (sqlite3 *db : {source, checker})
        sq().exec(db, "PRAGMA mmap_size=2147483647", nullptr, nullptr, nullptr);
    if (sq().exec(gate, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = sqliteError(gate, "lock");
        return false;
    }
    const char *beginRead = "BEGIN; SELECT COUNT(*) FROM sqlite_master;";
    const bool reading =
        sq().exec(source, beginRead, nullptr, nullptr, nullptr) == SQLITE_OK && sq().exec(checker, beginRead, nullptr, nullptr, nullptr) == SQLITE_OK;
    sq().exec(gate, "ROLLBACK", nullptr, nullptr, nullptr);
    sq().close_v2(gate);
    gate = nullptr;
    if (!reading) {
        *error = sqliteError(source, "read");
        return false;
    }
    QStringList pageSize;
    if (!rows(source, "PRAGMA page_size", &pageSize, error))
        return false;
    checking = std::thread([&] {
        QStringList result;
        if (rows(checker, "PRAGMA quick_check", &result, &checkError))
            checkResult = result.value(0);
    });

    written.pageSize = pageSize.value(0).toInt();
    t_recording = &written;
    const int opened = sq().open_v2(QFile::encodeName(to).constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, gatheringVfs());
    t_recording = nullptr;
    if (opened != SQLITE_OK) {
        *error = sqliteError(target, "create");
        return false;
    }
    // The target is the copy's alone: held exclusively, which also lets it pass through WAL mode (below) without
    // shared memory.
    sq().exec(target, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;", nullptr, nullptr, nullptr);
    sqlite3_backup *backup = sq().backup_init(target, "main", source, "main");
    if (!backup) {
        *error = sqliteError(target, "backup");
        return false;
    }
    fd = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_CLOEXEC);
    int rc = SQLITE_OK;
    while (!cancel.load()) {
        rc = sq().backup_step(backup, kPagesPerStep);
        const int total = sq().backup_pagecount(backup);
        if (total > 0)
            percent.store(int(100LL * (total - sq().backup_remaining(backup)) / total));
        // Start writing the pages out now, so the sync at the end waits for little.
        if (fd >= 0)
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (onStep)
            onStep("backup-step");
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
    }
    sq().backup_finish(backup);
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
    // The pages came with the source's WAL mark in the header; the copy is a rollback-journal file.
    if (sq().exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = sqliteError(target, "journal mode");
        return false;
    }
    if (sq().close_v2(target) != SQLITE_OK) {
        *error = QStringLiteral("cannot close the copy");
        return false;
    }
    target = nullptr;
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = QStringLiteral("fsync failed: ") + to;
        return false;
    }
    if (onStep)
        onStep("backup-synced");
    // The copy holds what was written, page for page: the check of that moment is the check of the copy. Should
    // a write not have been of whole pages, the copy itself is checked whole.
    const bool readBack = written.complete ? matchesWhatWasWritten(fd, written, error) : quickCheckFile(to, nullptr, error);
    checking.join();
    if (!readBack)
        return false;
    if (!checkError.isEmpty()) {
        *error = checkError;
        return false;
    }
    if (checkResult != u"ok") {
        *error = QStringLiteral("quick_check: ") + checkResult;
        return false;
    }
    sq().exec(source, "COMMIT", nullptr, nullptr, nullptr);
    // The copy opens, and its own catalog names its tables.
    sqlite3 *copy = openImmutable(to);
    if (!copy) {
        *error = QStringLiteral("cannot open ") + to;
        return false;
    }
    QStringList names;
    const bool listed = rows(copy, "SELECT name FROM sqlite_schema WHERE type = 'table'", &names, error);
    sq().close_v2(copy);
    if (!listed)
        return false;
    if (tables)
        *tables = names;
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
    if (sq().open_v2(immutableUri(file).toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sq().close_v2(db);
        return nullptr;
    }
    return db;
}

} // namespace

bool quickCheckFile(const QString &file, QStringList *tables, QString *error)
{
    if (const QString missing = sqliteMissing(); !missing.isEmpty()) {
        if (error)
            *error = missing;
        return false;
    }
    sqlite3 *db = openImmutable(file);
    if (!db) {
        *error = QStringLiteral("cannot open ") + file;
        return false;
    }
    const auto close = qScopeGuard([&] { sq().close_v2(db); });
    // Read through a memory map: the check reads every page once, without a copy into the page cache.
    sq().exec(db, "PRAGMA mmap_size=2147483647", nullptr, nullptr, nullptr);
    // The first row of the check: "ok", else the first fault; then the tables.
    QStringList result;
    if (!rows(db, "PRAGMA quick_check", &result, error))
        return false;
    if (result.value(0) != u"ok") {
        *error = QStringLiteral("quick_check: ") + result.value(0);
        return false;
    }
    QStringList names;
    if (!rows(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", &names, error))
        return false;
    if (tables)
        *tables = names;
    return true;
}

} // namespace hy
