#pragma once

#include <QString>

class QLineEdit;

namespace hy {

// A single-line box for a text column: at most the column's width in characters (code points, as the
// database counts them, from the schema), pasted line breaks and other control characters dropped. The
// save checks the same rule (textEntryRefusal) with the form's message.
void limitToColumn(QLineEdit *box, const QString &table, const QString &column);
// A single-line box without a column (a setting): pasted line breaks and control characters dropped.
void keepSingleLine(QLineEdit *box);

} // namespace hy
