#pragma once

#include "core/money.h"
#include "core/rate.h"

#include <QString>

#include <array>
#include <optional>

namespace hy {

class IniStore;

// The payment choice "结账方式" of the sale screens, in the radio group's order.
enum class PaymentKind { MemberCard = 0, Cash = 1, CreditCard = 2, Mixed = 3 };

// The radio item's caption ("会员卡结账", "现金结账", "信用卡结账", "混合结账").
QString paymentKindCaption(PaymentKind kind);
// The kind as the checkout stores it (jzlx): the mixed payment is stored as "联合结账".
QString paymentKindStored(PaymentKind kind);

// The payment breakdown of one checkout (jzmx), filled by the payment step and written to xsjiezhang.
// Every amount is Money and already rounded as the checkout stores it (two decimals), so the balance
// change and the checkout row always agree.
struct Jzmx {
    QString yhkkh;                  // credit-card number, masked to its last four digits
    QString jzlx;                   // "会员卡结账", "现金结账", "信用卡结账" or "联合结账"
    Money xfjine;                   // amount due
    Money gkzhifu;                  // amount charged; the receipt's 收款金额 is gkzhifu + zhaoling
    Money zhaoling;                 // change given
    Money chuzhika;                 // from the stored-value balance
    Money xianjine;                 // cash received
    Money daijinequan;              // from the voucher balance
    Money xinyongka;                // by credit card
    std::array<Money, 3> zdingyi{}; // the three custom payment kinds
    Money YuFJinE;                  // prepaid on a front-desk ticket; 0 elsewhere
};

// Amounts as the checkout stores them: two decimals, halves away from zero (0.886 -> 0.89, 0.125 -> 0.13).
Money checkoutAmount(Money amount);

// Member-card payment: no card kind first ("无卡客户，不能进行储值卡结账"), then the balance
// ("卡内剩余金额不足，请选择联合结账"). The refusal, or nothing.
std::optional<QString> memberCardRefusal(Money due, Money balance, Rate pointsPerYuan);

// Cash: the change for what was received (may be negative), and whether the dialog accepts it
// ("收款金额不够，不能结帐。" when the change is below 0).
Money cashChange(Money received, Money due);
std::optional<QString> cashRefusal(Money change);

// The seven amounts of the mixed dialog.
struct MixedAmounts {
    Money card;    // 会员卡
    Money cash;    // 现金
    Money voucher; // 代金券
    Money credit;  // 信用卡
    std::array<Money, 3> custom{};

    Money sum() const;
};
// RecalcMixedPayment: due minus everything entered.
Money mixedRemaining(Money due, const MixedAmounts &amounts);
// The mixed dialog's OK, in its order: the card part within the balance, the voucher part within the voucher
// balance, nothing left to pay ("支付金额不足，请填写正确的支付金额"); then the change must come out of the cash
// part: a card or voucher part paying beyond the due is refused with its message.
std::optional<QString> mixedRefusal(Money due, const MixedAmounts &amounts, Money balance, Money voucherBalance);

// The breakdown of each kind.
Jzmx jzmxMemberCard(Money due);
Jzmx jzmxCash(Money due, Money received);
Jzmx jzmxCredit(Money due, const QString &cardNumber);
Jzmx jzmxMixed(Money due, const MixedAmounts &amounts, const QString &cardNumber);

// A credit-card number as screens, slips and the checkout record keep it: every character but the last four
// replaced by "*" ("************1234"); blanks and dashes removed first. Empty stays empty.
QString maskCardNumber(const QString &typed);

// The names of the three custom payment kinds (section jzsz, keys zdingyi1..3). The mixed dialog and the
// business summary show "自定义结账1".."3" for a missing key, the names dialog and the checkout records
// "自定义1".."3".
enum class CustomNameDefault { MixedDialog, NamesDialog };
QString customPaymentName(const IniStore &settings, int index, CustomNameDefault defaults);
// Stores the three names trimmed (an empty name is stored empty); false when the file could not be written.
bool storeCustomPaymentNames(IniStore &settings, const std::array<QString, 3> &names);

} // namespace hy
