#pragma once

#include "core/money.h"
#include "members/memberdesk.h"
#include "sales/salecommit.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace hy {

// "会员快速结账": the amount to charge, and the member's balance and vouchers before and after (vouchers
// first), as the desk shows the member. "确定" needs balance and vouchers to cover the amount, then books the
// sale; a failure keeps the dialog open with its text, and one that may have been booked disables "确定".
class Tfrm_QuickJZ : public QDialog {
    Q_OBJECT
public:
    Tfrm_QuickJZ(Database &db, const MemberRecord &member, QWidget *parent = nullptr);

    // The amount typed; nothing when the box holds no amount above 0.
    std::optional<Money> amount() const;
    void recompute(); // on every change of the amount
    void accept() override;
    // The member's balance and vouchers read again; true when another counter had changed them.
    bool reloadFigures();
    // The booked sale, once the dialog was accepted (the receipt is the caller's).
    const SaleOutcome &outcome() const { return m_outcome; }

private:
    Database &m_db;
    MemberRecord m_member;
    QLineEdit *m_amount;
    QLineEdit *m_balance;
    QLineEdit *m_vouchers;
    QLineEdit *m_balanceAfter;
    QLineEdit *m_vouchersAfter;
    QPushButton *m_ok;
    SaleOutcome m_outcome;
    bool m_booked = false; // booked, or perhaps booked: 确定 books nothing any more
};

} // namespace hy
