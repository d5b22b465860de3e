/*
 * Handles customer returns: builds return lines from a product and the card-kind rules, checks the
 * refund figures and the card/cash split, turns the return screen's input into a sale request and
 * books it through the shared sale engine with the customer-return profile. Lines are filled by
 * returnLine, addReturnScanned and setReturnLine. returnRefusal checks the input, returnRequest
 * builds the request, and bookReturn commits it with a points check inside the transaction.
 * loadReturnDetail reads a stored return back, negating the stored figures into positive ones.
 */
#include "sales/customerreturn.h"

#include "core/db.h"
#include "core/helpers.h"
#include "core/points.h"
#include "sales/pricing.h"
#include "sales/productinfo.h"
#include "sales/refusal.h"

namespace hy {

QString returnPointsShortText() { return QStringLiteral("会员积分不足，不能减去这么多积分"); }

// Price and discount come from the Return route's dialog preset; a new line always starts at
// quantity 1.
SaleLine returnLine(const ProductInfo &product, const CardKindRules &rules)
{
    SaleLine line = lineFromProduct(product);
    const LinePreset p = dialogPreset(SaleRoute::Return, product, rules);
    setReturnLine(line, p.price, Quantity::fromWhole(1), p.memberFactor);
    return line;
}

int addReturnScanned(SaleDraft &draft, const ProductInfo &product)
{
    // A product already on the draft keeps its price and discount and gains one unit; otherwise
    // the new line is appended and its index is the last one.
    const int i = draft.indexOfProduct(product.id);
    if (i >= 0) {
        SaleLine &l = draft.lines[i];
        setReturnLine(l, l.price, l.quantity + Quantity::fromWhole(1), l.memberFactor);
        return i;
    }
    draft.lines << returnLine(product, draft.rules);
    return int(draft.lines.size()) - 1;
}

void setReturnLine(SaleLine &line, Money price, Quantity quantity, Rate discount)
{
    line.price = price;
    line.quantity = quantity;
    line.memberFactor = discount;
    line.categoryFactor = discount;
    line.doubleDiscount = false;
    line.amount = returnListAmount(price, quantity, discount);
}

std::optional<QString> refundSplitRefusal(Money total, Money card, Money cash)
{
    // Example: total 100, card 60, cash 40 passes; card 120 fails (above total); card 60, cash 30
    // fails (sum 90); a total of 0 is always refused.
    if (total <= Money() || card.isNegative() || card > total || cash.isNegative() || card + cash != total)
        return QStringLiteral("退款金额与总退款不符，请重新填写");
    return std::nullopt;
}

Jzmx refundJzmx(Money total, Money card, Money cash)
{
    Jzmx j;
    // The payment kind is chosen from the checkout amounts of the parts, not the raw ones: card 0
    // and cash 50 gives cash, card 50 and cash 0 gives member card.
    const Money c = checkoutAmount(card);
    const Money k = checkoutAmount(cash);
    if (c.isZero())
        j.jzlx = paymentKindStored(PaymentKind::Cash);
    else if (k.isZero())
        j.jzlx = paymentKindStored(PaymentKind::MemberCard);
    else
        j.jzlx = paymentKindStored(PaymentKind::Mixed);
    j.xfjine = j.gkzhifu = checkoutAmount(total);
    j.chuzhika = c;
    j.xianjine = k;
    return j;
}

std::optional<QString> returnFiguresRefusal(const ReturnInput &input)
{
    // A refund beyond the lines would put money on the card that was never paid for them.
    const Money lines = input.draft.totals().amount;
    // The points limit uses what the lines' amount earns, not the refund amount.
    if (input.amount > lines)
        return QStringLiteral("退款金额不能超过退货商品的金额");
    if (input.points.isNegative() || input.points > input.draft.pointsForBase(lines))
        return QStringLiteral("减去积分不能超过退货商品的积分");
    return std::nullopt;
}

std::optional<QString> returnRefusal(const ReturnInput &input)
{
    // The first refusal found wins: missing lines, then the figures, then the split.
    if (input.draft.lines.isEmpty())
        return QStringLiteral("请添加退货商品");
    if (const auto why = returnFiguresRefusal(input))
        return why;
    return refundSplitRefusal(input.amount, input.card, input.cash);
}

SaleRequest returnRequest(const ReturnInput &input)
{
    SaleRequest r;
    r.customer = input.customer;
    r.draft = input.draft;
    r.draft.route = SaleRoute::Return;
    // The route and factor flag are forced here, whatever the draft held, so a draft from another
    // route books as a return.
    r.draft.factorApplies = false;
    r.head.pointsRule = pointsRuleText(input.draft.rules);
    r.head.description = input.description;
    r.head.other[0] = QStringLiteral("退货");
    r.head.amount = input.amount;
    // Points below 0 are stored as 0, for callers that skip returnRefusal.
    r.head.points = std::max(input.points, Points());
    r.head.buyDate = input.buyDate;
    r.head.openedAt = input.openedAt;
    r.payment = refundJzmx(input.amount, input.card, input.cash);
    return r;
}

SaleOutcome bookReturn(Database &db, const ReturnInput &input, const CommitStepHook &hook)
{
    if (const auto refusal = returnRefusal(input)) {
        SaleOutcome o;
        o.status = SaleOutcome::Status::Refused;
        o.message = *refusal;
        return o;
    }
    SaleRequest request = returnRequest(input);
    // The points taken back may not leave the member below 0, with the points as they are at the commit.
    request.alsoInTransaction = [memberId = input.customer.id](Database &tx, qint64) {
        // A NULL jifen counts as 0; any balance below 0 throws Refusal with the points-short text.
        // The second argument is unused.
        if (ScalarInteger(tx, QStringLiteral("SELECT COALESCE(jifen, 0) FROM hy WHERE id = :id"), {{":id", memberId}}) < 0)
            throw Refusal(returnPointsShortText());
    };
    return bookSale(db, request, RouteProfile::customerReturn(), hook);
}

Money ReturnDetail::linesTotal() const
{
    Money s;
    for (const Line &l : lines)
        s += l.amount;
    return s;
}

std::optional<ReturnDetail> loadReturnDetail(const Database &db, qint64 saleId)
{
    Query h(db, QStringLiteral("SELECT hycardno, hybianhao, cpbianhao, jine, jifen, buyriqi FROM xs WHERE id = :id"), {{":id", saleId}});
    h.exec();
    // No xs row for the id gives nullopt rather than an empty detail.
    if (!h.next())
        return std::nullopt;
    ReturnDetail d;
    d.saleId = saleId;
    d.cardno = h.value(0).toString();
    d.memberId = h.value(1).toLongLong();
    d.description = h.value(2).toString();
    // xs stores a return negated, so amount and points are negated back.
    d.amount = -Money::fromDb(h.value(3));
    d.points = -Points::fromDb(h.value(4));
    d.buyDate = Database::dateTimeFromDb(h.value(5));
    Query l(db,
            QStringLiteral("SELECT s.mingcheng, s.danwei, s.guige, c.danjia, c.shuliang, c.zhekou FROM xsc c "
                           "LEFT JOIN sp s ON s.id = c.spbianhao WHERE c.pid = :id ORDER BY c.id"),
            {{":id", saleId}});
    l.exec();
    while (l.next()) {
        ReturnDetail::Line line;
        line.name = l.value(0).toString();
        line.unit = l.value(1).toString();
        line.spec = l.value(2).toString();
        line.price = Money::fromDb(l.value(3));
        line.quantity = -Quantity::fromDb(l.value(4));
        // A NULL zhekou means no discount (factor 1).
        line.discount = l.value(5).isNull() ? Rate::one() : Rate::fromDb(l.value(5));
        // The line amount is recomputed from price, quantity and discount, not read from xsc.
        line.amount = returnListAmount(line.price, line.quantity, line.discount);
        d.lines << line;
    }
    return d;
}

} // namespace hy
