/*
 * Runs the mixed-payment dialog: seven check boxes, each owning an amount box that reads "0" and
 * cannot be edited until it is ticked. ticked opens a box; for the card and credit kinds it first
 * runs the password or card-number prompt and unticks on cancel. Unticking resets the box to 0.
 * amounts reads only ticked boxes, remaining takes them from the due amount through
 * mixedRemaining, and recalc shows its negation as change. accept refuses unreadable parts and any
 * message from mixedRefusal before closing.
 */
#include "sales/ui/hunhejz_jz_frm.h"

#include "core/datamodule.h"
#include "core/prompter.h"
#include "core/ui/moneykeyfilter.h"
#include "core/ui/okcancelrow.h"
#include "sales/numbers.h"
#include "sales/ui/hy_pass_frm.h"
#include "sales/ui/xinyongka_frm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace hy {

Thunhejz_jz_frm::Thunhejz_jz_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("hunhejz_jz_frm"));
    setWindowTitle(QStringLiteral("混合结账"));
    // Read-only boxes are greyed by this sheet; setReadOnlyShown re-polishes a box so a change to
    // readOnly shows.
    setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: #eeeeee; color: #666666; }"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("消费金额："), this));
    m_dueLabel = new QLabel(QStringLiteral("0"), this);
    m_dueLabel->setObjectName(QStringLiteral("lbljine"));
    m_dueLabel->setStyleSheet(QStringLiteral("color: red; font-size: 16px; font-weight: bold;"));
    top->addWidget(m_dueLabel, 1);
    layout->addLayout(top);

    // All three arrays follow the Box enum order, so index b names box, check and caption of one
    // kind.
    const char *boxNames[BoxCount] = {"edtchuzhika", "edtxianjine", "edtdaijinequan", "edtxinyongka", "edtzdingyi1", "edtzdingyi2", "edtzdingyi3"};
    const char *checkNames[BoxCount] = {"chkchuzhika", "chkxianjine", "chkdaijinequan", "chkxinyongka", "chkzdingyi1", "chkzdingyi2", "chkzdingyi3"};
    // The last three captions come from the settings, one for each custom index 0 to 2.
    const QString captions[BoxCount] = {QStringLiteral("会员卡"),
                                        QStringLiteral("现金"),
                                        QStringLiteral("代金券"),
                                        QStringLiteral("信用卡"),
                                        customPaymentName(dm().settings(), 0, CustomNameDefault::MixedDialog),
                                        customPaymentName(dm().settings(), 1, CustomNameDefault::MixedDialog),
                                        customPaymentName(dm().settings(), 2, CustomNameDefault::MixedDialog)};
    auto *grid = new QGridLayout;
    for (int b = 0; b < BoxCount; ++b) {
        m_check[b] = new QCheckBox(captions[b], this);
        m_check[b]->setObjectName(QString::fromLatin1(checkNames[b]));
        m_box[b] = new QLineEdit(QStringLiteral("0"), this);
        m_box[b]->setObjectName(QString::fromLatin1(boxNames[b]));
        m_box[b]->setReadOnly(true);
        // Amounts are never negative: a negative card or voucher part would raise the balance it comes from.
        installMoneyKeyFilter(m_box[b]);
        grid->addWidget(m_check[b], b, 0);
        grid->addWidget(m_box[b], b, 1);
        const Box box = Box(b);
        // The Box is captured by value, so each lambda reports its own kind.
        connect(m_check[b], &QCheckBox::toggled, this, [this, box](bool on) { ticked(box, on); });
        connect(m_box[b], &QLineEdit::editingFinished, this, &Thunhejz_jz_frm::recalc);
    }
    layout->addLayout(grid);
    auto *changeRow = new QHBoxLayout;
    changeRow->addWidget(new QLabel(QStringLiteral("找零金额："), this));
    m_change = new QLabel(QStringLiteral("0"), this);
    m_change->setObjectName(QStringLiteral("lblzhaoling"));
    m_change->setStyleSheet(QStringLiteral("color: blue; font-size: 16px; font-weight: bold;"));
    changeRow->addWidget(m_change, 1);
    layout->addLayout(changeRow);

    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Neither);
    connect(ok, &QPushButton::clicked, this, &Thunhejz_jz_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Thunhejz_jz_frm::reject);
}

void Thunhejz_jz_frm::setDue(Money due)
{
    m_due = due;
    // Setting the due amount also refreshes the change, so the caller need not call recalc.
    m_dueLabel->setText(moneyBoxText(due));
    recalc();
}

namespace {

// A part is read to cents, as the amount due is, so the parts stored are the parts that add up to it. An empty
// box pays nothing.
TypedFigure readPart(const QLineEdit *box)
{
    if (box->text().trimmed().isEmpty())
        return TypedFigure{Money(), false};
    // Two decimals at most: a text such as 10.005 leaves value empty, which accept refuses.
    return readTypedFigure(box->text(), 2);
}

} // namespace

