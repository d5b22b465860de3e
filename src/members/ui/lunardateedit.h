#pragma once

#include <QDate>
#include <QDateEdit>

namespace hy {

// The birthday box of the member add and the related-person editor: a date with its calendar, which tells
// the lunar date of the chosen day ("农历：yyyy-mm-dd", empty outside the lunar tables). A double click
// does nothing. The lowest date stands for "no date" and shows as an empty box; from there the first arrow
// key or the calendar starts at today, and a date typed is written over it whole (acceptWrittenDates).
class LunarDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit LunarDateEdit(QWidget *parent = nullptr);

    // The shown text of the chosen day's lunar date; empty when no date is set.
    QString lunarText() const;
    bool hasDate() const { return date() != minimumDate(); }
    // The chosen day, or an invalid date when none is set.
    QDate chosenDate() const { return hasDate() ? date() : QDate(); }
    void setChosenDate(const QDate &day) { setDate(day.isValid() ? day : minimumDate()); }

signals:
    void lunarTextChanged(const QString &text);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace hy
