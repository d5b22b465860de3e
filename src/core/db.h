#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <atomic>
#include <optional>
#include <stdexcept>

namespace hy {

struct PgAddress;
class Database;

enum class Backend { Sqlite, Postgres };

// Whether a Query prepares its statement afresh or takes the connection's kept one for the same text.
// Prepared: for statements run per row, per sale line or per top-up (fixed text, values bound), where the
// engine's parse and plan would otherwise be most of the cost.
enum class Reuse { Fresh, Prepared };

// Named values bound to a statement: {{":id", 5}, {":name", text}}. Every value from outside goes here,
// never into the statement text.
using Params = QVariantMap;

class DbError : public std::runtime_error {
public:
    // Why the operation did not save, as its window tells the operator.
    enum class Kind {
        Busy,          // other counters kept changing the same data through all the runner's tries
        Unreachable,   // the server could not be reached: nothing was saved
        CommitUnknown, // the connection went during the commit and the server stayed unreachable
        Refused,       // a check inside the transaction said no: the message is the program's own text
        Other,         // anything else: the engine's words, for the log only
    };
    DbError(const QString &message, const QString &nativeCode = {}, bool retryable = false);
    QString message() const { return m_message; }
    QString nativeCode() const { return m_code; }
    Kind kind() const { return m_kind; }
    // A serialization, deadlock or lock failure: the whole transaction may be run again.
    bool retryable() const { return m_retryable; }
    // The server connection was lost (ended by the server, or the network): the message is the operator's
    // Chinese text, without the driver's words or the statement.
    bool connectionLost() const { return m_lost; }
    static DbError lostConnection();
    static DbError tooBusy(const QString &nativeCode);
    static DbError commitUnknown(const QString &nativeCode);
    // What the operation found inside its transaction forbids it (the record was deleted at another counter):
    // nothing is written, and the window shows the text as it is.
    static DbError refused(const QString &text);

private:
    QString m_message;
    QString m_code;
    bool m_retryable;
    bool m_lost = false;
    Kind m_kind = Kind::Other;
};

// Where an operation has read and checked what it is about to write, inside its transaction. Tests put two
// counters there at once (setRacePointHook); without a hook it does nothing.
using RacePointHook = std::function<void(const Database &db, const char *operation)>;
void racePoint(const Database &db, const char *operation);
void setRacePointHook(RacePointHook hook);

// The one connection of the program (owned by the data module), with the few SQL differences between
// the two back ends. No engine-only SQL lives anywhere else.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QString connectionName = QStringLiteral("huiyuan"));
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing SQLite file (never creates one unless create is true). The file is looked at through
    // a read-only connection first: one that is not a database fails without a byte written, and one of
    // another program (tables, but not ours) is opened as it is; an empty one or ours is switched to WAL.
    // A read-only file is refused.
    bool openSqlite(const QString &path, bool create, QString *error = nullptr);
    // The tables of an SQLite file, read through a read-only connection (nothing is written); false with the
    // engine's text when it is not a database.
    static bool readSqliteTables(const QString &path, QStringList *tables, QString *error = nullptr);
    // Whether a file starts as an SQLite database does (a non-empty file that does not is not one).
    static bool hasSqliteHeader(const QString &path, QString *error = nullptr);
    // The program's mark in an SQLite file's header (PRAGMA application_id), set by the schema upgrade: a file
    // that carries it, in WAL mode, is opened without the read-only look first.
    static constexpr qint32 kApplicationId = 0x48594859; // "HYHY"
    // Opens a PostgreSQL database from "postgresql://user@host:port/database" (see PgAddress; a Unix-socket
    // folder as host is percent-encoded). The password comes from the user's password file (pgpass::filePath()).
    bool openPostgres(const QString &url, QString *error = nullptr);
    // Same, with a password typed just now (checked, never kept); an empty one means the password file.
    bool openPostgres(const PgAddress &address, const QString &password, QString *error = nullptr);
    void close();
    bool isOpen() const;

    // Hands the connection to another thread, which uses it from now on (the start opens it on a thread of
    // its own). Called on the thread that uses it now.
    void handOverTo(QThread *thread);
    Backend backend() const { return m_backend; }
    QSqlDatabase connection() const;
    QString connectionName() const { return m_name; }

    // Schema facts, letter case ignored.
    bool tableExists(const QString &table) const;
    QStringList tables() const;
    QStringList columns(const QString &table) const;

