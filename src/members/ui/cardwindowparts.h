#pragma once

#include "members/cardsettings.h"

#include <QString>

class QComboBox;
class QDialog;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace hy {

// The parts the reader windows of both card kinds share, each added to the window's own layout.

// The card test window: "新卡" or "已发售的卡", and the number to write beside the number read.
struct CardNumberBoxes {
    QRadioButton *newCard;
    QRadioButton *issuedCard;
    QLineEdit *newNumber;
    QLineEdit *number;
};
CardNumberBoxes addCardNumberBoxes(QDialog *window, QVBoxLayout *layout);

// "4、写入卡号", "5、读出卡号" and "关闭" (which closes the window).
struct CardNumberButtons {
    QPushButton *write;
    QPushButton *read;
};
CardNumberButtons addCardNumberButtons(QDialog *window, QVBoxLayout *layout);

// The settings window's "保存", "取消" (which closes the window) and "读写卡".
struct CardSettingButtons {
    QPushButton *save;
    QPushButton *readWrite;
};
CardSettingButtons addCardSettingButtons(QDialog *window, QVBoxLayout *layout);

// The settings window's choice of driver ("读卡驱动": the simulated reader or a PC/SC reader) and, for PC/SC,
// of the reader among those pcscd lists now ("按通信端口" leaves the choice to the port).
struct ReaderDriverBoxes {
    QComboBox *driver;
    QComboBox *reader;
    ReaderDriver chosen() const;
};
ReaderDriverBoxes addReaderDriverBoxes(QDialog *window, QFormLayout *form, const ReaderDriver &stored);

// The settings window's note at its foot.
void addCardSettingNote(QDialog *window, QVBoxLayout *layout, const QString &text, bool wrap);

} // namespace hy
