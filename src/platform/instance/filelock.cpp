/*
 * Holds an exclusive flock on a file opened or created with mode 0600, kept through the open
 * descriptor. tryLock retries the non-blocking lock every 10 ms until timeoutMs runs out.
 * g_waiting counts the calls now sleeping in that retry loop; each call adds at most one and takes
 * it back on every exit.
 */
#include "platform/instance/filelock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace hy {

namespace {
std::atomic<int> g_waiting = 0;
} // namespace

FileLock::FileLock(QString path) : m_path(std::move(path)) {}

int FileLock::waitingNow() { return g_waiting.load(); }

FileLock::~FileLock() { unlock(); }

FileLock::Result FileLock::tryLock(int timeoutMs)
{
    // A lock already held is reported as Locked without opening the file again.
    if (m_fd >= 0)
        return Result::Locked;
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::CannotCreate;
    QElapsedTimer waited;
    waited.start();
    bool counted = false;
    // Every return goes through this, so a counted wait is always uncounted.
    const auto result = [&](Result r) {
        if (counted)
            --g_waiting;
        return r;
    };
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return result(Result::Locked);
        }
        // EINTR is retried like contention; any other error closes the file and reports
        // CannotCreate.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return result(Result::CannotCreate);
        }
        // With timeoutMs 0 the first refused try ends here, before the wait is counted.
        if (waited.elapsed() >= timeoutMs) {
            ::close(fd);
            return result(Result::HeldElsewhere);
        }
        if (!counted) {
            counted = true;
            ++g_waiting;
        }
        QThread::msleep(10);
    }
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // closing the file lets the lock go
    m_fd = -1;
}

} // namespace hy
