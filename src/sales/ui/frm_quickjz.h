#pragma once

#include "core/money.h"

#include <QDialog>

class QLineEdit;

namespace hy {

// "会员快速结账": the amount to charge, and the member's balance and vouchers before and after (vouchers
// first). "确定" needs balance and vouchers to cover the amount.
class Tfrm_QuickJZ : public QDialog {
    Q_OBJECT
public:
    Tfrm_QuickJZ(Money balance, Money vouchers, QWidget *parent = nullptr);

    // The amount typed; nothing when the box holds no amount above 0.
    std::optional<Money> amount() const;
    void recompute(); // on every change of the amount
    void accept() override;

private:
    Money m_balance;
    Money m_vouchers;
    QLineEdit *m_amount;
    QLineEdit *m_balanceAfter;
    QLineEdit *m_vouchersAfter;
};

} // namespace hy
