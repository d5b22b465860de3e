#pragma once

#include "members/memberdesk.h"
#include "members/transfer.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace hy {

// "会员卡转账": moves stored value and vouchers from the member the list handed over to another card.
class Tcard_operate_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tcard_operate_frm(const MemberRecord &payer, QWidget *parent = nullptr);

    // Runs the receiver picker (tests pick and close it).
    DialogRunner dialogRunner;

    // "查找": the picker; its member becomes the receiver, or the receiver is emptied.
    void findReceiver();
    void takeReceiver(const std::optional<MemberRecord> &receiver);
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Money typed(const QLineEdit *box) const;

    TransferSide m_payer;
    TransferSide m_receiver;
    QLineEdit *m_receiverName;
    QLineEdit *m_receiverCard;
    QLineEdit *m_receiverBalance;
    QLineEdit *m_receiverVouchers;
    QLineEdit *m_amount;
    QLineEdit *m_vouchers;
    QDateEdit *m_date;
    QLineEdit *m_remark;
    QRadioButton *m_all;
    QRadioButton *m_part;
    QPushButton *m_ok;
};

} // namespace hy
