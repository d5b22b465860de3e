#pragma once

#include "core/db.h"

#include <QDate>
#include <QPair>
#include <QString>
#include <QVector>

namespace hy {

// Month-day ranges ("MM-dd" text, both ends included); a window across the year's end has two.
using MonthDayRanges = QVector<QPair<QString, QString>>;

// One listed birthday: a member with a card, or a person related to a member (with the member's id, card
// number and card kind, and the person's own name, phone, description, address and birthdays).
struct BirthdayRow {
    qint64 id = 0;
    QString cardno, mingcheng, pinyin, cardkind, dianhua, area, dizhi;
    QDate buyfirst;
    QString nlbirthday;
    int iscc = 0;
};

// The birthdays of the coming days, for the reminders window and the main window's birthday timer.
class BirthdayQuery {
public:
    // today … today + days as month-day ranges, split at the year's end.
    static MonthDayRanges gregorianWindow(const QDate &today, int days);
    // The same in the lunar calendar, split when the two days' lunar years differ; none when either day lies
    // past the lunar tables.
    static MonthDayRanges lunarWindow(const QDate &today, int days);

    // The SELECT (members with a card, by buyfirst when iscc is 0 or empty, else by nlbirthday; united with the
    // related persons by their own dates; no duplicate rows) with its bounds bound. Columns as BirthdayRow.
    static QString sql(const Database &db, const QDate &today, int days, Params *params);
    static QVector<BirthdayRow> run(const Database &db, const QDate &today, int days);
};

} // namespace hy
