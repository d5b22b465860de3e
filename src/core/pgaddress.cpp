#include "core/pgaddress.h"

#include <QRegularExpression>
#include <QUrl>

namespace hy {

namespace {

const QString kScheme = QStringLiteral("postgresql://");
const QString kShortScheme = QStringLiteral("postgres://");

QString decode(const QString &part) { return QUrl::fromPercentEncoding(part.toUtf8()); }

QString encode(const QString &part) { return QString::fromLatin1(QUrl::toPercentEncoding(part)); }

bool hasControlCharacter(const QString &text)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

bool isIpv6(const QString &host)
{
    // Accepts only hex digits, colons and dots, with at least one colon, so "::1" and "fe80::1"
    // pass but "fe80::1%eth0" does not.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    return host.contains(u':') && re.match(host).hasMatch();
}

bool isHostName(const QString &host)
{
    // Letters, digits, dots and hyphens, beginning and ending with a letter or digit, at most 253
    // characters; a single "a" matches because the group is optional.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return host.size() <= 253 && re.match(host).hasMatch();
}

} // namespace

bool PgAddress::looksLikeUrl(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(kScheme, Qt::CaseInsensitive) || t.startsWith(kShortScheme, Qt::CaseInsensitive);
}

std::optional<PgAddress> PgAddress::parse(const QString &url)
{
    const QString text = url.trimmed();
    QString rest;
    if (text.startsWith(kScheme, Qt::CaseInsensitive))
        rest = text.mid(kScheme.size());
    else if (text.startsWith(kShortScheme, Qt::CaseInsensitive))
        rest = text.mid(kShortScheme.size());
    else
        return std::nullopt;
    // Parameters would let the address change how libpq connects (or carry a password): not part of the form.
    if (rest.contains(u'?') || rest.contains(u'#'))
        return std::nullopt;
    // The first slash ends the authority, so any later slashes stay part of the database name.
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const QString authority = rest.left(slash);
    const QString database = rest.mid(slash + 1);
    // Splitting at the last @ keeps any earlier @ with the user part; without an @ the address is
    // refused, so a user is required.
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    const QString userInfo = authority.left(at);
    if (userInfo.contains(u':'))
        return std::nullopt; // a password in the address
    QString hostPort = authority.mid(at + 1);

    PgAddress a;
    a.user = decode(userInfo);
    a.database = decode(database);
    QString portText;
    // A bracketed host is not decoded and must look like IPv6, so "[::1]:5433" gives host "::1"
    // and port 5433; with nothing after the bracket the port is left as PgAddress starts it.
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        a.host = hostPort.mid(1, close - 1);
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return std::nullopt;
            portText = after.mid(1);
        }
        if (!isIpv6(a.host))
            return std::nullopt;
    } else {
        // Without brackets the last colon splits off the port, so "db.local:5432" gives host
        // "db.local" and port 5432.
        const qsizetype colon = hostPort.lastIndexOf(u':');
        if (colon >= 0) {
            portText = hostPort.mid(colon + 1);
            hostPort = hostPort.left(colon);
        }
        a.host = decode(hostPort);
    }
    if (!portText.isEmpty()) {
        // One to five digits, so "99999" passes here; the 1 to 65535 range is checked elsewhere,
        // not in this test.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!digits.match(portText).hasMatch())
            return std::nullopt;
        a.port = portText.toInt();
    }
    if (!a.isValid())
        return std::nullopt;
    return a;
}

QString PgAddress::toUrl() const
{
    // IPv6 hosts go back in brackets and unencoded, so that parse's bracket branch reads them
    // again; other hosts are percent-encoded, matching the decoding in parse.
    const QString hostPart = isIpv6(host) ? u'[' + host + u']' : encode(host);
    return kScheme + encode(user) + u'@' + hostPart + u':' + QString::number(port) + u'/' + encode(database);
}

QString PgAddress::problem() const
{
    if (host.trimmed().isEmpty())
        return QStringLiteral("请输入数据库服务器地址");
    // For a socket folder only control characters and commas are refused; otherwise the host must
    // be a host name or an IPv6 literal.
    const bool hostOk = isSocketFolder() ? !hasControlCharacter(host) && !host.contains(u',') : isHostName(host) || isIpv6(host);
    if (!hostOk)
        return QStringLiteral("数据库服务器地址不正确");
    if (port < 1 || port > 65535)
        return QStringLiteral("端口应为1到65535之间的数字");
    if (database.trimmed().isEmpty())
        return QStringLiteral("请输入数据库名");
    // The limit counts UTF-8 bytes, not characters: 21 Chinese characters of three bytes make 63
    // and pass, while 22 make 66 and fail.
    if (hasControlCharacter(database) || database.toUtf8().size() > 63)
        return QStringLiteral("数据库名不正确");
    if (user.trimmed().isEmpty())
        return QStringLiteral("请输入数据库用户名");
    if (hasControlCharacter(user) || user.toUtf8().size() > 63)
        return QStringLiteral("数据库用户名不正确");
    return {};
}

} // namespace hy
