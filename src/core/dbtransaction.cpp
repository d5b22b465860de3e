#include "core/db.h"

#include "core/dbdetail.h"
#include "core/clock.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QSqlError>
#include <QThread>

#include <atomic>

// Transactions and the one runner every operation goes through: re-runs on a conflict or a lost connection,
// the restore mark every transaction reads, and the operation keys that settle a commit whose answer was lost.

namespace hy {

namespace {

QBasicMutex raceHookLock;
RacePointHook raceHook;
std::atomic<bool> raceHookSet{false};

} // namespace

using dbdetail::kReconnectAttempts;
using dbdetail::kReconnectWaitMs;
using dbdetail::raise;

DbError::DbError(const QString &message, const QString &nativeCode, bool retryable)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(nativeCode), m_retryable(retryable)
{}

DbError DbError::lostConnection()
{
    DbError e(Database::kServerUnreachableText, QStringLiteral("08006"));
    e.m_lost = true;
    e.m_kind = Kind::Unreachable;
    return e;
}

DbError DbError::tooBusy(const QString &nativeCode)
{
    DbError e(Database::kTooBusyText, nativeCode, true);
    e.m_kind = Kind::Busy;
    return e;
}

DbError DbError::commitUnknown(const QString &nativeCode)
{
    DbError e(Database::kCommitUnknownText, nativeCode);
    e.m_kind = Kind::CommitUnknown;
    return e;
}

DbError DbError::refused(const QString &text)
{
    DbError e(text);
    e.m_kind = Kind::Refused;
    return e;
}

void racePoint(const Database &db, const char *operation)
{
    if (!raceHookSet.load(std::memory_order_acquire))
        return;
    RacePointHook hook;
    {
        QMutexLocker lock(&raceHookLock);
        hook = raceHook;
    }
    if (hook)
        hook(db, operation);
}

void setRacePointHook(RacePointHook hook)
{
    QMutexLocker lock(&raceHookLock);
    raceHook = std::move(hook);
    raceHookSet.store(bool(raceHook), std::memory_order_release);
}

Transaction::Transaction(Database &db, Isolation isolation) : m_db(db)
{
    Q_ASSERT_X(!db.m_inTransaction, "Transaction", "nested transaction");
    if (db.m_inTransaction)
        throw DbError(QStringLiteral("nested transaction"));
    if (db.backend() == Backend::Postgres && !db.isOpen() && !db.reconnect())
        throw DbError::lostConnection();
    QSqlQuery q(db.connection());
    // IMMEDIATE takes the write lock at once, so two writers wait for each other instead of failing later.
    // SERIALIZABLE: what the operation read and checked is still so at its commit, or it fails as retryable.
    const QString begin = db.backend() == Backend::Sqlite        ? QStringLiteral("BEGIN IMMEDIATE")
                          : isolation == Isolation::Serializable ? QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE")
                                                                 : QStringLiteral("BEGIN");
    if (!q.exec(begin))
        raise(q.lastError(), begin, db);
    if (db.backend() == Backend::Postgres) {
        // The restore mark comes with the id, in the same round trip, once its table is known.
        const QString ask = db.m_restoreMarksFound ? QStringLiteral("SELECT txid_current(), (SELECT COALESCE(MAX(value), 0) FROM ")
                                                         + Database::kServerMarksTable + QStringLiteral(" WHERE name = 'restore')")
                                                   : QStringLiteral("SELECT txid_current(), NULL");
        if (!q.exec(ask) || !q.next()) {
            const QSqlError error = q.lastError();
            q.exec(QStringLiteral("ROLLBACK"));
            raise(error, ask, db);
        }
        m_serverId = q.value(0).toLongLong();
        db.checkRestoreMark(q);
    }
    // A database file removed or replaced while the program runs would take the commit into an unlinked
    // file: nothing is written then, and the operation reports why.
    try {
        db.checkSameFile();
    } catch (const DbError &) {
        q.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    db.m_inTransaction = true;
}

// q holds the row of the transaction's first statement, the mark in its second column (NULL while the table
// was not known).
void Database::checkRestoreMark(QSqlQuery &q)
{
    std::optional<qint64> read;
    if (!q.value(1).isNull())
        read = q.value(1).toLongLong();
    q.finish();
    auto failed = [&](const QString &sql) {
        const QSqlError error = q.lastError();
        q.exec(QStringLiteral("ROLLBACK"));
        raise(error, sql, *this);
    };
    if (!read) {
        // The table is found once per database object; one without it (before its upgrade) is asked again
        // at the next transaction.
        const QString find = QStringLiteral("SELECT to_regclass('") + kServerMarksTable + QStringLiteral("') IS NOT NULL");
        if (!q.exec(find) || !q.next())
            failed(find);
        m_restoreMarksFound = q.value(0).toBool();
        q.finish();
        if (!m_restoreMarksFound)
            return;
        const QString mark = QStringLiteral("SELECT COALESCE(MAX(value), 0) FROM ") + kServerMarksTable + QStringLiteral(" WHERE name = 'restore'");
        if (!q.exec(mark) || !q.next())
            failed(mark);
        read = q.value(0).toLongLong();
        q.finish();
    }
    if (!markRaisedSince(*read))
        return;
    q.exec(QStringLiteral("ROLLBACK"));
    // Statements kept on this connection were planned on the tables the restore replaced.
    dropKeptStatements();
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit reopened();
            emit restoredElsewhere(s_restoreToldByFailure.exchange(false));
        },
        Qt::QueuedConnection);
    throw DbError(kRestoredElsewhereText);
}

