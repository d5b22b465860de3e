#include "core/db.h"

#include "core/datetext.h"
#include "core/dblocation.h"
#include "core/pgaddress.h"
#include "core/pgpass.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSysInfo>
#include <QThread>
#include <QtEndian>

#include <sys/stat.h>

#include <atomic>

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
    return !db.connection().isOpen() || e.type() == QSqlError::ConnectionError || code.startsWith(u"08") || code == u"57P01"
           || code == u"57P02" || code == u"57P03";
}

[[noreturn]] void raise(const QSqlError &e, const QString &sql, const Database &db)
{
    if (isLostConnection(e, db))
        throw DbError::lostConnection();
    throw DbError(e.text() + QStringLiteral(" [") + sql.simplified().left(200) + u']', e.nativeErrorCode(),
                  isRetryableError(e, db.backend()));
}

// A plain SELECT only reads: run again on a new connection without any doubt about what it did. A WITH may
// carry an INSERT, UPDATE or DELETE, so it counts as a read only where its call site says so (markAsRead).
bool onlyReads(const QString &sql)
{
    const QStringView text = QStringView(sql).trimmed();
    return text.left(6).compare(u"SELECT", Qt::CaseInsensitive) == 0 && (text.size() == 6 || !text.at(6).isLetterOrNumber())
           && !sql.contains(u"FOR UPDATE", Qt::CaseInsensitive);
}

QBasicMutex raceHookLock;
RacePointHook raceHook;
std::atomic<bool> raceHookSet{false};

constexpr int kReconnectAttempts = 3;
constexpr int kReconnectWaitMs = 250;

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

DbError DbError::lostConnection()
{
    DbError e(Database::kServerUnreachableText, QStringLiteral("08006"));
    e.m_lost = true;
    e.m_kind = Kind::Unreachable;
    return e;
}

DbError DbError::tooBusy(const QString &nativeCode)
{
    DbError e(Database::kTooBusyText, nativeCode, true);
    e.m_kind = Kind::Busy;
    return e;
}

DbError DbError::commitUnknown(const QString &nativeCode)
{
    DbError e(Database::kCommitUnknownText, nativeCode);
    e.m_kind = Kind::CommitUnknown;
    return e;
}

DbError DbError::refused(const QString &text)
{
    DbError e(text);
    e.m_kind = Kind::Refused;
    return e;
}

void racePoint(const Database &db, const char *operation)
{
    if (!raceHookSet.load(std::memory_order_acquire))
        return;
    RacePointHook hook;
    {
        QMutexLocker lock(&raceHookLock);
        hook = raceHook;
    }
    if (hook)
        hook(db, operation);
}

void setRacePointHook(RacePointHook hook)
{
    QMutexLocker lock(&raceHookLock);
    raceHook = std::move(hook);
    raceHookSet.store(bool(raceHook), std::memory_order_release);
}

struct Database::KeptStatement {
    explicit KeptStatement(const QSqlDatabase &c) : query(c) {}
    QSqlQuery query;
    QStringList names; // the values bound at its first run; another set prepares afresh
    bool prepared = false;
    bool inUse = false;
};

Database::Database(QString connectionName) : m_name(std::move(connectionName))
{
    // A restore may have replaced the tables under the same connection.
    connect(this, &Database::reopened, this, &Database::dropKeptStatements);
}

void Database::dropKeptStatements()
{
    // A Query still holding one keeps it alive until it ends.
    m_kept.clear();
}

std::shared_ptr<Database::KeptStatement> Database::takeKept(const QString &sql) const
{
    auto it = m_kept.find(sql);
    if (it != m_kept.end()) {
        if ((*it)->inUse)
            return nullptr;
        (*it)->inUse = true;
        return *it;
    }
    if (m_kept.size() >= kMaxKept) {
        for (auto i = m_kept.begin(); i != m_kept.end();)
            i = (*i)->inUse ? std::next(i) : m_kept.erase(i);
    }
    auto kept = std::make_shared<KeptStatement>(connection());
    kept->inUse = true;
    m_kept.insert(sql, kept);
    return kept;
}

