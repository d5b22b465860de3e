#pragma once

#include "core/db.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace hy {

// The shop's own reminders (table ohterhytixing) and the persons related to a member (table hy_others).

enum class ReminderMode { Once = 0, Weekly = 1, Monthly = 2 }; // fs

// The list's "提醒日期": "一次提醒：日期" + date, "每周" + digits + "提醒", "每月" + day + "号提醒".
QString reminderDateText(int fs, const QString &qtriqi);
// Whether a reminder is due on a day: once on its date, weekly on its weekdays' digits (Monday 1), monthly
// on its day of the month. A monthly day that is no whole number is never due.
bool reminderDue(int fs, const QString &qtriqi, const QDate &day);
// The ids of the reminders due on the day, in id order.
QList<qint64> dueReminderIds(const Database &db, const QDate &day);

// The weekly page's ticks, 周一 … 周七 in list order, as their digits ("周一", "周三", "周七" → "137").
QString weekdayDigits(const QList<bool> &ticked);

struct ReminderInput {
    QString memberName; // hymc
    QString cardno;     // hycard
    QString title;      // content (required)
    QString details;    // context
    QDate date;         // riqi, and qtriqi of a one-off reminder
    ReminderMode mode = ReminderMode::Once;
    QList<bool> weekdays; // weekly: seven ticks
    int monthDay = 1;     // monthly: 1 … 31
};
inline const QString kReminderTitleRequired = QStringLiteral("提醒标题为必填项");
// Stores a reminder; the title must not be empty and every text must fit its column ("提醒标题不能超过100个字符")
// (Refusal-free: returns the refusal text, empty when stored).
QString addReminder(Database &db, const ReminderInput &input);
void deleteReminder(Database &db, qint64 id);

// "查询": the name of the member holding exactly this card number; nullopt when none.
std::optional<QString> memberNameByCard(const Database &db, const QString &cardno);
inline const QString kReminderCardNotFound = QStringLiteral("没有查找到会员卡编号，请确认会员卡是否正确");

struct RelatedPerson {
    qint64 id = 0; // 0: new
    qint64 memberId = 0;
    QString cardno;
    QString name, dianhua, dizhi, area;
    QDate birthday;
};
// Adds or changes a related person: hyid, cardno, the birthday with its lunar text and the name's pinyin
// initials. Returns the id.
qint64 saveRelatedPerson(Database &db, const RelatedPerson &person);
std::optional<RelatedPerson> loadRelatedPerson(const Database &db, qint64 id);
void deleteRelatedPerson(Database &db, qint64 id);

} // namespace hy
