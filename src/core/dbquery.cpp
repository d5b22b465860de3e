#include "core/db.h"

#include "core/dbdetail.h"

#include <QSqlError>

// Statements: preparing, binding, running, and turning a driver error into a DbError of its kind.

namespace hy {

namespace {

bool isRetryableError(const QSqlError &e, Backend backend)
{
    const QString code = e.nativeErrorCode();
    if (backend == Backend::Postgres)
        return code == u"40001" || code == u"40P01" || code == u"55P03";
    // SQLITE_BUSY (5) and SQLITE_LOCKED (6)
    return code == u"5" || code == u"6" || e.text().contains(u"locked", Qt::CaseInsensitive);
}

// The server ended the session (an administrator, a restart) or the connection is gone: the driver closes
// its side then, so a PostgreSQL failure on a connection that is no longer open is a lost connection.
bool isLostConnection(const QSqlError &e, const Database &db)
{
    if (db.backend() != Backend::Postgres)
        return false;
    const QString code = e.nativeErrorCode();
    return !db.connection().isOpen() || e.type() == QSqlError::ConnectionError || code.startsWith(u"08") || code == u"57P01" || code == u"57P02"
           || code == u"57P03";
}

// A plain SELECT only reads: run again on a new connection without any doubt about what it did. A WITH may
// carry an INSERT, UPDATE or DELETE, so it counts as a read only where its call site says so (markAsRead).
bool onlyReads(const QString &sql)
{
    const QStringView text = QStringView(sql).trimmed();
    return text.left(6).compare(u"SELECT", Qt::CaseInsensitive) == 0 && (text.size() == 6 || !text.at(6).isLetterOrNumber())
           && !sql.contains(u"FOR UPDATE", Qt::CaseInsensitive);
}

} // namespace

namespace dbdetail {

[[noreturn]] void raise(const QSqlError &e, const QString &sql, const Database &db)
{
    if (isLostConnection(e, db))
        throw DbError::lostConnection();
    throw DbError(e.text() + QStringLiteral(" [") + sql.simplified().left(200) + u']', e.nativeErrorCode(), isRetryableError(e, db.backend()));
}

} // namespace dbdetail

using dbdetail::bindable;
using dbdetail::raise;

Query::Query(const Database &db, const QString &sql, const Params &params, Reuse reuse) : m_db(db), m_sql(sql), m_params(params)
{
    // A connection the server ended since the last statement is opened again before this one, unless a
    // transaction was open on it (that transaction is gone, and its runner decides what happens next).
    if (!db.inTransaction() && db.backend() == Backend::Postgres && !db.isOpen())
        const_cast<Database &>(db).reconnect();
    m_own = QSqlQuery(db.connection());
    if (reuse == Reuse::Prepared)
        m_kept = db.takeKept(sql);
    if (m_kept)
        m_kept->query.setForwardOnly(false); // each user starts from the default, as a fresh query does
    if (!m_params.isEmpty() || m_kept) {
        try {
            try {
                prepare();
            } catch (const DbError &e) {
                // Preparing runs nothing: on a connection found lost just now it is simply done again.
                if (!e.connectionLost() || !startAgainOnNewConnection())
                    throw;
                prepare();
            }
        } catch (...) {
            giveBack(false); // the destructor does not run after a throw here
            throw;
        }
    }
}

bool Query::startAgainOnNewConnection()
{
    if (m_db.inTransaction() || !const_cast<Database &>(m_db).reconnect())
        return false;
    giveBack(false);
    m_own = QSqlQuery(m_db.connection());
    m_prepared = false;
    return true;
}

Query::~Query() { giveBack(true); }

QSqlQuery &Query::q() { return m_kept ? m_kept->query : m_own; }

const QSqlQuery &Query::q() const { return m_kept ? m_kept->query : m_own; }

void Query::giveBack(bool keep)
{
    if (!m_kept)
        return;
    m_kept->query.finish();
    m_kept->inUse = false;
    if (!keep)
        m_db.forgetKept(m_sql, m_kept);
    m_kept.reset();
}

void Query::checkValues() const
{
    // PostgreSQL's driver cannot send a NUL (its error is a raw "unterminated quoted string"); neither
    // engine keeps one in a text the program shows again.
    for (auto it = m_params.begin(); it != m_params.end(); ++it)
        if (it.value().typeId() == QMetaType::QString && it.value().toString().contains(QChar(0)))
            throw DbError::refused(Database::kNulText);
}

void Query::prepare()
{
    checkValues();
    if (m_kept && m_kept->prepared && m_kept->names != m_params.keys()) {
        // Other values than the kept statement was first run with: one left unbound would keep the value of
        // its last run instead of failing, so this run gets a statement of its own.
        const bool forwardOnly = m_kept->query.isForwardOnly();
        giveBack(true);
        m_own.setForwardOnly(forwardOnly);
    }
    if (!m_kept || !m_kept->prepared) {
        QSqlQuery &query = q();
        if (!query.prepare(m_sql)) {
            const QSqlError error = query.lastError();
            giveBack(false);
            raise(error, m_sql, m_db);
        }
        ++m_db.m_prepareCount;
        if (m_kept) {
            m_kept->prepared = true;
            m_kept->names = m_params.keys();
        }
    }
    bindAll();
    m_prepared = true;
}

void Query::bindAll()
{
    QSqlQuery &query = q();
    for (auto it = m_params.begin(); it != m_params.end(); ++it)
        query.bindValue(it.key(), bindable(m_db, it.value()));
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
        throw DbError::refused(Database::kNulText);
    const bool newName = !m_params.contains(name);
    m_params.insert(name, value);
    if (m_prepared) {
        if (m_kept && newName)
            prepare(); // another set of values: see prepare()
        else
            q().bindValue(name, bindable(m_db, value));
    }
    return *this;
}

Query &Query::exec()
{
    try {
        run();
    } catch (const DbError &e) {
        // Outside a transaction a read is run again on a new connection; a write may have been done before the
        // connection went, so it is reported instead (the connection is opened again for the next one).
        if (!e.connectionLost() || !startAgainOnNewConnection() || !(m_read || onlyReads(m_sql)))
            throw;
        run();
    }
    return *this;
}

void Query::run()
{
    if (!m_prepared && !m_params.isEmpty())
        prepare();
    QSqlQuery &query = q();
    const bool ok = m_prepared ? query.exec() : query.exec(m_sql);
    if (!ok) {
        const QSqlError error = query.lastError();
        if (m_kept) {
            giveBack(false); // a statement that failed is not kept; a run again prepares its own
            m_prepared = false;
        }
        raise(error, m_sql, m_db);
    }
}

qint64 insertReturningId(const Database &db, const QString &insertSql, const Params &params, Reuse reuse)
{
    Query q(db, insertSql + QStringLiteral(" RETURNING id"), params, reuse);
    q.exec();
    if (!q.next())
        throw DbError(QStringLiteral("insert returned no id: ") + insertSql);
    return q.value(0).toLongLong();
}

int exec(const Database &db, const QString &sql, const Params &params, Reuse reuse)
{
    Query q(db, sql, params, reuse);
    q.exec();
    return q.numRowsAffected();
}

bool execQuiet(Database &db, const QString &sql, const Params &params)
{
    QSqlDatabase c = db.connection();
    QSqlQuery sp(c);
    const bool guarded = db.inTransaction();
    if (guarded)
        sp.exec(QStringLiteral("SAVEPOINT quiet_step"));
    QSqlQuery q(c);
    bool ok = true;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (auto it = params.begin(); it != params.end(); ++it)
                q.bindValue(it.key(), bindable(db, it.value()));
            ok = q.exec();
        }
    }
    q.finish();
    if (guarded)
        sp.exec(ok ? QStringLiteral("RELEASE SAVEPOINT quiet_step") : QStringLiteral("ROLLBACK TO SAVEPOINT quiet_step"));
    return ok;
}

} // namespace hy
