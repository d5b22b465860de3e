#pragma once

#include "sales/productinfo.h"
#include "sales/purchase.h"

#include <QDialog>

class QLineEdit;

namespace hy {

// The line dialog "进货选择": the purchase price ("进价：", the product's cost price) and the quantity
// ("数量：", 1). "确定" refuses a quantity not above 0 or a negative price and stays open.
class Tjh_xz_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tjh_xz_frm(const ProductInfo &product, QWidget *parent = nullptr);

    // The line after OK.
    const PurchaseLine &line() const { return m_line; }
    void accept() override;

private:
    ProductInfo m_product;
    PurchaseLine m_line;
    QLineEdit *m_price;
    QLineEdit *m_quantity;
};

} // namespace hy
