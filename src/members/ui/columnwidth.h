#pragma once

#include <QString>

class QLineEdit;

namespace hy {

// Limits an entry box to the width of the text column it is stored in (schema), so nothing is cut or refused
// by the database.
void limitToColumn(QLineEdit *edit, const QString &table, const QString &column);

} // namespace hy
