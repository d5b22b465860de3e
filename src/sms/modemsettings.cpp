/*
 * Reads and writes the modem settings in the COMCFG section of Config.ini through IniStore. The
 * port path is stored as hex produced by a byte-wise XOR whose 16-bit state advances on each byte,
 * and read reverses it. A port that does not read back as a path is replaced by a system port.
 * write rewrites the section and keeps any other keys it holds.
 */
#include "sms/modemsettings.h"

#include "core/inistore.h"

namespace hy {

namespace {

constexpr quint32 kMultiplier = 52845;
constexpr quint32 kAddend = 22719;

// Gives the next state from the current state and the XORed byte; the sum and product wrap in 32
// bits and are then cut to 16.
quint16 advance(quint16 state, quint8 byte) { return quint16((quint32(state) + byte) * kMultiplier - kAddend); }

const QString kSection = QStringLiteral("COMCFG");

} // namespace

QString ScrambleSetting(const QByteArray &text, quint16 seed)
{
    quint16 state = seed;
    QString hex;
    for (char ch : text) {
        const quint8 b = quint8(ch);
        const quint8 key = quint8(state >> 8);
        const quint8 o = b ^ key;
        // A byte equal to the key would XOR to zero. It is written unchanged and the state
        // advances on zero, and UnscrambleSetting mirrors this by treating an input equal to the
        // key the same way.
        const quint8 out = o == 0 ? b : o;
        hex += QStringLiteral("%1").arg(out, 2, 16, QLatin1Char('0')).toUpper();
        state = advance(state, o);
    }
    return hex;
}

QByteArray UnscrambleSetting(const QString &hex, quint16 seed)
{
    // An odd digit count cannot form whole bytes, so empty is returned, which read treats as a
    // missing port.
    if (hex.size() % 2 != 0)
        return {};
    quint16 state = seed;
    QByteArray out;
    for (int i = 0; i < hex.size(); i += 2) {
        bool ok = false;
        const uint c = hex.mid(i, 2).toUInt(&ok, 16);
        if (!ok)
            return {};
        const quint8 key = quint8(state >> 8);
        // Only a byte that was written unchanged can equal the key, so it is taken as is and the
        // state advances on zero, exactly as in ScrambleSetting.
        if (c == key) {
            out += char(c);
            state = advance(state, 0);
        } else {
            out += char(c ^ key);
            state = advance(state, quint8(c));
        }
    }
    return out;
}

bool isValidCentreNumber(const QString &number)
{
    // Only the length and the ASCII digits are checked, so a leading "+" or any other sign is
    // rejected.
    if (number.size() != 13)
        return false;
    for (QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

const QStringList &ModemSettings::baudRates()
{
    static const QStringList rates = {"1200", "2400", "4800", "9600", "19200", "28800", "38400", "43000", "56000", "57600", "115200"};
    return rates;
}

QString ModemSettings::filePath(const QString &programDir) { return programDir + QStringLiteral("/Config.ini"); }

ModemSettings ModemSettings::read(const QString &programDir, const QStringList &systemPorts)
{
    IniStore ini(filePath(programDir));
    ModemSettings s;
    const QByteArray port = UnscrambleSetting(ini.readString(kSection, QStringLiteral("COMN")).trimmed(), kModemSettingSeed);
    // The UTF-8 round trip in the test below rejects bytes that are not valid UTF-8, because they
    // would not convert back identically.
    const QString path = QString::fromUtf8(port);
    // A value that does not read back as a device path counts as missing.
    if (!port.isEmpty() && !port.contains('\0') && path.toUtf8() == port && path.startsWith(u'/'))
        s.port = path;
    else
        s.port = systemPorts.isEmpty() ? QStringLiteral("/dev/ttyS0") : systemPorts.first();
    s.centre = ini.readString(kSection, QStringLiteral("CSCA")).trimmed();
    // A missing BR falls back to "115200", and the value is not checked against baudRates.
    s.baud = ini.readString(kSection, QStringLiteral("BR"), QStringLiteral("115200")).trimmed();
    return s;
}

bool ModemSettings::write(const QString &programDir) const
{
    IniStore ini(filePath(programDir));
    const QString existing = ini.readString(kSection, QStringLiteral("COMN")); // loads the rest of the file
    Q_UNUSED(existing);
    QVector<QPair<QString, QString>> entries;
    // Keys other than COMN, CSCA and BR keep their values and their order. compare is nonzero only
    // for a key that differs regardless of case, so the three owned keys are dropped in any
    // spelling and appended last.
    for (const QString &key : ini.keys(kSection))
        if (key.compare(u"COMN", Qt::CaseInsensitive) && key.compare(u"CSCA", Qt::CaseInsensitive) && key.compare(u"BR", Qt::CaseInsensitive))
            entries.append({key, ini.readString(kSection, key)});
    entries.append({QStringLiteral("COMN"), ScrambleSetting(port.toUtf8(), kModemSettingSeed)});
    entries.append({QStringLiteral("CSCA"), centre});
    entries.append({QStringLiteral("BR"), baud});
    // The section is replaced as a whole, and whatever replaceSection reports is what write
    // returns.
    return ini.replaceSection(kSection, entries);
}

} // namespace hy
