/*
 * Turns the chosen payment kind into a Jzmx breakdown by running that kind's checks and dialog,
 * and builds the radio group that chooses the kind. The due amount is first rounded as checkout
 * stores it, so the checks, the dialogs and the breakdown all see the same two-decimal figure.
 */
#include "sales/ui/paymentstep.h"

#include "core/prompter.h"
#include "sales/ui/hunhejz_jz_frm.h"
#include "sales/ui/hy_pass_frm.h"
#include "sales/ui/xianjinejz_frm.h"
#include "sales/ui/xinyongka_frm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace hy {

std::optional<Jzmx> runPaymentStep(Database &db, PaymentKind kind, const PaymentContext &c, QWidget *parent, const DialogRunner &runner)
{
    const Money due = checkoutAmount(c.due);
    switch (kind) {
    case PaymentKind::MemberCard: {
        // The card is checked against balance and points before the password is asked, so a card
        // that cannot pay never brings up the password prompt.
        if (const auto refusal = memberCardRefusal(due, c.balance, c.pointsPerYuan)) {
            prompt(*refusal);
            return std::nullopt;
        }
        if (!promptMemberPassword(db, c.memberId, c.memberPassword, parent, runner))
            return std::nullopt;
        return jzmxMemberCard(due);
    }
    case PaymentKind::Cash: {
        Txianjinejz_frm dialog(parent);
        dialog.setDue(due);
        if (runDialog(runner, dialog) != QDialog::Accepted)
            return std::nullopt;
        return jzmxCash(due, dialog.received());
    }
    case PaymentKind::CreditCard: {
        Txinyongka_frm dialog(parent);
        dialog.setDue(due);
        if (runDialog(runner, dialog) != QDialog::Accepted)
            return std::nullopt;
        return jzmxCredit(due, dialog.cardNumber());
    }
    case PaymentKind::Mixed: {
        // The mixed dialog is given the customer's balance, vouchers, password, id, points rate
        // and this step's own runner before setDue is called.
        Thunhejz_jz_frm dialog(db, parent);
        dialog.Balance = c.balance;
        dialog.Vouchers = c.vouchers;
        dialog.MemberPassword = c.memberPassword;
        dialog.MemberId = c.memberId;
        dialog.PointsPerYuan = c.pointsPerYuan;
        dialog.dialogRunner = runner;
        dialog.setDue(due);
        if (runDialog(runner, dialog) != QDialog::Accepted)
            return std::nullopt;
        return jzmxMixed(due, dialog.amounts(), dialog.cardNumber());
    }
    }
    // Reached only for a value outside the four kinds; it counts as a refusal and gives no
    // breakdown.
    return std::nullopt;
}

QGroupBox *paymentKindBox(QWidget *parent, QButtonGroup *group, PaymentKind checked)
{
    auto *box = new QGroupBox(QStringLiteral("结账方式"), parent);
    box->setObjectName(QStringLiteral("rgJieZhang"));
    auto *row = new QHBoxLayout(box);
    // Kinds are numbered 0 to 3 here, so a button's id in the group is its kind's number and the
    // checked id converts straight back to a PaymentKind.
    for (int i = 0; i < 4; ++i) {
        auto *rb = new QRadioButton(paymentKindCaption(PaymentKind(i)), box);
        rb->setObjectName(QStringLiteral("rbJieZhang%1").arg(i));
        group->addButton(rb, i);
        row->addWidget(rb);
    }
    group->button(int(checked))->setChecked(true);
    return box;
}

} // namespace hy
