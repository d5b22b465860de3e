/*
 * Holds the logged-in operator in one file-scope value and answers the rights and delete tests
 * from it, so before a login every test refuses. login reads the operator's log row by name,
 * verifies the password, replaces a plain stored match with its hash, stores the session, makes
 * sure the record table exists and writes the login entry.
 */
#include "core/session.h"

#include "core/helpers.h"
#include "core/password.h"
#include "core/prompter.h"
#include "core/schema.h"

#include <QDebug>
#include <QSqlRecord>

namespace hy {

namespace {
// Empty until login stores the operator; CurrentOperator hands out a pointer into it, and the next
// setCurrentOperator call overwrites what that pointer shows.
std::optional<Tlog> g_operator;
}

const Tlog *CurrentOperator() { return g_operator ? &*g_operator : nullptr; }

void setCurrentOperator(const std::optional<Tlog> &op) { g_operator = op; }

bool hasRight(int position)
{
    if (!g_operator)
        return false;
    if (g_operator->Role == u"a")
        return true;
    // Any other role reads its own character: a position outside 0..Rights.size()-1 refuses, and
    // login pads Rights to 244, so 243 is the last position that can pass.
    return position >= 0 && position < g_operator->Rights.size() && g_operator->Rights.at(position) == u'1';
}

bool checkRight(int position, const QString &refusal)
{
    if (hasRight(position))
        return true;
    prompt(refusal.isEmpty() ? QStringLiteral("您没有权限操作此选项") : refusal);
    return false;
}

// Only role "1" is refused; "a", "0" and any other role may delete, and with no operator nobody
// may.
bool canDelete() { return g_operator && g_operator->Role != u"1"; }

bool checkDelete()
{
    if (canDelete())
        return true;
    prompt(QStringLiteral("您没有对数据进行删除的权限"));
    return false;
}

LoginResult login(Database &db, const QString &name, const QString &password)
{
    // An unknown name gives the same WrongPassword as a wrong password, so the answer does not
    // tell which one failed.
    Query q(db, QStringLiteral("SELECT * FROM log WHERE ") + db.equalsNoCase(QStringLiteral("name"), QStringLiteral(":n")), {{":n", name.trimmed()}});
    q.exec();
    if (!q.next())
        return LoginResult::WrongPassword;
    const QString stored = q.value(QStringLiteral("password")).toString();
    bool rehash = false;
    const QString typed = PasswordHasher::operatorForm(password);
    if (!PasswordHasher::verify(stored, typed, true, &rehash))
        return LoginResult::WrongPassword;

    Tlog op;
    op.OperatorId = q.value(QStringLiteral("id")).toLongLong();
    op.OperatorName = q.value(QStringLiteral("name")).toString();
    op.Role = q.value(QStringLiteral("qx")).toString().trimmed();
    // A log table without qxext gives empty rights; leftJustified pads to 244 with '0' and cuts a
    // longer text, so "101" becomes "101" followed by 241 zeros.
    const int rightsIndex = q.raw().record().indexOf(QStringLiteral("qxext"));
    QString rights = rightsIndex >= 0 ? q.value(rightsIndex).toString() : QString();
    op.Rights = rights.leftJustified(kRightsLength, u'0', true);
    q.raw().finish();

    // A plain value that matched is replaced by its hash; one that cannot be hashed now stays for the next login.
    if (rehash) {
        try {
            exec(db, QStringLiteral("UPDATE log SET password = :p WHERE id = :id"), {{":p", PasswordHasher::hash(typed)}, {":id", op.OperatorId}});
        } catch (const PasswordHashError &e) {
            qWarning().noquote() << "operator password not rehashed:" << e.what();
        }
    }
    setCurrentOperator(op);
    // The operation log must exist before its first row: a database whose first upgrade failed lacks it, and
    // every login would fail on the log row.
    if (!TableExists(db, QStringLiteral("record")))
        execQuiet(db, schema::createTableSql(*schema::findTable(QStringLiteral("record")), db.backend(), true));
    WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("登录系统"));
    return LoginResult::Ok;
}

qint64 linkedStaffId(Database &db)
{
    // With no session the answer is 0 and the database is not queried.
    if (!CurrentOperator())
        return 0;
    return ScalarInteger(db, QStringLiteral("SELECT ywyid FROM log WHERE id = :id"), {{":id", CurrentOperator()->OperatorId}});
}

} // namespace hy
