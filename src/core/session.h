#pragma once

#include "core/db.h"
#include "core/rights.h"

#include <QString>

#include <optional>

namespace hy {

// The logged-in operator, from login to exit.
struct Tlog {
    qint64 OperatorId = 0;
    QString OperatorName;
    QString Role;   // "a" administrator, "0" may delete, "1" may not delete
    QString Rights; // 244 "0"/"1" characters; position p (0-based) grants the item whose compass is p + 1
};

constexpr int kRightsLength = 244;

// The session of the run; empty before the login.
const Tlog *CurrentOperator();
void setCurrentOperator(const std::optional<Tlog> &op);

// The rights test of every guarded command: role "a" passes, otherwise the character at position p.
bool hasRight(int position);
// Same, showing "您没有权限操作此选项" (or the given refusal) when refused.
bool checkRight(int position, const QString &refusal = {});
// The delete role: "1" may not delete; refused with "您没有对数据进行删除的权限".
bool canDelete();
bool checkDelete();

enum class LoginResult { Ok, WrongPassword };

// Looks the operator up by name (letter case ignored), checks the password, migrates a plain stored password
// to its hash, fills the session and writes the login to the operation log. Throws DbError on a database failure.
LoginResult login(Database &db, const QString &name, const QString &password);

// The operator's linked staff member (log.ywyid), 0 when none.
qint64 linkedStaffId(Database &db);

} // namespace hy