    // --- dialect ---
    // A date and time as the back end stores it, and back.
    QVariant toDb(const QDateTime &value) const;
    QVariant toDb(const QDate &value) const;
    static QDateTime dateTimeFromDb(const QVariant &value);
    static QDate dateFromDb(const QVariant &value);
    // "<column> contains :param" without letter case; bind containsPattern(text) to :param.
    QString containsCondition(const QString &column, const QString &param) const;
    static QString containsPattern(const QString &typed);
    // "<column> = :param" without letter case.
    QString equalsNoCase(const QString &column, const QString &param) const;
    // A money value computed in SQL, rounded to a whole ten-thousandth so both engines store the same integer.
    QString moneyExpr(const QString &expr) const;
    // A price (or amount) column times a quantity column, both in ten-thousandths, as ten-thousandths of a yuan,
    // not yet rounded (wrap it in moneyExpr, with any factor applied first). The integers multiply before
    // the scale comes off, so a half stays a half, and a large product never overflows.
    QString priceTimesQuantity(const QString &price, const QString &quantity) const;
    // An amount divided by a quantity (a unit price), in ten-thousandths of a yuan, not yet rounded; NULL when
    // the quantity is 0.
    QString amountPerQuantity(const QString &amount, const QString &quantity) const;
    // Text of a date column as "yyyy-MM-dd" for comparisons with date text.
    QString dayText(const QString &column) const;
    // Text of a date column as "MM-dd" (birthdays compared by month and day).
    QString monthDayText(const QString &column) const;
    // Inside a transaction: waits until no other connection is changing the schema, and keeps them waiting
    // until this transaction ends (two counters starting at once on one server). SQLite's BEGIN IMMEDIATE
    // already holds the whole file.
    void lockSchema();

    // The engine's plan for a statement with its values (SQLite's EXPLAIN QUERY PLAN, PostgreSQL's EXPLAIN),
    // one line per step: for tests and benchmarks that show whether a statement seeks an index or scans.
    // PostgreSQL's explainOptions (from code, such as "ANALYZE, BUFFERS, FORMAT JSON") go in EXPLAIN's
    // parentheses, so a benchmark can read the server's own time and pages; SQLite takes none.
    QString queryPlan(const QString &sql, const Params &params = {}, const QString &explainOptions = {}) const;

    // SQLite: throws DbError(kFileReplacedText) when the file at the opened path is no longer the one opened
    // (removed, or another file put in its place). Every write transaction checks it first.
    void checkSameFile() const;
    static inline const QString kFileReplacedText = QStringLiteral("数据库文件已被移走或替换，操作没有保存，请重新启动程序");
    static constexpr int kSqliteBusyTimeoutMs = 10000;
    static inline const QString kServerUnreachableText = QStringLiteral("无法连接到数据库服务器，操作没有保存，请检查网络和服务器后重试");
    static inline const QString kCommitUnknownText = QStringLiteral("与数据库服务器的连接在保存时中断，无法确认操作是否已保存，请查看记录后再操作");
    static inline const QString kTooBusyText = QStringLiteral("其他收银台正在同时修改相同的数据，操作没有保存，请重试");

    // PostgreSQL: opens a connection that the server or the network ended again, a few times with a short
    // wait between; false when the server cannot be reached. True at once when the connection is open.
    bool reconnect();
    // A bound text holding a NUL character: refused before it reaches the engine.
    static inline const QString kNulText = QStringLiteral("文字中含有不能保存的控制字符");

    // True while a Transaction is open on this connection.
    bool inTransaction() const { return m_inTransaction; }

    // PostgreSQL: the server's record of restores (a table kept out of every backup, so a restore leaves it):
    // a mark raised by each restore, and the highest value each identity counter ever handed out. Every
    // transaction reads the mark; one raised since this connection last saw it ends the transaction with
    // kRestoredElsewhereText (nothing written), and restoredElsewhere() and reopened() follow from the event
    // loop. The restoring counter notes its own mark, so it is not told of its own restore.
    static inline const QString kServerMarksTable = QStringLiteral("hyservermarks");
    static inline const QString kRestoredElsewhereText = QStringLiteral("数据已在其他收银台恢复，操作没有保存，请核对后重新操作");
    void noteRestoreMark(qint64 mark) { m_restoreSeen = mark; }
    // A window showed kRestoredElsewhereText for its save (showSaveFailure, showDbFailure): that box tells the
    // operator of the restore, so the notice that follows the failed transaction is not shown as a second box
    // for the same press (restoredElsewhere(true)). Noted before the box, read when the notice comes.
    static void noteRestoreToldByFailure() { s_restoreToldByFailure.store(true); }
    // The same mark, asked at an action of the operator that may not save anything (a command, a list loaded
    // again, a lookup), before the action does anything: one read of the mark's row by its key. When another
    // counter restored since, the kept statements go, and reopened() (open lists reload) and
    // restoredElsewhere() (the operator is told, once) are emitted before this returns true; the action then
    // goes on, on the restored data. False on SQLite, inside a transaction (its own check holds there), before
    // the marks table exists, and when the server does not answer: the action's own statements then say why.
    bool catchUpWithRestore();

