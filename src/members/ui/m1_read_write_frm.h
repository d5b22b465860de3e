#pragma once

#include "members/cardsettings.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;
class QWidget;

namespace hy {

// "读写M1卡": writes a card number onto a Mifare 1 card (a new card also gets the shop's key A) and reads it
// back. F7 shows and hides the panel of the sector and trailer block, whose boxes save their setting when
// left.
class TM1_read_write_frm : public QDialog {
    Q_OBJECT
public:
    TM1_read_write_frm(int port, long baud, const QString &key, QWidget *parent = nullptr);

    void writeCardNumber();
    void readCardNumber();
    void togglePlacePanel();

    int port() const { return m_port; }
    long baud() const { return m_baud; }
    M1CardPlace place() const { return m_place; }

private:
    int m_port;
    long m_baud;
    QString m_key;
    M1CardPlace m_place;
    QRadioButton *m_newCard;
    QLineEdit *m_newNumber;
    QLineEdit *m_number;
    QWidget *m_placePanel;
    QLineEdit *m_sector;
    QLineEdit *m_block;
};

} // namespace hy
