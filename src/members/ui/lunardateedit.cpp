#include "members/ui/lunardateedit.h"

#include "members/memberhooks.h"

#include <QMouseEvent>

namespace hy {

LunarDateEdit::LunarDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(QDate(1900, 1, 1));
    setMaximumDate(QDate(2099, 12, 31));
    connect(this, &QDateEdit::dateChanged, this, [this] { emit lunarTextChanged(lunarText()); });
}

QString LunarDateEdit::lunarText() const
{
    const QString lunar = memberLunarText(date());
    return lunar.isEmpty() ? QString() : QStringLiteral("农历：") + lunar;
}

void LunarDateEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace hy
