#pragma once

#include "core/money.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QWidget;

namespace hy {

// "信用卡卡号": the credit-card number of a payment (not checked). The mixed dialog hides the amount panel.
class Txinyongka_frm : public QDialog {
    Q_OBJECT
public:
    explicit Txinyongka_frm(QWidget *parent = nullptr);

    void setDue(Money due);
    void setAmountPanelVisible(bool visible);
    // The number as typed; it is kept only masked to its last four digits.
    QString cardNumber() const;

private:
    QWidget *m_panel;
    QLabel *m_dueLabel;
    QLineEdit *m_number;
};

} // namespace hy
