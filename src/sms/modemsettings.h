#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hy {

// The modem settings of "Config.ini" beside the program, section COMCFG: COMN the serial device path
// (scrambled), CSCA the service-centre number, BR the baud rate.
struct ModemSettings {
    QString port;   // device path, "/dev/ttyUSB0"
    QString centre; // 13 digits, or empty
    QString baud = QStringLiteral("115200");

    // The rates offered, in this order.
    static const QStringList &baudRates();
    // What the settings file says; a missing or unreadable COMN gives the first system port, else
    // "/dev/ttyS0"; a missing BR "115200".
    static ModemSettings read(const QString &programDir, const QStringList &systemPorts);
    // Writes the three keys in one atomic rewrite; false when the file could not be written.
    bool write(const QString &programDir) const;
    static QString filePath(const QString &programDir);
};

// The reversible scrambling of the stored port: each byte XOR the high byte of a 16-bit state (a byte
// equal to it is kept as it is), written as two upper-case hex digits. Round trip for bytes 1-255.
QString ScrambleSetting(const QByteArray &text, quint16 seed);
// The bytes back; empty when hex is not two hex digits per byte.
QByteArray UnscrambleSetting(const QString &hex, quint16 seed);

// The fixed seed of the COMN value.
inline constexpr quint16 kModemSettingSeed = 0x5A3C;

// A service-centre number the settings accept: exactly 13 digits.
bool isValidCentreNumber(const QString &number);

} // namespace hy