    // How many statements Query has prepared on this connection (kept ones count once): for tests and
    // benchmarks. Kept statements: how many are held now.
    int statementsPrepared() const { return m_prepareCount; }
    int keptStatements() const { return int(m_kept.size()); }
    // Drops the kept statements (the connection closes, or its tables were replaced underneath).
    void dropKeptStatements();

signals:
    // The connection was opened again on other data (a restore): open lists run their queries again.
    void reopened();
    // Another counter restored the data since this one last worked on it (see kServerMarksTable). toldAlready:
    // the failed save's own box said so (noteRestoreToldByFailure); the notice is then not shown again.
    void restoredElsewhere(bool toldAlready);

private:
    friend class Transaction;
    friend class Query;
    struct KeptStatement;
    // A kept statement for the text, prepared now if new; nothing when the kept one is in use (a nested
    // run of the same text while an outer one is still being read), so the caller prepares its own.
    std::shared_ptr<KeptStatement> takeKept(const QString &sql) const;
    void forgetKept(const QString &sql, const std::shared_ptr<KeptStatement> &statement) const;
    // Text keyed; bounded so statements whose text is built from varying parts cannot grow it without end.
    static constexpr int kMaxKept = 200;
    mutable QHash<QString, std::shared_ptr<KeptStatement>> m_kept;
    mutable int m_prepareCount = 0;
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        bool known = false;
    };
    static FileIdentity fileIdentity(const QString &path);
    bool configureSqlite(bool useWal, QString *error);
    bool configurePostgresSession(QString *error);
    bool m_serverKnown = false; // a PostgreSQL connection was opened once, so reconnect() knows where to
    bool switchToWal(QString *error);

    // The restore mark this connection worked under; whether the marks table was found.
    std::optional<qint64> m_restoreSeen;
    static inline std::atomic<bool> s_restoreToldByFailure{false};
    bool m_restoreMarksFound = false;
    // Reads the restore mark inside a transaction just begun; throws when it was raised since.
    void checkRestoreMark(QSqlQuery &q);
    // Notes a mark read from the server; true when it differs from the one this connection worked under.
    bool markRaisedSince(qint64 mark);

    QString m_name;
    Backend m_backend = Backend::Sqlite;
    bool m_inTransaction = false;
    FileIdentity m_file;
    QString m_filePath;
};

// A checked statement: every failure throws DbError, so a transaction never goes on after one. A statement
// with bound values is prepared; one without runs as plain text (PostgreSQL cannot prepare DDL). With
// Reuse::Prepared the connection's kept statement for the same text is used (prepared once per connection)
// and given back, finished, when the Query ends.
class Query {
public:
    Query(const Database &db, const QString &sql, const Params &params = {}, Reuse reuse = Reuse::Fresh);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;
    Query &bind(const QString &name, const QVariant &value);
    Query &exec();
    bool next() { return q().next(); }
    QVariant value(int i) const { return q().value(i); }
    QVariant value(const QString &name) const { return q().value(name); }
    int numRowsAffected() const { return q().numRowsAffected(); }
    QSqlQuery &raw() { return q(); }
    // The statement cannot change data though it is no plain SELECT (a WITH … SELECT): outside a transaction
    // it is run again on a new connection after a lost one, as a plain SELECT is.
    Query &markAsRead()
    {
        m_read = true;
        return *this;
    }

private:
    QSqlQuery &q();
    const QSqlQuery &q() const;
    void checkValues() const;
    void prepare();
    void bindAll();
    void giveBack(bool keep);
    void run();
    // Outside a transaction, on a connection found lost: opens it again and starts this statement afresh.
    bool startAgainOnNewConnection();

    const Database &m_db;
    QSqlQuery m_own;
    std::shared_ptr<Database::KeptStatement> m_kept;
    QString m_sql;
    Params m_params;
    bool m_prepared = false;
    bool m_read = false;
};

// Runs one statement and returns the new row's id (the statement gets " RETURNING id").
qint64 insertReturningId(const Database &db, const QString &insertSql, const Params &params = {}, Reuse reuse = Reuse::Fresh);
// Runs one statement; throws DbError on failure.
int exec(const Database &db, const QString &sql, const Params &params = {}, Reuse reuse = Reuse::Fresh);
// Runs one statement whose failure is harmless; inside a transaction it runs under a savepoint so the
// rest of the transaction goes on. Returns whether it succeeded.
bool execQuiet(Database &db, const QString &sql, const Params &params = {});

