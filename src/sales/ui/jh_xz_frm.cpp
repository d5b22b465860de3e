#include "sales/ui/jh_xz_frm.h"

#include "core/prompter.h"
#include "sales/numbers.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Tjh_xz_frm::Tjh_xz_frm(const ProductInfo &product, QWidget *parent) : QDialog(parent), m_product(product)
{
    setObjectName(QStringLiteral("jh_xz_frm"));
    setWindowTitle(QStringLiteral("进货选择"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_price = new QLineEdit(moneyBoxText(product.cost), this);
    m_price->setObjectName(QStringLiteral("edtjj"));
    m_quantity = new QLineEdit(QStringLiteral("1"), this);
    m_quantity->setObjectName(QStringLiteral("edtsl"));
    form->addRow(QStringLiteral("进价："), m_price);
    form->addRow(QStringLiteral("数量："), m_quantity);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &Tjh_xz_frm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Tjh_xz_frm::reject);
    m_quantity->setFocus();
    m_quantity->selectAll();
}

void Tjh_xz_frm::accept()
{
    const auto line = purchaseLine(m_product, m_price->text(), m_quantity->text());
    if (!line) {
        prompt(purchaseLineRefusal(m_price->text(), m_quantity->text()));
        m_quantity->setFocus();
        return;
    }
    m_line = *line;
    QDialog::accept();
}

} // namespace hy