void Database::forgetKept(const QString &sql, const std::shared_ptr<KeptStatement> &statement) const
{
    auto it = m_kept.find(sql);
    if (it != m_kept.end() && *it == statement)
        m_kept.erase(it);
}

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
    dropKeptStatements();
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase c = QSqlDatabase::database(m_name, false);
        c.close();
    }
    m_inTransaction = false;
    m_serverKnown = false;
    m_restoreMarksFound = false; // looked for again on what opens next (the mark seen is kept)
    m_file = {};
    m_filePath.clear();
}

void Database::handOverTo(QThread *thread)
{
    // Qt keeps a connection to the thread its driver belongs to (QSqlDatabase::database() refuses it anywhere
    // else); the driver is what moves.
    if (QSqlDatabase::contains(m_name))
        if (QSqlDriver *driver = connection().driver(); driver && driver->thread() != thread)
            driver->moveToThread(thread);
}

namespace {

bool isBusy(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    return code == u"5" || code == u"6" || e.text().contains(u"locked", Qt::CaseInsensitive);
}

} // namespace

bool Database::hasSqliteHeader(const QString &path, QString *error)
{
    // SQLite reads a file shorter than its header as an empty database, and would then write one over it.
    QFile f(path);
    const bool ok = f.open(QIODevice::ReadOnly) && f.size() >= 512 && f.read(16) == QByteArray("SQLite format 3", 16);
    if (!ok && error)
        *error = QStringLiteral("file is not a database: ") + path;
    return ok;
}

namespace {

// The header says the file is an SQLite database, the program's own and in WAL mode (format bytes 18 and 19
// are 2, the application id at 68 is ours): opening it for writing changes nothing a read-only look would have
// kept, and ours is switched to WAL already.
bool ownWalFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 512)
        return false;
    const QByteArray header = f.read(100);
    return header.size() == 100 && header.startsWith(QByteArray("SQLite format 3", 16)) && header.at(18) == 2
           && header.at(19) == 2 && qFromBigEndian<qint32>(header.constData() + 68) == Database::kApplicationId;
}

} // namespace

bool Database::readSqliteTables(const QString &path, QStringList *tables, QString *error)
{
    const QString name = QStringLiteral("hy_probe_") + QString::number(quintptr(tables), 16);
    bool ok = false;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(path);
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (c.open()) {
            QSqlQuery q(c);
            ok = q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
            while (ok && q.next())
                *tables << q.value(0).toString();
            if (!ok && error)
                *error = q.lastError().text();
        } else if (error) {
            *error = c.lastError().text();
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool Database::openSqlite(const QString &path, bool create, QString *error)
{
    close();
    const QFileInfo info(path);
    if (!create && !info.exists()) {
        if (error)
            *error = QStringLiteral("database file missing: ") + path;
        return false;
    }
    // Which file this is, and whether it is one of ours, before anything is written to it.
    QStringList tables;
    const bool own = info.exists() && ownWalFile(path);
    if (!own && info.exists() && info.size() > 0 && (!hasSqliteHeader(path, error) || !readSqliteTables(path, &tables, error)))
        return false;
    // Marked read-only (no write permission for anyone), or not writable for this user: a start on it could
    // only fail later, at the login or the first sale.
    const QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (info.exists() && (!info.isWritable() || !(info.permissions() & anyWrite))) {
        if (error)
            *error = QStringLiteral("database file is read-only: ") + path;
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
    // A file of another program keeps its journal mode (and its bytes); an empty one or ours goes to WAL.
    const bool ours = own || (tables.isEmpty() ? create : dblocation::missingInstalledTable(tables).isEmpty());
    if (!configureSqlite(ours, error))
        return false;
    m_file = fileIdentity(path);
    m_filePath = path;
    return true;
}

Database::FileIdentity Database::fileIdentity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino), true};
}

