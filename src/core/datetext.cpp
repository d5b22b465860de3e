/*
 * Reads fixed-width date and time text digit by digit, with separators checked at fixed places,
 * and leaves range checks to QDate and QTime.
 */
#include "core/datetext.h"

namespace hy {

namespace {

// The number the digits at from..from+count spell; -1 when any is no digit.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        // Callers check the length first, so every index stays inside the text.
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

} // namespace

std::optional<QDate> plainDate(QStringView text)
{
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    const int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
    // Year 0 is refused here; a month or day of 00 passes and fails isValid(), as does
    // "2023-02-30".
    if (y <= 0 || m < 0 || d < 0)
        return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> plainTime(QStringView text)
{
    if (text.size() != 8 || text.at(2) != u':' || text.at(5) != u':')
        return std::nullopt;
    const int h = digits(text, 0, 2), m = digits(text, 3, 2), s = digits(text, 6, 2);
    if (h < 0 || m < 0 || s < 0)
        return std::nullopt;
    const QTime time(h, m, s);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace hy
