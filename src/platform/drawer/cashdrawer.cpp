/*
 * Turns a drawer setting into a device path and kick bytes, then writes them on a worker thread so
 * the caller never blocks. OpenCashDrawer makes a DrawerKick, a QThread that runs
 * writeDrawerCommand into a shared result, and a single-shot fallback timer. Whichever comes
 * first, the thread finishing or the timer firing, calls deliver. deliver emits finished once and
 * schedules the kick's deletion. The worker thread deletes itself when it finishes.
 */
#include "platform/drawer/cashdrawer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hy {

namespace {

// Builds a not-ok result whose status text names the device first and the reason second.
DrawerResult failure(const QString &device, const QString &reason)
{
    return {false, device, QStringLiteral("钱箱打开失败：%1（%2）").arg(device, reason)};
}

// Runs on the worker thread, so not strerror (which shares one buffer).
QString errnoText(int code) { return qt_error_string(code); }

} // namespace

// Only an exact match of the Star name gets its own byte; any other text, including an empty or
// unknown type, gets the default sequence.
QByteArray drawerCommand(const QString &printerType)
{
    if (printerType == drawerPrinterStar())
        return QByteArray("\x07", 1);
    return QByteArray("\x1B\x70\x00\x3C\xFF", 5);
}

QString drawerDevicePath(const QString &port)
{
    const QString p = port.trimmed();
    if (p.compare(u"LPT1", Qt::CaseInsensitive) == 0)
        return QStringLiteral("/dev/lp0");
    // Example: " com3 " trims to "com3", captures "3" and gives /dev/ttyS2; "COM5" or "COM10" do
    // not match and are returned as typed.
    static const QRegularExpression com(QStringLiteral("^COM([1-4])$"), QRegularExpression::CaseInsensitiveOption);
    if (const auto m = com.match(p); m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    return p;
}

DrawerResult writeDrawerCommand(const QString &devicePath, const QByteArray &bytes, int timeoutMs)
{
    if (devicePath.isEmpty())
        return failure(devicePath, QStringLiteral("未设置端口"));
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray path = QFile::encodeName(devicePath);
    // Without O_CREAT a missing path fails with the errno text instead of making a file. O_APPEND
    // adds to a plain file rather than overwriting it. O_NONBLOCK makes open and write return
    // instead of waiting.
    const int fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return failure(devicePath, errnoText(errno));
    struct stat st {};
    // Directories, sockets and the like are closed and refused before anything is written.
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode))) {
        ::close(fd);
        return failure(devicePath, QStringLiteral("不是设备"));
    }
    qsizetype written = 0;
    DrawerResult result{true, devicePath, {}};
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        // A write that takes nothing is handled like EAGAIN: wait for the device to accept more.
        const int code = n < 0 ? errno : EAGAIN;
        if (code == EINTR)
            continue;
        if (code != EAGAIN && code != EWOULDBLOCK) {
            result = failure(devicePath, errnoText(code));
            break;
        }
        // Example: with a 1000 ms timeout and 400 ms gone, poll waits up to 600 ms. Once the
        // deadline is spent, or poll times out, the device is given up. A ready device goes round
        // the loop and writes again.
        const qint64 left = deadline.remainingTime();
        pollfd pfd{fd, POLLOUT, 0};
        if (left == 0 || ::poll(&pfd, 1, int(left)) == 0) {
            result = failure(devicePath, QStringLiteral("设备无响应"));
            break;
        }
    }
    ::close(fd);
    return result;
}

void DrawerKick::deliver(const DrawerResult &result)
{
    // Both the thread's finished slot and the fallback timer call this; the flag turns the later
    // call into a no-op.
    if (m_done)
        return;
    m_done = true;
    emit finished(result);
    // The timer and the finished connection use the kick as context, so neither can reach it once
    // it is gone.
    deleteLater();
}

DrawerKick *OpenCashDrawer(const DrawerConfig &config, QObject *parent)
{
    auto *kick = new DrawerKick(parent);
    const QString device = drawerDevicePath(config.port);
    const QByteArray bytes = drawerCommand(config.printerType);
    const int timeout = qMax(1, config.timeoutMs);
    // Shared because the worker may outlive the kick when the timer delivers first; the worker
    // still has a result to write into.
    auto outcome = std::make_shared<DrawerResult>();
    QThread *worker = QThread::create([outcome, device, bytes, timeout] { *outcome = writeDrawerCommand(device, bytes, timeout); });
    QObject::connect(worker, &QThread::finished, kick, [kick, outcome] { kick->deliver(*outcome); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Even an open() that hangs in the kernel (a dead network path) never keeps the caller waiting.
    QTimer::singleShot(timeout + 1000, kick, [kick, device] { kick->deliver(failure(device, QStringLiteral("设备无响应"))); });
    // Started only after both connections exist, so a worker that ends at once still reaches
    // deliver.
    worker->start();
    return kick;
}

} // namespace hy
