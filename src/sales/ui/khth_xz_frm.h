#pragma once

#include "core/money.h"
#include "core/quantity.h"
#include "core/precision.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace hy {

// The return line dialog "客户退货选择": price, the category factor (shown for the total only), discount and
// quantity of one return line; 总价 = quantity x price x discount x category factor, cut by the shop's
// truncation setting.
class Tkhth_xz_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tkhth_xz_frm(const PrecisionSetting &truncation, QWidget *parent = nullptr);

    // The explanation (red for a product already on the list) and the values shown.
    void setExplanation(const QString &text, bool red);
    void setValues(Money price, Rate categoryFactor, Rate discount, Quantity quantity);

    Money price() const;       // read as money, invalid text 0
    Quantity quantity() const; // invalid text 0
    Rate discount() const;     // not a number: 1
    Money total() const { return m_total; }

private:
    void recompute();

    PrecisionSetting m_truncation;
    Money m_total;
    QLabel *m_text;
    QLineEdit *m_price;
    QLineEdit *m_category;
    QLineEdit *m_discount;
    QLineEdit *m_quantity;
    QLineEdit *m_totalBox;
};

} // namespace hy