void Database::checkSameFile() const
{
    if (m_backend != Backend::Sqlite || !m_file.known)
        return;
    const FileIdentity now = fileIdentity(m_filePath);
    if (!now.known || now.device != m_file.device || now.inode != m_file.inode)
        throw DbError::refused(kFileReplacedText);
}

bool Database::configureSqlite(bool useWal, QString *error)
{
    QSqlQuery q(connection());
    // Reading the schema first makes a file that is not a database fail here rather than later.
    // A page cache of up to 64 MB (the default is 2 MB): a record list over a year of a shop reads the same
    // index and table pages again for its rows, its footers and its export, and with the small cache each of
    // them went back to the file page by page.
    for (const char *pragma : {"PRAGMA schema_version", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=OFF", "PRAGMA cache_size=-65536"}) {
        if (!q.exec(QString::fromLatin1(pragma))) {
            if (error)
                *error = q.lastError().text();
            close();
            return false;
        }
    }
    if (useWal && !switchToWal(error)) {
        close();
        return false;
    }
    return true;
}

// The switch runs outside any transaction and wants the write lock at once: another connection switching
// (or writing) at the same moment makes it fail with BUSY without the busy handler's wait, so it waits here,
// a short random time between tries, up to the busy timeout.
bool Database::switchToWal(QString *error)
{
    QSqlQuery q(connection());
    if (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() && q.value(0).toString().compare(u"wal", Qt::CaseInsensitive) == 0)
        return true;
    q.finish();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.next()) {
            const QString mode = q.value(0).toString();
            q.finish();
            if (mode.compare(u"wal", Qt::CaseInsensitive) == 0)
                return true;
            if (error)
                *error = QStringLiteral("the database stays in journal mode ") + mode;
            return false;
        }
        const QSqlError e = q.lastError();
        q.finish();
        if (!isBusy(e) || waited.elapsed() > kSqliteBusyTimeoutMs) {
            if (error)
                *error = e.text();
            return false;
        }
        QThread::msleep(1 + QRandomGenerator::global()->bounded(10));
    }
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
    if (!configurePostgresSession(error)) {
        close();
        return false;
    }
    m_serverKnown = true;
    return true;
}

