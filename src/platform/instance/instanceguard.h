#pragma once

#include "platform/instance/filelock.h"

#include <QString>

namespace hy {

// Keeps a second copy of the program from running on one program folder ("za_di.lock"). The operating
// system lets a killed copy's lock go, so a crash never keeps the shop from starting.
class InstanceGuard {
public:
    explicit InstanceGuard(const QString &programDir);
    // False only when another running copy holds the lock; a lock file that cannot be created at all (a
    // read-only folder) is no reason to stay shut.
    bool tryLock();

private:
    FileLock m_lock;
};

} // namespace hy
