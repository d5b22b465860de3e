#pragma once

#include "core/money.h"
#include "sales/payment.h"
#include "core/ui/dialogrunner.h"

#include <QString>

#include <optional>

class QButtonGroup;
class QGroupBox;
class QWidget;

namespace hy {

class Database;

// What the payment step of a sale screen knows about the sale and its customer.
struct PaymentContext {
    Money due;              // the amount box
    Money balance;          // hy.ye handed over with the member
    Money vouchers;         // hy.DaiJQ
    QString memberPassword; // hy.mm (empty: none)
    qint64 memberId = 0;
    Rate pointsPerYuan = Rate::fromUnits(-Rate::kScale); // negative: the sale has no card kind
};

// The payment of the chosen kind: its checks and dialogs (member password, cash, credit card, mixed). The
// breakdown, or nothing when a check refused (its message was shown) or a dialog was cancelled. The due
// amount is taken as the checkout stores it (two decimals).
std::optional<Jzmx> runPaymentStep(Database &db, PaymentKind kind, const PaymentContext &context, QWidget *parent, const DialogRunner &runner = {});

// The "结账方式" choice ("rgJieZhang"): a radio button a payment kind ("rbJieZhang0" to "rbJieZhang3"), in
// group by the kind's number, checked checked.
QGroupBox *paymentKindBox(QWidget *parent, QButtonGroup *group, PaymentKind checked);

} // namespace hy
