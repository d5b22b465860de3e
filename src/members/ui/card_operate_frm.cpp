/*
 * Builds the member card transfer window and runs it. The payer comes fixed from the record handed
 * in, and the receiver comes from the picker through takeReceiver. The amount and voucher boxes
 * are read with typedTransferAmount wherever they are used. Leaving either box only warns against
 * the payer's shown figures. save passes everything to commitTransfer, which rereads both cards
 * and checks again inside one transaction. After a booked transfer the OK button is disabled, the
 * messages are queued and the dialog accepts; a refused or failed transfer leaves the window open.
 */
#include "members/ui/card_operate_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "members/ui/hy_selected_frm.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace hy {

namespace {

// Boxes are read-only unless the caller passes false, as the amount, voucher and remark boxes do.
QLineEdit *box(QWidget *parent, const char *name, const QString &text = {}, bool readOnly = true)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

QPushButton *button(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without auto-default a focused "查找" does not take Enter, so Enter stays with "确定".
    b->setAutoDefault(false);
    return b;
}

} // namespace

Tcard_operate_frm::Tcard_operate_frm(const MemberRecord &payer, QWidget *parent)
    : QDialog(parent), m_payer{payer.id, payer.cardno, payer.mingcheng, payer.ye, payer.DaiJQ, payer.dianhua}
{
    setObjectName(QStringLiteral("card_operate_frm"));
    setWindowTitle(QStringLiteral("会员卡转账"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    auto *from = new QGroupBox(QStringLiteral("转出卡信息"), this);
    auto *fg = new QGridLayout(from);
    auto *name = box(from, "fkhmc", payer.mingcheng);
    // The payer's id travels on the name box as "hiddenValue"; takeReceiver does the same for the
    // receiver's box.
    name->setProperty("hiddenValue", payer.id);
    fg->addWidget(new QLabel(QStringLiteral("会员姓名："), from), 0, 0, Qt::AlignRight);
    fg->addWidget(name, 0, 1);
    fg->addWidget(new QLabel(QStringLiteral("会员卡号："), from), 0, 2, Qt::AlignRight);
    fg->addWidget(box(from, "fcardno", payer.cardno), 0, 3);
    fg->addWidget(new QLabel(QStringLiteral("卡内余额："), from), 1, 0, Qt::AlignRight);
    fg->addWidget(box(from, "fjine", payer.ye.toString(2)), 1, 1);
    fg->addWidget(new QLabel(QStringLiteral("代金券余额："), from), 1, 2, Qt::AlignRight);
    fg->addWidget(box(from, "fdaijq", payer.DaiJQ.toString(2)), 1, 3);
    layout->addWidget(from);

    auto *to = new QGroupBox(QStringLiteral("转入卡信息"), this);
    auto *tg = new QGridLayout(to);
    m_receiverName = box(to, "tkhmc");
    m_receiverCard = box(to, "tcardno");
    // The receiver's figures read "0" until someone is picked, the same text takeReceiver writes
    // when the receiver is emptied.
    m_receiverBalance = box(to, "tjine", QStringLiteral("0"));
    m_receiverVouchers = box(to, "tdaijq", QStringLiteral("0"));
    auto *find = button(to, QStringLiteral("查找"), "btnFind");
    tg->addWidget(new QLabel(QStringLiteral("会员姓名："), to), 0, 0, Qt::AlignRight);
    tg->addWidget(m_receiverName, 0, 1);
    tg->addWidget(new QLabel(QStringLiteral("会员卡号："), to), 0, 2, Qt::AlignRight);
    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(m_receiverCard);
    cardRow->addWidget(find);
    tg->addLayout(cardRow, 0, 3);
    tg->addWidget(new QLabel(QStringLiteral("卡内余额："), to), 1, 0, Qt::AlignRight);
    tg->addWidget(m_receiverBalance, 1, 1);
    tg->addWidget(new QLabel(QStringLiteral("代金券余额："), to), 1, 2, Qt::AlignRight);
    tg->addWidget(m_receiverVouchers, 1, 3);
    layout->addWidget(to);

    auto *entry = new QGridLayout;
    // Neither button starts checked. "全部转入" fills both boxes with the payer's whole balance and
    // vouchers to two decimals, while "部分转入" only moves the focus to the amount.
    m_all = new QRadioButton(QStringLiteral("全部转入"), this);
    m_all->setObjectName(QStringLiteral("rbAll"));
    m_part = new QRadioButton(QStringLiteral("部分转入"), this);
    m_part->setObjectName(QStringLiteral("rbPart"));
    entry->addWidget(m_all, 0, 1);
    entry->addWidget(m_part, 0, 3);
    m_amount = box(this, "edtjine", {}, false);
    m_vouchers = box(this, "edtdaijq", {}, false);
    m_date = new QDateEdit(Clock::today(), this);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("dtpriqi"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_remark = box(this, "edtbz", {}, false);
    limitToColumn(m_remark, QStringLiteral("changehymoney"), QStringLiteral("bz"));
    entry->addWidget(new QLabel(QStringLiteral("金  额："), this), 1, 0, Qt::AlignRight);
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(m_amount);
    amountRow->addWidget(new QLabel(QStringLiteral("元"), this));
    entry->addLayout(amountRow, 1, 1);
    entry->addWidget(new QLabel(QStringLiteral("代金券："), this), 1, 2, Qt::AlignRight);
    entry->addWidget(m_vouchers, 1, 3);
    entry->addWidget(new QLabel(QStringLiteral("日期："), this), 2, 0, Qt::AlignRight);
    entry->addWidget(m_date, 2, 1);
    entry->addWidget(new QLabel(QStringLiteral("备注："), this), 2, 2, Qt::AlignRight);
    entry->addWidget(m_remark, 2, 3);
    layout->addLayout(entry);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Neither);
    m_ok = ok;

    // The filter watches these two boxes for focus loss, where the shortage warnings are raised.
    m_amount->installEventFilter(this);
    m_vouchers->installEventFilter(this);
    connect(find, &QPushButton::clicked, this, &Tcard_operate_frm::findReceiver);
    connect(m_all, &QRadioButton::clicked, this, [this] {
        m_amount->setText(m_payer.balance.toString(2));
        m_vouchers->setText(m_payer.vouchers.toString(2));
    });
    connect(m_part, &QRadioButton::clicked, this, [this] {
        m_amount->setFocus();
        m_amount->selectAll();
    });
    connect(m_ok, &QPushButton::clicked, this, &Tcard_operate_frm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in a box transfers ("确定" checks everything first); the amount is the first thing typed.
    m_ok->setDefault(true);
    m_amount->setFocus();
}

// For example, "12.345" becomes 12.35 with halves rounded away from zero, text that is no number
// becomes 0, and a figure beyond the money range becomes the largest amount so it is refused as
// too large.
Money Tcard_operate_frm::typed(const QLineEdit *b) const { return typedTransferAmount(b->text()); }

bool Tcard_operate_frm::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving a box warns only; "确定" refuses.
    if (event->type() == QEvent::FocusOut) {
        QString warning;
        // The warnings compare with the payer's figures as shown, so an amount of 150 against a
        // balance of 100.00 prompts the shortage text. Nothing is refused here.
        if (watched == m_amount)
            warning = transferAmountWarning(typed(m_amount), m_payer.balance);
        else if (watched == m_vouchers)
            warning = transferVoucherWarning(typed(m_vouchers), m_payer.vouchers);
        if (!warning.isEmpty())
            prompt(warning);
    }
    // The event is passed on unchanged, so the box still loses its focus normally.
    return QDialog::eventFilter(watched, event);
}

void Tcard_operate_frm::findReceiver()
{
    Thy_selected_frm picker(this);
    // Cancelling the picker empties the receiver, including one that was picked earlier.
    if (runDialog(dialogRunner, picker) == QDialog::Accepted)
        takeReceiver(picker.picked());
    else
        takeReceiver(std::nullopt);
}

void Tcard_operate_frm::takeReceiver(const std::optional<MemberRecord> &r)
{
    // With no record the receiver gets id 0, which transferRefusal refuses with "请输入正确的会员卡编号".
    m_receiver = r ? TransferSide{r->id, r->cardno, r->mingcheng, r->ye, r->DaiJQ, r->dianhua} : TransferSide{};
    m_receiverName->setText(m_receiver.name);
    m_receiverName->setProperty("hiddenValue", m_receiver.id);
    m_receiverCard->setText(m_receiver.cardno);
    m_receiverBalance->setText(r ? m_receiver.balance.toString(2) : QStringLiteral("0"));
    m_receiverVouchers->setText(r ? m_receiver.vouchers.toString(2) : QStringLiteral("0"));
}

void Tcard_operate_frm::save()
{
    if (perhapsBooked(this))
        return; // perhaps booked: not again from this window
    TransferInput in;
    // Both sides carry the figures shown in the window; commitTransfer replaces them with the ones
    // it reads inside its transaction.
    in.payer = m_payer;
    in.receiver = m_receiver;
    in.amount = typed(m_amount);
    in.vouchers = typed(m_vouchers);
    in.remark = m_remark->text();
    in.date = m_date->date();
    const TransferOutcome out = commitTransfer(dm().db(), in);
    if (!out.ok())
        return void(showSaveFailure(out, m_ok)); // the window stays open; the list reloads when it closes
    // Disabled before any prompt, so the booked transfer cannot be sent again from this window
    // while the prompts are open.
    m_ok->setEnabled(false);
    prompt(QStringLiteral("转账成功"));
    // The transfer is already booked, so a queue failure is only reported, and the dialog still
    // accepts.
    try {
        queueTransferMessages(dm().db(), dm().settings(), out.done);
    } catch (const DbError &e) {
        prompt(QStringLiteral("短信未加入发送队列：") + dbFailureText(e));
    }
    accept();
}

} // namespace hy
