/*
 * Wraps the pinyin, lunar calendar, range check, settings and SMS services the member screens use.
 * The global data module supplies the settings and database.
 */
#include "members/memberhooks.h"

#include "core/datamodule.h"
#include "core/clock.h"
#include "core/pinyin.h"
#include "core/points.h"
#include "core/smsqueue.h"
#include "members/memberrules.h"
#include "members/lunar.h"

namespace hy {

QString memberPinyin(const QString &name) { return PinyinInitials(name, PinyinKind::Name); }

QString memberLunarText(const QDate &date) { return SolarToLunarText(date); }

// Coverage is read from whether the conversion yields any text.
bool memberLunarCovers(const QDate &date) { return !SolarToLunarText(date).isEmpty(); }

namespace {

// The shared range checks; a database failure reads as "ERROR错误", which the screens turn into their message.
// The bounds arrive checked by the dialog's rules (a text that does not read counts as 0, as before).
QString rangeMessage(QString (*check)(const Database &, Points, Points, const QString &), const QString &upper, const QString &lower,
                     const QString &name)
{
    // A bound that does not parse becomes zero points.
    const auto bound = [](const QString &text) { return Points::parse(text, 4, true).value_or(Points()); };
    try {
        // The check takes the lower bound before the upper, the reverse of this function's own
        // parameters.
        return check(dm().db(), bound(lower), bound(upper), name);
    } catch (const DbError &) {
        return QStringLiteral("ERROR错误");
    }
}

} // namespace

QString memberCardKindRange(const QString &upper, const QString &lower, const QString &name)
{
    return rangeMessage(&CheckCardKindRange, upper, lower, name);
}

QString memberGradeRange(const QString &upper, const QString &lower, const QString &name)
{
    return rangeMessage(&CheckGradeRange, upper, lower, name);
}

void reloadAutoUpgradeCardKind() { loadAutoUpgradeCardKind(dm().settings()); }

QString queueCardIssueMessage(Database &db, const QString &phone, const QString &name, const QString &cardno, Money balance)
{
    const SmsQueued outcome = QueueEventSms(db, dm().settings(), SmsEvent::CardIssued, phone,
                                            {{QStringLiteral("[会员姓名]"), name},
                                             {QStringLiteral("[会员卡号]"), cardno},
                                             {QStringLiteral("[会员余额]"), smsMoneyText(balance)},
                                             {QStringLiteral("[时间]"), smsTimeText(Clock::now())}});
    // The queue outcome becomes the text the operator sees.
    return smsQueuedText(outcome);
}

} // namespace hy
