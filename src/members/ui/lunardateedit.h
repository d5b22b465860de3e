#pragma once

#include <QDateEdit>

namespace hy {

// The birthday box of the member add and the related-person editor: a date with its calendar, which tells
// the lunar date of the chosen day ("农历：yyyy-mm-dd", empty outside the lunar tables). A double click
// does nothing.
class LunarDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit LunarDateEdit(QWidget *parent = nullptr);

    // The shown text of the chosen day's lunar date.
    QString lunarText() const;

signals:
    void lunarTextChanged(const QString &text);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace hy
