/*
 * Builds the points-mode dialog from two radio buttons in a button group and one check box, fills
 * them from the stored points options, and writes them back on OK. The constructor reads the
 * options through loadPointsOptions on the data module's settings, and btnOkClick passes the same
 * two values to savePointsOptions before accepting. The dialog keeps no state beyond its widgets.
 */
#include "members/ui/frm_jifenfangshi.h"

#include "core/datamodule.h"
#include "core/ui/okcancelrow.h"
#include "members/cardkinds.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace hy {

Tfrm_jifenfangshi::Tfrm_jifenfangshi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_jifenfangshi"));
    setWindowTitle(QStringLiteral("积分方式"));
    setStyleSheet(QStringLiteral("QRadioButton, QCheckBox { font-size: 14px; min-height: 26px; }"
                                 "QPushButton { min-height: 32px; min-width: 84px; font-size: 14px; }"
                                 "QGroupBox { font-weight: bold; }"));
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("积分方式"), this);
    group->setObjectName(QStringLiteral("rdgJiFenFangShi"));
    auto *groupLayout = new QVBoxLayout(group);
    m_mode = new QButtonGroup(this);
    const QStringList items = {QStringLiteral("按会员类型积分"), QStringLiteral("按商品分类积分")};
    for (int i = 0; i < items.size(); ++i) {
        auto *rb = new QRadioButton(items.at(i), group);
        rb->setObjectName(QStringLiteral("rdgJiFenFangShi%1").arg(i));
        // Each button's id is its index in items, so id 0 is the card-kind mode and id 1 is the
        // goods-category mode; the lookup below and btnOkClick both depend on this numbering.
        m_mode->addButton(rb, i);
        groupLayout->addWidget(rb);
    }
    outer->addWidget(group);
    m_discount = new QCheckBox(QStringLiteral("结账时优惠金额参与会员积分"), this);
    m_discount->setObjectName(QStringLiteral("ckbYouHuiJiFen"));
    outer->addWidget(m_discount);
    outer->addStretch();
    const auto [ok, cancel] = addOkCancelRow(this, outer, "btnOK");
    connect(ok, &QPushButton::clicked, this, &Tfrm_jifenfangshi::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    const PointsOptions options = loadPointsOptions(dm().settings());
    // This expects options.mode to be 0 or 1, because QButtonGroup::button returns null for any id
    // that was never added.
    m_mode->button(options.mode)->setChecked(true);
    m_discount->setChecked(options.discountEarnsPoints);
    resize(360, 220);
}

void Tfrm_jifenfangshi::btnOkClick()
{
    // checkedId() is -1 when no button is checked. The ternary maps that, like id 1, to mode 1, so
    // only an explicit first choice stores 0.
    savePointsOptions(dm(), {m_mode->checkedId() == 0 ? 0 : 1, m_discount->isChecked()});
    accept();
}

} // namespace hy
