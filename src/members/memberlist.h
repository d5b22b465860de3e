#pragma once

#include "core/db.h"
#include "members/memberguards.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace hy {

class IniStore;

// The validity filter of the member list ("所有", "有效", "失效").
enum class ValidityFilter { All = 0, Valid = 1, Expired = 2 };

// The member list's query: every member that is not a temporary customer, filtered by validity. The
// text is fixed; the day is bound to :today ("yyyy-MM-dd").
struct MemberListQuery {
    QString sql;
    Params params;
};
MemberListQuery memberListQuery(const Database &db, ValidityFilter filter, const QDate &today);

// The caption of a member field (table hy) as every member window shows it: the shop's own from the settings
// (section "hy", key the field), else the member list's Chinese caption, else the field's name.
QString memberCaption(const IniStore &settings, const QString &field);

// The reference checks before a member is deleted: the refusal of the first table that still holds the
// member's rows, or empty when the member may go.
QString memberDeleteRefusal(const Database &db, qint64 memberId);

// Deletes the member with its opening-balance and refund ledger rows and writes the operation log, in one
// transaction. Other rows of the member stay. Throws DbError (after the rollback) on failure.
void deleteMember(Database &db, qint64 memberId, const QString &name);

// Stops or re-enables a card (hy.sfyinchang).
void setCardState(Database &db, qint64 memberId, CardState state);

// Writes the phones to "txt/note.txt" under the program folder (UTF-8, one per line, CRLF line ends),
// creating the folder when missing. Returns the file's path, empty when it could not be written.
QString writePhoneFile(const QString &programDir, const QStringList &phones);

// How the member list was opened; the opener names it.
enum class MemberListRole {
    Page,               // the page of the main window
    SettingsWindow,     // "会员设置": a modal window of its own
    FrontDeskPicker,    // picking the member for a front-desk ticket
    PointsViewerPicker, // picking the member of the points viewers
};

// What a double click on the list does.
struct PickDecision {
    enum class Close { None, Accept, Reject };
    Close close = Close::None;
    bool busyMessage = false; // show "请选择没有在消费的会员"
};
// frontDeskOpen: the front desk exists, so members with an open ticket cannot be picked for a new one.
PickDecision pickDecision(MemberListRole role, bool listEmpty, qint64 temppid, bool frontDeskOpen);

} // namespace hy