bool Database::configurePostgresSession(QString *error)
{
    QSqlQuery q(connection());
    // UTF-8 text; notices ("already exists, skipping") are not for the operator.
    for (const char *set : {"SET client_encoding TO 'UTF8'", "SET client_min_messages TO warning"}) {
        if (!q.exec(QString::fromLatin1(set))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    // The counter's name among the sessions a restore lists.
    q.prepare(QStringLiteral("SELECT set_config('application_name', :n, false)"));
    q.bindValue(QStringLiteral(":n"), (QStringLiteral("huiyuan@") + QSysInfo::machineHostName()).left(60));
    q.exec();
    q.finish();
    // Kept statements (Reuse::Prepared) are planned for their values at every run, as a statement prepared
    // afresh is, instead of switching to one plan for any value after a few runs: a contains search's plan
    // depends on the text. A server older than the setting plans them so already for their first runs.
    q.exec(QStringLiteral("SET plan_cache_mode TO force_custom_plan"));
    q.finish();
    // The first connection of this object works on the data as it is now: a restore from here on is told.
    if (!m_restoreSeen)
        catchUpWithRestore();
    return true;
}

bool Database::reconnect()
{
    if (m_backend != Backend::Postgres || !m_serverKnown || isOpen())
        return isOpen();
    // The statements kept on the old session are gone with it.
    dropKeptStatements();
    m_inTransaction = false;
    QSqlDatabase c = connection();
    for (int attempt = 0; attempt < kReconnectAttempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kReconnectWaitMs * attempt);
        c.close();
        if (c.open() && configurePostgresSession(nullptr))
            return true;
    }
    c.close();
    return false;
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

namespace {

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss..." exactly as this program stores them, read without the general
// date parser (a member read holds three dates). Anything else, or a value that does not come out the same
// (a time a clock change skips), is invalid here and left to the general parser.
QDateTime strictDateTimeText(const QString &s)
{
    const std::optional<QDate> date = plainDate(QStringView(s).left(10));
    if (!date)
        return {};
    if (s.size() == 10)
        return QDateTime(*date, QTime(0, 0));
    if (s.size() < 19 || s[10] != u' ')
        return {};
    const std::optional<QTime> time = plainTime(QStringView(s).mid(11, 8));
    if (!time)
        return {};
    const QDateTime dt(*date, *time);
    return dt.isValid() && dt.date() == *date && dt.time() == *time ? dt : QDateTime();
}

} // namespace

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
    if (const QDateTime fast = strictDateTimeText(s); fast.isValid())
        return fast;
    QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return dt;
}

QDate Database::dateFromDb(const QVariant &value)
{
    // The date of a stored "yyyy-MM-dd[ HH:mm:ss]" straight from its digits: a local date-time built on the
    // way costs a time-zone look-up, as dear per row as the query itself on a big shop.
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        if (s.size() == 10 || (s.size() > 10 && s.at(10) == u' '))
            if (const std::optional<QDate> date = plainDate(QStringView(s).left(10)))
                return *date;
    }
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

QString Database::priceTimesQuantity(const QString &price, const QString &quantity) const
{
    if (m_backend == Backend::Postgres)
        return QStringLiteral("(CAST(%1 AS NUMERIC) * %2 / 10000)").arg(price, quantity);
    // SQLite multiplies in 64 bits (in floating point only past them); one division then keeps halves exact.
    return QStringLiteral("(%1 * %2 / 10000.0)").arg(price, quantity);
}

QString Database::amountPerQuantity(const QString &amount, const QString &quantity) const
{
    if (m_backend == Backend::Postgres)
        return QStringLiteral("(CAST(%1 AS NUMERIC) * 10000 / NULLIF(%2, 0))").arg(amount, quantity);
    return QStringLiteral("(%1 * 10000.0 / NULLIF(%2, 0))").arg(amount, quantity);
}

QString Database::dayText(const QString &column) const
{
    if (m_backend == Backend::Postgres)
        return QStringLiteral("to_char(") + column + QStringLiteral(", 'YYYY-MM-DD')");
    return QStringLiteral("substr(") + column + QStringLiteral(", 1, 10)");
}

QString Database::queryPlan(const QString &sql, const Params &params, const QString &explainOptions) const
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
    const QString explain = explainOptions.isEmpty() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN (") + explainOptions + QStringLiteral(") ");
    Query q(*this, explain + text);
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

Query::Query(const Database &db, const QString &sql, const Params &params, Reuse reuse)
    : m_db(db), m_sql(sql), m_params(params)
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

Transaction::Transaction(Database &db, Isolation isolation) : m_db(db)
{
    Q_ASSERT_X(!db.m_inTransaction, "Transaction", "nested transaction");
    if (db.m_inTransaction)
        throw DbError(QStringLiteral("nested transaction"));
    if (db.backend() == Backend::Postgres && !db.isOpen() && !db.reconnect())
        throw DbError::lostConnection();
    QSqlQuery q(db.connection());
    // IMMEDIATE takes the write lock at once, so two writers wait for each other instead of failing later.
    // SERIALIZABLE: what the operation read and checked is still so at its commit, or it fails as retryable.
    const QString begin = db.backend() == Backend::Sqlite       ? QStringLiteral("BEGIN IMMEDIATE")
                          : isolation == Isolation::Serializable ? QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE")
                                                                 : QStringLiteral("BEGIN");
    if (!q.exec(begin))
        raise(q.lastError(), begin, db);
    if (db.backend() == Backend::Postgres) {
        // The restore mark comes with the id, in the same round trip, once its table is known.
        const QString ask = db.m_restoreMarksFound ? QStringLiteral("SELECT txid_current(), (SELECT COALESCE(MAX(value), 0) FROM ")
                                                         + Database::kServerMarksTable + QStringLiteral(" WHERE name = 'restore')")
                                                   : QStringLiteral("SELECT txid_current(), NULL");
        if (!q.exec(ask) || !q.next()) {
            const QSqlError error = q.lastError();
            q.exec(QStringLiteral("ROLLBACK"));
            raise(error, ask, db);
        }
        m_serverId = q.value(0).toLongLong();
        db.checkRestoreMark(q);
    }
    // A database file removed or replaced while the program runs would take the commit into an unlinked
    // file: nothing is written then, and the operation reports why.
    try {
        db.checkSameFile();
    } catch (const DbError &) {
        q.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    db.m_inTransaction = true;
}

// q holds the row of the transaction's first statement, the mark in its second column (NULL while the table
// was not known).
void Database::checkRestoreMark(QSqlQuery &q)
{
    std::optional<qint64> read;
    if (!q.value(1).isNull())
        read = q.value(1).toLongLong();
    q.finish();
    auto failed = [&](const QString &sql) {
        const QSqlError error = q.lastError();
        q.exec(QStringLiteral("ROLLBACK"));
        raise(error, sql, *this);
    };
    if (!read) {
        // The table is found once per database object; one without it (before its upgrade) is asked again
        // at the next transaction.
        const QString find = QStringLiteral("SELECT to_regclass('") + kServerMarksTable + QStringLiteral("') IS NOT NULL");
        if (!q.exec(find) || !q.next())
            failed(find);
        m_restoreMarksFound = q.value(0).toBool();
        q.finish();
        if (!m_restoreMarksFound)
            return;
        const QString mark = QStringLiteral("SELECT COALESCE(MAX(value), 0) FROM ") + kServerMarksTable + QStringLiteral(" WHERE name = 'restore'");
        if (!q.exec(mark) || !q.next())
            failed(mark);
        read = q.value(0).toLongLong();
        q.finish();
    }
    if (!markRaisedSince(*read))
        return;
    q.exec(QStringLiteral("ROLLBACK"));
    // Statements kept on this connection were planned on the tables the restore replaced.
    dropKeptStatements();
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit reopened();
            emit restoredElsewhere();
        },
        Qt::QueuedConnection);
    throw DbError(kRestoredElsewhereText);
}

