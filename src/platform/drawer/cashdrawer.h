#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace hy {

// The two command sets of the cash box dialog.
inline QString drawerPrinterEpson() { return QStringLiteral("EPSON及POS58兼容"); }
inline QString drawerPrinterStar() { return QStringLiteral("STAR系列兼容"); }

// Where and how to kick the drawer (CashBoxSetting/Port and PrinterType).
struct DrawerConfig {
    QString port = QStringLiteral("LPT1");
    QString printerType = drawerPrinterEpson();
    int timeoutMs = 1000;
};

struct DrawerResult {
    bool ok = false;
    QString device; // the path written to
    QString error;  // a text for the status bar when ok is false
};

// The kick bytes of a printer type: ESC p 0 60 255 (pin 2, 120 ms on, 510 ms off) for every type but
// "STAR系列兼容", which gets BEL (Star line mode's "drive drawer 1").
QByteArray drawerCommand(const QString &printerType);

// The device behind a port name: "LPT1" is /dev/lp0, "COM1".."COM4" the serial ports /dev/ttyS0..3;
// any other text is a path used as it is.
QString drawerDevicePath(const QString &port);

// Writes the bytes to an existing device without ever waiting longer than timeoutMs: the device is opened
// non-blocking, never created and never truncated (a wrong path must not create or empty a file), and a
// device that takes no data in time is given up. Character devices, pipes and plain files are accepted.
DrawerResult writeDrawerCommand(const QString &devicePath, const QByteArray &bytes, int timeoutMs);

// One drawer kick running on a worker thread. finished is emitted once, on the thread that started the kick,
// at the latest shortly after the timeout; the object deletes itself afterwards.
class DrawerKick : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isDone() const { return m_done; }

signals:
    void finished(const hy::DrawerResult &result);

private:
    friend DrawerKick *OpenCashDrawer(const DrawerConfig &config, QObject *parent);
    void deliver(const DrawerResult &result);
    bool m_done = false;
};

// Starts the kick; the window stays responsive while the device is written.
DrawerKick *OpenCashDrawer(const DrawerConfig &config, QObject *parent = nullptr);

} // namespace hy

Q_DECLARE_METATYPE(hy::DrawerResult)
