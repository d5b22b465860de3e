/*
 * Runs database work concurrently for race tests and holds threads at named race points.
 * runCounters starts count threads, each on its own connection, and releases them together once
 * every one has tried to open. RaceBarrier installs a global race-point hook while it lives and
 * holds PostgreSQL connections at the chosen operations until all parties arrive or a timeout
 * passes.
 */
#include "support/counters.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>

#include <memory>
#include <vector>

namespace hy::test {

bool openLocation(Database &db, const QString &location, bool create, QString *error)
{
    return location.startsWith(u"postgresql://") ? db.openPostgres(location, error) : db.openSqlite(location, create, error);
}

QStringList runCounters(int count, const QString &location, bool create, const std::function<void(int, Database &)> &body)
{
    QStringList errors;
    QMutex lock;
    QSemaphore ready;
    QSemaphore go;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(QThread::create([&, i] {
            Database db(QStringLiteral("counter_%1").arg(i));
            QString error;
            const bool opened = openLocation(db, location, create, &error);
            // Release comes before the open check, so a thread whose open failed still counts as
            // ready. Otherwise ready.acquire(count) would never return.
            ready.release();
            go.acquire();
            try {
                if (!opened)
                    throw DbError(error);
                body(i, db);
            } catch (const std::exception &e) {
                // errors is shared by all threads, so appends are made under the lock.
                QMutexLocker l(&lock);
                errors << QString::fromUtf8(e.what());
            }
        }));
        threads.back()->start();
    }
    ready.acquire(count);
    go.release(count); // all at the same moment
    for (auto &t : threads)
        if (!t->wait(120000))
            errors << QStringLiteral("a counter did not finish");
    return errors;
}

namespace {
constexpr int kWaitForOthersMs = 5000;
} // namespace

RaceBarrier::RaceBarrier(int parties, QString operation) : RaceBarrier(parties, QStringList{std::move(operation)}) {}

RaceBarrier::RaceBarrier(int parties, QStringList operations) : m_parties(parties), m_operations(std::move(operations))
{
    setRacePointHook([this](const Database &db, const char *operation) { arrive(db, operation); });
}

RaceBarrier::~RaceBarrier() { setRacePointHook({}); }

bool RaceBarrier::metAll() const
{
    QMutexLocker l(&m_lock);
    return m_met;
}

void RaceBarrier::arrive(const Database &db, const char *operation)
{
    // Only PostgreSQL connections at a named operation wait; SQLite connections and other
    // operations pass straight through.
    if (db.backend() != Backend::Postgres || !m_operations.contains(QLatin1String(operation)))
        return;
    QMutexLocker l(&m_lock);
    // Once opened, the barrier stays open, so it holds counters only once.
    if (m_open)
        return;
    // The set is keyed by connection, so one connection arriving twice counts once.
    m_arrived.insert(&db);
    if (m_arrived.size() >= m_parties) {
        m_open = true;
        m_met = true;
        m_all.wakeAll();
        return;
    }
    // The deadline spans all wakes. On timeout the waiter opens the barrier for everyone, and
    // m_met stays false.
    const QDeadlineTimer deadline(kWaitForOthersMs);
    while (!m_open)
        if (!m_all.wait(&m_lock, deadline))
            break;
    m_open = true;
}

} // namespace hy::test
