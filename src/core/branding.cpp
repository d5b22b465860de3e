/*
 * Turns the scrambled values of the branding file back into text, and scrambles text the same way.
 * Each byte is shifted by the previous output byte (the start value for the first one), kept
 * within 1..255, then XORed with the low byte of the next key character, with the key repeating.
 * ReadCompanyInfo reads and descrambles one key, and windowCaption joins three of them.
 */
#include "core/branding.h"

#include "core/inistore.h"

#include <cctype>

namespace hy::branding {

namespace {

// Returns the byte given by the two hex digits at position at, or -1; the caller must keep at+1
// inside the text.
int hexPair(const QString &value, qsizetype at)
{
    bool ok = false;
    const int n = value.mid(at, 2).toInt(&ok, 16);
    // toInt accepts a sign or blanks; a pair is two hex digits and nothing else.
    if (!ok || !isxdigit(value.at(at).toLatin1()) || !isxdigit(value.at(at + 1).toLatin1()))
        return -1;
    return n;
}

QString section() { return QStringLiteral("公司信息"); }

} // namespace

QString defaultKey() { return QStringLiteral("hy2Yuan8"); }

QString keyFrom(const IniStore &settings)
{
    const QString key = settings.readString(QStringLiteral("branding"), QStringLiteral("key"));
    // An empty value falls back to the default key.
    return key.isEmpty() ? defaultKey() : key;
}

QString descramble(const QString &raw, const QString &key)
{
    const QString value = raw.trimmed();
    if (value.size() < 2 || key.isEmpty())
        return {};
    int start = hexPair(value, 0);
    if (start < 0)
        return {};
    QByteArray plain;
    int k = 0;
    // Only full pairs after the start pair count; a trailing odd digit is ignored.
    for (qsizetype p = 2; p + 1 < value.size(); p += 2) {
        const int c = hexPair(value, p);
        if (c < 0)
            break;
        const int v = c ^ (key.at(k).unicode() & 0xFF);
        k = (k + 1) % key.size();
        // This undoes the shift: with start 16 and v 81 it gives 65; with start 20 and v 15 it
        // gives 15 - 20 + 255 = 250.
        plain.append(char(start < v ? v - start : v - start + 255));
        start = c;
    }
    return QString::fromUtf8(plain);
}

QString scramble(const QByteArray &plain, const QString &key, int start)
{
    QString out = QStringLiteral("%1").arg(start & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    int s = start & 0xFF;
    int k = 0;
    for (const char ch : plain) {
        const int b = static_cast<unsigned char>(ch);
        // v = b + s when that stays above s (b > 0) and within a byte; otherwise the wrapped form with 255.
        int v = b + s;
        if (v > 255)
            v -= 255;
        const int c = v ^ (key.at(k).unicode() & 0xFF);
        k = (k + 1) % key.size();
        out += QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        // The next byte is shifted by this output byte, just as descramble sets start = c.
        s = c;
    }
    return out;
}

QString ReadCompanyInfo(const QString &programDir, const QString &key, const QString &scrambleKey)
{
    const IniStore file(programDir + QStringLiteral("/softini.ini"));
    return descramble(file.readString(section(), key), scrambleKey);
}

QString windowCaption(const QString &programDir, const QString &scrambleKey)
{
    return ReadCompanyInfo(programDir, QStringLiteral("软件名称："), scrambleKey) + u' '
           + ReadCompanyInfo(programDir, QStringLiteral("电    话："), scrambleKey) + u' '
           + ReadCompanyInfo(programDir, QStringLiteral("公司名称："), scrambleKey);
}

} // namespace hy::branding
