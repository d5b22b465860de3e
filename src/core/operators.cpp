/*
 * Reads and writes the operator table log through the Database wrapper. list and find turn each
 * row of one fixed column list into an OperatorRow, and unlinkedStaff offers the zy rows that no
 * operator points at. add and update first run refusal on the texts and hash any password before
 * the transaction opens, then check the name with nameTaken inside the same transaction as the
 * write. remove refuses rows whose qx is "a" and turns a DbError into Failed, while add and update
 * let a DbError propagate.
 */
#include "core/operators.h"

#include "core/helpers.h"
#include "core/password.h"

namespace hy {

namespace {

// Reads by position, so the select list in kColumns must keep the order id, name, memo, qx, qxext,
// ywymc, ywyid. qx is trimmed, as remove also trims it before comparing with "a". A NULL ywyid
// reads as 0.
OperatorRow rowFrom(const Query &q)
{
    OperatorRow r;
    r.id = q.value(0).toLongLong();
    r.name = q.value(1).toString();
    r.memo = q.value(2).toString();
    r.role = q.value(3).toString().trimmed();
    r.rights = q.value(4).toString();
    r.staffName = q.value(5).toString();
    r.staffId = q.value(6).toLongLong();
    return r;
}

// Shared by list and find; each caller appends its own ORDER BY or WHERE clause.
const char *const kColumns = "SELECT id, name, memo, qx, qxext, ywymc, ywyid FROM log";

} // namespace

QVector<OperatorRow> OperatorStore::list() const
{
    QVector<OperatorRow> rows;
    Query q(m_db, QString::fromLatin1(kColumns) + QStringLiteral(" ORDER BY id"));
    q.exec();
    while (q.next())
        rows.append(rowFrom(q));
    return rows;
}

std::optional<OperatorRow> OperatorStore::find(qint64 id) const
{
    Query q(m_db, QString::fromLatin1(kColumns) + QStringLiteral(" WHERE id = :id"), {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return rowFrom(q);
}

QVector<StaffChoice> OperatorStore::unlinkedStaff() const
{
    // COALESCE matters: NOT IN over a list holding NULL matches nothing.
    QVector<StaffChoice> staff;
    // An operator without a staff link yields 0 here, so a zy row with id 0 is left out whenever
    // some operator has no link.
    Query q(m_db, QStringLiteral("SELECT id, mingcheng FROM zy WHERE id NOT IN (SELECT COALESCE(ywyid, 0) FROM log) ORDER BY id"));
    q.exec();
    while (q.next())
        staff.append(StaffChoice{q.value(0).toLongLong(), q.value(1).toString().trimmed()});
    return staff;
}

bool OperatorStore::nameTaken(const QString &name, qint64 exceptId) const
{
    // exceptId 0 excludes no real row, so add checks against every operator, while update passes
    // its own id so that keeping one's own name is not a clash.
    Query q(m_db,
            QStringLiteral("SELECT COUNT(*) FROM log WHERE ") + m_db.equalsNoCase(QStringLiteral("name"), QStringLiteral(":n"))
                + QStringLiteral(" AND id <> :id"),
            {{":n", name}, {":id", exceptId}});
    q.exec();
    // COUNT(*) yields one row; if next() fails, the name counts as free.
    return q.next() && q.value(0).toLongLong() > 0;
}

QString OperatorStore::refusal(const OperatorInput &input)
{
    // The memo is checked only when the name passed, so at most one message comes back, and it is
    // empty when both texts pass.
    QString r = textEntryRefusal(QStringLiteral("用户名"), input.name, QStringLiteral("log"), QStringLiteral("name"));
    if (r.isEmpty())
        r = textEntryRefusal(QStringLiteral("备注"), input.memo, QStringLiteral("log"), QStringLiteral("memo"));
    return r;
}

OperatorStore::SaveResult OperatorStore::add(const OperatorInput &input)
{
    if (!refusal(input).isEmpty())
        return SaveResult::TextRefused;
    // Hashed before the transaction, so the slow hash never holds the database.
    const QString hash = PasswordHasher::hash(PasswordHasher::operatorForm(input.password));
    SaveResult result = SaveResult::Saved;
    runInTransaction(m_db, [&] {
        result = SaveResult::Saved;
        if (nameTaken(input.name)) {
            result = SaveResult::DuplicateName;
            return;
        }
        // Without a staff link, typed NULLs (string and 64-bit integer) are bound, so ywymc and
        // ywyid are stored as NULL, which unlinkedStaff's COALESCE reads as 0.
        Params p{{":name", input.name},
                 {":password", hash},
                 {":memo", input.memo},
                 {":qx", input.role},
                 {":qxext", input.rights},
                 {":ywymc", input.staff ? QVariant(input.staff->name) : QVariant(QMetaType(QMetaType::QString))},
                 {":ywyid", input.staff ? QVariant(input.staff->id) : QVariant(QMetaType(QMetaType::LongLong))}};
        exec(m_db,
             QStringLiteral("INSERT INTO log (name, password, memo, qx, qxext, ywymc, ywyid) "
                            "VALUES (:name, :password, :memo, :qx, :qxext, :ywymc, :ywyid)"),
             p);
    });
    return result;
}

OperatorStore::SaveResult OperatorStore::update(qint64 id, const OperatorInput &input)
{
    if (!refusal(input).isEmpty())
        return SaveResult::TextRefused;
    // An empty password leaves hash empty, and that is what skips the password update below;
    // PasswordHasher::hash never returns an empty text.
    const QString hash = input.password.isEmpty() ? QString() : PasswordHasher::hash(PasswordHasher::operatorForm(input.password));
    SaveResult result = SaveResult::Saved;
    runInTransaction(m_db, [&] {
        result = SaveResult::Saved;
        // Two operators of one name would make one of them unable to log in.
        if (nameTaken(input.name, id)) {
            result = SaveResult::DuplicateName;
            return;
        }
        // The password and staff link are written by separate statements only when given, so an
        // edit without them keeps the stored values.
        exec(m_db, QStringLiteral("UPDATE log SET name = :name, memo = :memo, qx = :qx, qxext = :qxext WHERE id = :id"),
             {{":name", input.name}, {":memo", input.memo}, {":qx", input.role}, {":qxext", input.rights}, {":id", id}});
        if (!hash.isEmpty())
            exec(m_db, QStringLiteral("UPDATE log SET password = :p WHERE id = :id"), {{":p", hash}, {":id", id}});
        if (input.staff)
            exec(m_db, QStringLiteral("UPDATE log SET ywymc = :n, ywyid = :s WHERE id = :id"),
                 {{":n", input.staff->name}, {":s", input.staff->id}, {":id", id}});
    });
    return result;
}

OperatorStore::DeleteResult OperatorStore::remove(qint64 id)
{
    DeleteResult result = DeleteResult::Failed;
    try {
        runInTransaction(m_db, [&] {
            Query q(m_db, QStringLiteral("SELECT qx FROM log WHERE id = :id"), {{":id", id}});
            q.exec();
            // If the row is missing, the code falls through to the DELETE, which then changes 0
            // rows and reports Failed.
            if (q.next() && q.value(0).toString().trimmed() == u"a") {
                result = DeleteResult::Administrator;
                return;
            }
            // Ends the reading statement so that it is no longer active when the row is deleted on
            // the same connection.
            q.raw().finish();
            result = exec(m_db, QStringLiteral("DELETE FROM log WHERE id = :id"), {{":id", id}}) == 1 ? DeleteResult::Deleted : DeleteResult::Failed;
        });
    } catch (const DbError &) {
        result = DeleteResult::Failed;
    }
    return result;
}

} // namespace hy
