#pragma once

#include <QString>

namespace hy {

// An exclusive lock on a file, held by the operating system for as long as this object (and so the process)
// lives: a copy that is killed gives it up at once, whatever the file holds, and nothing is ever found stale.
// The file itself stays in place.
class FileLock {
public:
    enum class Result { Locked, HeldElsewhere, CannotCreate };

    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Waits up to timeoutMs for another holder to let go (0: one try).
    Result tryLock(int timeoutMs = 0);
    // How many locks of this process are waiting in tryLock for another holder now: the state a test waits
    // on to know a start is taking its turn.
    static int waitingNow();
    void unlock();
    const QString &fileName() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace hy
