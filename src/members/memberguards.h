#pragma once

#include "members/memberdesk.h"

#include <QDate>
#include <QString>

#include <initializer_list>
#include <optional>

namespace hy {

// Card states of hy.sfyinchang (an empty value reads as 0).
enum class CardState { Normal = 0, Stopped = 2, Refunded = 3 };

// The tests a member-list command runs on its member, in the order the command lists them.
enum class MemberGuard { NoCard, Stopped, Refunded, Expired };

// The refusal of the first guard that fails ("无卡会员不能进行该操作", "该会员卡暂停使用，不能进行操作",
// "该会员已退卡，不能进行操作", "该会员卡已过有效期，不能进行操作"), or empty when all pass.
QString guardRefusal(const MemberRecord &member, std::initializer_list<MemberGuard> guards, const QDate &today);

// The card rule a card operation's window checked when it opened (cardStateRefusal with a card needed),
// checked again on the member as it stands inside the caller's transaction: the refusal, or nothing. The
// member read is given back through `member`.
std::optional<QString> cardRefusalNow(const Database &db, qint64 memberId, const QDate &today, MemberRecord *member = nullptr);

} // namespace hy
