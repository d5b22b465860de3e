#include "platform/instance/instanceguard.h"

namespace hy {

InstanceGuard::InstanceGuard(const QString &programDir) : m_lock(programDir + QStringLiteral("/za_di.lock")) {}

bool InstanceGuard::tryLock()
{
    // Only a lock held by a running copy ends this one; a lock that cannot be made at all (a read-only
    // program folder) lets the program start unguarded.
    return m_lock.tryLock(0) != FileLock::Result::HeldElsewhere;
}

} // namespace hy
