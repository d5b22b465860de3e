#pragma once

#include "core/ui/dialogrunner.h"

#include <QDialog>

class QLineEdit;

namespace hy {

class Database;

// "会员输入密码": the member's password before the stored value is touched. OK verifies the typed text
// against Password (a legacy plain value is replaced by its hash in hy.mm of MemberId); every wrong entry
// says "密码不正确，请重新输入", and the eleventh closes the prompt as cancelled.
class Thy_pass_frm : public QDialog {
    Q_OBJECT
public:
    explicit Thy_pass_frm(Database &db, QWidget *parent = nullptr);

    QString Password; // the member's stored hy.mm
    qint64 MemberId = 0;
    int WrongCount = 0;

    void accept() override;

private:
    Database &m_db;
    QLineEdit *m_edit;
};

// Asks for the member's password when one is set: true when there is none or it was typed right.
bool promptMemberPassword(Database &db, qint64 memberId, const QString &stored, QWidget *parent, const DialogRunner &runner = {});

} // namespace hy
