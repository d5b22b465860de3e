// The serial module: the program's only user of Qt SerialPort, opened when the SMS window first opens a port or
// lists them (see sms/serialmodule.h).

#include "sms/serialmodule.h"

#include <QSerialPort>
#include <QSerialPortInfo>

namespace {

QSerialPort *serial(QIODevice *port) { return static_cast<QSerialPort *>(port); }

QIODevice *createPort(QObject *parent, std::function<void()> failed)
{
    auto *port = new QSerialPort(parent);
    QObject::connect(port, &QSerialPort::errorOccurred, port, [failed](QSerialPort::SerialPortError error) {
        // Modem lines a device lacks and time-outs of blocking calls, never made, are not failures.
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError || error == QSerialPort::WriteError)
            failed();
    });
    return port;
}

void setPortName(QIODevice *port, const QString &name) { serial(port)->setPortName(name); }

bool setBaudRate(QIODevice *port, qint32 rate) { return serial(port)->setBaudRate(rate); }

bool configure(QIODevice *port, qint32 rate)
{
    QSerialPort *p = serial(port);
    if (!(p->setBaudRate(rate) && p->setDataBits(QSerialPort::Data8) && p->setParity(QSerialPort::NoParity) && p->setStopBits(QSerialPort::OneStop)
          && p->setFlowControl(QSerialPort::SoftwareControl)))
        return false;
    p->setDataTerminalReady(true);
    p->setRequestToSend(true);
    p->clear(QSerialPort::AllDirections);
    p->clearError();
    return true;
}

QStringList systemPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    return ports;
}

} // namespace

extern "C" Q_DECL_EXPORT const hy::SerialModule *hy_serial_module()
{
    static const hy::SerialModule module{createPort, setPortName, setBaudRate, configure, systemPorts};
    return &module;
}
