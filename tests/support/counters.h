#pragma once

#include "core/db.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>

namespace hy::test {

// Opens a database location as the program does: a postgresql:// address or an SQLite file.
bool openLocation(Database &db, const QString &location, bool create, QString *error);

// Runs body(counter index, database) on `count` threads at once, each on its own connection. The
// exceptions that escape a body, as texts.
QStringList runCounters(int count, const QString &location, bool create, const std::function<void(int, Database &)> &body);

// Holds the counters that reach the named race point until all of them are there, once; after that, and for
// another operation's race points, it lets everybody through. SQLite's BEGIN IMMEDIATE keeps a second writer
// out of its transaction until the first committed, so there nobody waits and the second arrives after the
// first is done. A counter that waited longer than a few seconds for the others goes on, and metAll() says so.
// Two different operations race by naming both race points: the counters meet wherever each stands.
class RaceBarrier {
public:
    RaceBarrier(int parties, QString operation);
    RaceBarrier(int parties, QStringList operations);
    ~RaceBarrier();
    RaceBarrier(const RaceBarrier &) = delete;
    RaceBarrier &operator=(const RaceBarrier &) = delete;
    // Whether all parties stood at the race point together (PostgreSQL) before any of them went on.
    bool metAll() const;

private:
    void arrive(const Database &db, const char *operation);

    const int m_parties;
    const QStringList m_operations;
    mutable QMutex m_lock;
    QWaitCondition m_all;
    QSet<const Database *> m_arrived;
    bool m_open = false;
    bool m_met = false;
};

} // namespace hy::test
