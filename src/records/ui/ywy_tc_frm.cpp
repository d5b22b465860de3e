/*
 * Builds the staff commission settings dialog and saves it. The left column holds the per-member
 * introduction amount and the two top-up commissions, each beside a fixed, disabled base of 100.
 * The right column holds one radio button per consumption mode, the card-checkout check box and
 * the technician, assistant and apprentice shares. The constructor fills every box from the
 * module's current values, except the apprentice amount, which it reads straight from xtsz.
 * confirm gathers the boxes into one CommissionSettings, hands it to CommissionSettings::save,
 * then closes with accept on success or reject on a DbError.
 */
#include "records/ui/ywy_tc_frm.h"

#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/moneykeyfilter.h"
#include "core/ui/okcancelrow.h"
#include "sales/commission.h"

#include <QButtonGroup>
#include <QCheckBox>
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

// Creates a named line edit capped at 90 pixels wide; money boxes also get the money key filter,
// which is the only difference between the two kinds.
QLineEdit *field(QWidget *parent, const char *name, bool money)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaximumWidth(90);
    if (money)
        installMoneyKeyFilter(e);
    return e;
}

// The base shown beside each top-up commission is always the text 100, read-only and disabled so
// it can't take focus or change, and confirm never reads it back.
QLineEdit *fixedHundred(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(QStringLiteral("100"), parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setEnabled(false);
    e->setMaximumWidth(90);
    return e;
}

// One row "caption [box] unit" of a grid.
void addRow(QGridLayout *grid, int row, QWidget *parent, const QString &caption, QWidget *box, const QString &unit)
{
    grid->addWidget(new QLabel(caption, parent), row, 0, Qt::AlignRight);
    grid->addWidget(box, row, 1);
    grid->addWidget(new QLabel(unit, parent), row, 2);
}

} // namespace

// Each caption's index is the id its radio button gets in the constructor and the value confirm
// stores as the mode, so reordering or inserting captions changes what stored modes mean.
QStringList Tywy_tc_frm::modeCaptions()
{
    return {QStringLiteral("取消员工提成"),
            QStringLiteral("按商品信息里基准金额提成"),
            QStringLiteral("按职员信息里提成比率乘以销售金额提成"),
            QStringLiteral("按职员信息提成比率乘以销售金额减去基准金额提成"),
            QStringLiteral("按职员信息提成比率乘以基准金额提成"),
            QStringLiteral("按角色提成金额提成"),
            QStringLiteral("按职员信息提成比率乘以销售金额减去成本金额提成"),
            QStringLiteral("按设定提成比率提成")};
}

