/*
 * Checks out one front-desk ticket. The receivable is the sum of the draft's line amounts; the
 * customer and the ticket's advance are read once, when the dialog opens; and the operator sets
 * the discount, points, date, rating, handling staff, bill number, print copies and a description.
 * 实收 is derived from receivable, discount and advance through TicketAmounts, and the points are
 * derived from 实收 and the draft's rules. On confirm, accept() runs the payment step for the chosen
 * kind and stays open on any refusal or cancelled payment. A completed payment is kept in
 * m_payment, and head() turns the boxes into the sale header.
 */
#include "sales/ui/pos_jz_frm.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/datebox.h"
#include "core/ui/entermoveson.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "sales/numbers.h"
#include "sales/ticketstore.h"
#include "sales/ui/paymentstep.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace hy {

namespace {

constexpr int kMemoLength = 200;

// Creates a named, read-only line edit for a figure the operator may see but not change.
QLineEdit *shownBox(QWidget *parent, const char *name, const QString &text)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

} // namespace

Tpos_jz_frm::Tpos_jz_frm(Database &db, qint64 customerId, qint64 ticketNo, const SaleDraft &draft, QWidget *parent)
    : QDialog(parent), m_db(db), m_draft(draft)
{
    setObjectName(QStringLiteral("pos_jz_frm"));
    setWindowTitle(QStringLiteral("结账"));
    // The receivable is the plain sum of the line amounts, before any discount or advance; an
    // empty draft gives zero.
    for (const SaleLine &l : draft.lines)
        m_receivable += l.amount;
    // When no member is found, the panel shows an empty record, OK is disabled at the end of the
    // constructor, and accept() returns at once.
    m_customer = memberById(db, customerId);
    // The advance is read only here, so a change to the ticket's advance while the dialog is open
    // is not seen.
    m_prepaid = TicketStore(db).advance(ticketNo);

    auto *layout = new QVBoxLayout(this);
    auto *panel = new QGroupBox(this);
    panel->setObjectName(QStringLiteral("gbMember"));
    panel->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: #eeeeee; }"));
    auto *pg = new QGridLayout(panel);
    const MemberRecord c = m_customer.value_or(MemberRecord());
    const std::pair<const char *, QString> shown[] = {{"会员卡号：", c.cardno},
                                                      {"会员姓名：", c.mingcheng},
                                                      {"办卡日期：",
                                                       c.bkriqi.isValid() ? c.bkriqi.toString(QStringLiteral("yyyy-MM-dd")) : QString()},
                                                      {"描述：", c.area},
                                                      {"地址：", c.dizhi},
                                                      {"电话：", c.dianhua},
                                                      {"可用余额：", c.ye.toString(2)},
                                                      {"代金券余额：", c.DaiJQ.toString(2)}};
    const char *names[] = {"edthycardno", "edthymingcheng", "edtbkriqi", "edtarea", "edtdizhi", "edtdianhua", "edtye", "edtdaijq"};
    for (int i = 0; i < 8; ++i) {
        // Two label-box pairs share each row: entry i goes to row i/2, with its label in column
        // (i%2)*2. For example, i = 5 (电话) lands on row 2, with its label in column 2 and its box
        // in column 3.
        pg->addWidget(new QLabel(QString::fromUtf8(shown[i].first), panel), i / 2, (i % 2) * 2, Qt::AlignRight);
        QLineEdit *box = shownBox(panel, names[i], shown[i].second);
        pg->addWidget(box, i / 2, (i % 2) * 2 + 1);
        // The card-number box carries the card kind, the name box the customer, as the hand-over does.
        if (i == 0)
            box->setProperty("hint", QString::number(c.cardkindno));
        if (i == 1)
            box->setProperty("hint", QString::number(c.id));
    }
    layout->addWidget(panel);

    // The validator admits digits and dots only; what the text means is decided later, by
    // moneyOrZero or typedPoints.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9.]*$")), this);
    auto *g = new QGridLayout;
    auto addRow = [&](int row, int col, const QString &caption, QWidget *w) {
        g->addWidget(new QLabel(caption, this), row, col * 2, Qt::AlignRight);
        g->addWidget(w, row, col * 2 + 1);
    };
    addRow(0, 0, QStringLiteral("应收金额："), shownBox(this, "edtysje", moneyBoxText(m_receivable)));
    m_discount = new QLineEdit(QStringLiteral("0"), this);
    m_discount->setObjectName(QStringLiteral("edtyhje"));
    m_discount->setValidator(digits);
    addRow(0, 1, QStringLiteral("优惠金额："), m_discount);
    addRow(1, 0, QStringLiteral("预付金额："), shownBox(this, "edtyfje", moneyBoxText(m_prepaid)));
    m_charged = new QLineEdit(this);
    m_charged->setObjectName(QStringLiteral("edtssje"));
    m_charged->setValidator(digits);
    m_charged->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    addRow(1, 1, QStringLiteral("实收金额："), m_charged);
    m_points = new QLineEdit(this);
    m_points->setObjectName(QStringLiteral("edtjifen"));
    m_points->setValidator(digits);
    addRow(2, 0, QStringLiteral("积分："), m_points);
    // The purchase date starts at the current time from Clock and may be changed or typed.
    m_date = new QDateTimeEdit(Clock::now(), this);
    acceptWrittenDates(m_date);
    m_date->setObjectName(QStringLiteral("DateTimePicker1"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_date->setCalendarPopup(true);
    addRow(2, 1, QStringLiteral("消费日期："), m_date);
    m_rating = new QComboBox(this);
    m_rating->setObjectName(QStringLiteral("cbbKeHPJ"));
    m_rating->addItems({QStringLiteral("满意"), QStringLiteral("一般"), QStringLiteral("不满意")});
    addRow(3, 0, QStringLiteral("客户评价："), m_rating);
    m_staff = new QComboBox(this);
    m_staff->setObjectName(QStringLiteral("cbbJingBR"));
    addRow(3, 1, QStringLiteral("经办职员："), m_staff);
    m_billNo = new QLineEdit(this);
    m_billNo->setObjectName(QStringLiteral("edtKeHZDH"));
    limitToColumn(m_billNo, QStringLiteral("xs"), QStringLiteral("KeHZDH"));
    addRow(4, 0, QStringLiteral("单号："), m_billNo);
    m_copies = new QLineEdit(this);
    m_copies->setObjectName(QStringLiteral("edtPrintCount"));
    m_copies->setValidator(digits);
    addRow(4, 1, QStringLiteral("打印份数："), m_copies);
    layout->addLayout(g);
    layout->addWidget(new QLabel(QStringLiteral("消费描述："), this));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memMiaoShu"));
    m_memo->setMaximumHeight(60);
    limitMemo(m_memo, kMemoLength, QStringLiteral("消费描述"));
    layout->addWidget(m_memo);

    m_kind = new QButtonGroup(this);
    auto *payBox = paymentKindBox(this, m_kind, PaymentKind::MemberCard);
    layout->addWidget(payBox);

    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Neither);
    m_ok = ok;
    connect(m_ok, &QPushButton::clicked, this, &Tpos_jz_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Tpos_jz_frm::reject);
    // Leaving either money box recomputes 实收 from the amounts, which overwrites anything typed
    // into 实收 itself. Typing in either box only refreshes the points from 实收's current text.
    for (QLineEdit *e : {m_discount, m_charged}) {
        connect(e, &QLineEdit::editingFinished, this, &Tpos_jz_frm::recomputeCharged);
        connect(e, &QLineEdit::textEdited, this, &Tpos_jz_frm::recomputePoints);
    }

    // Enter moves on from box to box and choice to choice, to "确定" (which Enter then presses); in the
    // description it starts a new line.
    enterMovesOn({m_discount, m_charged, m_points, m_date, m_rating, m_staff, m_billNo, m_copies});
    for (QAbstractButton *choice : m_kind->buttons())
        enterMovesOn({choice});
    loadStaff();
    // The copies box starts from the saved setting (1 when absent), and accept() writes the
    // confirmed value back.
    m_copies->setText(QString::number(dm().settings().readInteger(QStringLiteral("打印"), QStringLiteral("Pos打印份数"), 1)));
    // Without a customer the dialog can only be cancelled.
    m_ok->setEnabled(m_customer.has_value());
    // The points are there from the start: an operator who confirms at once still books them.
    recomputeCharged();
}

void Tpos_jz_frm::loadStaff()
{
    const TStaffList staff = LoadStaffList(m_db);
    // Names and ids are kept in parallel, so the combo's index i maps to m_staffIds[i].
    for (int i = 0; i < staff.Ids.size(); ++i) {
        m_staff->addItem(staff.Names.at(i));
        m_staffIds << staff.Ids.at(i).toLongLong();
    }
    // No staff is preselected unless linkedStaffId names someone in the list; that person is then
    // fixed and the box disabled. A linked id missing from the list leaves the box empty and free.
    m_staff->setCurrentIndex(-1);
    const qint64 linked = linkedStaffId(m_db);
    const int at = linked ? int(m_staffIds.indexOf(linked)) : -1;
    if (at >= 0) {
        m_staff->setCurrentIndex(at);
        m_staff->setEnabled(false);
    }
}

// Read fresh from the boxes on each call; an empty or unreadable discount counts as zero.
TicketAmounts Tpos_jz_frm::amounts() const { return {m_receivable, moneyOrZero(m_discount->text()), m_prepaid}; }

void Tpos_jz_frm::recomputeCharged()
{
    m_charged->setText(moneyBoxText(amounts().charged()));
    recomputePoints();
}

// Points come from the draft's rules applied to 实收's text as it stands, written in shortestDecimal
// form.
void Tpos_jz_frm::recomputePoints() { m_points->setText(shortestDecimal(ticketCheckoutPoints(m_draft, moneyOrZero(m_charged->text())))); }

// With no button checked, checkedId() is -1, which is clamped to kind 0.
PaymentKind Tpos_jz_frm::paymentKind() const { return PaymentKind(qMax(0, m_kind->checkedId())); }

SaleHead Tpos_jz_frm::head() const
{
    SaleHead h;
    h.pointsRule = pointsRuleText(m_draft.rules);
    // Line breaks in the description are stored as CR LF.
    h.description = m_memo->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    // The header's amount is the charged amount, not the receivable, rounded as checkout stores
    // it.
    h.amount = checkoutAmount(amounts().charged());
    h.points = typedPoints(m_points->text());
    h.buyDate = m_date->dateTime();
    h.billNo = m_billNo->text();
    // With no staff chosen, the index is -1 and QVector::value gives 0.
    h.handlingStaffId = m_staffIds.value(m_staff->currentIndex(), 0);
    // An unset rating (-1) is stored as 0, the first choice.
    h.rating = qMax(0, m_rating->currentIndex());
    return h;
}

void Tpos_jz_frm::accept()
{
    if (!m_customer)
        return;
    bool ok = false;
    const int copies = m_copies->text().toInt(&ok);
    // A copies text that is not a number is saved as 1; any integer is saved as typed.
    dm().settings().writeInteger(QStringLiteral("打印"), QStringLiteral("Pos打印份数"), ok ? copies : 1);
    // 实收 is always the one the boxes give, whatever was typed into it.
    recomputeCharged();
    // The recompute has just rewritten the points from 实收, so hand-typed points are replaced
    // before this check runs.
    if (const QString why = typedPointsRefusal(m_points->text()); !why.isEmpty()) {
        prompt(why);
        return;
    }
    const TicketAmounts a = amounts();
    const PaymentKind kind = paymentKind();
    if (kind == PaymentKind::MemberCard) {
        // This ticket check comes before the payment step, which then checks the card again
        // against balance and points.
        if (const auto refusal = ticketCardRefusal(a.charged())) {
            prompt(*refusal);
            return;
        }
    }
    PaymentContext context;
    context.due = a.charged();
    context.balance = m_customer->ye;
    context.vouchers = m_customer->DaiJQ;
    context.memberPassword = m_customer->mm;
    context.memberId = m_customer->id;
    context.pointsPerYuan = m_draft.rules.PointsPerYuan;
    const std::optional<Jzmx> payment = runPaymentStep(m_db, kind, context, this, dialogRunner);
    if (!payment)
        return;
    // Only a completed payment gets here. The receivable, charged and prepaid fields of the
    // breakdown are set from this dialog's own amounts, each rounded to two decimals.
    m_payment = *payment;
    m_payment.xfjine = checkoutAmount(a.receivable);
    m_payment.gkzhifu = checkoutAmount(a.charged());
    m_payment.YuFJinE = checkoutAmount(a.prepaid);
    QDialog::accept();
}

} // namespace hy
