/*
 * Reads and writes the card reader settings through the data module's ini store: the enabling
 * flags, the simulator folder, port and baud parsing, the SLE4442 card password and the Mifare
 * keys, the Mifare card place, the reader drivers, and what the two settings windows load and
 * save. A secret that is missing or malformed falls back to a configured factory value, and that
 * in turn to a built-in one. A save checks its secrets first and stores nothing when they are
 * invalid. Otherwise it attempts every write, reports "保存失败" if any one failed, and turns off the
 * other reader's flag when it enables its own.
 */
#include "members/cardsettings.h"

#include "core/datamodule.h"

#include <QDir>
#include <QRegularExpression>

namespace hy {

using namespace cardsetting;

namespace {

// The chips' factory values; the settings of the same name override them.
const QString kFactoryIcPassword = QStringLiteral("3A9C51");
const QString kFactoryM1Key = QStringLiteral("5e27b0c4d913");

const QString kInvalidPassword = QStringLiteral("您写的密码无效，请再次输入");

// The pattern accepts any length, so the size test fixes the count; "12AB" with a count of 6 fails
// on size alone.
bool isHexDigits(const QString &text, int count)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    return text.size() == count && hex.match(text).hasMatch();
}

IniStore &settings() { return dm().settings(); }

// Decimal after trimming: " 255 " gives 255; "256", "-1" and "" give nullopt.
std::optional<int> byteBox(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < 0 || v > 255)
        return std::nullopt;
    return v;
}

} // namespace

bool icReaderEnabled() { return settings().readBool(kIcSection, QStringLiteral("isIC"), false); }

bool m1ReaderEnabled() { return settings().readBool(kM1Section, QStringLiteral("isM1"), false); }

bool cardReaderEnabled() { return icReaderEnabled() || m1ReaderEnabled(); }

QString cardSimulatorFolder()
{
    // A blank setting goes back to the default folder; a relative path is taken from the program
    // folder.
    const QString folder = settings().readString(kSimSection, kSimFolderKey, kSimFolderDefault).trimmed();
    return QDir::cleanPath(QDir(dm().programDir()).absoluteFilePath(folder.isEmpty() ? kSimFolderDefault : folder));
}

int readerPortNumber(const QString &portName)
{
    static const QStringList ports{QStringLiteral("com1"), QStringLiteral("com2"), QStringLiteral("com3"), QStringLiteral("com4")};
    // Trimmed and lowercased, so " COM3 " gives 2; an unknown name such as "com5" gives 0, the
    // same as "com1".
    const qsizetype i = ports.indexOf(portName.trimmed().toLower());
    return i < 0 ? 0 : int(i);
}

std::optional<long> readerBaud(const QString &text)
{
    bool ok = false;
    // "9600" gives 9600; "0", "-5" and "abc" give nullopt.
    const long baud = text.trimmed().toLong(&ok);
    if (!ok || baud <= 0)
        return std::nullopt;
    return baud;
}

QByteArray defaultIcPassword()
{
    const QString configured = settings().readString(kIcSection, QStringLiteral("defaultmm"), kFactoryIcPassword);
    // A missing key reads as the built-in value; a malformed configured value also falls back to
    // it.
    return parseIcPassword(configured).value_or(QByteArray::fromHex(kFactoryIcPassword.toLatin1()));
}

QString m1FactoryKey()
{
    const QString configured = settings().readString(kM1Section, QStringLiteral("factorykey"), kFactoryM1Key).trimmed();
    // An invalid configured key, after trimming, falls back to the built-in key.
    return isValidM1Key(configured) ? configured : kFactoryM1Key;
}