bool Database::markRaisedSince(qint64 mark)
{
    const bool raised = m_restoreSeen && *m_restoreSeen != mark;
    m_restoreSeen = mark;
    return raised;
}

bool Database::catchUpWithRestore()
{
    if (m_backend != Backend::Postgres || m_inTransaction || !isOpen())
        return false;
    QSqlQuery q(connection());
    if (!m_restoreMarksFound) {
        if (!q.exec(QStringLiteral("SELECT to_regclass('") + kServerMarksTable + QStringLiteral("') IS NOT NULL")) || !q.next())
            return false;
        m_restoreMarksFound = q.value(0).toBool();
        q.finish();
        if (!m_restoreMarksFound)
            return false;
    }
    if (!q.exec(QStringLiteral("SELECT value FROM ") + kServerMarksTable + QStringLiteral(" WHERE name = 'restore'")))
        return false;
    const qint64 mark = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    if (!markRaisedSince(mark))
        return false;
    dropKeptStatements();
    emit reopened();
    emit restoredElsewhere(false);
    return true;
}

Transaction::~Transaction()
{
    if (!m_done) {
        // A lost connection took its transaction with it.
        if (m_db.isOpen()) {
            QSqlQuery q(m_db.connection());
            q.exec(QStringLiteral("ROLLBACK"));
        }
        m_db.m_inTransaction = false;
    }
}

void Transaction::commit()
{
    QSqlQuery q(m_db.connection());
    m_commitSent = true;
    if (!q.exec(QStringLiteral("COMMIT")))
        raise(q.lastError(), QStringLiteral("COMMIT"), m_db);
    m_done = true;
    m_db.m_inTransaction = false;
}

namespace {

enum class Landed { Committed, NotCommitted, Unknown };

// Whether a transaction whose COMMIT went out before the connection was lost was committed, asked on a new
// connection by its id. One still finishing on the server is asked again a few times.
Landed landed(Database &db, qint64 serverId)
{
    if (serverId == 0)
        return Landed::Unknown;
    for (int attempt = 0; attempt < kReconnectAttempts * 2; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kReconnectWaitMs);
        if (!db.reconnect())
            continue;
        QSqlQuery q(db.connection());
        q.prepare(QStringLiteral("SELECT txid_status(CAST(:id AS BIGINT))"));
        q.bindValue(QStringLiteral(":id"), serverId);
        if (!q.exec() || !q.next())
            continue;
        const QString status = q.value(0).toString();
        if (status == u"committed")
            return Landed::Committed;
        if (status == u"aborted")
            return Landed::NotCommitted;
        if (status != u"in progress")
            return Landed::Unknown;
    }
    return Landed::Unknown;
}

