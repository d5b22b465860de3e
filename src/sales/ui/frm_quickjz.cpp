/*
 * Runs the member quick checkout dialog. On every edit, quickCheckoutSplit divides the typed
 * amount over vouchers and balance. 确定 checks the amount, checks it against the figures held, then
 * books the sale. If booking is refused and the member's figures have changed in the database, the
 * dialog takes the new figures and asks again. Other failures go to showSaveFailure, whose result
 * sets m_booked; once set, further presses book nothing.
 */
#include "sales/ui/frm_quickjz.h"

#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/savefailure.h"
#include "core/ui/moneykeyfilter.h"
#include "core/ui/okcancelrow.h"
#include "sales/numbers.h"
#include "sales/quickcheckout.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Tfrm_QuickJZ::Tfrm_QuickJZ(Database &db, const MemberRecord &member, QWidget *parent) : QDialog(parent), m_db(db), m_member(member)
{
    const Money balance = member.ye;
    const Money vouchers = member.DaiJQ;
    setObjectName(QStringLiteral("frm_QuickJZ"));
    setWindowTitle(QStringLiteral("会员快速结账"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto box = [&](const char *name, const QString &caption, bool readOnly) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        form->addRow(caption, e);
        return e;
    };
    m_amount = box("edt_je", QStringLiteral("消费金额："), false);
    installMoneyKeyFilter(m_amount);
    m_balance = box("edt_lastye", QStringLiteral("会员卡余额："), true);
    m_balance->setText(balance.toString(2));
    m_balanceAfter = box("edt_ye", QStringLiteral("消费后卡余额："), true);
    m_vouchers = box("edt_lastDJQ", QStringLiteral("代金券余额："), true);
    m_vouchers->setText(vouchers.toString(2));
    m_vouchersAfter = box("edt_DJQ", QStringLiteral("消费后代金券余额："), true);
    layout->addLayout(form);
    auto *note = new QLabel(QStringLiteral("如果代金券有余额，会优先使用代金券"), this);
    note->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(note);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOK", OkCancelRow::Enter::Ok);
    m_ok = ok;
    cancel->setAutoDefault(false); // Enter anywhere acts as "确定"
    connect(m_amount, &QLineEdit::textChanged, this, &Tfrm_QuickJZ::recompute);
    connect(ok, &QPushButton::clicked, this, &Tfrm_QuickJZ::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the after-boxes before anything is typed; an empty amount counts as zero in the split.
    recompute();
    m_amount->setFocus();
}

std::optional<Money> Tfrm_QuickJZ::amount() const
{
    // Zero and negative amounts count as no amount, so "0.00" is refused just like letters.
    const auto a = Money::parse(m_amount->text().trimmed(), 2, false);
    if (!a || *a <= Money())
        return std::nullopt;
    return a;
}

void Tfrm_QuickJZ::recompute()
{
    const QuickSplit s = quickCheckoutSplit(moneyOrZero(m_amount->text()), m_member.ye, m_member.DaiJQ);
    m_balanceAfter->setText(s.balanceAfter.toString(2));
    m_vouchersAfter->setText(s.vouchersAfter.toString(2));
}

bool Tfrm_QuickJZ::reloadFigures()
{
    std::optional<MemberRecord> now;
    try {
        now = memberById(m_db, m_member.id);
    } catch (const DbError &) {
        return false; // the refusal's own text says what it can
    }
    // A read error or a missing member counts as no change, so accept falls through to the
    // ordinary failure text. For example, a refusal where both ye and DaiJQ still equal the held
    // values returns false here.
    if (!now || (now->ye == m_member.ye && now->DaiJQ == m_member.DaiJQ))
        return false;
    m_member.ye = now->ye;
    m_member.DaiJQ = now->DaiJQ;
    m_balance->setText(m_member.ye.toString(2));
    m_vouchers->setText(m_member.DaiJQ.toString(2));
    recompute();
    return true;
}

void Tfrm_QuickJZ::accept()
{
    // Once a sale is booked or possibly booked, further presses, including Enter, do nothing.
    if (m_booked)
        return;
    // A charge of nothing is no sale.
    const auto a = amount();
    if (!a) {
        prompt(QStringLiteral("请输入正确的消费金额"));
        m_amount->setFocus();
        return;
    }
    if (const auto refusal = quickCheckoutAmountRefusal(*a, m_member.ye, m_member.DaiJQ)) {
        prompt(*refusal);
        m_amount->setFocus();
        return;
    }
    // The outcome is kept for outcome(), which the caller reads after acceptance to print the
    // receipt.
    m_outcome = bookQuickCheckout(m_db, m_member, *a);
    if (!m_outcome.committed()) {
        // Refused on figures another counter changed (a transfer took the balance): the window shows them
        // as they are now and says why, in the one box of this press.
        if (m_outcome.status == SaleOutcome::Status::Refused && reloadFigures()) {
            prompt(memberFiguresChangedElsewhereText());
            m_amount->setFocus();
            return;
        }
        // The dialog stays open; a failure that may still have committed sets m_booked, so a
        // second press cannot book the sale twice.
        m_booked = showSaveFailure(m_outcome, m_ok);
        return;
    }
    m_booked = true;
    // Disabled before closing so the button cannot fire again while the dialog goes away.
    m_ok->setEnabled(false);
    QDialog::accept();
}

} // namespace hy