std::optional<QByteArray> parseIcPassword(const QString &text)
{
    if (!isHexDigits(text, 6))
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// An empty or malformed setting gives defaultIcPassword, which may itself come from
// IC_setting/defaultmm.
QByteArray icCardPassword(const QString &setting) { return parseIcPassword(setting).value_or(defaultIcPassword()); }

QString icPasswordSetting() { return settings().readString(kIcSection, QStringLiteral("mm")); }

QByteArray icCardPassword() { return icCardPassword(icPasswordSetting()); }

bool isValidM1Key(const QString &key) { return isHexDigits(key, 12); }

// The stored mm is returned as written; only a missing key falls back to m1FactoryKey.
QString m1ShopKey() { return settings().readString(kM1Section, QStringLiteral("mm"), m1FactoryKey()); }

M1CardPlace m1CardPlace()
{
    M1CardPlace place;
    place.sector = settings().readInteger(kM1Section, QStringLiteral("sector"), 1);
    // Four blocks per sector, so the number block is the sector's first: sector 1 gives block 4.
    // The trailer block is read on its own, not derived from the sector.
    place.numberBlock = place.sector * 4;
    place.trailerBlock = settings().readInteger(kM1Section, QStringLiteral("block"), 7);
    return place;
}

// Stored trimmed as text; m1CardPlace reads it back as an integer.
bool setM1Sector(const QString &text) { return settings().writeString(kM1Section, QStringLiteral("sector"), text.trimmed()); }

bool setM1TrailerBlock(const QString &text) { return settings().writeString(kM1Section, QStringLiteral("block"), text.trimmed()); }

namespace {

ReaderDriver readerDriver(const QString &section)
{
    ReaderDriver d;
    // Any value other than kDriverPcsc, including a missing key, means the simulated reader.
    d.pcsc = settings().readString(section, kDriverKey, kDriverSimulated) == kDriverPcsc;
    d.pcscReader = settings().readString(section, kPcscReaderKey, QString());
    return d;
}

bool writeReaderDriver(const QString &section, const ReaderDriver &d)
{
    IniStore &ini = settings();
    const bool written = ini.writeString(section, kDriverKey, d.pcsc ? kDriverPcsc : kDriverSimulated);
    // Both writes are attempted even when the first fails; the result is true only when both
    // succeeded.
    return ini.writeString(section, kPcscReaderKey, d.pcscReader) && written;
}

} // namespace

ReaderDriver icReaderDriver() { return readerDriver(kIcSection); }

ReaderDriver m1ReaderDriver() { return readerDriver(kM1Section); }

IcSettings loadIcSettings()
{
    IcSettings s;
    const QByteArray password = icCardPassword();
    // Each byte is shown as unsigned decimal, so a byte 0xFF shows "255", not "-1".
    for (char b : password)
        s.passwordBytes << QString::number(uchar(b));
    s.model = settings().readString(kIcSection, QStringLiteral("xinghao"), kIcModelDefault);
    s.port = settings().readString(kIcSection, QStringLiteral("duankou"), kIcPortDefault);
    s.baud = settings().readString(kIcSection, QStringLiteral("botelv"), kIcBaudDefault);
    s.enabled = icReaderEnabled();
    s.driver = icReaderDriver();
    return s;
}

M1Settings loadM1Settings()
{
    M1Settings s;
    s.port = settings().readString(kM1Section, QStringLiteral("duankou"), kM1PortDefault);
    s.baud = settings().readString(kM1Section, QStringLiteral("botelv"), kM1BaudDefault);
    s.key = m1ShopKey();
    s.factoryKey = m1FactoryKey();
    s.enabled = m1ReaderEnabled();
    s.driver = m1ReaderDriver();
    return s;
}

SettingsSave saveIcSettings(const IcSettings &s)
{
    // Exactly three boxes are required, one per password byte.
    if (s.passwordBytes.size() != 3)
        return {false, kInvalidPassword};
    QByteArray password;
    for (const QString &box : s.passwordBytes) {
        const auto b = byteBox(box);
        if (!b)
            return {false, kInvalidPassword};
        password += char(*b);
    }
    IniStore &ini = settings();
    // Stored as uppercase hex: boxes "1", "2", "255" give "0102FF". Each later write is attempted
    // whatever came before, and any failure makes written false.
    bool written = ini.writeString(kIcSection, QStringLiteral("mm"), QString::fromLatin1(password.toHex().toUpper()));
    written = ini.writeBool(kIcSection, QStringLiteral("ismm"), true) && written;
    written = ini.writeString(kIcSection, QStringLiteral("xinghao"), s.model) && written;
    written = ini.writeString(kIcSection, QStringLiteral("duankou"), s.port) && written;
    written = ini.writeString(kIcSection, QStringLiteral("botelv"), s.baud) && written;
    written = ini.writeBool(kIcSection, QStringLiteral("isIC"), s.enabled) && written;
    written = writeReaderDriver(kIcSection, s.driver) && written;
    // Only enabling touches the other reader; disabling the SLE4442 reader leaves isM1 as it is.
    if (s.enabled)
        written = ini.writeBool(kM1Section, QStringLiteral("isM1"), false) && written;
    if (!written)
        return {false, QStringLiteral("保存失败")};
    return {true, QStringLiteral("保存成功")};
}

SettingsSave saveM1Settings(const M1Settings &s)
{
    // Both keys are checked before any write, so a bad one leaves every setting unchanged.
    if (!isValidM1Key(s.key) || !isValidM1Key(s.factoryKey))
        return {false, kInvalidPassword};
    IniStore &ini = settings();
    bool written = ini.writeString(kM1Section, QStringLiteral("duankou"), s.port);
    written = ini.writeString(kM1Section, QStringLiteral("factorykey"), s.factoryKey) && written;
    written = ini.writeString(kM1Section, QStringLiteral("botelv"), s.baud) && written;
    written = ini.writeString(kM1Section, QStringLiteral("mm"), s.key) && written;
    written = ini.writeBool(kM1Section, QStringLiteral("isM1"), s.enabled) && written;
    written = writeReaderDriver(kM1Section, s.driver) && written;
    if (s.enabled)
        written = ini.writeBool(kIcSection, QStringLiteral("isIC"), false) && written;
    if (!written)
        return {false, QStringLiteral("保存失败")};
    return {true, QStringLiteral("保存成功")};
}

} // namespace hy
