#pragma once

// What the database's own files (db.cpp, dbquery.cpp, dbtransaction.cpp) share; nothing outside them includes it.

#include "core/db.h"

#include <QSqlQuery>

class QSqlError;

namespace hy {

struct Database::KeptStatement {
    explicit KeptStatement(const QSqlDatabase &c) : query(c) {}
    QSqlQuery query;
    QStringList names; // the values bound at its first run; another set prepares afresh
    bool prepared = false;
    bool inUse = false;
};

namespace dbdetail {

inline constexpr int kReconnectAttempts = 3;
inline constexpr int kReconnectWaitMs = 250;

[[noreturn]] void raise(const QSqlError &e, const QString &sql, const Database &db);
QVariant bindable(const Database &db, const QVariant &value);

} // namespace dbdetail

} // namespace hy
