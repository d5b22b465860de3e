#include "core/db.h"

#include "core/pgaddress.h"
#include "core/pgpass.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>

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

[[noreturn]] void raise(const QSqlError &e, const QString &sql, Backend backend)
{
    throw DbError(e.text() + QStringLiteral(" [") + sql.simplified().left(200) + u']', e.nativeErrorCode(),
                  isRetryableError(e, backend));
}

// Values as both back ends take them: 0/1 for a Boolean (bit columns are integers) and a date and time in
// the program's own text form, so neither engine converts through a time zone.
QVariant bindable(const Database &db, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.isNull() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(value.toBool() ? 1 : 0);
    case QMetaType::QDateTime:
        return db.toDb(value.toDateTime());
    default:
        return value;
    }
}

} // namespace

DbError::DbError(const QString &message, const QString &nativeCode, bool retryable)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(nativeCode), m_retryable(retryable)
{
}

Database::Database(QString connectionName) : m_name(std::move(connectionName)) {}

Database::~Database()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_name) && connection().isOpen();
}

void Database::close()
{
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase c = QSqlDatabase::database(m_name, false);
        c.close();
    }
    m_inTransaction = false;
}

bool Database::openSqlite(const QString &path, bool create, QString *error)
{
    close();
    if (!create && !QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("database file missing: ") + path;
        return false;
    }
    m_backend = Backend::Sqlite;
    QSqlDatabase c = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    if (c.driverName() != u"QSQLITE") {
        QSqlDatabase::removeDatabase(m_name);
        c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    }
    c.setDatabaseName(path);
    c.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!c.open()) {
        if (error)
            *error = c.lastError().text();
        return false;
    }
    return configureSqlite(error);
}

bool Database::configureSqlite(QString *error)
{
    QSqlQuery q(connection());
    // Reading the schema first makes a file that is not a database fail here rather than later.
    for (const char *pragma : {"PRAGMA schema_version", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                               "PRAGMA foreign_keys=OFF"}) {
        if (!q.exec(QString::fromLatin1(pragma))) {
            if (error)
                *error = q.lastError().text();
            close();
            return false;
        }
    }
    return true;
}

bool Database::openPostgres(const QString &url, QString *error)
{
    const std::optional<PgAddress> address = PgAddress::parse(url);
    if (!address) {
        close();
        if (error)
            *error = QStringLiteral("not a postgresql://user@host:port/database address");
        return false;
    }
    return openPostgres(*address, QString(), error);
}

bool Database::openPostgres(const PgAddress &address, const QString &password, QString *error)
{
    close();
    if (!address.isValid()) {
        if (error)
            *error = address.problem();
        return false;
    }
    m_backend = Backend::Postgres;
    if (QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).driverName() != u"QPSQL")
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase c = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    c.setHostName(address.host);
    c.setPort(address.port);
    c.setDatabaseName(address.database);
    c.setUserName(address.user);
    c.setPassword(password);
    QString options = QStringLiteral("connect_timeout=5;application_name=huiyuan");
    // Name the password file libpq reads, so it is the very file the database dialog writes.
    const QString passFile = pgpass::filePath();
    if (!passFile.contains(u';')) {
        QString quoted = passFile;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        options += QStringLiteral(";passfile='") + quoted + u'\'';
    }
    c.setConnectOptions(options);
    const bool opened = c.open();
    c.setPassword(QString()); // the typed password is not kept in the connection's settings
    if (!opened) {
        if (error)
            *error = c.lastError().text();
        return false;
    }
    QSqlQuery q(c);
    // UTF-8 text; notices ("already exists, skipping") are not for the operator.
    for (const char *set : {"SET client_encoding TO 'UTF8'", "SET client_min_messages TO warning"}) {
        if (!q.exec(QString::fromLatin1(set))) {
            if (error)
                *error = q.lastError().text();
            close();
            return false;
        }
    }
    return true;
}

QStringList Database::tables() const
{
    return connection().tables(QSql::Tables);
}

bool Database::tableExists(const QString &table) const
{
    return tables().contains(table, Qt::CaseInsensitive);
}

QStringList Database::columns(const QString &table) const
{
    QStringList names;
    QString actual = table;
    if (m_backend == Backend::Postgres)
        actual = table.toLower();
    const QSqlRecord r = connection().record(actual);
    for (int i = 0; i < r.count(); ++i)
        names << r.fieldName(i);
    return names;
}

