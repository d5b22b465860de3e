#pragma once

#include "members/ui/cardwindowparts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace hy {

// "M1卡设置": the Mifare reader settings. The shop's key A and the factory key of the shop's blank cards are
// shown masked; a key that is not 12 hex digits is refused and the stored keys kept. "读写卡" opens the card
// test window with the port, baud and shop's key shown here, saved or not (the factory key as saved).
class TM1_seting_frm : public QDialog {
    Q_OBJECT
public:
    explicit TM1_seting_frm(QWidget *parent = nullptr);

    void save();
    void openReadWrite();

private:
    QComboBox *m_port;
    QComboBox *m_baud;
    QLineEdit *m_key;
    QLineEdit *m_factoryKey;
    QCheckBox *m_enabled;
    ReaderDriverBoxes m_driver;
};

} // namespace hy
