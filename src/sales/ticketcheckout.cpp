/*
 * Turns an open ticket into a booked sale. ticketSaleRequest copies the sale and works out the
 * technician and assistant commissions for the payment kind. It turns the draft's card factor off
 * so the commit applies nothing more, and attaches a step that runs in the commit's transaction.
 * That step releases the ticket on the customer row, checks the ticket's current lines against
 * what the operator saw, and deletes them. bookTicketSale builds the request, turns a database
 * error during that into a failed outcome, and books it with the front-desk profile.
 */
#include "sales/ticketcheckout.h"

#include "core/dbfailure.h"
#include "core/db.h"
#include "sales/payment.h"
#include "sales/refusal.h"
#include "sales/ticketstore.h"

#include <algorithm>

namespace hy {

namespace {

// What the operator saw of a ticket line and paid for.
struct TicketLineFigures {
    qint64 id = 0;
    qint64 productId = 0;
    Quantity quantity;
    Money amount;
    // Equality covers all four figures, so comparing the two vectors catches a changed, added or
    // removed line.
    bool operator==(const TicketLineFigures &o) const
    {
        return id == o.id && productId == o.productId && quantity == o.quantity && amount == o.amount;
    }
};

// The ticket's lines as they stand now, by id.
QVector<TicketLineFigures> ticketLineFigures(const Database &db, qint64 ticket)
{
    QVector<TicketLineFigures> lines;
    // The ORDER BY id here matches the id sort of the operator's lines, so the two vectors can be
    // compared position by position.
    Query q(db, QStringLiteral("SELECT id, spbianhao, shuliang, jine FROM tempxsc WHERE pid = :t ORDER BY id"), {{":t", ticket}}, Reuse::Prepared);
    q.exec();
    while (q.next())
        lines.append({q.value(0).toLongLong(), q.value(1).toLongLong(), Quantity::fromDb(q.value(2)), Money::fromDb(q.value(3))});
    return lines;
}

} // namespace

Points ticketCheckoutPoints(const SaleDraft &draft, Money charged)
{
    // Mode 1 sums each line's points. Any other mode applies the draft's rule to the charged
    // amount.
    if (draft.effectivePointsMode() == 1) {
        Points sum;
        for (int i = 0; i < draft.lines.size(); ++i)
            sum += draft.linePoints(i);
        return sum;
    }
    return draft.pointsForBase(charged);
}

std::optional<QString> ticketCardRefusal(Money charged)
{
    // Only a negative charge is refused; a charge of exactly 0 may still go to the card.
    if (charged.isNegative())
        return QStringLiteral("实收金额小于0，不能进行储值卡结账");
    return std::nullopt;
}

Money ticketSlotCommission(const Database &db, const CommissionSettings &settings, const QString &ticketCardNo, const SaleLine &line, int slot,
                           bool paidByCard)
{
    const Money stored = line.staff[size_t(slot)].commission;
    // The apprentice slot, a card payment, or a ticket that does not take the card factor keeps
    // the stored value. For example, a stored 9.00 with factor 0.9 otherwise becomes 10.00.
    if (slot == Apprentice || paidByCard || !ticketTakesCardFactor(settings, ticketCardNo))
        return stored;
    const Rate factor = cardCheckoutFactor(settings, SaleRoute::FrontDesk);
    if (factor.isOne())
        return stored;
    // A factor of 0 cannot be divided out, so the commission is computed again from the line's
    // figures with the front-desk dialog's formula.
    if (!factor.isZero())
        return ExactProduct(stored).dividedBy(factor).roundedOrBound(2);
    CommissionValues v;
    v.price = line.price;
    v.quantity = line.quantity;
    v.memberFactor = line.memberFactor;
    v.categoryFactor = line.categoryFactor;
    v.amount = line.amount;
    return LineCommission(db, settings, QString::number(line.staff[size_t(slot)].id), QString::number(line.productId), slot, v,
                          CommissionVariant::FrontDeskDialog);
}

SaleRequest ticketSaleRequest(const Database &db, const TicketSale &sale, const CommissionSettings &settings)
{
    SaleRequest r;
    r.customer = sale.customer;
    r.head = sale.head;
    r.payment = sale.payment;
    r.draft = sale.draft;
    // The commissions below are the ones paid: nothing is applied on top of them.
    r.draft.cardCheckoutFactor = Rate::one();
    r.draft.factorApplies = false;
    const bool byCard = sale.payment.jzlx == paymentKindStored(PaymentKind::MemberCard);
    // Only the technician and assistant slots are reworked; the apprentice's stored commission
    // passes through unchanged.
    for (SaleLine &l : r.draft.lines)
        for (int slot = Technician; slot <= Assistant; ++slot)
            l.staff[size_t(slot)].commission = ticketSlotCommission(db, settings, sale.ticketCardNo, l, slot, byCard);
    const qint64 ticket = sale.ticketNo;
    const qint64 customer = sale.customer.id;
    QVector<TicketLineFigures> seen;
    for (int i = 0; i < sale.draft.lines.size(); ++i) {
        const SaleLine &l = sale.draft.lines[i];
        // A line without a loaded id reads as 0 here.
        seen.append({sale.lineIds.value(i), l.productId, l.quantity, l.amount});
    }
    // Sorted by id to line up with the ORDER BY id of ticketLineFigures.
    std::sort(seen.begin(), seen.end(), [](const TicketLineFigures &a, const TicketLineFigures &b) { return a.id < b.id; });
    // The captures are by value because the step runs later, inside the commit's transaction, with
    // its own Database.
    r.alsoInTransaction = [ticket, customer, seen](Database &d, qint64) {
        // The customer must still point at this ticket, and exactly one row must change. A state
        // of 2 is kept; any other state is reset to 0.
        if (exec(d, QStringLiteral("UPDATE hy SET state = CASE WHEN state = 2 THEN 2 ELSE 0 END, temppid = 0 WHERE id = :id AND temppid = :t"),
                 {{":id", customer}, {":t", ticket}})
            != 1)
            throw Refusal(kTicketChangedElsewhere); // checked out or given up at another counter
        // Any difference in line count, ids, goods, quantity or amount refuses the whole sale.
        if (ticketLineFigures(d, ticket) != seen)
            throw Refusal(kTicketChangedElsewhere);
        // Only the lines the operator saw are deleted, each also matched on the ticket.
        for (const TicketLineFigures &l : seen)
            exec(d, QStringLiteral("DELETE FROM tempxsc WHERE id = :id AND pid = :t"), {{":id", l.id}, {":t", ticket}}, Reuse::Prepared);
        exec(d, QStringLiteral("DELETE FROM TempXS WHERE PID = :t"), {{":t", ticket}});
    };
    return r;
}

SaleOutcome bookTicketSale(Database &db, const TicketSale &sale, const CommissionSettings &settings, const CommitStepHook &hook, SaleRequest *booked)
{
    SaleRequest request;
    try {
        request = ticketSaleRequest(db, sale, settings);
    } catch (const DbError &e) {
        SaleOutcome o;
        setFailure(o, e, saleFailedText());
        return o;
    }
    // booked receives the request before booking, so the caller has it whether or not the booking
    // succeeds.
    if (booked)
        *booked = request;
    return bookSale(db, request, RouteProfile::frontDesk(), hook);
}

} // namespace hy
