#pragma once

#include "core/money.h"
#include "sales/salecommit.h"

#include <QDate>
#include <QString>

#include <optional>

namespace hy {

class Database;
struct MemberRecord;

// The quick checkout (F8, Tfrm_QuickJZ): a typed amount charged to the member on the desk, vouchers first,
// booked by the one sale engine against the product "快速消费".

// The product the quick checkout is recorded against: the first one named exactly "快速消费".
std::optional<qint64> quickSaleProductId(const Database &db);

// The checks before the dialog, in their order: no member, card stopped, card refunded, card expired, no
// "快速消费" product. The message, or nothing.
std::optional<QString> quickCheckoutRefusal(const Database &db, const MemberRecord *member, const QDate &today);

// The dialog's figures for a typed amount: vouchers first, the balance for the rest.
struct QuickSplit {
    Money vouchersAfter;
    Money balanceAfter;
    Money chuzhika;    // from the balance
    Money daijinequan; // from the vouchers
};
QuickSplit quickCheckoutSplit(Money amount, Money balance, Money vouchers);
// "确定": balance and vouchers must cover the amount ("会员卡余额小于消费金额。").
std::optional<QString> quickCheckoutAmountRefusal(Money amount, Money balance, Money vouchers);

// The points of an amount by the member's card kind (missing kind: 0 and 0): up, down, two decimals with
// halves to even, or unrounded for another rounding value.
Points quickCheckoutPoints(const Database &db, qint64 cardKindId, Money amount);

// The sale the engine books: one line of the product at the amount, paid from vouchers and balance.
SaleRequest quickCheckoutRequest(const Database &db, const MemberRecord &member, qint64 productId, Money amount);
SaleOutcome bookQuickCheckout(Database &db, const MemberRecord &member, Money amount, const CommitStepHook &hook = {});

} // namespace hy
