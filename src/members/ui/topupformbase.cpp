/*
 * Holds the building and checking code shared by the single and batch top-up dialogs. Subclasses
 * call buildEntries to place the boxes in a grid, buildButtons below them, and loadChoices to fill
 * the date, print switch, bonus table and staff lists. A change in the paid box refreshes the
 * credited amount and the commission. Through the subclass's fillBonus it also refreshes the
 * voucher and description boxes, and m_ruleBonusShown records whether those two still hold a
 * rule's bonus. The subclass's save uses readEntries to turn the boxes into a TopUpInput or a
 * refusal, and afterCommit to print and queue the member message once the commit succeeded.
 */
#include "members/ui/topupformbase.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/datebox.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "members/ui/memberboxes.h"
#include "members/ui/topupreceipt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

namespace hy {

namespace {

QLineEdit *lineEdit(QWidget *parent, const char *name, bool readOnly = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

QPushButton *button(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter in the amount box finishes the amount; it must not press a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

// Drops the help button from the title bar.
TopUpFormBase::TopUpFormBase(QWidget *parent) : QDialog(parent) { setWindowFlag(Qt::WindowContextHelpButtonHint, false); }

int TopUpFormBase::buildEntries(QGridLayout *grid, int row)
{
    auto label = [&](const QString &text, int r, int c) { grid->addWidget(new QLabel(text, this), r, c, Qt::AlignRight); };
    m_paid = lineEdit(this, "sEdit1");
    // The credited box starts read-only; the 手动修改 switch unlocks it.
    m_credited = lineEdit(this, "sEdit2", true);
    m_description = lineEdit(this, "sEdit3", true);
    m_remark = lineEdit(this, "sEdit4");
    // Description and remark are limited to their columns of the hychongmoney table.
    limitToColumn(m_description, QStringLiteral("hychongmoney"), QStringLiteral("shuoming"));
    limitToColumn(m_remark, QStringLiteral("hychongmoney"), QStringLiteral("bz"));
    m_vouchers = lineEdit(this, "edtDaiJQ");
    m_commission = lineEdit(this, "edtygtc", true);
    m_manual = new QCheckBox(QStringLiteral("手动修改"), this);
    m_manual->setObjectName(QStringLiteral("sCheckBox1"));
    m_print = new QCheckBox(QStringLiteral("是否直接打印"), this);
    m_print->setObjectName(QStringLiteral("sCheckBox2"));
    m_date = new QDateEdit(this);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("dtpbuyriqi"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_staff = new QComboBox(this);
    m_staff->setObjectName(QStringLiteral("cbbzyxm"));
    m_handling = new QComboBox(this);
    m_handling->setObjectName(QStringLiteral("cmbJingBR"));
    m_payment = new QGroupBox(QStringLiteral("付款方式"), this);
    m_payment->setObjectName(QStringLiteral("sRadioGroup1"));
    auto *pl = new QHBoxLayout(m_payment);
    m_cash = new QRadioButton(QStringLiteral("现金付款"), m_payment);
    m_cash->setObjectName(QStringLiteral("rbCash"));
    m_card = new QRadioButton(QStringLiteral("银行卡结账"), m_payment);
    m_card->setObjectName(QStringLiteral("rbBankCard"));
    // Cash is checked from the start, and the two radio buttons share a parent, so exactly one
    // stays checked. readEntries relies on this when it treats "not cash" as bank card.
    m_cash->setChecked(true);
    pl->addWidget(m_cash);
    pl->addWidget(m_card);

    auto *paidLabel = new QLabel(QStringLiteral("实际交付："), this);
    grid->addWidget(paidLabel, row, 0, Qt::AlignRight);
    auto *paidRow = new QHBoxLayout;
    paidRow->addWidget(m_paid);
    auto *star = new QLabel(QStringLiteral("*"), this);
    star->setStyleSheet(QStringLiteral("color:red"));
    paidRow->addWidget(star);
    grid->addLayout(paidRow, row, 1);
    label(QStringLiteral("充值金额："), row, 2);
    auto *creditedRow = new QHBoxLayout;
    creditedRow->addWidget(m_credited);
    creditedRow->addWidget(m_manual);
    // The row advances only after the last column is placed, so the next label pair starts on a
    // new row.
    grid->addLayout(creditedRow, row++, 3);
    label(QStringLiteral("赠送金额(代金券)："), row, 0);
    grid->addWidget(m_vouchers, row, 1);
    label(QStringLiteral("优惠说明："), row, 2);
    grid->addWidget(m_description, row++, 3);
    auto *note = new QLabel(QStringLiteral("当充值金额满足赠送条件后，赠送金额会以代金券形式发放"), this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setStyleSheet(QStringLiteral("color:#b45309"));
    // The note spans all four columns on its own row.
    grid->addWidget(note, row++, 0, 1, 4);
    label(QStringLiteral("备注说明："), row, 0);
    // The remark spans columns 1 to 3, so the row is advanced on a separate line.
    grid->addWidget(m_remark, row, 1, 1, 3);
    ++row;
    grid->addWidget(m_payment, row, 0, 1, 2);
    label(QStringLiteral("充值日期："), row, 2);
    grid->addWidget(m_date, row++, 3);
    label(QStringLiteral("会籍顾问："), row, 0);
    grid->addWidget(m_staff, row, 1);
    label(QStringLiteral("经办人："), row, 2);
    grid->addWidget(m_handling, row++, 3);
    label(QStringLiteral("职员提成："), row, 0);
    grid->addWidget(m_commission, row, 1);
    grid->addWidget(m_print, row++, 3);

    // Tab walks the boxes as they stand on the screen, row by row, not in the order they were made.
    QWidget *order[] = {m_paid, m_credited, m_manual, m_vouchers, m_description, m_remark, m_cash,
                        m_card, m_date,     m_staff,  m_handling, m_commission,  m_print};
    // Starting at 1 links each widget to the one before it: the 13 widgets give 12 tab links.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Typed, pasted or set: the credited amount, the commission and the rule's bonus follow the amount.
    connect(m_paid, &QLineEdit::textChanged, this, &TopUpFormBase::paidChanged);
    // Unchecking makes the box read-only again but keeps its text; the next paid change overwrites
    // it.
    connect(m_manual, &QCheckBox::toggled, this, [this](bool on) { m_credited->setReadOnly(!on); });
    // textEdited fires only for user edits, not for setText. A hand edit therefore marks the
    // vouchers as typed rather than the rule's bonus, while showBonus's own setText leaves the
    // flag to showBonus.
    connect(m_vouchers, &QLineEdit::textEdited, this, [this] { m_ruleBonusShown = false; });
    // The switch is written to the settings on each click, and loadChoices reads it, so the next
    // window starts the same way. If the write fails, a prompt is shown but the box stays as
    // clicked.
    connect(m_print, &QCheckBox::clicked, this, [](bool on) {
        if (!dm().settings().writeBool(QStringLiteral("option"), QStringLiteral("czprint"), on))
            prompt(QStringLiteral("设置保存失败：") + dm().settings().lastError());
    });
    return row;
}

void TopUpFormBase::buildButtons(QGridLayout *grid, int row)
{
    // Enter in the amount box looks the bonus up; it must not press a button.
    auto *bl = new QHBoxLayout;
    const auto [ok, cancel] = addOkCancelButtons(this, bl, "btnOk", OkCancelRow::Enter::Neither);
    m_ok = ok;
    m_cancel = cancel;
    m_design = button(this, QStringLiteral("打印设计"), "btnDesign");
    // The design button goes in front of OK and Cancel.
    bl->insertWidget(0, m_design);
    grid->addLayout(bl, row, 0, 1, 4);
    // save is the subclass's override.
    connect(m_ok, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The preview's values come from receiptSample, which subclasses may override to add their
    // member.
    connect(m_design, &QPushButton::clicked, this, [this] { designTopUpReceipt(receiptSample(), this); });
}

void TopUpFormBase::loadChoices(bool lockHandlingStaff)
{
    Database &db = dm().db();
    // When the setting was never written, printing starts switched off.
    m_print->setChecked(dm().settings().readBool(QStringLiteral("option"), QStringLiteral("czprint"), false));
    // The top-up date is reset to today each time the choices are loaded.
    m_date->setDate(Clock::today());
    m_table = readTopUpBonusTable(db);
    m_staffList = LoadStaffList(db);
    fillStaffBoxes(m_staffList, m_handling, lockHandlingStaff);
    // Names and Ids are parallel lists, read at the same index. Each id is stored as the item's
    // data so chosenId can read it back.
    for (int i = 0; i < m_staffList.Ids.size(); ++i)
        m_staff->addItem(m_staffList.Names[i], m_staffList.Ids[i].toLongLong());
    // No consultant is preselected, so chosenId gives 0 until one is chosen, and batch checks
    // refuse with no choice.
    m_staff->setCurrentIndex(-1);
}

void TopUpFormBase::paidChanged()
{
    // The credited box is rewritten on every change of the paid box, so a manual credited amount
    // lasts only until the paid amount changes.
    const Money typed = typedAmountOrZero(m_paid->text());
    m_credited->setText(plainMoneyText(typed));
    m_commission->setText(topUpCommission(typed, dm().TopUpCommission).toString(2));
    // The paid text is parsed again so that only an amount parsePaidAmount accepts gets a bonus.
    // Otherwise the bonus boxes are emptied.
    const AmountEntry paid = parsePaidAmount(m_paid->text());
    try {
        if (paid.value)
            fillBonus(*paid.value);
        else
            showBonus(QString(), QString());
        // This runs after fillBonus or showBonus, both of which may clear the flag, so the boxes
        // end marked as the rule's result. Emptied boxes for an invalid amount count as that
        // result too.
        m_ruleBonusShown = true;
    } catch (const DbError &) {
        // On a database error the boxes are emptied and, through showBonus, the flag stays false.
        showBonus(QString(), QString());
        prompt(QStringLiteral("数据库打开错误，无法读取充值规则"));
    }
}

void TopUpFormBase::showBonus(const QString &vouchers, const QString &description)
{
    m_vouchers->setText(vouchers);
    m_description->setText(description);
    // Any direct call marks the boxes as not the rule's bonus; paidChanged sets the flag back
    // afterwards when the rule lookup succeeded.
    m_ruleBonusShown = false;
}

QHash<QString, QString> TopUpFormBase::receiptSample() const
{
    // A preview-only record: amounts come from typedAmountOrZero, and the balance after equals the
    // credited amount.
    TopUpDone sample;
    sample.input.paid = typedAmountOrZero(m_paid->text());
    sample.input.credited = typedAmountOrZero(m_credited->text());
    sample.input.vouchers = typedAmountOrZero(m_vouchers->text());
    sample.input.commission = topUpCommission(sample.input.paid, dm().TopUpCommission);
    sample.input.description = m_description->text();
    sample.input.remark = m_remark->text();
    sample.input.paymentKind = m_cash->isChecked() ? m_cash->text() : m_card->text();
    sample.input.date = m_date->date();
    sample.balanceAfter = sample.input.credited;
    return topUpReceiptVariables(sample, m_staff->currentText());
}

// Index -1 (nothing chosen) gives 0, so 0 stands for no choice in the resulting TopUpInput.
qint64 TopUpFormBase::chosenId(const QComboBox *box) const { return box->currentIndex() < 0 ? 0 : box->currentData().toLongLong(); }

QString TopUpFormBase::staffName(qint64 id) const
{
    // An id not in the list gives an empty name, for example a consultant id of 0.
    const int at = m_staffList.indexOfId(id);
    return at < 0 ? QString() : m_staffList.Names[at];
}

std::optional<TopUpInput> TopUpFormBase::readEntries(QString *refusal, bool batchChecks) const
{
    // The checks run in a fixed order: paid, credited, consultant (batch only), handling staff,
    // vouchers. The first failure's text is written through refusal, which must not be null then.
    const AmountEntry paid = parsePaidAmount(m_paid->text());
    if (!paid.value) {
        *refusal = paid.refusal;
        return std::nullopt;
    }
    const AmountEntry credited = parseCreditedAmount(m_credited->text());
    if (!credited.value) {
        *refusal = credited.refusal;
        return std::nullopt;
    }
    if (batchChecks && m_staff->currentIndex() < 0) {
        *refusal = QStringLiteral("请选择会籍顾问");
        return std::nullopt;
    }
    // A handling staff member is required in both modes; in single mode the text asks to link a
    // salesperson to the login user instead.
    if (m_handling->currentIndex() < 0) {
        *refusal = batchChecks ? QStringLiteral("请选择经办人！") : QStringLiteral("请在添加登陆用户中关联业务员");
        return std::nullopt;
    }
    const AmountEntry vouchers = parseVoucherAmount(m_vouchers->text());
    if (!vouchers.value) {
        *refusal = vouchers.refusal;
        return std::nullopt;
    }
    TopUpInput in;
    in.paid = *paid.value;
    in.credited = *credited.value;
    in.vouchers = *vouchers.value;
    // The commission is computed again from the paid amount, not read from its display box.
    in.commission = topUpCommission(in.paid, dm().TopUpCommission);
    in.description = m_description->text();
    in.remark = m_remark->text();
    in.paymentKind = m_cash->isChecked() ? m_cash->text() : m_card->text();
    // In single mode the consultant may be unchosen, which stores 0.
    in.staffId = chosenId(m_staff);
    in.handlingStaffId = chosenId(m_handling);
    in.date = m_date->date();
    return in;
}

QStringList TopUpFormBase::afterCommit(const TopUpDone &done)
{
    QStringList problems;
    // Nothing is printed when the switch is off. Print failures are collected as text, including
    // any std::exception, so the committed top-up is never undone from here.
    if (m_print->isChecked()) {
        try {
            const TopUpReceiptPrint printed = printTopUpReceipt(topUpReceiptVariables(done, staffName(done.input.staffId)));
            // A failed print becomes a problem line. A successful one shows its status text for
            // ten seconds in the status bar, but only when the window's parent is a QMainWindow.
            if (!printed.ok)
                problems << QStringLiteral("小票未打印：") + printed.text;
            else if (auto *main = qobject_cast<QMainWindow *>(window()->parentWidget()))
                main->statusBar()->showMessage(printed.text, 10000); // where the slip went (a PDF without the printer)
        } catch (const std::exception &e) {
            problems << QStringLiteral("小票未打印：") + failureText(e);
        }
    }
    try {
        // The member message is queued whether or not printing worked. A non-empty text from
        // smsQueuedText is added as a problem.
        const QString notQueued = smsQueuedText(queueTopUpMessage(dm().db(), dm().settings(), done));
        if (!notQueued.isEmpty())
            problems << notQueued;
    } catch (const DbError &e) {
        problems << QStringLiteral("短信未加入发送队列：") + dbFailureText(e);
    }
    // An empty list means printing was off or succeeded and the message was queued.
    return problems;
}

} // namespace hy
