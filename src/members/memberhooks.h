#pragma once

#include "core/db.h"
#include "core/money.h"

#include <QDate>
#include <QString>

namespace hy {

// The few services the member screens take from neighbouring units, each behind one function so the
// member code calls them in one place.

// Pinyin initials of a name for the pinyin search column.
QString memberPinyin(const QString &name);
// The lunar birthday text "yyyy-mm-dd"; empty outside the lunar tables.
QString memberLunarText(const QDate &date);
// Whether the lunar tables cover the day (1901-01-01 to 2051-02-10).
bool memberLunarCovers(const QDate &date);

// Range checks of card kinds and member grades (accumulated points and points): the refusal, empty when the
// new range fits, "ERROR错误" on a database failure. name is the row being edited (empty when adding).
QString memberCardKindRange(const QString &upper, const QString &lower, const QString &name);
QString memberGradeRange(const QString &upper, const QString &lower, const QString &name);

// The switch of the automatic card-kind change, loaded again when the card settings window closes.
void reloadAutoUpgradeCardKind();

// Queues the card-issue message (SMSInfo/bk, template SMSInfo/bkinfo) when the switch is on and the phone
// is not empty. Returns what the operator is told when it could not be queued (empty otherwise); throws
// DbError when the queue cannot be written.
QString queueCardIssueMessage(Database &db, const QString &phone, const QString &name, const QString &cardno, Money balance);

} // namespace hy
