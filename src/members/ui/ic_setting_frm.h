#pragma once

#include "members/ui/cardwindowparts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace hy {

// "ic卡设置": the SLE4442 reader settings. The shop's card password is shown masked as three decimal bytes; an
// invalid entry is refused and the stored password kept. "读写卡" opens the reader and the card test window.
class Tic_setting_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tic_setting_frm(QWidget *parent = nullptr);

    void save();
    void openReadWrite();

private:
    void load();

    QLineEdit *m_password[3];
    QComboBox *m_model;
    QComboBox *m_port;
    QComboBox *m_baud;
    QCheckBox *m_enabled;
    ReaderDriverBoxes m_driver;
};

} // namespace hy
