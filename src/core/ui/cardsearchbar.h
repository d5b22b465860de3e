#pragma once

#include <QObject>
#include <QString>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace hy {

// What the card settings allow at a member search: a reader to read with, and typing the card number.
struct CardControls {
    bool readerEnabled = false;
    bool typingAllowed = true;
};

// The card search of the member desk and the front desk: "读卡R", "请输入会员卡号：", the card box and "查找",
// added to a row the caller goes on filling. Without a reader "读卡R" is hidden (the row closes up); with one
// and typing not allowed, "查找" is hidden and the box is read-only, the member then found by reading the card
// only. applyToAll gives every bar of the program new controls at once (after the card settings changed).
class CardSearchBar : public QObject {
public:
    struct Names {
        QString readButton;
        QString cardBox;
        QString findButton;
    };
    CardSearchBar(QHBoxLayout *row, QWidget *parent, const Names &names, int boxMinimumWidth);
    ~CardSearchBar() override;

    QPushButton *readButton() const { return m_read; }
    QLineEdit *cardBox() const { return m_box; }
    QPushButton *findButton() const { return m_find; }

    void applyCardControls(const CardControls &controls);
    static void applyToAll(const CardControls &controls);

private:
    QPushButton *m_read;
    QLineEdit *m_box;
    QPushButton *m_find;
};

} // namespace hy
