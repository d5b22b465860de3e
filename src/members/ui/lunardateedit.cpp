#include "members/ui/lunardateedit.h"

#include "core/clock.h"
#include "core/ui/datebox.h"
#include "members/memberhooks.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace hy {

LunarDateEdit::LunarDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(QDate(1900, 1, 1));
    setMaximumDate(QDate(2099, 12, 31));
    setSpecialValueText(QStringLiteral(" "));
    calendarWidget()->installEventFilter(this);
    acceptWrittenDates(this);
    connect(this, &QDateEdit::dateChanged, this, [this] { emit lunarTextChanged(lunarText()); });
}

QString LunarDateEdit::lunarText() const
{
    const QString lunar = hasDate() ? memberLunarText(date()) : QString();
    return lunar.isEmpty() ? QString() : QStringLiteral("农历：") + lunar;
}

void LunarDateEdit::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

void LunarDateEdit::keyPressEvent(QKeyEvent *event)
{
    // Typed digits never arrive here: the written-date filter takes them, whole dates over the empty box.
    if (!hasDate()) {
        const int key = event->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            setDate(Clock::today());
            setSelectedSection(QDateTimeEdit::YearSection);
            return; // the first step shows today
        }
    }
    QDateEdit::keyPressEvent(event);
}

bool LunarDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The calendar of an empty box opens on today's month, not on the lowest date's.
    if (watched == calendarWidget() && event->type() == QEvent::Show && !hasDate()) {
        const QDate today = Clock::today();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

} // namespace hy