Tywy_tc_frm::Tywy_tc_frm(Tdm &module, QWidget *parent) : QDialog(parent), m_module(module)
{
    setObjectName(QStringLiteral("ywy_tc_frm"));
    setWindowTitle(QStringLiteral("员工提成设置"));
    auto *heading = new QLabel(QStringLiteral("-----员工提成设置-----"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));

    // The introduction, both top-ups and the apprentice amount take the money key filter; the
    // technician and assistant percentage boxes don't.
    m_intro = field(this, "edtIntro", true);
    auto *introRow = new QGridLayout;
    addRow(introRow, 0, this, QStringLiteral("员工每介绍一名会员提成："), m_intro, QStringLiteral("元"));

    auto *topUpBox = new QGroupBox(QStringLiteral("会员充值员工提成"), this);
    m_topUp = field(topUpBox, "edtTopUp", true);
    auto *tg = new QGridLayout(topUpBox);
    addRow(tg, 0, topUpBox, QStringLiteral("会员充值："), fixedHundred(topUpBox, "edtTopUpBase"), QStringLiteral("元"));
    addRow(tg, 1, topUpBox, QStringLiteral("员工提成："), m_topUp, QStringLiteral("元"));

    auto *countedBox = new QGroupBox(QStringLiteral("会员充次员工提成"), this);
    m_countedTopUp = field(countedBox, "edtCountedTopUp", true);
    auto *cg = new QGridLayout(countedBox);
    addRow(cg, 0, countedBox, QStringLiteral("会员充次金额："), fixedHundred(countedBox, "edtCountedBase"), QStringLiteral("元"));
    addRow(cg, 1, countedBox, QStringLiteral("员工提成："), m_countedTopUp, QStringLiteral("元"));

    auto *modeBox = new QGroupBox(QStringLiteral("会员消费员工提成"), this);
    modeBox->setObjectName(QStringLiteral("rgMode"));
    m_modes = new QButtonGroup(this);
    auto *ml = new QVBoxLayout(modeBox);
    const QStringList captions = modeCaptions();
    // Button ids follow caption positions 0 to 7, so m_modes->checkedId() gives the stored mode
    // directly.
    for (int i = 0; i < captions.size(); ++i) {
        auto *rb = new QRadioButton(captions[i], modeBox);
        rb->setObjectName(QStringLiteral("rbMode%1").arg(i));
        m_modes->addButton(rb, i);
        ml->addWidget(rb);
    }
    m_cardCheckout = new QCheckBox(QStringLiteral("会员卡结帐提成时扣除充值提成部分"), this);
    m_cardCheckout->setObjectName(QStringLiteral("chkCardCheckout"));

    m_technician = field(this, "edtTechnician", false);
    m_assistant = field(this, "edtAssistant", false);
    m_apprentice = field(this, "edtApprentice", true);
    auto *shares = new QGridLayout;
    addRow(shares, 0, this, QStringLiteral("技师提成："), m_technician, QStringLiteral("%"));
    addRow(shares, 1, this, QStringLiteral("助理提成："), m_assistant, QStringLiteral("%"));
    addRow(shares, 2, this, QStringLiteral("小工提成："), m_apprentice, QStringLiteral("元"));

    auto *buttons = new QHBoxLayout;
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "btnOK");

    auto *left = new QVBoxLayout;
    left->addLayout(introRow);
    left->addWidget(topUpBox);
    left->addWidget(countedBox);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(modeBox);
    right->addWidget(m_cardCheckout);
    right->addLayout(shares);
    auto *body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right);
    auto *main = new QVBoxLayout(this);
    main->addWidget(heading);
    main->addLayout(body);
    main->addLayout(buttons);
    // SetFixedSize makes the dialog take its layout's size hint and keeps it from being resized.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // The values in use, and the apprentice amount as stored.
    m_intro->setText(settingNumberText(module.IntroCommission));
    m_topUp->setText(settingNumberText(module.TopUpCommission));
    m_countedTopUp->setText(settingNumberText(module.CountedTopUpCommission));
    m_technician->setText(settingNumberText(module.TechnicianCommission));
    m_assistant->setText(settingNumberText(module.AssistantCommission));
    // button() returns null for an id with no button, such as a stored 8 or -1; then no radio is
    // checked and confirm later stores mode 0.
    if (QAbstractButton *b = m_modes->button(module.SaleCommissionMode))
        b->setChecked(true);
    // Only the text 1, ignoring surrounding blanks, counts as checked; any other stored value
    // leaves the box unchecked.
    m_cardCheckout->setChecked(module.CardCheckoutCommission.trimmed() == u"1");
    // The apprentice amount comes from the xtsz row whose szname equals 小工提成 ignoring case, bound
    // as :n; on a DbError the box simply stays empty.
    try {
        m_apprentice->setText(
            ScalarText(module.db(),
                       QStringLiteral("SELECT szvalue FROM xtsz WHERE ") + module.db().equalsNoCase(QStringLiteral("szname"), QStringLiteral(":n")),
                       {{":n", QStringLiteral("小工提成")}}));
    } catch (const DbError &) {
    }

    connect(ok, &QPushButton::clicked, this, &Tywy_tc_frm::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tywy_tc_frm::confirm()
{
    CommissionSettings v;
    v.introAmount = settingAmount(m_intro->text());
    v.topUpPercent = settingNumber(m_topUp->text());
    v.countedTopUpPercent = settingNumber(m_countedTopUp->text());
    // checkedId() is -1 when no radio is checked; qMax turns that into mode 0, the first caption.
    v.mode = qMax(0, m_modes->checkedId());
    // Stored as the text 1 or 0, the same form the constructor compares with when it reads the
    // value back.
    v.cardCheckout = m_cardCheckout->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    v.technicianPercent = settingNumber(m_technician->text());
    v.assistantPercent = settingNumber(m_assistant->text());
    // Parsed with 2 decimals; text that doesn't parse, an empty box included, saves as a default
    // Money instead of stopping the save.
    v.apprenticeAmount = Money::parse(m_apprentice->text().trimmed(), 2, false).value_or(Money());
    // On failure the dialog still closes, through reject after 修改失败, so retrying means reopening
    // it.
    try {
        CommissionSettings::save(m_module, v);
    } catch (const DbError &) {
        prompt(QStringLiteral("修改失败"));
        reject();
        return;
    }
    prompt(QStringLiteral("修改成功"));
    accept();
}

void openCommissionSettings(Tdm &module, QWidget *parent)
{
    // Without the StaffCommission right the dialog is never built.
    if (!checkRight(Right::StaffCommission))
        return;
    // A stack dialog run modally, destroyed as soon as exec returns.
    Tywy_tc_frm dialog(module, parent);
    dialog.exec();
}

} // namespace hy
