#pragma once

#include "members/memberdesk.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;

namespace hy {

class Database;

// "兑换赠品": the member handed over by the main window exchanges points for a product picked in the product
// picker's returning mode.
class Txs_zp_frm : public QDialog {
    Q_OBJECT
public:
    explicit Txs_zp_frm(Database &db, QWidget *parent = nullptr);

    void takeMember(const MemberRecord &member);
    void chooseGift();              // the search button beside "选择赠品："
    void setGift(qint64 productId); // what the picker returned
    void okClicked();               // "确定"

    qint64 giftId() const { return m_giftId; }
    DialogRunner dialogRunner;

private:
    Database &m_db;
    MemberRecord m_member;
    qint64 m_giftId = 0;
    QLineEdit *m_cardno;
    QLineEdit *m_name;
    QLineEdit *m_cardDate;
    QLineEdit *m_points;
    QLineEdit *m_gift;
    QLineEdit *m_pointsUsed;
    QDateTimeEdit *m_date;
    QPlainTextEdit *m_note;
};

} // namespace hy
