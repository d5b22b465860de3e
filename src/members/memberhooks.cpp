#include "members/memberhooks.h"

#include "core/datamodule.h"
#include "core/pinyin.h"
#include "members/lunar.h"

#include <QLocale>

namespace hy {

QString memberPinyin(const QString &name)
{
    return PinyinInitials(name, PinyinKind::Name);
}

QString memberLunarText(const QDate &date)
{
    return SolarToLunarText(date);
}

bool memberLunarCovers(const QDate &date)
{
    return !SolarToLunarText(date).isEmpty();
}

namespace {

struct StoredRange {
    QString name;
    double lower;
    double upper;
};

QString rangeMessage(const QString &table, const QString &nameColumn, const QString &upperText, const QString &lowerText,
                     const QString &skipName)
{
    const QLocale c = QLocale::c();
    const double u = c.toDouble(upperText.trimmed());
    const double l = c.toDouble(lowerText.trimmed());
    QVector<StoredRange> rows;
    try {
        Database &db = dm().db();
        Query q(db, QStringLiteral("SELECT %1, JFXX, JFSX FROM %2 ORDER BY JFXX").arg(nameColumn, table));
        q.exec();
        while (q.next()) {
            const QString name = q.value(0).toString();
            if (name.compare(skipName, Qt::CaseInsensitive) == 0 && !skipName.isEmpty())
                continue;
            rows.append({name, q.value(1).toDouble(), q.value(2).toDouble()});
        }
    } catch (const DbError &) {
        return QStringLiteral("ERROR错误");
    }
    for (const StoredRange &r : rows) {
        if (r.upper == -1) {
            if (u == -1)
                return QStringLiteral("您已经有最大上线了，不能在增加最大上线");
            if (l >= r.lower)
                return QStringLiteral("积分下线在") + r.name + QStringLiteral("的区间里");
        } else if (u == -1) {
            if (l <= r.upper)
                return QStringLiteral("积分下线在") + r.name + QStringLiteral("的区间里");
        } else {
            if (r.lower <= l && l <= r.upper)
                return QStringLiteral("积分下线在") + r.name + QStringLiteral("的区间里");
            if (r.lower <= u && u <= r.upper)
                return QStringLiteral("积分上线在") + r.name + QStringLiteral("的区间里");
            if (l <= r.lower && u >= r.upper)
                return QStringLiteral("新增区间包含了") + r.name;
        }
    }
    return {};
}

} // namespace

QString memberCardKindRange(const QString &upper, const QString &lower, const QString &name)
{
    return rangeMessage(QStringLiteral("hycard"), QStringLiteral("kaleixing"), upper, lower, name);
}

QString memberGradeRange(const QString &upper, const QString &lower, const QString &name)
{
    return rangeMessage(QStringLiteral("DJJF"), QStringLiteral("HYDJ"), upper, lower, name);
}

void reloadAutoUpgradeCardKind() {}

void queueCardIssueMessage(Database &db, const QString &phone, const QString &name, const QString &cardno, Money balance)
{
    Q_UNUSED(db);
    Q_UNUSED(phone);
    Q_UNUSED(name);
    Q_UNUSED(cardno);
    Q_UNUSED(balance);
}

} // namespace hy
