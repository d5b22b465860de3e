#pragma once

#include "core/money.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QWidget;

namespace hy {

// "临时客户增加": a walk-in customer's name, sex, prepayment and phone. The dialog checks nothing; the
// front desk and the quick sale write the customer from its boxes.
class Thy_tempadd_frm : public QDialog {
    Q_OBJECT
public:
    explicit Thy_tempadd_frm(QWidget *parent = nullptr);

    void setName(const QString &name);       // the caller's preset ("临时客户" + the ticket number)
    void setPrepaymentVisible(bool visible); // the quick sale hides 预付金

    QString name() const;
    QString sex() const;
    // 预付金 as typed; empty or unreadable text counts as 0.
    Money prepayment() const;
    QString phone() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_name;
    QComboBox *m_sex;
    QWidget *m_prepayRow;
    QLineEdit *m_prepay;
    QLineEdit *m_phone;
};

} // namespace hy
