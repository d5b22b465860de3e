/*
 * Charges a typed amount to a member as a one-line sale against the product named 快速消费, taking
 * vouchers before the card balance. quickCheckoutRefusal and quickCheckoutAmountRefusal give the
 * dialog's messages, and quickCheckoutSplit and quickCheckoutPoints give its shown figures.
 * bookQuickCheckout looks the product up again, has quickCheckoutRequest build the SaleRequest,
 * and hands it to bookSale with the quick-checkout profile. That profile splits again on the
 * member's figures inside the transaction when the vouchers no longer match, so the split made
 * here is only a proposal.
 */
#include "sales/quickcheckout.h"

#include "core/clock.h"
#include "core/db.h"
#include "members/memberdesk.h"
#include "sales/cardkindrules.h"
#include "sales/payment.h"
#include "sales/productinfo.h"

#include <algorithm>

namespace hy {

std::optional<qint64> quickSaleProductId(const Database &db)
{
    // When several products share the name, the one with the lowest id is used.
    Query q(db, QStringLiteral("SELECT id FROM sp WHERE mingcheng = :n ORDER BY id LIMIT 1"), {{":n", QStringLiteral("快速消费")}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

std::optional<QString> quickCheckoutRefusal(const Database &db, const MemberRecord *member, const QDate &today)
{
    if (!member)
        return QStringLiteral("请先选择会员后进行此操作。");
    // cardStateRefusal is asked with false as its second argument, and its message is returned
    // unchanged.
    if (const auto refusal = cardStateRefusal(*member, false, today))
        return refusal;
    if (!quickSaleProductId(db))
        return QStringLiteral("请在商品设置中增加名称为【快速消费】的商品。");
    return std::nullopt;
}

QuickSplit quickCheckoutSplit(Money amount, Money balance, Money vouchers)
{
    QuickSplit s;
    // Negative vouchers count as none for the split, but the after-figure is still computed from
    // the raw value.
    const Money usable = std::max(vouchers, Money());
    // Example: balance 200 and vouchers 30. An amount of 20 takes all 20 from vouchers, leaving 10
    // and a balance of 200. An amount of 100 takes 30 from vouchers and 70 from the balance,
    // leaving 0 and 130. An amount of exactly 30 takes the second branch, where chuzhika is 0.
    if (amount < usable) {
        s.daijinequan = amount;
        s.vouchersAfter = vouchers - amount;
        s.balanceAfter = balance;
    } else {
        s.daijinequan = usable;
        s.chuzhika = amount - usable;
        s.vouchersAfter = vouchers - usable;
        s.balanceAfter = balance - s.chuzhika;
    }
    return s;
}

std::optional<QString> quickCheckoutAmountRefusal(Money amount, Money balance, Money vouchers)
{
    // Example: with balance 50 and vouchers -10, an amount of 60 is refused, because the negative
    // vouchers count as 0.
    if (balance + std::max(vouchers, Money()) < amount)
        return QStringLiteral("会员卡余额小于消费金额。");
    return std::nullopt;
}

Points quickCheckoutPoints(const Database &db, qint64 cardKindId, Money amount)
{
    SaleDraft d;
    d.route = SaleRoute::QuickCheckout;
    // The rules are loaded with points mode 0, as quickCheckoutRequest loads them, so the points
    // the dialog shows match the points that are booked.
    d.rules = CardKindRules::load(db, cardKindId, SaleRoute::QuickCheckout, 0);
    return d.pointsForBase(amount);
}

SaleRequest quickCheckoutRequest(const Database &db, const MemberRecord &member, qint64 productId, Money amount)
{
    // The amount is brought through checkoutAmount once, and that single value serves as price,
    // amount, cost, head amount, points base and split.
    const Money due = checkoutAmount(amount);
    SaleRequest r;
    r.customer = {member.id, member.cardno, member.mingcheng, member.dianhua, member.dizhi, member.area, member.bkriqi};
    r.draft.route = SaleRoute::QuickCheckout;
    r.draft.rules = CardKindRules::load(db, member.cardkindno, SaleRoute::QuickCheckout, 0);
    SaleLine line;
    line.productId = productId;
    line.name = QStringLiteral("快速消费");
    line.price = line.amount = line.cost = due;
    r.draft.lines << line;
    r.head.amount = due;
    r.head.points = r.draft.pointsForBase(due);
    r.head.buyDate = r.head.openedAt = Clock::now();
    // The split uses the balance and vouchers as the desk loaded them; commitSale checks them
    // again against the row inside the transaction.
    const QuickSplit split = quickCheckoutSplit(due, member.ye, member.DaiJQ);
    r.payment.jzlx = paymentKindStored(PaymentKind::MemberCard);
    r.payment.xfjine = r.payment.gkzhifu = due;
    r.payment.chuzhika = split.chuzhika;
    r.payment.daijinequan = split.daijinequan;
    return r;
}

SaleOutcome bookQuickCheckout(Database &db, const MemberRecord &member, Money amount, const CommitStepHook &hook)
{
    const auto product = quickSaleProductId(db);
    // The product may have gone since quickCheckoutRefusal passed. The same message is then
    // returned as a refused outcome, not thrown.
    if (!product) {
        SaleOutcome o;
        o.status = SaleOutcome::Status::Refused;
        o.message = QStringLiteral("请在商品设置中增加名称为【快速消费】的商品。");
        return o;
    }
    return bookSale(db, quickCheckoutRequest(db, member, *product, amount), RouteProfile::quickCheckout(), hook);
}

} // namespace hy
