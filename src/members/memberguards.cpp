/*
 * Checks a member against the card guards. guardRefusal walks the listed guards in the caller's
 * order and returns the first refusal, so a card that is both stopped and expired reports
 * whichever guard was listed first. cardRefusalNow reads the member again by id and applies
 * cardStateRefusal with a card required.
 */
#include "members/memberguards.h"

namespace hy {

QString guardRefusal(const MemberRecord &member, std::initializer_list<MemberGuard> guards, const QDate &today)
{
    for (MemberGuard g : guards) {
        switch (g) {
        case MemberGuard::NoCard:
            // A card kind number of 0 is the member without a card.
            if (member.cardkindno == 0)
                return QStringLiteral("无卡会员不能进行该操作");
            break;
        case MemberGuard::Stopped:
            if (member.sfyinchang == int(CardState::Stopped))
                return QStringLiteral("该会员卡暂停使用，不能进行操作");
            break;
        case MemberGuard::Refunded:
            if (member.sfyinchang == int(CardState::Refunded))
                return QStringLiteral("该会员已退卡，不能进行操作");
            break;
        case MemberGuard::Expired:
            // Usable on its valid-until day, expired from the day after.
            if (cardExpired(member.yxriqi, today))
                return QStringLiteral("该会员卡已过有效期，不能进行操作");
            break;
        }
    }
    // Every listed guard passed, or the list was empty: an empty string.
    return {};
}

std::optional<QString> cardRefusalNow(const Database &db, qint64 memberId, const QDate &today, MemberRecord *member)
{
    const std::optional<MemberRecord> now = memberById(db, memberId);
    // A member deleted since the window opened is refused here, before any state check.
    if (!now)
        return QStringLiteral("没有找到该会员");
    // The record is copied out before the check, so the caller gets it even when the card is
    // refused.
    if (member)
        *member = *now;
    return cardStateRefusal(*now, true, today);
}

} // namespace hy
