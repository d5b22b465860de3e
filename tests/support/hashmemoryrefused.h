#pragma once

#include "core/password.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QFile>

namespace hy::test {

// While it lives, a password hash asks for 1 GiB and the process may map only 64 MiB more than it has now:
// the hash cannot get its memory, whatever the machine's overcommit says.
class HashMemoryRefused {
public:
    HashMemoryRefused()
    {
        getrlimit(RLIMIT_AS, &m_saved);
        rlimit tight = m_saved;
        tight.rlim_cur = mappedBytes() + (64ULL << 20);
        if (m_saved.rlim_max != RLIM_INFINITY && tight.rlim_cur > m_saved.rlim_max)
            tight.rlim_cur = m_saved.rlim_max;
        setrlimit(RLIMIT_AS, &tight);
        PasswordHasher::setMemoryLimitForTests(size_t(1) << 30);
    }
    ~HashMemoryRefused()
    {
        PasswordHasher::setMemoryLimitForTests(0);
        setrlimit(RLIMIT_AS, &m_saved);
    }
    HashMemoryRefused(const HashMemoryRefused &) = delete;
    HashMemoryRefused &operator=(const HashMemoryRefused &) = delete;

private:
    static rlim_t mappedBytes()
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        return rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(getpagesize());
    }
    rlimit m_saved{};
};

} // namespace hy::test
