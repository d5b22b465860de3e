#include "core/notice.h"

#include <QRegularExpression>

namespace hy {

QStringList NoticeParser::lines(const QByteArray &body)
{
    const qsizetype zero = body.indexOf('\0');
    const QString text = QString::fromUtf8(zero < 0 ? body : body.left(zero));
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList result = text.split(breaks);
    // A final line break does not start another line.
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

Notice NoticeParser::parse(const QByteArray &body)
{
    Notice n;
    const QStringList l = lines(body);
    if (l.size() <= 6)
        return n;
    n.active = true;
    const QString show = QStringLiteral("显示");
    const QString &first = l.at(0);
    if (first.startsWith(show)) {
        n.scroll = true;
        const qsizetype star = first.indexOf(u'*');
        n.scrollText = star < 0 ? first : first.mid(star);
    }
    const QString &sixth = l.at(5);
    if (sixth.startsWith(show)) {
        n.popup = true;
        const qsizetype star = sixth.indexOf(u'*');
        n.popupAddress = star < 0 ? sixth : sixth.mid(star + 1);
    }
    n.link = l.at(6);
    return n;
}

QString noticeFileName() { return QStringLiteral("qarnbiaojioem.txt"); }

} // namespace hy
