#pragma once

#include "core/db.h"

#include <QString>
#include <QStringList>

namespace hy {

// The two data clearings of the settings page: the business data, or nearly all data. Each empties the
// tables of its fixed list (in that order) in one transaction with its operation-log row.
enum class ClearScope { Business, All };

// The fixed "@"-joined list of a clearing.
QString clearingList(ClearScope scope);

// Runs the deletions of one list inside the caller's open transaction; the operator table loses its
// non-administrators only. Administrators keep their passwords. Only names of the two fixed lists are
// accepted. Throws DbError on the first failing statement.
void ClearTables(Database &db, const QString &list);

// The whole clearing: rights are the caller's. True on success; on failure everything is rolled back.
bool clearData(Database &db, ClearScope scope, QString *error = nullptr);

} // namespace hy
