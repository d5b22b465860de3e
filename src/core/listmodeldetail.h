#pragma once

// What the list model's two files (listmodel.cpp, the Qt model; listmodelsql.cpp, how its statements are
// written) share; nothing outside them includes it.

#include <QString>
#include <QStringList>

namespace hy::listmodeldetail {

inline const QString kAlias = QStringLiteral("hyq");
inline const QString kLocateParam = QStringLiteral(":hyloc");

// An output column of the wrapped SELECT; the names come from the program's own statements.
QString fieldRef(const QString &field);
// Field names as the SELECT spells them; PostgreSQL folds unquoted names to lower case.
int fieldIndex(const QStringList &names, const QString &field);

} // namespace hy::listmodeldetail
