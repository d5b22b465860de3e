#pragma once

#include <QString>

#include <exception>

namespace hy {

class DbError;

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

} // namespace hy
