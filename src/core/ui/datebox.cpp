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

bool isSeparator(QChar c) { return c == u'-' || c == u'/' || c == u'.' || c == u' ' || c == u':'; }

// What a run of typed keys makes of the date the box showed when the typing began.
struct Typing {
    QHash<int, int> values; // by QDateTimeEdit::Section
    int part = 0;           // the part the next digit goes to
    QString digits;         // typed so far for that part
    bool endedItself = false;
    bool typedDay = false;
    bool beyondLastPart = false; // a digit came after the last part
    QString refusal;
};

class WrittenDates : public QObject {
public:
    explicit WrittenDates(QDateTimeEdit *box) : QObject(box), m_box(box) { setObjectName(QStringLiteral("writtenDates")); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Entered by Tab or as the window opens, the typing writes the whole date; by a click, from the part
            // clicked (read when the typing starts, once the box has placed its cursor).
            m_typing = false;
            m_fromFirstPart = static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason;
            return false;
        case QEvent::MouseButtonPress:
            m_typing = false;
            m_fromFirstPart = false;
            return false;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            const bool plain = !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
            if (plain && text.size() == 1 && text[0].unicode() < 128 && (text[0].isDigit() || isSeparator(text[0]))) {
                type(text[0]);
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
    void type(QChar key)
    {
        if (!m_typing) { // a new date: from the first part, or from the part the cursor stands in
            m_typing = true;
            m_firstPart = m_fromFirstPart ? 0 : qMax(0, m_box->currentSectionIndex());
            m_keys.clear();
            m_base = m_box->dateTime();
        }
        QString keys = m_keys + key;
        Typing typed = replay(keys, m_firstPart);
        // Started at a later part, keys that part cannot take, or a first run of more digits than it holds, are a
        // whole date being typed.
        if (m_firstPart > 0 && (!typed.refusal.isEmpty() || typed.beyondLastPart || firstRun(keys) > widthAt(m_firstPart))) {
            if (Typing whole = replay(keys, 0); whole.refusal.isEmpty() && !whole.beyondLastPart) {
                m_firstPart = 0;
                typed = whole;
            }
        }
        if (typed.beyondLastPart) { // a digit after a whole date starts the date again
            m_firstPart = 0;
            m_base = m_box->dateTime();
            keys = key;
            typed = replay(keys, 0);
        }
        if (!typed.refusal.isEmpty()) {
            QApplication::beep();
            return tell(typed.refusal);
        }
        m_keys = keys;
        show(typed, key.isDigit());
    }

    static qsizetype firstRun(const QString &keys)
    {
        qsizetype run = 0;
        while (run < keys.size() && keys[run].isDigit())
            ++run;
        return run;
    }

    int widthAt(int part) const
    {
        const std::optional<PartRule> rule = ruleFor(m_box->sectionAt(part));
        return rule ? rule->width : 0;
    }

    Typing replay(const QString &keys, int firstPart) const
    {
        Typing t;
        t.part = firstPart;
        t.values[QDateTimeEdit::YearSection] = m_base.date().year();
        t.values[QDateTimeEdit::MonthSection] = m_base.date().month();
        t.values[QDateTimeEdit::DaySection] = m_base.date().day();
        t.values[QDateTimeEdit::HourSection] = m_base.time().hour();
        t.values[QDateTimeEdit::MinuteSection] = m_base.time().minute();
        t.values[QDateTimeEdit::SecondSection] = m_base.time().second();
        for (QChar key : keys) {
            const std::optional<PartRule> rule = t.part < m_box->sectionCount() ? ruleFor(m_box->sectionAt(t.part)) : std::nullopt;
            const QString name = rule ? QString::fromUtf16(rule->name) : QString();
            if (!key.isDigit()) {
                if (t.endedItself) { // the part already ended at its width or its range: the separator confirms it
                    t.endedItself = false;
                    continue;
                }
                if (!rule || t.digits.isEmpty())
                    continue; // nothing typed for this part yet: a separator has nothing to end
                if (t.digits.toInt() < rule->lowest || (rule->section == QDateTimeEdit::YearSection && t.digits.size() < rule->width)) {
                    t.refusal = QStringLiteral("“%1”不是有效的%2").arg(t.digits, name);
                    return t;
                }
                ++t.part;
                t.digits.clear();
                continue;
            }
            if (!rule) {
                if (t.part >= m_box->sectionCount())
                    t.beyondLastPart = true;
                else
                    t.refusal = QStringLiteral("此处不能输入数字");
                return t;
            }
            const QString digits = t.digits + key;
            const int value = digits.toInt();
            if (value > rule->highest || (digits.size() == rule->width && value < rule->lowest)) {
                t.refusal = QStringLiteral("“%1”不是有效的%2").arg(digits, name);
                return t;
            }
            if (rule->section == QDateTimeEdit::YearSection && digits.size() == rule->width
                && (value < m_box->minimumDate().year() || value > m_box->maximumDate().year())) {
                t.refusal = QStringLiteral("年份须在%1至%2之间").arg(m_box->minimumDate().year()).arg(m_box->maximumDate().year());
                return t;
            }
            t.digits = digits;
            t.endedItself = digits.size() == rule->width || value * 10 > rule->highest;
            // A year shows once it is whole; the shorter parts show at every digit that makes one.
            if ((rule->section != QDateTimeEdit::YearSection || t.endedItself) && value >= rule->lowest)
                t.values[rule->section] = value;
            t.typedDay = t.typedDay || rule->section == QDateTimeEdit::DaySection;
            if (t.endedItself) {
                ++t.part;
                t.digits.clear();
            }
        }
        return t;
    }

    void show(Typing typed, bool digitTyped)
    {
        const int year = typed.values[QDateTimeEdit::YearSection];
        const int month = typed.values[QDateTimeEdit::MonthSection];
        const int day = typed.values[QDateTimeEdit::DaySection];
        const int lastDay = QDate(year, month, 1).daysInMonth();
        m_box->setDateTime(QDateTime(QDate(year, month, qMin(day, lastDay)),
                                     QTime(typed.values[QDateTimeEdit::HourSection], typed.values[QDateTimeEdit::MinuteSection],
                                           typed.values[QDateTimeEdit::SecondSection])));
        if (m_box->sectionCount() > 0)
            m_box->setSelectedSection(m_box->sectionAt(qMin(typed.part, m_box->sectionCount() - 1)));
        // A typed day the month lacks is corrected where the operator sees it; a day kept from before (the month
        // typed first) simply follows the month, the day is typed next.
        if (day > lastDay && typed.typedDay && digitTyped) {
            m_box->setSelectedSection(QDateTimeEdit::DaySection); // the corrected day is the one marked
            tell(QStringLiteral("%1年%2月没有%3日，已改为%2月%4日").arg(year).arg(month).arg(day).arg(lastDay));
        }
    }

    void tell(const QString &text) { QToolTip::showText(m_box->mapToGlobal(QPoint(0, m_box->height())), text, m_box); }

    QDateTimeEdit *m_box;
    bool m_typing = false;
    bool m_fromFirstPart = true;
    int m_firstPart = 0;
    QString m_keys;
    QDateTime m_base;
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
