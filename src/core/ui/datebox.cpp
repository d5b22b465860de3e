#include "core/ui/datebox.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

#include <optional>

namespace hy {

namespace {

struct PartRule {
    QDateTimeEdit::Section section;
    int width;
    int lowest;
    int highest;
    const char16_t *name;
};

// The parts a typed date fills; a box part outside this table (a 12-hour mark) ends the typing there.
std::optional<PartRule> ruleFor(QDateTimeEdit::Section section)
{
    switch (section) {
    case QDateTimeEdit::YearSection:
        return PartRule{section, 4, 0, 9999, u"年份"};
    case QDateTimeEdit::MonthSection:
        return PartRule{section, 2, 1, 12, u"月份"};
    case QDateTimeEdit::DaySection:
        return PartRule{section, 2, 1, 31, u"日"};
    case QDateTimeEdit::HourSection:
        return PartRule{section, 2, 0, 23, u"小时"};
    case QDateTimeEdit::MinuteSection:
        return PartRule{section, 2, 0, 59, u"分钟"};
    case QDateTimeEdit::SecondSection:
        return PartRule{section, 2, 0, 59, u"秒"};
    default:
        return std::nullopt;
    }
}

bool isSeparator(QChar c)
{
    return c == u'-' || c == u'/' || c == u'.' || c == u' ' || c == u':';
}

class WrittenDates : public QObject {
public:
    explicit WrittenDates(QDateTimeEdit *box) : QObject(box), m_box(box) { setObjectName(QStringLiteral("writtenDates")); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
            m_typing = false;
            m_fromFirstPart = true;
            return false;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            const bool plain = !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
            if (plain && text.size() == 1 && (text[0].isDigit() || isSeparator(text[0])) && text[0].unicode() < 128) {
                if (!m_typing)
                    start();
                if (text[0].isDigit())
                    digit(text[0].unicode() - u'0');
                else
                    separator();
                return true;
            }
            // Any other key (an arrow, Up/Down, Backspace) leaves the typed date as it stands; typing after it
            // starts at the part the cursor then stands in.
            m_typing = false;
            m_fromFirstPart = false;
            return false;
        }
        default:
            return false;
        }
    }

private:
    void start()
    {
        m_typing = true;
        m_part = m_fromFirstPart ? 0 : qMax(0, m_box->currentSectionIndex());
        m_digits.clear();
        m_endedItself = false;
        m_typedDay = false;
        m_values.clear();
        const QDateTime shown = m_box->dateTime();
        m_values[QDateTimeEdit::YearSection] = shown.date().year();
        m_values[QDateTimeEdit::MonthSection] = shown.date().month();
        m_values[QDateTimeEdit::DaySection] = shown.date().day();
        m_values[QDateTimeEdit::HourSection] = shown.time().hour();
        m_values[QDateTimeEdit::MinuteSection] = shown.time().minute();
        m_values[QDateTimeEdit::SecondSection] = shown.time().second();
        select();
    }

    std::optional<PartRule> currentRule() const
    {
        return m_part < m_box->sectionCount() ? ruleFor(m_box->sectionAt(m_part)) : std::nullopt;
    }

    void digit(int d)
    {
        if (m_part >= m_box->sectionCount()) { // the whole date is typed: a further digit starts it again
            m_fromFirstPart = true;
            start();
        }
        const std::optional<PartRule> rule = currentRule();
        if (!rule)
            return refuse(QStringLiteral("此处不能输入数字"));
        const QString typed = m_digits + QChar(u'0' + d);
        const int value = typed.toInt();
        if (value > rule->highest || (typed.size() == rule->width && value < rule->lowest))
            return refuse(QStringLiteral("“%1”不是有效的%2").arg(typed, QString::fromUtf16(rule->name)));
        if (rule->section == QDateTimeEdit::YearSection && typed.size() == rule->width
            && (value < m_box->minimumDate().year() || value > m_box->maximumDate().year()))
            return refuse(QStringLiteral("年份须在%1至%2之间")
                              .arg(m_box->minimumDate().year())
                              .arg(m_box->maximumDate().year()));
        m_digits = typed;
        m_endedItself = typed.size() == rule->width || value * 10 > rule->highest;
        // A year shows once it is whole; the shorter parts show at every digit.
        if ((rule->section != QDateTimeEdit::YearSection || m_endedItself) && value >= rule->lowest)
            m_values[rule->section] = value;
        if (rule->section == QDateTimeEdit::DaySection)
            m_typedDay = true;
        if (m_endedItself)
            nextPart();
        show();
    }

    void separator()
    {
        if (m_endedItself) { // the part already ended at its width or its range: the separator confirms it
            m_endedItself = false;
            return;
        }
        const std::optional<PartRule> rule = currentRule();
        if (!rule || m_digits.isEmpty())
            return; // nothing typed for this part yet: a separator has nothing to end
        if (m_digits.toInt() < rule->lowest || (rule->section == QDateTimeEdit::YearSection && m_digits.size() < rule->width))
            return refuse(QStringLiteral("“%1”不是有效的%2").arg(m_digits, QString::fromUtf16(rule->name)));
        nextPart();
        show();
    }

    void nextPart()
    {
        ++m_part;
        m_digits.clear();
    }

    void show()
    {
        const int year = m_values[QDateTimeEdit::YearSection];
        const int month = m_values[QDateTimeEdit::MonthSection];
        int day = m_values[QDateTimeEdit::DaySection];
        const int lastDay = QDate(year, month, 1).daysInMonth();
        QString note;
        if (day > lastDay) {
            // A day typed that the month lacks is corrected where the operator sees it; a day kept from before
            // (the month typed first) simply follows the month, the day is typed next.
            if (m_typedDay)
                note = QStringLiteral("%1年%2月没有%3日，已改为%2月%4日").arg(year).arg(month).arg(day).arg(lastDay);
            day = lastDay;
            m_values[QDateTimeEdit::DaySection] = day;
        }
        const QDateTime typed(QDate(year, month, day),
                              QTime(m_values[QDateTimeEdit::HourSection], m_values[QDateTimeEdit::MinuteSection],
                                    m_values[QDateTimeEdit::SecondSection]));
        m_box->setDateTime(typed);
        select();
        if (!note.isEmpty())
            tell(note);
    }

    void select()
    {
        if (m_box->sectionCount() > 0)
            m_box->setSelectedSection(m_box->sectionAt(qMin(m_part, m_box->sectionCount() - 1)));
    }

    void refuse(const QString &why)
    {
        QApplication::beep();
        tell(why);
    }

    void tell(const QString &text)
    {
        QToolTip::showText(m_box->mapToGlobal(QPoint(0, m_box->height())), text, m_box);
    }

    QDateTimeEdit *m_box;
    bool m_typing = false;
    bool m_fromFirstPart = true;
    int m_part = 0;
    QString m_digits;
    bool m_endedItself = false;
    bool m_typedDay = false;
    QHash<int, int> m_values;
};

} // namespace

void acceptWrittenDates(QDateTimeEdit *box)
{
    auto *filter = new WrittenDates(box);
    box->installEventFilter(filter);
    if (QLineEdit *text = box->findChild<QLineEdit *>())
        text->installEventFilter(filter); // a click lands on the box's own text
}

} // namespace hy
