#pragma once

#include "core/money.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace hy {

// "现金结账": the amount received and the change. OK refuses a change below 0 ("收款金额不够，不能结帐。").
class Txianjinejz_frm : public QDialog {
    Q_OBJECT
public:
    explicit Txianjinejz_frm(QWidget *parent = nullptr);

    // The amount due (消费金额 lbljine).
    void setDue(Money due);
    Money due() const { return m_due; }
    // 收款金额 as typed (unreadable text counts as 0) and the change it leaves.
    Money received() const;
    Money change() const { return received() - m_due; }

    // Leaving 收款金额: 找零金额 = received - due.
    void updateChange();
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Money m_due;
    QLabel *m_dueLabel;
    QLineEdit *m_received;
    QLineEdit *m_change;
};

} // namespace hy
