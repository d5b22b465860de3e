#pragma once

#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace hy {

// A single-line box for a text column: at most the column's width in characters (code points, as the
// database counts them, from the schema), pasted line breaks and other control characters dropped. The
// save checks the same rule (textEntryRefusal) with the form's message.
void limitToColumn(QLineEdit *box, const QString &table, const QString &column);
// A single-line box without a column (a setting): pasted line breaks and control characters dropped.
void keepSingleLine(QLineEdit *box);
// A memo box for a text column: at most the column's width in characters (none for a long text); tab and
// line breaks kept. An edit that breaks the rule is undone; one bringing other control characters is
// refused with textEntryRefusal's message under the form's caption ("备注不能包含控制字符").
void limitMemoToColumn(QPlainTextEdit *box, const QString &table, const QString &column, const QString &caption);
// The same for a memo whose screen holds its own width (0: none), such as a sale's description that is cut
// to its column when stored.
void limitMemo(QPlainTextEdit *box, int width, const QString &caption);

} // namespace hy
