#pragma once

#include "core/clock.h"
#include "core/money.h"
#include "members/memberdesk.h"
#include "members/transfer.h"

namespace hy::test {

// Another counter moves money from one member's card to another's, on its own connection, with the figures it
// reads there: what a window open at this counter loses to.
inline bool transferElsewhere(Database &other, qint64 payerId, qint64 receiverId, Money amount)
{
    const MemberRecord payer = *memberById(other, payerId);
    const MemberRecord to = *memberById(other, receiverId);
    TransferInput in;
    in.payer = {payer.id, payer.cardno, payer.mingcheng, payer.ye, payer.DaiJQ, payer.dianhua};
    in.receiver = {to.id, to.cardno, to.mingcheng, to.ye, to.DaiJQ, to.dianhua};
    in.amount = amount;
    in.date = Clock::today();
    return commitTransfer(other, in).ok();
}

} // namespace hy::test
