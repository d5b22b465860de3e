#pragma once

#include "core/money.h"

#include <QDialog>

class QLineEdit;

namespace hy {

// The refund kind "退款类型选择": the total refunded, split between cash and the member card. OK only when
// the parts add up to the total (neither negative, the card part not above it).
class Tfrmtklx : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmtklx(Money total, QWidget *parent = nullptr);

    Money total() const { return m_total; }
    Money card() const;
    Money cash() const;
    // Leaving 会员卡: 现金 becomes the rest of the total.
    void cardLeft();
    void accept() override;

private:
    Money m_total;
    QLineEdit *m_totalBox;
    QLineEdit *m_cash;
    QLineEdit *m_card;
};

} // namespace hy
