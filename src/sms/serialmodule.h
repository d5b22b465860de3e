#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class QObject;

namespace hy {

// What the modem asks of Qt SerialPort. SerialPort (and udev with it) lives in the program's serial module
// (huiyuan-serial.so beside the program, built from sms/serial/), which is opened when the SMS window first
// opens a port or lists them, rather than with the program: the start does not load it.
struct SerialModule {
    // A serial port (a QSerialPort) as the device it reads and writes, a child of parent. failed runs when the
    // port fails for good (the device gone, a read or write refused); its other errors are left out.
    QIODevice *(*createPort)(QObject *parent, std::function<void()> failed) = nullptr;
    void (*setPortName)(QIODevice *port, const QString &name) = nullptr;
    bool (*setBaudRate)(QIODevice *port, qint32 rate) = nullptr;
    // On an open port: the rate, 8 data bits, no parity, one stop bit, software flow control; false when the
    // port refuses one. Then DTR and RTS on (a pseudo-terminal or an adapter may have no modem lines), both
    // directions emptied and the error cleared.
    bool (*configure)(QIODevice *port, qint32 rate) = nullptr;
    // The system's serial ports, as device paths.
    QStringList (*systemPorts)() = nullptr;
};

// The module's one entry point: const SerialModule *hy_serial_module().
inline constexpr char kSerialModuleSymbol[] = "hy_serial_module";

// The serial module, opened on the first call; null, with error set, when it cannot be loaded.
const SerialModule *serialModule(QString *error = nullptr);

} // namespace hy
