#pragma once

#include "members/memberdesk.h"

#include <QDialog>

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;

namespace hy {

// "积分赠送": points given by hand, with a reason (a negative number deducts).
class Txs_jf_frm : public QDialog {
    Q_OBJECT
public:
    explicit Txs_jf_frm(const MemberRecord &member, QWidget *parent = nullptr);
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MemberRecord m_member;
    QLineEdit *m_points;
    QPlainTextEdit *m_reason;
    QDateTimeEdit *m_date;
};

} // namespace hy
