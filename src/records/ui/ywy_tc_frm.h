#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace hy {

class Tdm;

// "员工提成设置": the shop's commission rules (table xtsz), shown from the values in use and stored with
// CommissionSettings::save; the dialog closes after "修改成功" or "修改失败".
class Tywy_tc_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tywy_tc_frm(Tdm &module, QWidget *parent = nullptr);

    // The eight mode captions, in the order of their stored values.
    static QStringList modeCaptions();

private:
    void confirm();

    Tdm &m_module;
    QLineEdit *m_intro;
    QLineEdit *m_topUp;
    QLineEdit *m_countedTopUp;
    QButtonGroup *m_modes;
    QCheckBox *m_cardCheckout;
    QLineEdit *m_technician;
    QLineEdit *m_assistant;
    QLineEdit *m_apprentice;
};

// The main window's entrance: the right "员工提成设置", then the dialog.
void openCommissionSettings(Tdm &module, QWidget *parent);

} // namespace hy
