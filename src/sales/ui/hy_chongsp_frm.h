#pragma once

#include "core/helpers.h"
#include "members/memberdesk.h"
#include "sales/countedgoods.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace hy {

// "会员充次": the member buys uses of a service or goods kept at the shop.
class Thy_chongsp_frm : public QDialog {
    Q_OBJECT
public:
    explicit Thy_chongsp_frm(const MemberRecord &member, QWidget *parent = nullptr);

    // The hand-over's public field.
    qint64 MemberId = 0;
    // Runs the product picker (tests pick and close it).
    DialogRunner dialogRunner;

    // "查找": the product picker, then the uses the member still holds of the picked goods.
    void findGoods();
    // A goods chosen (the picker's result): the question about uses left, then the boxes.
    void takeGoods(qint64 goodsId);
    void save();
    bool booked() const { return m_booked; }

private:
    void quantityEdited();
    void amountEdited();
    QHash<QString, QString> receiptSample() const;

    MemberRecord m_member;
    TStaffList m_staffList;
    QLineEdit *m_goods;
    QPushButton *m_find;
    QLineEdit *m_quantity;
    QLineEdit *m_amount;
    QDateEdit *m_date;
    QComboBox *m_staff;
    QComboBox *m_handling;
    QLineEdit *m_commission;
    QCheckBox *m_print;
    QPushButton *m_ok;
    qint64 m_goodsId = 0;
    Money m_unitPrice;
    // The uses the member held of the picked goods when it was picked ("[剩余次数]" adds them).
    Quantity m_remaining;
    bool m_booked = false;
};

} // namespace hy
