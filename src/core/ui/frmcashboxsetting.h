#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace hy {

class IniStore;

// "钱箱设置": whether the checkout opens the cash drawer, its port and the printer's command set.
class TfrmCashBoxSetting : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCashBoxSetting(IniStore &settings, QWidget *parent = nullptr);

private:
    void confirm();

    IniStore &m_settings;
    QCheckBox *m_enabled;
    QComboBox *m_port;
    QComboBox *m_printerType;
};

} // namespace hy
