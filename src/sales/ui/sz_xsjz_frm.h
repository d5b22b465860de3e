#pragma once

#include <QDialog>

class QLineEdit;

namespace hy {

class IniStore;

// "自定义结账": the names of the three custom payment kinds (settings jzsz/zdingyi1..3).
class Tsz_xsjz_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tsz_xsjz_frm(IniStore &settings, QWidget *parent = nullptr);
    void accept() override;

private:
    IniStore &m_settings;
    QLineEdit *m_names[3];
};

} // namespace hy
