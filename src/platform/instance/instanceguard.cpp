#include "platform/instance/instanceguard.h"

namespace hy {

InstanceGuard::InstanceGuard(const QString &programDir) : m_lock(programDir + QStringLiteral("/za_di.lock"))
{
    // Never time a lock out while its owner lives; a dead owner's lock is found stale by its process id.
    m_lock.setStaleLockTime(0);
}

bool InstanceGuard::tryLock()
{
    if (m_lock.tryLock(0))
        return true;
    // Only a lock held by a running copy ends this one; a lock that cannot be made at all (a read-only
    // program folder) lets the program start unguarded.
    if (m_lock.error() != QLockFile::LockFailedError)
        return true;
    if (m_lock.removeStaleLockFile())
        return m_lock.tryLock(0);
    return false;
}

} // namespace hy
