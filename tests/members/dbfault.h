#pragma once

#include "core/db.h"

#include <QString>

namespace hy::test {

// Makes every statement of one kind on a table fail, so a test can see an operation roll back.
// op is "INSERT", "UPDATE" or "DELETE".
inline void failOn(Database &db, const QString &table, const QString &op)
{
    const QString name = QStringLiteral("fail_") + table + u'_' + op.toLower();
    if (db.backend() == Backend::Postgres) {
        exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'injected failure'; END $$ "
                                "LANGUAGE plpgsql")
                     .arg(name));
        exec(db, QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, op, table));
    } else {
        exec(db, QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, 'injected failure'); END").arg(name, op, table));
    }
}

// Makes inserts into a table fail for rows whose text column holds the value (a failure in the middle of a
// batch).
inline void failOnInsertOf(Database &db, const QString &table, const QString &column, const QString &value)
{
    const QString name = QStringLiteral("fail_") + table + QStringLiteral("_value");
    if (db.backend() == Backend::Postgres) {
        exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'injected failure'; END $$ "
                                "LANGUAGE plpgsql")
                     .arg(name));
        exec(db, QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW WHEN (NEW.%3 = '%4') EXECUTE FUNCTION %1()")
                     .arg(name, table, column, value));
    } else {
        exec(db, QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN NEW.%3 = '%4' BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                     .arg(name, table, column, value));
    }
}

inline void dropFailOnInsertOf(Database &db, const QString &table)
{
    const QString name = QStringLiteral("fail_") + table + QStringLiteral("_value");
    exec(db,
         db.backend() == Backend::Postgres ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table) : QStringLiteral("DROP TRIGGER %1").arg(name));
}

// Makes the n-th insert into a table from now on fail (n = 1: the next one), as a full disk or a constraint
// of the engine would, so a test can hit the first, a middle or the last row of one transaction. (The failed
// row adds nothing, so later inserts outside that transaction fail too.)
inline void failOnNthInsert(Database &db, const QString &table, int n)
{
    Query count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    count.exec();
    count.next();
    const qint64 at = count.value(0).toLongLong() + n - 1;
    const QString name = QStringLiteral("fail_") + table + QStringLiteral("_nth");
    if (db.backend() == Backend::Postgres) {
        exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger AS $$ BEGIN IF (SELECT COUNT(*) FROM %2) = %3 THEN "
                                "RAISE EXCEPTION 'injected failure'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                     .arg(name, table)
                     .arg(at));
        exec(db, QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, table));
    } else {
        exec(db, QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN (SELECT COUNT(*) FROM %2) = %3 "
                                "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                     .arg(name, table)
                     .arg(at));
    }
}

inline void dropFailOnNthInsert(Database &db, const QString &table)
{
    const QString name = QStringLiteral("fail_") + table + QStringLiteral("_nth");
    exec(db,
         db.backend() == Backend::Postgres ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table) : QStringLiteral("DROP TRIGGER %1").arg(name));
}

// Makes every update of one row of a table fail (its id), as a lock or a broken page would.
inline void failOnUpdateOfRow(Database &db, const QString &table, qint64 id)
{
    const QString name = QStringLiteral("fail_") + table + QStringLiteral("_row");
    if (db.backend() == Backend::Postgres) {
        exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'injected failure'; END $$ "
                                "LANGUAGE plpgsql")
                     .arg(name));
        exec(db,
             QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 FOR EACH ROW WHEN (OLD.id = %3) EXECUTE FUNCTION %1()").arg(name, table).arg(id));
    } else {
        exec(db, QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 WHEN OLD.id = %3 BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                     .arg(name, table)
                     .arg(id));
    }
}

inline void dropFailOnUpdateOfRow(Database &db, const QString &table)
{
    const QString name = QStringLiteral("fail_") + table + QStringLiteral("_row");
    exec(db,
         db.backend() == Backend::Postgres ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table) : QStringLiteral("DROP TRIGGER %1").arg(name));
}

inline qint64 countRows(const Database &db, const QString &sql, const Params &params = {})
{
    Query q(db, sql, params);
    q.exec();
    return q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace hy::test
