/*
 * Runs the 会员充次 window, which sells a member more uses of a counted product. findGoods opens the
 * product picker and hands the picked id to takeGoods, which loads the goods and any uses the
 * member still holds and presets the unit price and amount. Quantity edits recompute the amount
 * from that unit price; amount edits recompute the staff commission. save validates the input, may
 * warn about stock and books through buyCountedUses. Once the purchase is booked, it queues the
 * SMS and may print a receipt, gathering any problems into one prompt.
 */
#include "sales/ui/hy_chongsp_frm.h"

#include "core/ui/datebox.h"
#include "core/ui/savefailure.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/reportactions.h"
#include "sales/ui/countedreceipts.h"
#include "members/ui/memberboxes.h"
#include "sales/numbers.h"
#include "sales/ui/productpicktarget.h"
#include "sales/ui/zp_frm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace hy {

namespace {

QPushButton *button(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // autoDefault is off so these buttons do not take Enter from the boxes; the OK button is made
    // the default later.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *edit(QWidget *parent, const char *name, const QString &text = {}, bool readOnly = false)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

} // namespace

Thy_chongsp_frm::Thy_chongsp_frm(const MemberRecord &member, QWidget *parent) : QDialog(parent), MemberId(member.id), m_member(member)
{
    setObjectName(QStringLiteral("hy_chongsp_frm"));
    setWindowTitle(QStringLiteral("会员充次"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *grid = new QGridLayout(this);
    // The member's boxes fill the top rows; row is the next free row they return.
    int row = addMemberBoxes(this, grid, 0, member, nullptr);
    auto label = [&](const QString &text, int r, int c) { grid->addWidget(new QLabel(text, this), r, c, Qt::AlignRight); };

    m_goods = edit(this, "edtspmingcheng", {}, true);
    m_find = button(this, QStringLiteral("查找"), "btnFind");
    label(QStringLiteral("充次商品："), row, 0);
    auto *goodsRow = new QHBoxLayout;
    goodsRow->addWidget(m_goods);
    goodsRow->addWidget(m_find);
    grid->addLayout(goodsRow, row, 1);
    m_quantity = edit(this, "edtshuliang", QStringLiteral("1"));
    label(QStringLiteral("    数量："), row, 2);
    grid->addWidget(m_quantity, row++, 3);
    m_amount = edit(this, "edtjine");
    label(QStringLiteral("消费金额："), row, 0);
    grid->addWidget(m_amount, row, 1);
    m_date = new QDateEdit(Clock::today(), this);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("dtpriqi"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    label(QStringLiteral("充次日期："), row, 2);
    grid->addWidget(m_date, row++, 3);
    m_staff = new QComboBox(this);
    m_staff->setObjectName(QStringLiteral("cbbzyxm"));
    m_handling = new QComboBox(this);
    m_handling->setObjectName(QStringLiteral("cmbJingBR"));
    label(QStringLiteral("会籍顾问："), row, 0);
    grid->addWidget(m_staff, row, 1);
    label(QStringLiteral("经办人："), row, 2);
    grid->addWidget(m_handling, row++, 3);
    // The commission is computed and cannot be typed.
    m_commission = edit(this, "edtygtc", QStringLiteral("0.00"), true);
    label(QStringLiteral("职员提成："), row, 0);
    grid->addWidget(m_commission, row, 1);
    m_print = new QCheckBox(QStringLiteral("是否直接打印"), this);
    m_print->setObjectName(QStringLiteral("chkPrint"));
    grid->addWidget(m_print, row++, 3);

    auto *buttons = new QHBoxLayout;
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "btnOk", OkCancelRow::Enter::Neither);
    m_ok = ok;
    auto *design = button(this, QStringLiteral("打印设计"), "btnDesign");
    buttons->insertWidget(0, design);
    grid->addLayout(buttons, row, 0, 1, 4);

    IniStore &settings = dm().settings();
    // The print tick is read from option/ccprint and written back on each click, so it persists
    // between openings.
    m_print->setChecked(settings.readBool(QStringLiteral("option"), QStringLiteral("ccprint"), false));
    m_staffList = LoadStaffList(dm().db());
    fillStaffBoxes(m_staffList, m_handling, true, m_staff, member.zyid);

    connect(m_find, &QPushButton::clicked, this, &Thy_chongsp_frm::findGoods);
    // setText from code does not emit textEdited, so quantityEdited's write to the amount does not
    // recurse; it calls amountEdited itself.
    connect(m_quantity, &QLineEdit::textEdited, this, &Thy_chongsp_frm::quantityEdited);
    connect(m_amount, &QLineEdit::textEdited, this, &Thy_chongsp_frm::amountEdited);
    connect(m_amount, &QLineEdit::editingFinished, this, &Thy_chongsp_frm::amountEdited);
    connect(m_print, &QCheckBox::clicked, this, [](bool on) { dm().settings().writeBool(QStringLiteral("option"), QStringLiteral("ccprint"), on); });
    connect(m_ok, &QPushButton::clicked, this, &Thy_chongsp_frm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in a box books ("确定" checks everything first); the quantity is the first thing typed.
    m_ok->setDefault(true);
    m_quantity->setFocus();
    // The design preview uses a receipt built from the window's current boxes, not from a booked
    // purchase.
    connect(design, &QPushButton::clicked, this, [this] { ReportDesign(kCountedPurchaseReport, countedReportData(receiptSample()), this); });
}

void Thy_chongsp_frm::findGoods()
{
    ReturnProductTarget target(dm().db(), false);
    Tzp_frm picker(dm().db(), this);
    picker.setPickTarget(&target);
    // Cancelling the picker, or picking nothing, leaves the window as it is.
    if (runDialog(dialogRunner, picker) != QDialog::Accepted || !target.pickedId())
        return;
    takeGoods(target.pickedId());
}

void Thy_chongsp_frm::takeGoods(qint64 goodsId)
{
    std::optional<ProductInfo> goods;
    QVector<HeldGoods> held;
    try {
        goods = loadProduct(dm().db(), goodsId);
        // Grouping::Buying, limited to this goods; only the first group's remaining uses and unit
        // price are used below.
        held = CountedGoodsLedger(dm().db()).heldByPrice(MemberId, CountedGoodsLedger::Grouping::Buying, goodsId);
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    if (!goods)
        return;
    if (!held.isEmpty() && !ask(QStringLiteral("本商品还有：") + quantityText(held.first().remaining) + QStringLiteral("次数未用完,是否继续充次？")))
        return; // the window stays as it was, the uses kept for the goods shown included
    // With no held uses, remaining and unit price are zero and the amount is left empty to be
    // typed.
    m_remaining = held.isEmpty() ? Quantity() : held.first().remaining;
    m_goodsId = goods->id;
    m_goods->setText(goods->name);
    m_goods->setProperty("hiddenValue", goods->id);
    m_unitPrice = held.isEmpty() ? Money() : held.first().unitPrice;
    // With held uses, the amount starts at one unit price.
    m_amount->setText(held.isEmpty() ? QString() : moneyBoxText(m_unitPrice));
    amountEdited();
}

void Thy_chongsp_frm::quantityEdited()
{
    // Amount = unit price × typed quantity, with an unreadable quantity counting as 0, rounded to
    // two decimals; for example, 25.00 × 4 gives 100.00.
    const Money amount = ExactProduct(m_unitPrice).times(quantityOrZero(m_quantity->text())).roundedOrBound(2);
    m_amount->setText(moneyBoxText(amount));
    amountEdited();
}

void Thy_chongsp_frm::amountEdited()
{
    // The commission is derived from the amount (0 when unreadable) and the data module's
    // CountedTopUpCommission.
    m_commission->setText(countedPurchaseCommission(purchaseAmountOrZero(m_amount->text()), dm().CountedTopUpCommission).toString(2));
}

QHash<QString, QString> Thy_chongsp_frm::receiptSample() const
{
    CountedPurchaseDone sample;
    sample.member = m_member;
    sample.goods.name = m_goods->text();
    // An unreadable quantity or amount falls back to zero, so the sample can always be built.
    sample.input.quantity = parsePurchaseQuantity(m_quantity->text()).value_or(Quantity());
    sample.input.amount = purchaseAmountOrZero(m_amount->text());
    sample.input.date = m_date->date();
    sample.staffName = m_staff->currentText();
    return countedPurchaseReceiptVariables(sample);
}

void Thy_chongsp_frm::save()
{
    // Set after a commit, or when showSaveFailure returned true; from then on OK does nothing.
    if (m_booked)
        return;
    if (!m_goodsId)
        return prompt(QStringLiteral("请选择充次的商品"));
    const auto quantity = parsePurchaseQuantity(m_quantity->text());
    if (!quantity)
        return prompt(QStringLiteral("请填写正确的充次数量"));
    if (const QString why = purchaseAmountRefusal(m_amount->text()); !why.isEmpty())
        return prompt(why);
    try {
        const auto goods = loadProduct(dm().db(), m_goodsId);
        // A stock shortfall asks with No as the default, and declining leaves the window open; a
        // product that no longer loads skips the check.
        if (goods && purchaseExceedsStock(*goods, *quantity) && !askDefaultNo(QStringLiteral("库存数量不足，是否继续？")))
            return;
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    CountedPurchaseInput in;
    in.memberId = MemberId;
    in.goodsId = m_goodsId;
    in.quantity = *quantity;
    in.amount = purchaseAmountOrZero(m_amount->text());
    // A staff box with nothing chosen is sent as id 0.
    in.staffId = m_staff->currentIndex() < 0 ? 0 : m_staff->currentData().toLongLong();
    in.handlingStaffId = m_handling->currentIndex() < 0 ? 0 : m_handling->currentData().toLongLong();
    in.date = m_date->date();
    // The held uses read in takeGoods are passed along with the purchase.
    in.remainingBefore = m_remaining;
    const CountedPurchaseOutcome out = buyCountedUses(dm().db(), in);
    if (!out.ok()) {
        m_booked = showSaveFailure(out, m_ok);
        return;
    }
    // Committed: nothing below may book the purchase a second time.
    m_booked = true;
    // OK is disabled as well.
    m_ok->setEnabled(false);
    QStringList problems;
    try {
        // The SMS is queued after the commit; a failure here is only reported, and the purchase
        // stays booked.
        const QString notQueued = smsQueuedText(queueCountedPurchaseMessage(dm().db(), dm().settings(), out.done));
        if (!notQueued.isEmpty())
            problems << notQueued;
    } catch (const DbError &e) {
        problems << QStringLiteral("短信未加入发送队列：") + dbFailureText(e);
    }
    if (m_print->isChecked()) {
        // Printing happens only when the tick is set; a print problem is collected with the SMS
        // one.
        const QString notPrinted = printCountedReceipt(kCountedPurchaseReport, countedReportData(countedPurchaseReceiptVariables(out.done)), this);
        if (!notPrinted.isEmpty())
            problems << notPrinted;
    }
    if (!problems.isEmpty())
        prompt(problems.join(u'\n'));
    // The window closes after the commit even when the SMS or the print reported problems.
    accept();
}

} // namespace hy
