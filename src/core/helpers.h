#pragma once

#include "core/db.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace hy {

// Shared database helpers. Each takes its SQL text with bound values; no caller splices typed text.

QString ScalarText(const Database &db, const QString &sql, const Params &params = {});
qint64 ScalarInteger(const Database &db, const QString &sql, const Params &params = {});
inline bool TableExists(const Database &db, const QString &table) { return db.tableExists(table); }

// The (display, value) pairs that fill a combo box, trimmed, in query order.
QVector<QPair<QString, QString>> FillListsFromQuery(const Database &db, const QString &sql, const QString &displayColumn, const QString &valueColumn,
                                                    const Params &params = {});

// A new number from the row-number generator; never reused.
qint64 NextRowId(Database &db);
// prefix + a new number ("S" + 17 for category keys).
QString NextRowKey(Database &db, const QString &prefix);
// prefix + "yymmdd" + a four-digit sequence of the day ("JH2612160001"). column and table come from the
// program's own fixed names. Two counters never get the same number.
QString NextDocumentNo(Database &db, const QString &column, const QString &table, const QString &prefix);

// One row in the operation log (operator from the session, today's date).
void WriteOperationLog(Database &db, const QString &kind, const QString &content);

// The staff for the staff pickers: ids and names of table zy, in table order.
struct TStaffList {
    QStringList Ids;
    QStringList Names;
    int indexOfId(qint64 id) const { return Ids.indexOf(QString::number(id)); }
};
TStaffList LoadStaffList(const Database &db);

// Typed text against the column it is saved in: its width in characters (code points, as the database
// counts them; a character outside the basic plane is one) from the schema, and no control characters
// (tab and line breaks only where multiLine). The refusal for the operator ("<caption>不能超过50个字符",
// "<caption>不能包含控制字符"), or an empty text.
QString textEntryRefusal(const QString &caption, const QString &text, const QString &table, const QString &column, bool multiLine = false);
// Characters of a text as the database counts them.
inline int characterCount(const QString &text) { return int(text.toUcs4().size()); }
// A control character in typed text: anything below a space and DEL; tab, CR and LF pass where multiLine.
bool isControlCharacter(QChar c, bool multiLine);
bool hasControlCharacters(const QString &text, bool multiLine);
// The width in characters of a text column from the schema; 0 for a long text or a column that is not text.
int textColumnWidth(const QString &table, const QString &column);

// True for names made only of letters, digits and '_' (table and column names from the program's fixed lists).
bool isPlainIdentifier(const QString &name);

} // namespace hy