bool Database::markRaisedSince(qint64 mark)
{
    const bool raised = m_restoreSeen && *m_restoreSeen != mark;
    m_restoreSeen = mark;
    return raised;
}

bool Database::catchUpWithRestore()
{
    if (m_backend != Backend::Postgres || m_inTransaction || !isOpen())
        return false;
    QSqlQuery q(connection());
    if (!m_restoreMarksFound) {
        if (!q.exec(QStringLiteral("SELECT to_regclass('") + kServerMarksTable + QStringLiteral("') IS NOT NULL")) || !q.next())
            return false;
        m_restoreMarksFound = q.value(0).toBool();
        q.finish();
        if (!m_restoreMarksFound)
            return false;
    }
    if (!q.exec(QStringLiteral("SELECT value FROM ") + kServerMarksTable + QStringLiteral(" WHERE name = 'restore'")))
        return false;
    const qint64 mark = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    if (!markRaisedSince(mark))
        return false;
    dropKeptStatements();
    emit reopened();
    emit restoredElsewhere();
    return true;
}

Transaction::~Transaction()
{
    if (!m_done) {
        // A lost connection took its transaction with it.
        if (m_db.isOpen()) {
            QSqlQuery q(m_db.connection());
            q.exec(QStringLiteral("ROLLBACK"));
        }
        m_db.m_inTransaction = false;
    }
}

