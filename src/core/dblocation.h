#pragma once

#include "core/pgaddress.h"

#include <QString>
#include <QStringList>

namespace hy {

class IniStore;

// The database location the program connects to at start: setting databaseinfo/pathinfo names an SQLite file
// or a PostgreSQL server address (PgAddress); empty means "data/dizozivivovi.db" under the program folder.
// The checks and the storing behind the database dialog live here; each function returns an empty text on
// success, else the message for the operator, and stores nothing on failure.
namespace dblocation {

// The first of the program's installed tables missing from a table list (letter case ignored), or empty.
QString missingInstalledTable(const QStringList &tables);

// A chosen SQLite file: it exists, its extension is exactly ".db", and it is a database of this program.
QString checkDatabaseFile(const QString &path);
// Checks the file, then stores its full path into databaseinfo/pathinfo.
QString useDatabaseFile(IniStore &settings, const QString &path);

// Connects to the server with the typed password (empty: the password file) and checks that the database is
// empty (the first start creates the tables) or a database of this program.
QString checkServerDatabase(const PgAddress &address, const QString &password);
// Checks the server, keeps a typed password in the user's password file (never in the settings), checks that
// the program will connect with what is stored, then stores the address into databaseinfo/pathinfo.
QString useServerDatabase(IniStore &settings, const PgAddress &address, const QString &password);

// The message for a failed connection to a server (libpq's text in error).
QString serverErrorMessage(const QString &error);

} // namespace dblocation

} // namespace hy
