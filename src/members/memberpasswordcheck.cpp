#include "members/memberpasswordcheck.h"

#include "core/db.h"
#include "core/password.h"

#include <QDebug>

namespace hy {

bool checkMemberPassword(Database &db, qint64 memberId, const QString &stored, const QString &typed)
{
    bool rehash = false;
    if (!PasswordHasher::verify(stored, typed, false, &rehash))
        return false;
    if (rehash && memberId > 0) {
        // The plain value matched once; from now on only its hash is kept. A failed write leaves the plain
        // value for the next check and does not undo this one.
        try {
            exec(db, QStringLiteral("UPDATE hy SET mm = :mm WHERE id = :id"), {{":mm", PasswordHasher::hash(typed)}, {":id", memberId}});
        } catch (const DbError &e) {
            qWarning().noquote() << "member password not rehashed:" << e.message();
        } catch (const PasswordHashError &e) {
            qWarning().noquote() << "member password not rehashed:" << e.what();
        }
    }
    return true;
}

QString memberPasswordStored(const QString &typed) { return typed.isEmpty() ? QString() : PasswordHasher::hash(typed); }

} // namespace hy
