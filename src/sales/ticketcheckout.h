#pragma once

#include "core/money.h"
#include "sales/commission.h"
#include "sales/salecommit.h"

#include <QString>

#include <optional>

namespace hy {

class Database;

// The checkout dialog's figures: 实收 = 应收 − 优惠 − 预付 (it may fall below 0 when the advance is larger
// than the bill).
struct TicketAmounts {
    Money receivable; // 应收: the lines' stored amounts
    Money discount;   // 优惠
    Money prepaid;    // 预付: the ticket's TempXS advance
    Money charged() const { return receivable - discount - prepaid; }
};

// The checkout's points: points mode 1 the lines' category points; mode 0 the card kind's rule on 实收.
Points ticketCheckoutPoints(const SaleDraft &draft, Money charged);

// "会员卡结账" cannot pay a negative 实收 (it would add to the balance).
std::optional<QString> ticketCardRefusal(Money charged);

// One ticket being checked out. The draft's lines are the ticket's as stored in tempxsc, whose technician
// and assistant commissions hold the value for a member-card payment.
struct TicketSale {
    qint64 ticketNo = 0;
    QString ticketCardNo; // the ticket's card number (text 0)
    SaleCustomer customer;
    SaleDraft draft;
    SaleHead head;           // amount = 实收
    Jzmx payment;            // xfjine = 应收, gkzhifu = 实收, YuFJinE = 预付
    QVector<qint64> lineIds; // the tempxsc rows of draft.lines, in their order, as the page loaded them
};

// A slot's commission as paid for the kind chosen: the stored value for the member card; otherwise, when
// the ticket takes the card-checkout factor, the stored value divided by it (a factor of 0 leaves nothing
// to divide: the commission is computed again by the front desk's LineCommission from the line).
Money ticketSlotCommission(const Database &db, const CommissionSettings &settings, const QString &ticketCardNo, const SaleLine &line, int slot,
                           bool paidByCard);

// The request the engine books: commissions as paid, and the ticket's rows deleted and the ticket closed
// in the same transaction, after checking it is still open (a ticket closed at another counter rolls the
// sale back with "添加失败") and that its lines are still the ones the operator saw and paid (line, goods,
// quantity, amount); a line added, removed or changed at another counter meanwhile rolls it back with
// kTicketChangedElsewhere. Only the lines sold are deleted.
SaleRequest ticketSaleRequest(const Database &db, const TicketSale &sale, const CommissionSettings &settings);
// booked, when given, receives the request that was booked (the window's receipt and message read it).
SaleOutcome bookTicketSale(Database &db, const TicketSale &sale, const CommissionSettings &settings, const CommitStepHook &hook = {},
                           SaleRequest *booked = nullptr);

} // namespace hy
