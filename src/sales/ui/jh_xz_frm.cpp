/*
 * Asks for the purchase price and quantity of one product and, on OK, turns them into a
 * PurchaseLine that the caller reads through line() after an accepted close. The price starts at
 * the product's cost and the quantity at 1.
 */
#include "sales/ui/jh_xz_frm.h"

#include "core/prompter.h"
#include "core/ui/okcancelrow.h"
#include "sales/numbers.h"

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
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Ok);
    connect(ok, &QPushButton::clicked, this, &Tjh_xz_frm::accept);
    connect(cancel, &QPushButton::clicked, this, &Tjh_xz_frm::reject);
    // Focus and selection on the quantity let typing replace the 1 at once.
    m_quantity->setFocus();
    m_quantity->selectAll();
}

void Tjh_xz_frm::accept()
{
    // purchaseLine parses both texts; when it gives no line, purchaseLineRefusal words the reason,
    // the dialog stays open and m_line keeps its previous value.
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
