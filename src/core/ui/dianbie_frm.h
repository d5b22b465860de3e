#pragma once

#include <QDialog>

class QLineEdit;

namespace hy {

// "店别": the store identifier printed slips show.
class Tdianbie_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tdianbie_frm(QWidget *parent = nullptr);

    void save();

private:
    QLineEdit *m_edit;
};

} // namespace hy
