#pragma once

#include "members/memberdesk.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;

namespace hy {

class Database;

// "补/换卡": the member keeps the record and gets a new card number and password. OK checks the input, then
// books the replacement in one transaction (changehycardno row, hy.cardno, hy.mm); a number another member
// holds is refused and the dialog stays open.
class Tbuka_frm : public QDialog {
    Q_OBJECT
public:
    Tbuka_frm(Database &db, const MemberRecord &member, QWidget *parent = nullptr);

    void accept() override;

private:
    Database &m_db;
    MemberRecord m_member;
    QLineEdit *m_newCardNo;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    QLineEdit *m_remark;
    QDateEdit *m_date;
};

} // namespace hy
