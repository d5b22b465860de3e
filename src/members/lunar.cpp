/*
 * Converts a Gregorian date to a lunar date by counting days from 1901-01-01 and walking the
 * packed per-year tables. LunarLeapMonth and LunarMonthDays decode one year's nibble and month
 * word, and LunarYearDays sums them. DaysToLunarDate takes away whole years, then months, from the
 * day count, and SolarToLunarText bounds and formats the result.
 */
#include "members/lunar.h"

#include "members/lunartables.h"

namespace hy {

namespace {

using namespace lunar_detail;

const QDate kTableStart(1901, 1, 1);
// Lunar 1901-01-01 is day 49; the 150 lunar years end after day 54 827 (2051-02-10).
constexpr int kNewYear1901 = 49;
constexpr int kLastDay = 54827;

bool inTables(int year) { return year >= kFirstYear && year < kFirstYear + kYearCount; }

int daysOfBit(quint16 word, int bit) { return (word >> bit) & 1 ? 30 : 29; }

} // namespace

int LunarLeapMonth(int year)
{
    if (!inTables(year))
        return 0;
    const int offset = year - kFirstYear;
    const quint8 b = kLeapNibbles[offset / 2];
    return offset % 2 == 0 ? b >> 4 : b & 0x0F;
}

quint32 LunarMonthDays(int year, int month)
{
    if (!inTables(year))
        return 30;
    const quint16 word = kMonthWords[year - kFirstYear];
    const int leap = LunarLeapMonth(year);
    // Months after the leap month sit one bit lower, because the leap month takes the bit after
    // its namesake: with leap 4, month 4 is bit 12, the leap month bit 11 and month 5 bit 10.
    const int bit = (leap == 0 || month <= leap) ? 16 - month : 15 - month;
    const quint32 days = daysOfBit(word, bit);
    const quint32 leapDays = (leap != 0 && month == leap) ? daysOfBit(word, 15 - leap) : 0;
    return (leapDays << 16) | days;
}

int LunarYearDays(int year)
{
    int sum = 0;
    for (int m = 1; m <= 12; ++m) {
        const quint32 v = LunarMonthDays(year, m);
        sum += int(v & 0xFFFF) + int(v >> 16);
    }
    return sum;
}

std::optional<LunarDate> DaysToLunarDate(int dayCount)
{
    // Past the last table year the year walk would run on default month lengths and give a made-up date.
    if (dayCount < 0 || dayCount > kLastDay)
        return std::nullopt;
    // Gregorian 1901 begins in lunar 1900: an eleventh month of 29 days from its 11th day, then a twelfth of 30.
    if (dayCount < 19)
        return LunarDate{1900, 11, dayCount + 11, false};
    // Day 19 is the twelfth month's 1st and day 48 its 30th; day 49 begins lunar 1901.
    if (dayCount < kNewYear1901)
        return LunarDate{1900, 12, dayCount - 18, false};

    int n = dayCount - kNewYear1901;
    LunarDate d{kFirstYear, 1, 1, false};
    while (n >= LunarYearDays(d.year)) {
        n -= LunarYearDays(d.year);
        ++d.year;
    }
    const int leap = LunarLeapMonth(d.year);
    // Ends within the year, since the year walk left n below the year's length with the leap month
    // counted.
    for (;;) {
        const quint32 v = LunarMonthDays(d.year, d.month);
        const int days = int(v & 0xFFFF);
        if (n < days)
            break;
        n -= days;
        if (d.month == leap) {
            const int leapDays = int(v >> 16);
            if (n < leapDays) {
                d.inLeapMonth = true;
                break;
            }
            n -= leapDays;
        }
        ++d.month;
    }
    // The day starts at 1, so a remainder of 0 is the month's first day.
    d.day += n;
    return d;
}

QString SolarToLunarText(const QDate &date)
{
    if (!date.isValid())
        return {};
    const qint64 n = kTableStart.daysTo(date);
    // Bounded before the int cast, so a far-off date cannot overflow it.
    if (n < 0 || n > kLastDay)
        return {};
    const auto d = DaysToLunarDate(int(n));
    if (!d)
        return {};
    return QStringLiteral("%1-%2-%3").arg(d->year).arg(d->month, 2, 10, QLatin1Char('0')).arg(d->day, 2, 10, QLatin1Char('0'));
}

QString SolarToLunarText(const QDateTime &dateTime) { return SolarToLunarText(dateTime.date()); }

} // namespace hy
