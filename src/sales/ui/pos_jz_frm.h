#pragma once

#include "core/money.h"
#include "members/memberdesk.h"
#include "sales/payment.h"
#include "sales/saledraft.h"
#include "sales/ticketcheckout.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

#include <optional>

class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace hy {

class Database;

// The front desk's checkout "结账": the ticket's customer, 应收 (the lines' amounts), 优惠, the advance
// payment 预付 and 实收 = 应收 − 优惠 − 预付, the points, the sale's details and the payment. OK leaves the
// payment and the head for the front desk, which books the sale; the dialog writes nothing to the ticket.
class Tpos_jz_frm : public QDialog {
    Q_OBJECT
public:
    // draft: the ticket's lines and card-kind rules (for the points); ticketNo: the customer's ticket.
    Tpos_jz_frm(Database &db, qint64 customerId, qint64 ticketNo, const SaleDraft &draft, QWidget *parent = nullptr);

    // After OK.
    const Jzmx &payment() const { return m_payment; }
    SaleHead head() const;
    TicketAmounts amounts() const;
    PaymentKind paymentKind() const;
    const std::optional<MemberRecord> &customer() const { return m_customer; }

    // 实收 from 应收 − 优惠 − 预付, then the points (leaving 优惠 or 实收).
    void recomputeCharged();
    // The points from the current 实收 (every key in either box).
    void recomputePoints();
    void accept() override;

    DialogRunner dialogRunner;

private:
    void loadStaff();

    Database &m_db;
    const SaleDraft &m_draft;
    std::optional<MemberRecord> m_customer;
    Money m_receivable;
    Money m_prepaid;
    Jzmx m_payment;
    QList<qint64> m_staffIds;

    QLineEdit *m_discount;
    QLineEdit *m_charged;
    QLineEdit *m_points;
    QDateTimeEdit *m_date;
    QComboBox *m_rating;
    QComboBox *m_staff;
    QLineEdit *m_billNo;
    QPlainTextEdit *m_memo;
    QButtonGroup *m_kind;
    QLineEdit *m_copies;
    QPushButton *m_ok;
};

} // namespace hy