void Transaction::commit()
{
    QSqlQuery q(m_db.connection());
    m_commitSent = true;
    if (!q.exec(QStringLiteral("COMMIT")))
        raise(q.lastError(), QStringLiteral("COMMIT"), m_db);
    m_done = true;
    m_db.m_inTransaction = false;
}

namespace {

enum class Landed { Committed, NotCommitted, Unknown };

// Whether a transaction whose COMMIT went out before the connection was lost was committed, asked on a new
// connection by its id. One still finishing on the server is asked again a few times.
Landed landed(Database &db, qint64 serverId)
{
    if (serverId == 0)
        return Landed::Unknown;
    for (int attempt = 0; attempt < kReconnectAttempts * 2; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kReconnectWaitMs);
        if (!db.reconnect())
            continue;
        QSqlQuery q(db.connection());
        q.prepare(QStringLiteral("SELECT txid_status(CAST(:id AS BIGINT))"));
        q.bindValue(QStringLiteral(":id"), serverId);
        if (!q.exec() || !q.next())
            continue;
        const QString status = q.value(0).toString();
        if (status == u"committed")
            return Landed::Committed;
        if (status == u"aborted")
            return Landed::NotCommitted;
        if (status != u"in progress")
            return Landed::Unknown;
    }
    return Landed::Unknown;
}

// The same by the operation's key, once the server answers again: its row is there only when the transaction
// committed. One still in progress on the server (its id known) is waited for first.
Landed landedByKey(Database &db, const QString &key, qint64 serverId, bool serverGone)
{
    for (int attempt = 0; attempt < kReconnectAttempts * 2; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kReconnectWaitMs);
        if (serverGone || !db.reconnect())
            continue;
        QSqlQuery q(db.connection());
        if (serverId != 0) {
            q.prepare(QStringLiteral("SELECT txid_status(CAST(:id AS BIGINT))"));
            q.bindValue(QStringLiteral(":id"), serverId);
            if (!q.exec() || !q.next())
                continue;
            const bool inProgress = q.value(0).toString() == u"in progress";
            q.finish();
            if (inProgress)
                continue;
        }
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM hy_opkey WHERE opkey = :key"));
        q.bindValue(QStringLiteral(":key"), key);
        if (!q.exec() || !q.next())
            continue;
        return q.value(0).toLongLong() > 0 ? Landed::Committed : Landed::NotCommitted;
    }
    return Landed::Unknown;
}

QString newKey()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QBasicMutex faultHookLock;
std::function<InjectedFault()> faultHook;
std::function<InjectedFault(const QString &)> keyedFaultHook;
std::atomic<qint64> conflictPatienceMs{3000};

InjectedFault nextFault(const QString &key)
{
    QMutexLocker lock(&faultHookLock);
    if (keyedFaultHook)
        return keyedFaultHook(key);
    return faultHook ? faultHook() : InjectedFault::None;
}

// What a try injected at its commit, as the runner then sees it.
struct CommitFault {
    bool idUnplaced = false; // the transaction's id tells nothing afterwards
    bool serverGone = false; // nor can the key be looked up
};

// Commits, or does in its place what the injected fault stands for.
void commitOrInject(Database &db, Transaction &tx, InjectedFault fault, CommitFault *seen)
{
    switch (fault) {
    case InjectedFault::None:
        tx.commit();
        return;
    case InjectedFault::Conflict:
        throw DbError(QStringLiteral("injected serialization failure"), QStringLiteral("40001"), true);
    case InjectedFault::ConnectionLost:
        throw DbError::lostConnection();
    case InjectedFault::Other:
        throw DbError(QStringLiteral("injected failure"));
    case InjectedFault::CommitAnswerLost:
    case InjectedFault::ServerGone:
        tx.commit();
        break;
    case InjectedFault::CommitRequestLost:
    case InjectedFault::ServerGoneUncommitted:
        break; // the transaction's destructor rolls it back
    }
    tx.markCommitSent();
    seen->idUnplaced = true;
    seen->serverGone = fault == InjectedFault::ServerGone || fault == InjectedFault::ServerGoneUncommitted;
    throw DbError::lostConnection();
}

