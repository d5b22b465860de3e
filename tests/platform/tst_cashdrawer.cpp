/*
 * Tests the cash drawer code: the byte command picked for each drawer type, the device path picked
 * for each port name, synchronous writes with writeDrawerCommand to regular files,
 * pseudo-terminals and FIFOs, and the asynchronous OpenCashDrawer. OpenCashDrawer hands back a
 * DrawerKick whose finished signal carries a DrawerResult. Devices that cannot take bytes are
 * built from FIFOs, so a write that would hang has to come back as a failure.
 */
#include "platform/drawer/cashdrawer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hy;

namespace {

// The explicit length of 5 is needed because the literal holds a NUL byte, and the one-argument
// constructor would stop there.
const QByteArray kEpson("\x1B\x70\x00\x3C\xFF", 5);

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unopenable file gives an empty array, so a missing file fails the comparison instead of
    // aborting the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A pipe whose reader never reads and whose buffer is full: the next write would block.
struct BlockedFifo {
    QString path;
    int reader = -1;
    int writer = -1;
    // The reader must be opened first: a non-blocking write-only open of a FIFO that has no reader
    // fails. If mkfifo fails, both descriptors stay -1 and ok() is false.
    explicit BlockedFifo(const QString &p) : path(p)
    {
        if (::mkfifo(QFile::encodeName(p).constData(), 0600) != 0)
            return;
        reader = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_NONBLOCK);
        writer = ::open(QFile::encodeName(p).constData(), O_WRONLY | O_NONBLOCK);
        const QByteArray chunk(4096, 'x');
        // The loop ends once the pipe buffer is full and the non-blocking write returns -1, so any
        // later write finds no room.
        while (::write(writer, chunk.constData(), size_t(chunk.size())) > 0) {
        }
    }
    ~BlockedFifo()
    {
        if (writer >= 0)
            ::close(writer);
        if (reader >= 0)
            ::close(reader);
    }
    bool ok() const { return reader >= 0 && writer >= 0; }
};

} // namespace

class TestCashDrawer : public QObject {
    Q_OBJECT
private slots:
    void command_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("epson") << "EPSON及POS58兼容" << kEpson;
        QTest::newRow("star") << "STAR系列兼容" << QByteArray("\x07", 1);
        // Any type name not listed falls back to the same bytes as the first type.
        QTest::newRow("anything else is epson") << "其他" << kEpson;
    }
    void command()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QCOMPARE(drawerCommand(type), bytes);
    }

    void devicePath_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("path");
        QTest::newRow("LPT1") << "LPT1"
                              << "/dev/lp0";
        QTest::newRow("lpt1") << "lpt1"
                              << "/dev/lp0";
        QTest::newRow("COM1") << "COM1"
                              << "/dev/ttyS0";
        // COM ports map to ttyS with the number lowered by one, so COM4 gives /dev/ttyS3; COM9 and
        // full device paths are returned unchanged.
        QTest::newRow("COM4") << "COM4"
                              << "/dev/ttyS3";
        QTest::newRow("other name as it is") << "COM9"
                                             << "COM9";
        QTest::newRow("device path") << "/dev/usb/lp0"
                                     << "/dev/usb/lp0";
    }
    void devicePath()
    {
        QFETCH(QString, port);
        QFETCH(QString, path);
        QCOMPARE(drawerDevicePath(port), path);
    }

    void writesIntoAnExistingFileWithoutEmptyingIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("drawer"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        const DrawerResult r = writeDrawerCommand(path, kEpson, 1000);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The bytes follow "old", so the file is appended to, not truncated.
        QCOMPARE(readAll(path), QByteArray("old") + kEpson);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing file") << "no-such-device";
        QTest::newRow("folder") << ".";
        QTest::newRow("empty") << "";
    }
    // A missing file, a directory and an empty path must all fail with the same error prefix, and
    // the missing path must not be created by the attempt.
    void refusals()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        // The empty row passes an empty path rather than the temporary directory itself.
        const QString path = relative.isEmpty() ? QString() : dir.filePath(relative);
        const DrawerResult r = writeDrawerCommand(path, kEpson, 200);
        QVERIFY(!r.ok);
        QVERIFY(r.error.startsWith(QStringLiteral("钱箱打开失败")));
        if (!path.isEmpty())
            QVERIFY(QFileInfo(path).isDir() || !QFileInfo::exists(path)); // never created
    }

    void terminalDeviceGetsTheBytes()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // grantpt and unlockpt must succeed before the slave side named by ptsname can be opened;
        // bytes written to the slave are read back from the master.
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        const DrawerResult r = writeDrawerCommand(slave, kEpson, 1000);
        QVERIFY2(r.ok, qPrintable(r.error));
        QByteArray got(16, 0);
        const ssize_t n = ::read(master, got.data(), size_t(got.size()));
        ::close(master);
        // The 16-byte buffer is cut to the count actually read, so only the command's bytes are
        // compared.
        QCOMPARE(got.left(int(n)), kEpson);
    }

    void pipeWithoutReaderFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // The FIFO has no reader, so the call must come back with ok false instead of waiting for
        // one.
        QVERIFY(!writeDrawerCommand(path, kEpson, 200).ok);
    }

    void deviceThatTakesNothingIsGivenUp()
    {
        QTemporaryDir dir;
        BlockedFifo fifo(dir.filePath(QStringLiteral("fifo")));
        QVERIFY(fifo.ok());
        const DrawerResult r = writeDrawerCommand(fifo.path, kEpson, 200);
        QVERIFY(!r.ok);
        // The error text must say the device did not respond, not merely that opening failed.
        QVERIFY(r.error.contains(QStringLiteral("设备无响应")));
    }

    void kickRunsBesideTheCaller()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("drawer"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        DrawerKick *kick = OpenCashDrawer({path, QStringLiteral("STAR系列兼容"), 1000});
        QSignalSpy spy(kick, &DrawerKick::finished);
        // The result travels as the signal's first argument inside a QVariant, so DrawerResult
        // must be a registered metatype.
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.size(), 1);
        const auto r = spy.at(0).at(0).value<DrawerResult>();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(readAll(path), QByteArray("\x07", 1));
    }

    void blockedKickReportsFailureAndNeverHoldsTheCaller()
    {
        QTemporaryDir dir;
        BlockedFifo fifo(dir.filePath(QStringLiteral("fifo")));
        QVERIFY(fifo.ok());
        DrawerKick *kick = OpenCashDrawer({fifo.path, QStringLiteral("EPSON及POS58兼容"), 200});
        // isDone being false right after the call shows OpenCashDrawer returns before the blocked
        // write has ended.
        QVERIFY(!kick->isDone()); // the call came back before the device answered
        QSignalSpy spy(kick, &DrawerKick::finished);
        QVERIFY(spy.wait(5000));
        const auto r = spy.at(0).at(0).value<DrawerResult>();
        QVERIFY(!r.ok);
        QCOMPARE(r.device, fifo.path);
        // No second emission within 1500 ms shows the result is reported once.
        QVERIFY(!spy.wait(1500)); // reported once
    }
};

// QSignalSpy::wait needs the event loop that this macro's main provides, and no GUI is required.
QTEST_GUILESS_MAIN(TestCashDrawer)
#include "tst_cashdrawer.moc"
