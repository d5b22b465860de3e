#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace hy {

// "读写IC卡": writes a card number onto an SLE4442 card (a new card also gets the shop's card password) and
// reads it back. It works on the reader its opener opened and closes that reader when it closes.
class TIC_read_write_frm : public QDialog {
    Q_OBJECT
public:
    // handle: an open SLE4442 reader; passwordSetting: the stored IC_setting/mm text.
    TIC_read_write_frm(int handle, const QString &passwordSetting, QWidget *parent = nullptr);
    ~TIC_read_write_frm() override;

    void writeCardNumber();
    void readCardNumber();
    void done(int result) override;

private:
    void closeReader();

    int m_handle;
    QString m_passwordSetting;
    QRadioButton *m_newCard;
    QRadioButton *m_issuedCard;
    QLineEdit *m_newNumber;
    QLineEdit *m_number;
};

} // namespace hy