void runGuarded(Database &db, const std::function<void()> &work, int attempts, Transaction::Isolation isolation,
                const QString &key = {})
{
    int conflicts = 0;
    int losses = 0;
    QElapsedTimer sinceFirstConflict;
    for (;;) {
        qint64 serverId = 0;
        bool commitSent = false;
        CommitFault injected;
        try {
            Transaction tx(db, isolation);
            serverId = tx.serverId();
            try {
                work();
                if (!key.isEmpty())
                    exec(db, QStringLiteral("INSERT INTO hy_opkey (opkey) VALUES (:key)"), {{":key", key}}, Reuse::Prepared);
                commitOrInject(db, tx, key.isEmpty() ? InjectedFault::None : nextFault(key), &injected);
            } catch (const DbError &) {
                commitSent = tx.commitSent();
                throw;
            }
            return;
        } catch (const DbError &e) {
            if (e.connectionLost()) {
                if (commitSent) {
                    Landed outcome = injected.idUnplaced ? Landed::Unknown : landed(db, serverId);
                    if (outcome == Landed::Unknown && !key.isEmpty())
                        outcome = landedByKey(db, key, injected.idUnplaced ? 0 : serverId, injected.serverGone);
                    if (outcome == Landed::Committed)
                        return;
                    if (outcome == Landed::Unknown)
                        throw DbError::commitUnknown(e.nativeCode());
                }
                if (++losses >= kReconnectAttempts || !db.reconnect())
                    throw DbError::lostConnection();
                continue;
            }
            if (!e.retryable())
                throw;
            // Each conflict means another counter's work was saved. One that keeps losing to a run of another
            // counter's operations keeps trying until that run is over, for a while at least: it gives up only
            // after both the tries and the time are spent.
            if (conflicts == 0)
                sinceFirstConflict.start();
            if (++conflicts >= attempts && sinceFirstConflict.elapsed() >= conflictPatienceMs.load())
                throw DbError::tooBusy(e.nativeCode());
            // Apart by a random, growing few milliseconds, so two counters that collided do not collide again.
            const int spread = conflicts < 6 ? 4 << conflicts : 200;
            QThread::msleep(conflicts + QRandomGenerator::global()->bounded(spread));
        }
    }
}

} // namespace

void runInTransaction(Database &db, const std::function<void()> &work, int attempts)
{
    runGuarded(db, work, attempts, Transaction::Isolation::Serializable);
}

void runOperation(Database &db, const std::function<void()> &work, int attempts)
{
    runGuarded(db, work, attempts, Transaction::Isolation::Serializable, newKey());
}

QString newOperationKey()
{
    return newKey();
}

void runOperationWithKey(Database &db, const QString &key, const std::function<void()> &work, int attempts)
{
    runGuarded(db, work, attempts, Transaction::Isolation::Serializable, key);
}

OperationLanded operationLanded(Database &db, const QString &key)
{
    switch (landedByKey(db, key, 0, false)) {
    case Landed::Committed:
        return OperationLanded::Committed;
    case Landed::NotCommitted:
        return OperationLanded::NotCommitted;
    case Landed::Unknown:
        break;
    }
    return OperationLanded::Unknown;
}

void runSchemaTransaction(Database &db, const std::function<void()> &work)
{
    runGuarded(db, work, 10, Transaction::Isolation::ReadCommitted);
}

void setFaultHook(std::function<InjectedFault()> hook)
{
    QMutexLocker lock(&faultHookLock);
    faultHook = std::move(hook);
}

void setKeyedFaultHook(std::function<InjectedFault(const QString &operationKey)> hook)
{
    QMutexLocker lock(&faultHookLock);
    keyedFaultHook = std::move(hook);
}

void setConflictPatienceMs(qint64 ms) { conflictPatienceMs.store(ms); }

} // namespace hy
