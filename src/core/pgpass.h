#pragma once

#include "core/pgaddress.h"

#include <QString>

namespace hy::pgpass {

// PostgreSQL's own password file of the user, the one place a server password is kept: the file PGPASSFILE
// names, else ".pgpass" in the home folder. libpq reads it when the program connects.
QString filePath();

// A field of a password-file line with ':' and '\' escaped.
QString escapeField(const QString &field);

// Stores the password for the address's host, port, database and user: an existing line for exactly these is
// replaced, every other line is kept as it was. A new line goes before the first wildcard line that would
// otherwise answer for the address, else at the end. The file is written whole (beside, then renamed) with
// mode 0600, so libpq accepts it and no other user can read it. A password holding a line break cannot be
// stored. Returns false with a reason in error.
bool store(const PgAddress &address, const QString &password, QString *error = nullptr);

} // namespace hy::pgpass
