#pragma once

#include "core/db.h"

#include <QString>

#include <exception>

namespace hy {

// What the operator reads of a database failure. A DbError carries either one of the program's own texts
// (Chinese, such as a replaced database file or a text the database cannot hold), shown as it is, or the
// engine's words with the statement, which never reach a prompt: those go to the log, and the form's own
// message is shown instead ("数据库操作失败" when the form has none).
QString dbFailureText(const DbError &e, const QString &formMessage = {});

// The same for any exception that reaches a window: a DbError as above; another one's text when it is the
// program's own, else "程序出现错误，操作没有完成" (its text goes to the log).
QString failureText(const std::exception &e, const QString &formMessage = {});

// Shows dbFailureText in the error box.
void showDbFailure(const DbError &e, const QString &formMessage = {});

// A delete that found its record gone inside the transaction: another counter deleted it first.
inline QString deletedElsewhereText() { return QStringLiteral("该记录已在其他收银台删除，请刷新后核对"); }
// A member a window or list still showed, deleted at another counter since.
inline QString memberDeletedElsewhereText() { return QStringLiteral("该会员已在其他收银台删除，请核对后重新操作"); }
// A refused payment whose window showed figures (balance, vouchers) another counter changed since: the window
// shows them as they are now.
inline QString memberFiguresChangedElsewhereText() { return QStringLiteral("该会员的余额已在其他收银台改变，页面已重新载入，请核对后重新操作"); }

// What an operation that did not save tells its window, for operations that give nothing else back.
struct SaveFailure {
    DbError::Kind kind = DbError::Kind::Other;
    QString message; // what the operator reads
    QString detail;  // the database's own text of a failure
};

// An operation's outcome that did not save, from the failure that ended it: its kind, the operator's text for
// that kind (the runner's own for busy, unreachable and an unknown commit; a refusal's own; the form's message
// for any other) and the engine's words for the log. Outcome: message, detail and kind (DbError::Kind).
template <class Outcome>
void setFailure(Outcome &out, const DbError &e, const QString &formMessage)
{
    out.kind = e.kind();
    out.message = dbFailureText(e, formMessage);
    out.detail = e.message();
}

} // namespace hy
