#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace hy {

class IniStore;

// "取整设置": whether sale and counted-goods amounts are cut, and at which place.
class TSetM0 : public QDialog {
    Q_OBJECT
public:
    explicit TSetM0(IniStore &settings, QWidget *parent = nullptr);

private:
    void confirm();

    IniStore &m_settings;
    QCheckBox *m_enabled;
    QLineEdit *m_place;
};

} // namespace hy
