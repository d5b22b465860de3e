#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace hy {

// Chinese lunar calendar by the published tables for the lunar years 1901-2050, which cover the Gregorian days
// 1901-01-01 (lunar 1900-11-11) to 2051-02-10 (lunar 2050-12-29).

struct LunarDate {
    int year = 0;
    int month = 0; // 1-12; a day in a leap month carries the number of the month before it
    int day = 0;
    bool inLeapMonth = false;
    friend bool operator==(const LunarDate &, const LunarDate &) = default;
};

// The month that a leap month follows in that lunar year, 0 when the year has none (also outside 1901-2050).
int LunarLeapMonth(int year);

// Low 16 bits: the days of the month (29 or 30). High 16 bits: the days of the leap month that follows it when the
// month is the year's leap month, else 0. Years outside 1901-2050 give 30 and no leap month.
quint32 LunarMonthDays(int year, int month);

// Days of the lunar year, leap month included (353 to 385 inside the tables).
int LunarYearDays(int year);

// The lunar date of the day dayCount days after 1901-01-01; nothing outside the tables (below 0, after 2051-02-10).
std::optional<LunarDate> DaysToLunarDate(int dayCount);

// The lunar date as "yyyy-mm-dd" (no leap mark); empty text for an invalid date or one outside the tables, so
// birthday reminders never match it.
QString SolarToLunarText(const QDate &date);
// The time of day does not count.
QString SolarToLunarText(const QDateTime &dateTime);

} // namespace hy
