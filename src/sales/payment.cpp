/*
 * Holds the payment step's rules: the captions and stored names of the four kinds, the refusals
 * each payment dialog shows, and the Jzmx breakdowns. The refusal functions only decide. The jzmx
 * builders do no checks of their own and round every amount through checkoutAmount. Custom kind
 * names are read from and written to settings section jzsz.
 */
#include "sales/payment.h"

#include "core/rounding.h"

#include "core/inistore.h"

namespace hy {

namespace {
const QString kNamesSection = QStringLiteral("jzsz");
}

QString paymentKindCaption(PaymentKind kind)
{
    switch (kind) {
    case PaymentKind::MemberCard:
        return QStringLiteral("会员卡结账");
    case PaymentKind::Cash:
        return QStringLiteral("现金结账");
    case PaymentKind::CreditCard:
        return QStringLiteral("信用卡结账");
    case PaymentKind::Mixed:
        return QStringLiteral("混合结账");
    }
    return {};
}

// Only Mixed is stored under a name that differs from its caption.
QString paymentKindStored(PaymentKind kind) { return kind == PaymentKind::Mixed ? QStringLiteral("联合结账") : paymentKindCaption(kind); }

Money checkoutAmount(Money amount) { return roundCents(amount); }

std::optional<QString> memberCardRefusal(Money due, Money balance, Rate pointsPerYuan)
{
    // A negative pointsPerYuan is refused before the balance is looked at.
    if (pointsPerYuan.isNegative())
        return QStringLiteral("无卡客户，不能进行储值卡结账");
    // A due exactly equal to the balance passes.
    if (due > balance)
        return QStringLiteral("卡内剩余金额不足，请选择联合结账");
    return std::nullopt;
}

Money cashChange(Money received, Money due) { return received - due; }

std::optional<QString> cashRefusal(Money change)
{
    if (change.isNegative())
        return QStringLiteral("收款金额不够，不能结帐。");
    return std::nullopt;
}

Money MixedAmounts::sum() const
{
    Money s = card + cash + voucher + credit;
    for (Money c : custom)
        s += c;
    return s;
}

Money mixedRemaining(Money due, const MixedAmounts &amounts) { return due - amounts.sum(); }

std::optional<QString> mixedRefusal(Money due, const MixedAmounts &amounts, Money balance, Money voucherBalance)
{
    if (amounts.card > balance)
        return QStringLiteral("卡内剩余金额不足，请选择联合结账");
    if (amounts.voucher > voucherBalance)
        return QStringLiteral("卡内代金券金额不足，请选择联合结账");
    // Underpayment is refused first. For example, due 100 with card 30 and cash 50 leaves 20
    // remaining, which is refused.
    if (mixedRemaining(due, amounts) > Money())
        return QStringLiteral("支付金额不足，请填写正确的支付金额");
    // Change is paid out of the cash part only: stored value, vouchers and the other kinds never turn into
    // cash. The part that pays beyond the due is refused with its own message.
    if (-mixedRemaining(due, amounts) > amounts.cash) {
        if (amounts.card > Money())
            return QStringLiteral("卡内剩余金额不足，请选择联合结账");
        if (amounts.voucher > Money())
            return QStringLiteral("卡内代金券金额不足，请选择联合结账");
        return QStringLiteral("支付金额不足，请填写正确的支付金额");
    }
    return std::nullopt;
}

Jzmx jzmxMemberCard(Money due)
{
    Jzmx j;
    j.jzlx = paymentKindStored(PaymentKind::MemberCard);
    // Due, charge and stored-value part are the same rounded figure.
    j.xfjine = j.gkzhifu = j.chuzhika = checkoutAmount(due);
    return j;
}

Jzmx jzmxCash(Money due, Money received)
{
    Jzmx j;
    j.jzlx = paymentKindStored(PaymentKind::Cash);
    j.xfjine = j.gkzhifu = checkoutAmount(due);
    j.xianjine = checkoutAmount(received);
    // Change comes from the rounded figures. For example, due 99.995 rounds to 100.00, and
    // received 120 gives 20.00.
    j.zhaoling = j.xianjine - j.xfjine;
    return j;
}

Jzmx jzmxCredit(Money due, const QString &cardNumber)
{
    Jzmx j;
    j.yhkkh = maskCardNumber(cardNumber);
    j.jzlx = paymentKindStored(PaymentKind::CreditCard);
    j.xfjine = j.gkzhifu = j.xinyongka = checkoutAmount(due);
    return j;
}

Jzmx jzmxMixed(Money due, const MixedAmounts &amounts, const QString &cardNumber)
{
    Jzmx j;
    j.yhkkh = maskCardNumber(cardNumber);
    j.jzlx = paymentKindStored(PaymentKind::Mixed);
    j.xfjine = j.gkzhifu = checkoutAmount(due);
    j.chuzhika = checkoutAmount(amounts.card);
    j.xianjine = checkoutAmount(amounts.cash);
    j.daijinequan = checkoutAmount(amounts.voucher);
    j.xinyongka = checkoutAmount(amounts.credit);
    for (int i = 0; i < 3; ++i)
        j.zdingyi[i] = checkoutAmount(amounts.custom[i]);
    // The change is what was paid beyond the amount due (the dialog's 找零金额, -remaining).
    j.zhaoling = j.chuzhika + j.xianjine + j.daijinequan + j.xinyongka + j.zdingyi[0] + j.zdingyi[1] + j.zdingyi[2] - j.xfjine;
    return j;
}

QString maskCardNumber(const QString &typed)
{
    QString s;
    for (QChar c : typed)
        if (!c.isSpace() && c != u'-')
            s += c;
    // Four characters or fewer stay unmasked. For example, "12-34 5678" becomes "12345678" and
    // then "****5678".
    if (s.size() <= 4)
        return s;
    return QString(s.size() - 4, u'*') + s.right(4);
}

QString customPaymentName(const IniStore &settings, int index, CustomNameDefault defaults)
{
    // index is zero-based while the keys start at 1: index 0 reads zdingyi1.
    const QString key = QStringLiteral("zdingyi%1").arg(index + 1);
    const QString def =
        defaults == CustomNameDefault::MixedDialog ? QStringLiteral("自定义结账%1").arg(index + 1) : QStringLiteral("自定义%1").arg(index + 1);
    return settings.readString(kNamesSection, key, def);
}

bool storeCustomPaymentNames(IniStore &settings, const std::array<QString, 3> &names)
{
    bool ok = true;
    for (int i = 0; i < 3; ++i)
        ok = settings.writeString(kNamesSection, QStringLiteral("zdingyi%1").arg(i + 1), names[i].trimmed()) && ok;
    return ok;
}

} // namespace hy