// The same by the operation's key, once the server answers again: its row is there only when the transaction
// committed. One still in progress on the server (its id known) is waited for first.
Landed landedByKey(Database &db, const QString &key, qint64 serverId, bool serverGone)
{
    for (int attempt = 0; attempt < kReconnectAttempts * 2; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kReconnectWaitMs);
        if (serverGone || !db.reconnect())
            continue;
        QSqlQuery q(db.connection());
        if (serverId != 0) {
            q.prepare(QStringLiteral("SELECT txid_status(CAST(:id AS BIGINT))"));
            q.bindValue(QStringLiteral(":id"), serverId);
            if (!q.exec() || !q.next())
                continue;
            const bool inProgress = q.value(0).toString() == u"in progress";
            q.finish();
            if (inProgress)
                continue;
        }
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM hy_opkey WHERE opkey = :key"));
        q.bindValue(QStringLiteral(":key"), key);
        if (!q.exec() || !q.next())
            continue;
        return q.value(0).toLongLong() > 0 ? Landed::Committed : Landed::NotCommitted;
    }
    return Landed::Unknown;
}

// "t", the second it was made (8 hex digits, UTC), then 92 random bits (23 hex digits): 32 characters that sort
// by age, so the keys older than a day are one range of the primary key (pruneOperationKeys). The keys of
// older versions (32 random hex digits) sort before every "t".
QString operationKeyStamp(const QDateTime &at)
{
    return QStringLiteral("t%1").arg(quint64(qMax<qint64>(0, at.toSecsSinceEpoch())) & 0xffffffffU, 8, 16, QLatin1Char('0'));
}

QString newKey()
{
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    const QString random = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
    return operationKeyStamp(Clock::now()) + random.left(23);
}

QBasicMutex serverWaitLock;
ServerWaitObserver serverWaitObserverInUse;

// Tells the observer of a wait for the server, once at its start and once at its end, however it ends.
class ServerWait {
public:
    ServerWait()
    {
        {
            QMutexLocker lock(&serverWaitLock);
            m_observer = serverWaitObserverInUse;
        }
        if (m_observer)
            m_observer(true);
    }
    ~ServerWait()
    {
        if (m_observer)
            m_observer(false);
    }
    ServerWait(const ServerWait &) = delete;
    ServerWait &operator=(const ServerWait &) = delete;

private:
    ServerWaitObserver m_observer;
};

QBasicMutex faultHookLock;
std::function<InjectedFault()> faultHook;
std::function<InjectedFault(const QString &)> keyedFaultHook;
std::atomic<qint64> conflictPatienceMs{3000};

InjectedFault nextFault(const QString &key)
{
    QMutexLocker lock(&faultHookLock);
    if (keyedFaultHook)
        return keyedFaultHook(key);
    return faultHook ? faultHook() : InjectedFault::None;
}

// What a try injected at its commit, as the runner then sees it.
struct CommitFault {
    bool idUnplaced = false; // the transaction's id tells nothing afterwards
    bool serverGone = false; // nor can the key be looked up
};

// Commits, or does in its place what the injected fault stands for.
void commitOrInject(Database &db, Transaction &tx, InjectedFault fault, CommitFault *seen)
{
    switch (fault) {
    case InjectedFault::None:
        tx.commit();
        return;
    case InjectedFault::Conflict:
        throw DbError(QStringLiteral("injected serialization failure"), QStringLiteral("40001"), true);
    case InjectedFault::ConnectionLost:
        throw DbError::lostConnection();
    case InjectedFault::Other:
        throw DbError(QStringLiteral("injected failure"));
    case InjectedFault::CommitAnswerLost:
    case InjectedFault::ServerGone:
        tx.commit();
        break;
    case InjectedFault::CommitRequestLost:
    case InjectedFault::ServerGoneUncommitted:
        break; // the transaction's destructor rolls it back
    }
    tx.markCommitSent();
    seen->idUnplaced = true;
    seen->serverGone = fault == InjectedFault::ServerGone || fault == InjectedFault::ServerGoneUncommitted;
    throw DbError::lostConnection();
}

