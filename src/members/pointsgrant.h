#pragma once

#include "core/db.h"
#include "core/points.h"
#include "core/dbfailure.h"

#include <QDateTime>
#include <QString>

namespace hy {

struct PointsGrantInput {
    qint64 memberId = 0;
    QString cardno;
    QString name;
    QString reason;     // bz
    QString pointsText; // "赠送积分：" as typed: no number grants 0, a negative one deducts
    QDateTime when;     // riqi, date and time
};
// The points the text stands for.
Points grantedPoints(const QString &text);
// Granted points beyond the money range.
QString pointsGrantTooLargeText();
// Granted points with more than four decimals (points keep four).
QString pointsGrantTooPreciseText();
// The points beyond the range or with more than four decimals, the reason against its column
// ("赠送事由不能超过200个字符", "赠送事由不能包含控制字符"), or empty.
QString pointsGrantRefusal(const PointsGrantInput &input);
// One transaction: the addjf row and hy.jifen raised by its points (LeiJJF untouched); points that would take
// the member's total beyond the range are refused there (*detail and *cardRefusal hold the too-large text,
// nothing is written). False on a database
// failure (nothing written; the window shows "添加失败") and on a refused reason (*detail holds the refusal);
// also when the card, read again inside the transaction, is stopped, refunded or expired (*cardRefusal holds
// the card rule's text, for the window to show).
// *failure: the kind and the operator's text of a refusal or failure (the failure's text for its kind, "添加失败"
// for another).
bool grantPoints(Database &db, const PointsGrantInput &input, QString *detail = nullptr, QString *cardRefusal = nullptr,
                 SaveFailure *failure = nullptr);

} // namespace hy
