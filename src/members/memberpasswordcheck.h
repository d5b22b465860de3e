#pragma once

#include <QString>

namespace hy {

class Database;

// The member password check of every prompt: the stored salted hash verified against the text exactly as
// typed. A stored value that is not a hash (older data) is compared once in plain form and, on a match,
// replaced in hy.mm of memberId by its hash. An empty stored value means the member has no password.
bool checkMemberPassword(Database &db, qint64 memberId, const QString &stored, const QString &typed);

// The stored form of a new member password: its hash, or empty for none.
QString memberPasswordStored(const QString &typed);

} // namespace hy