MixedAmounts Thunhejz_jz_frm::amounts() const
{
    MixedAmounts a;
    // The live change reads a part that is no amount as 0; OK refuses it first.
    auto value = [this](Box b) { return m_check[b]->isChecked() ? readPart(m_box[b]).value.value_or(Money()) : Money(); };
    a.card = value(Card);
    a.cash = value(Cash);
    a.voucher = value(Voucher);
    a.credit = value(Credit);
    // Custom1 + i walks Custom1 to Custom3 into custom[0] to custom[2].
    for (int i = 0; i < 3; ++i)
        a.custom[size_t(i)] = value(Box(Custom1 + i));
    return a;
}

Money Thunhejz_jz_frm::remaining() const { return mixedRemaining(m_due, amounts()); }

// Negated: with 100.00 due and 120.00 paid, remaining is -20.00 and the change shows 20.00.
void Thunhejz_jz_frm::recalc() { m_change->setText(moneyBoxText(-remaining())); }

namespace {
void setReadOnlyShown(QLineEdit *e, bool readOnly)
{
    e->setReadOnly(readOnly);
    // Unpolish and polish make the style sheet's readOnly rule apply again to this box.
    e->style()->unpolish(e);
    e->style()->polish(e);
}
} // namespace

void Thunhejz_jz_frm::closeBox(Box box)
{
    // A closed box always holds 0, so an unticked kind pays nothing.
    m_box[box]->setText(QStringLiteral("0"));
    setReadOnlyShown(m_box[box], true);
    recalc();
}

void Thunhejz_jz_frm::untick(Box box)
{
    // The blocker keeps setChecked(false) from calling ticked again; closeBox runs directly
    // instead.
    const QSignalBlocker block(m_check[box]);
    m_check[box]->setChecked(false);
    closeBox(box);
}

void Thunhejz_jz_frm::openBox(Box box)
{
    setReadOnlyShown(m_box[box], false);
    // Focus and select-all let typing replace the "0" at once.
    m_box[box]->setFocus();
    m_box[box]->selectAll();
}

void Thunhejz_jz_frm::ticked(Box box, bool on)
{
    if (!on) {
        // Unticking 信用卡 forgets the card number taken when it was ticked.
        if (box == Credit)
            m_cardNumber.clear();
        closeBox(box);
        return;
    }
    if (box == Card) {
        // A negative rate, the field's default, marks a sale without a card kind, so the card
        // cannot pay.
        if (PointsPerYuan.isNegative()) {
            prompt(QStringLiteral("无卡会员不能用储值卡结账"));
            untick(Card);
            return;
        }
        // A cancelled password takes the tick with it: a ticked box always stands for an open amount.
        if (promptMemberPassword(m_db, MemberId, MemberPassword, this, dialogRunner))
            openBox(Card);
        else
            untick(Card);
        return;
    }
    if (box == Credit) {
        // The credit-card dialog is used only for its card number; its amount panel is hidden.
        Txinyongka_frm dialog(this);
        dialog.setAmountPanelVisible(false);
        if (runDialog(dialogRunner, dialog) == QDialog::Accepted) {
            m_cardNumber = dialog.cardNumber();
            openBox(Credit);
        } else {
            m_cardNumber.clear();
            untick(Credit);
        }
        return;
    }
    openBox(box);
}

void Thunhejz_jz_frm::accept()
{
    // Recalculated first so the change shown matches the boxes being checked.
    recalc();
    // Only ticked boxes are read. The first unreadable part is refused, focused and selected, and
    // nothing after it is checked.
    for (int b = 0; b < BoxCount; ++b) {
        if (!m_check[b]->isChecked())
            continue;
        const TypedFigure part = readPart(m_box[b]);
        if (part.value)
            continue;
        // tooLarge picks the out-of-range message; any other unreadable part gets the two-decimals
        // message.
        prompt(part.tooLarge ? QStringLiteral("支付金额超出范围，请填写正确的支付金额")
                             : QStringLiteral("支付金额填写不正确，请填写最多两位小数的金额"));
        m_box[b]->setFocus();
        m_box[b]->selectAll();
        return;
    }
    // Balance and Vouchers are the fields the caller set; any message from mixedRefusal keeps the
    // dialog open.
    if (const auto refusal = mixedRefusal(m_due, amounts(), Balance, Vouchers)) {
        prompt(*refusal);
        return;
    }
    QDialog::accept();
}

void Thunhejz_jz_frm::showEvent(QShowEvent *event)
{
    // Recalculated on every show, so a due amount or boxes set before showing are reflected.
    recalc();
    QDialog::showEvent(event);
}

} // namespace hy