// One transaction per money or stock operation: rolled back unless committed. Nesting is a programming error.
// SQLite begins IMMEDIATE (two writers wait for each other); PostgreSQL runs it SERIALIZABLE, so what the
// operation read and checked still holds when it commits, or the commit fails as retryable.
class Transaction {
public:
    // ReadCommitted: schema work under Database::lockSchema(), whose statements after the lock must see what
    // the counter that held it before created (a serializable snapshot would be older than the lock).
    enum class Isolation { Serializable, ReadCommitted };
    explicit Transaction(Database &db, Isolation isolation = Isolation::Serializable);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    // PostgreSQL: the server's id of this transaction, asked when it began; whether a commit whose answer was
    // lost landed is read by it afterwards. 0 on SQLite.
    qint64 serverId() const { return m_serverId; }
    // Whether COMMIT was sent: a connection lost after that may have committed.
    bool commitSent() const { return m_commitSent; }
    // An injected fault (setFaultHook) stands for a COMMIT that went out.
    void markCommitSent() { m_commitSent = true; }

private:
    Database &m_db;
    bool m_done = false;
    bool m_commitSent = false;
    qint64 m_serverId = 0;
};

// Runs work in one transaction. A serialization or deadlock failure runs it again after a short random wait,
// growing each time; after at least `attempts` tries and 3 s since the first failure it ends with kTooBusyText; a connection lost before the commit
// was sent is
// opened again and the work run again; one lost during the commit is looked up by the transaction's id
// (committed: done; not committed: run again; unknown: kCommitUnknownText). Nothing of a failed attempt is
// kept: work must set its results anew on each run, and do its after-commit work after this returns.
void runInTransaction(Database &db, const std::function<void()> &work, int attempts = 10);

// runInTransaction for an operation the operator books (money, points, uses, stock, a ticket). A random
// 128-bit key, made once before the first try, is written with its rows (table hy_opkey): a commit whose
// answer was lost and whose transaction id the server cannot place is looked up by it once the server answers
// again (present: done; absent: not saved, run again). kCommitUnknownText only when the server stays away.
void runOperation(Database &db, const std::function<void()> &work, int attempts = 10);
// A key is needed only while the counter that wrote it finds out whether its commit landed (seconds, at most
// the runner's reconnect waits); a day is far beyond that. pruneOperationKeys deletes the keys older than
// that (and those of older versions, which carry no time), in one transaction, and returns how many; run at
// every start. A database failure leaves the keys for the next start (0 returned).
inline constexpr qint64 kOperationKeyLifetimeSeconds = 24 * 60 * 60;
int pruneOperationKeys(Database &db);

// runOperation under a key the caller made (newOperationKey) and keeps, for an operation it must be able to ask
// about later: a batch that went on past a member whose commit was left unknown. Run again under the same
// key, an operation that had committed fails on the key's row instead of booking twice.
QString newOperationKey();
void runOperationWithKey(Database &db, const QString &key, const std::function<void()> &work, int attempts = 10);
// Whether the operation under this key committed, asked of the server (Unknown while it stays away).
enum class OperationLanded { Committed, NotCommitted, Unknown };
OperationLanded operationLanded(Database &db, const QString &key);

// Tests: a failure put into the runner's next tries, in place of what the server would do at the commit.
enum class InjectedFault {
    None,
    Conflict,          // a serialization failure instead of the commit
    ConnectionLost,    // the connection lost before the commit was sent
    CommitAnswerLost,  // committed, the answer lost, and the transaction's id cannot be placed
    CommitRequestLost, // not committed, the connection lost while the commit was on its way, id not placed
    ServerGone,        // the commit's answer lost and the server unreachable afterwards (it had committed)
    // the commit lost on its way and the server unreachable afterwards (nothing committed)
    ServerGoneUncommitted,
    Other, // a failure of the engine's own (not retryable)
};
// Asked once per try; an empty hook (the default) injects nothing.
void setFaultHook(std::function<InjectedFault()> hook);
// Told true when a runner starts waiting on the server after a lost connection (to reach it again, or to find
// out whether the commit it sent landed: seconds), false when that wait is over, on the runner's thread. The
// windows' side registers it (core/ui/savefailure.h: a busy cursor, the window's buttons off); the rules
// know no widget. An empty observer (the default) is told nothing.
using ServerWaitObserver = std::function<void(bool waiting)>;
void setServerWaitObserver(ServerWaitObserver observer);
ServerWaitObserver serverWaitObserver();
// The same, told the key of the operation each try belongs to (one key per operation, kept over its tries), so
// a test can hit one operation of a batch. While set, it stands in for the plain hook.
void setKeyedFaultHook(std::function<InjectedFault(const QString &operationKey)> hook);
// Tests: how long conflicts are tried again before kTooBusyText (3 s in the program).
void setConflictPatienceMs(qint64 ms);
// The same for schema work that begins with Database::lockSchema() (read committed on PostgreSQL).
void runSchemaTransaction(Database &db, const std::function<void()> &work);

} // namespace hy
