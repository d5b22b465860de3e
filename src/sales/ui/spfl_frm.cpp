/*
 * Builds the category dialog, which edits a CategoryInput. setInput fills the boxes, input() reads
 * them back, and accept closes only when validateCategoryInput throws no Refusal. The points
 * standard and rule are enabled only when option/JiFenFangShi is non-zero. ApplyPointsMode reads
 * that option at construction and again after the points mode dialog, and pointsMode() returns the
 * last value read.
 */
#include "sales/ui/spfl_frm.h"

#include "core/datamodule.h"
#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "members/ui/frm_jifenfangshi.h"
#include "sales/refusal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace hy {

Tspfl_frm::Tspfl_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("spfl_frm"));
    setWindowTitle(QStringLiteral("商品分类"));
    auto *layout = new QVBoxLayout(this);
    m_node = new QLabel(this);
    m_node->setObjectName(QStringLiteral("Label3"));
    m_node->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(m_node);

    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtName"));
    limitToColumn(m_name, QStringLiteral("spfl"), QStringLiteral("CataName"));
    form->addRow(QStringLiteral("分类名称："), m_name);
    // The discount starts at "1". The standard starts at "0", which showEvent turns into "100".
    m_discount = new QLineEdit(QStringLiteral("1"), this);
    m_discount->setObjectName(QStringLiteral("edtDiscount"));
    form->addRow(QStringLiteral("该类商品折扣："), m_discount);
    layout->addLayout(form);

    auto *standardRow = new QHBoxLayout;
    m_standardLabel = new QLabel(QStringLiteral("积分标准：消费"), this);
    m_standard = new QLineEdit(QStringLiteral("0"), this);
    m_standard->setObjectName(QStringLiteral("edtStandard"));
    m_standard->setMaximumWidth(90);
    m_standardTail = new QLabel(QStringLiteral("元积一分"), this);
    standardRow->addWidget(m_standardLabel);
    standardRow->addWidget(m_standard);
    standardRow->addWidget(m_standardTail);
    standardRow->addStretch();
    layout->addLayout(standardRow);

    m_ruleBox = new QGroupBox(QStringLiteral("积分规则"), this);
    m_ruleBox->setObjectName(QStringLiteral("rgRule"));
    auto *ruleLayout = new QVBoxLayout(m_ruleBox);
    m_rules = new QButtonGroup(this);
    const QStringList texts{QStringLiteral("不满一分的销售金额积一分"), QStringLiteral("不满一分的销售金额不积分"),
                            QStringLiteral("按销售金额的比例积分")};
    // Button ids equal the list index, 0 to 2, which is the value input() reports as the rule.
    // Rule 1 is checked by default.
    for (int i = 0; i < texts.size(); ++i) {
        auto *rb = new QRadioButton(texts[i], m_ruleBox);
        rb->setObjectName(QStringLiteral("rbRule%1").arg(i));
        m_rules->addButton(rb, i);
        ruleLayout->addWidget(rb);
    }
    m_rules->button(1)->setChecked(true);
    layout->addWidget(m_ruleBox);

    m_earnsPoints = new QCheckBox(QStringLiteral("是否参与积分"), this);
    m_earnsPoints->setObjectName(QStringLiteral("chkEarnsPoints"));
    m_earnsPoints->setChecked(true);
    // The checkbox is hidden and added to no layout, so its state comes only from setInput or
    // stays checked, yet input() still reports it.
    m_earnsPoints->hide();

    auto *buttons = new QHBoxLayout;
    auto *mode = new QPushButton(QStringLiteral("修改积分方式"), this);
    mode->setObjectName(QStringLiteral("btnPointsMode"));
    buttons->addWidget(mode);
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "btnOk", OkCancelRow::Enter::Ok);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &Tspfl_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Tspfl_frm::reject);
    connect(mode, &QPushButton::clicked, this, [this] {
        Tfrm_jifenfangshi dialog(this);
        dialog.exec();
        // The mode is re-read however the mode dialog ended, because the exec() result is ignored.
        ApplyPointsMode();
    });
    ApplyPointsMode();
}

void Tspfl_frm::ApplyPointsMode()
{
    m_pointsMode = dm().settings().readInteger(QStringLiteral("option"), QStringLiteral("JiFenFangShi"), 0);
    // Any non-zero mode counts as points by category; mode 0 disables the standard and the rule.
    const bool byCategory = m_pointsMode != 0;
    m_standardLabel->setEnabled(byCategory);
    m_standard->setEnabled(byCategory);
    m_standardTail->setEnabled(byCategory);
    m_ruleBox->setEnabled(byCategory);
}

void Tspfl_frm::setInput(const CategoryInput &input, const QString &nodeText)
{
    m_name->setText(input.name);
    m_discount->setText(input.discount);
    m_standard->setText(input.standard);
    // A rule outside 0 to 2 finds no button and leaves the current choice checked.
    if (QAbstractButton *b = m_rules->button(input.rule))
        b->setChecked(true);
    m_earnsPoints->setChecked(input.earnsPoints);
    m_node->setText(nodeText);
}

CategoryInput Tspfl_frm::input() const
{
    CategoryInput in;
    in.name = m_name->text();
    in.discount = m_discount->text();
    in.standard = m_standard->text();
    // checkedId() gives -1 when no button is checked, and qMax turns that into rule 0.
    in.rule = qMax(0, m_rules->checkedId());
    in.earnsPoints = m_earnsPoints->isChecked();
    return in;
}

void Tspfl_frm::showEvent(QShowEvent *event)
{
    // This runs on every show, so a standard of "0", " 0 " or blank, even one put there by
    // setInput, is shown as "100".
    const QString s = m_standard->text().trimmed();
    if (s.isEmpty() || s == u"0")
        m_standard->setText(QStringLiteral("100"));
    m_name->setFocus();
    QDialog::showEvent(event);
}

void Tspfl_frm::accept()
{
    try {
        validateCategoryInput(input());
    } catch (const Refusal &r) {
        // The focus follows the refusal's text: "分类名称…" goes to the name, "积分…" to the standard,
        // and anything else to the discount.
        prompt(r.message());
        if (r.message().startsWith(QStringLiteral("分类名称")))
            m_name->setFocus();
        else if (r.message().startsWith(QStringLiteral("积分")))
            m_standard->setFocus();
        else
            m_discount->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace hy