void runGuarded(Database &db, const std::function<void()> &work, int attempts, Transaction::Isolation isolation, const QString &key = {})
{
    int conflicts = 0;
    int losses = 0;
    QElapsedTimer sinceFirstConflict;
    for (;;) {
        qint64 serverId = 0;
        bool commitSent = false;
        CommitFault injected;
        try {
            Transaction tx(db, isolation);
            serverId = tx.serverId();
            try {
                work();
                if (!key.isEmpty())
                    exec(db, QStringLiteral("INSERT INTO hy_opkey (opkey) VALUES (:key)"), {{":key", key}}, Reuse::Prepared);
                commitOrInject(db, tx, key.isEmpty() ? InjectedFault::None : nextFault(key), &injected);
            } catch (const DbError &) {
                commitSent = tx.commitSent();
                throw;
            }
            return;
        } catch (const DbError &e) {
            if (e.connectionLost()) {
                const ServerWait waiting;
                if (commitSent) {
                    Landed outcome = injected.idUnplaced ? Landed::Unknown : landed(db, serverId);
                    if (outcome == Landed::Unknown && !key.isEmpty())
                        outcome = landedByKey(db, key, injected.idUnplaced ? 0 : serverId, injected.serverGone);
                    if (outcome == Landed::Committed)
                        return;
                    if (outcome == Landed::Unknown)
                        throw DbError::commitUnknown(e.nativeCode());
                }
                if (++losses >= kReconnectAttempts || !db.reconnect())
                    throw DbError::lostConnection();
                continue;
            }
            if (!e.retryable())
                throw;
            // Each conflict means another counter's work was saved. One that keeps losing to a run of another
            // counter's operations keeps trying until that run is over, for a while at least: it gives up only
            // after both the tries and the time are spent.
            if (conflicts == 0)
                sinceFirstConflict.start();
            if (++conflicts >= attempts && sinceFirstConflict.elapsed() >= conflictPatienceMs.load())
                throw DbError::tooBusy(e.nativeCode());
            // Apart by a random, growing few milliseconds, so two counters that collided do not collide again.
            const int spread = conflicts < 6 ? 4 << conflicts : 200;
            QThread::msleep(conflicts + QRandomGenerator::global()->bounded(spread));
        }
    }
}

} // namespace

void runInTransaction(Database &db, const std::function<void()> &work, int attempts)
{
    runGuarded(db, work, attempts, Transaction::Isolation::Serializable);
}

void runOperation(Database &db, const std::function<void()> &work, int attempts)
{
    runGuarded(db, work, attempts, Transaction::Isolation::Serializable, newKey());
}

QString newOperationKey() { return newKey(); }

void runOperationWithKey(Database &db, const QString &key, const std::function<void()> &work, int attempts)
{
    runGuarded(db, work, attempts, Transaction::Isolation::Serializable, key);
}

OperationLanded operationLanded(Database &db, const QString &key)
{
    switch (landedByKey(db, key, 0, false)) {
    case Landed::Committed:
        return OperationLanded::Committed;
    case Landed::NotCommitted:
        return OperationLanded::NotCommitted;
    case Landed::Unknown:
        break;
    }
    return OperationLanded::Unknown;
}

int pruneOperationKeys(Database &db)
{
    const QString cutoff = operationKeyStamp(Clock::now().addSecs(-kOperationKeyLifetimeSeconds));
    try {
        int removed = 0;
        runInTransaction(db, [&] { removed = exec(db, QStringLiteral("DELETE FROM hy_opkey WHERE opkey < :cutoff"), {{":cutoff", cutoff}}); });
        return removed;
    } catch (const DbError &) {
        return 0; // kept until the next start: a key too many costs nothing
    }
}

void runSchemaTransaction(Database &db, const std::function<void()> &work) { runGuarded(db, work, 10, Transaction::Isolation::ReadCommitted); }

void setServerWaitObserver(ServerWaitObserver observer)
{
    QMutexLocker lock(&serverWaitLock);
    serverWaitObserverInUse = std::move(observer);
}

ServerWaitObserver serverWaitObserver()
{
    QMutexLocker lock(&serverWaitLock);
    return serverWaitObserverInUse;
}

void setFaultHook(std::function<InjectedFault()> hook)
{
    QMutexLocker lock(&faultHookLock);
    faultHook = std::move(hook);
}

void setKeyedFaultHook(std::function<InjectedFault(const QString &operationKey)> hook)
{
    QMutexLocker lock(&faultHookLock);
    keyedFaultHook = std::move(hook);
}

void setConflictPatienceMs(qint64 ms) { conflictPatienceMs.store(ms); }

} // namespace hy