QVariant Database::toDb(const QDateTime &value) const
{
    // Text on both: SQLite keeps it as it is; PostgreSQL reads it into the timestamp column as the same wall-clock
    // time (a QDateTime would travel as UTC and land shifted when the server's time zone differs).
    if (!value.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant Database::toDb(const QDate &value) const
{
    return toDb(value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime());
}

QDateTime Database::dateTimeFromDb(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString s = value.toString().trimmed();
    if (s.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt;
}

QDate Database::dateFromDb(const QVariant &value)
{
    return dateTimeFromDb(value).date();
}

QString Database::containsCondition(const QString &column, const QString &param) const
{
    if (m_backend == Backend::Postgres)
        return column + QStringLiteral(" ILIKE ") + param + QStringLiteral(" ESCAPE '\\'");
    return column + QStringLiteral(" LIKE ") + param + QStringLiteral(" ESCAPE '\\'");
}

QString Database::containsPattern(const QString &typed)
{
    QString escaped;
    escaped.reserve(typed.size() + 2);
    for (QChar c : typed) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

QString Database::equalsNoCase(const QString &column, const QString &param) const
{
    if (m_backend == Backend::Postgres)
        return QStringLiteral("lower(") + column + QStringLiteral(") = lower(") + param + u')';
    return column + QStringLiteral(" = ") + param + QStringLiteral(" COLLATE NOCASE");
}

QString Database::moneyExpr(const QString &expr) const
{
    if (m_backend == Backend::Postgres)
        return QStringLiteral("CAST(ROUND(CAST(") + expr + QStringLiteral(" AS NUMERIC)) AS BIGINT)");
    return QStringLiteral("CAST(ROUND(") + expr + QStringLiteral(") AS INTEGER)");
}

QString Database::dayText(const QString &column) const
{
    if (m_backend == Backend::Postgres)
        return QStringLiteral("to_char(") + column + QStringLiteral(", 'YYYY-MM-DD')");
    return QStringLiteral("substr(") + column + QStringLiteral(", 1, 10)");
}

QString Database::queryPlan(const QString &sql, const Params &params) const
{
    QStringList lines;
    if (m_backend == Backend::Sqlite) {
        Query q(*this, QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
        q.exec();
        while (q.next())
            lines << q.value(3).toString();
        return lines.join(u'\n');
    }
    // PostgreSQL cannot prepare an EXPLAIN: the values go in as the driver's own literals.
    QString text = sql;
    QStringList names = params.keys();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &name : names) {
        const QVariant v = bindable(*this, params.value(name));
        QSqlField field(QString(), v.metaType());
        field.setValue(v);
        text.replace(name, connection().driver()->formatValue(field));
    }
    Query q(*this, QStringLiteral("EXPLAIN ") + text);
    q.exec();
    while (q.next())
        lines << q.value(0).toString();
    return lines.join(u'\n');
}

QString Database::monthDayText(const QString &column) const
{
    if (m_backend == Backend::Postgres)
        return QStringLiteral("to_char(") + column + QStringLiteral(", 'MM-DD')");
    return QStringLiteral("substr(") + column + QStringLiteral(", 6, 5)");
}

void Database::lockSchema()
{
    Q_ASSERT_X(m_inTransaction, "lockSchema", "needs a transaction");
    if (m_backend == Backend::Postgres)
        exec(*this, QStringLiteral("SELECT pg_advisory_xact_lock(72120109)"));
}

Query::Query(const Database &db, const QString &sql, const Params &params)
    : m_db(db), m_q(db.connection()), m_sql(sql), m_params(params)
{
    if (!m_params.isEmpty())
        prepare();
}

void Query::prepare()
{
    if (!m_q.prepare(m_sql))
        raise(m_q.lastError(), m_sql, m_db.backend());
    for (auto it = m_params.begin(); it != m_params.end(); ++it)
        m_q.bindValue(it.key(), bindable(m_db, it.value()));
    m_prepared = true;
}

Query &Query::bind(const QString &name, const QVariant &value)
{
    m_params.insert(name, value);
    if (m_prepared)
        m_q.bindValue(name, bindable(m_db, value));
    return *this;
}

Query &Query::exec()
{
    if (!m_prepared && !m_params.isEmpty())
        prepare();
    const bool ok = m_prepared ? m_q.exec() : m_q.exec(m_sql);
    if (!ok)
        raise(m_q.lastError(), m_sql, m_db.backend());
    return *this;
}

qint64 insertReturningId(const Database &db, const QString &insertSql, const Params &params)
{
    Query q(db, insertSql + QStringLiteral(" RETURNING id"), params);
    q.exec();
    if (!q.next())
        throw DbError(QStringLiteral("insert returned no id: ") + insertSql);
    return q.value(0).toLongLong();
}

int exec(const Database &db, const QString &sql, const Params &params)
{
    Query q(db, sql, params);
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

Transaction::Transaction(Database &db) : m_db(db)
{
    Q_ASSERT_X(!db.m_inTransaction, "Transaction", "nested transaction");
    if (db.m_inTransaction)
        throw DbError(QStringLiteral("nested transaction"));
    QSqlQuery q(db.connection());
    // IMMEDIATE takes the write lock at once, so two writers wait for each other instead of failing later.
    const QString begin = db.backend() == Backend::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    if (!q.exec(begin))
        raise(q.lastError(), begin, db.backend());
    db.m_inTransaction = true;
}

Transaction::~Transaction()
{
    if (!m_done) {
        QSqlQuery q(m_db.connection());
        q.exec(QStringLiteral("ROLLBACK"));
        m_db.m_inTransaction = false;
    }
}

void Transaction::commit()
{
    QSqlQuery q(m_db.connection());
    if (!q.exec(QStringLiteral("COMMIT")))
        raise(q.lastError(), QStringLiteral("COMMIT"), m_db.backend());
    m_done = true;
    m_db.m_inTransaction = false;
}

void runInTransaction(Database &db, const std::function<void()> &work, int attempts)
{
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(db);
            work();
            tx.commit();
            return;
        } catch (const DbError &e) {
            if (!e.retryable() || attempt >= attempts)
                throw;
            QThread::msleep(20 * attempt);
        }
    }
}

} // namespace hy
