#include "core/db.h"

#include "core/datetext.h"
#include "core/dbdetail.h"
#include "core/dblocation.h"
#include "core/pgaddress.h"
#include "core/pgpass.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSysInfo>
#include <QThread>
#include <QtEndian>

#include <sys/stat.h>

// The connection: opening either engine, its settings, and the dialect helpers that write SQL each engine reads
// alike. Statements are in dbquery.cpp; transactions, their runner, restore marks and operation keys in
// dbtransaction.cpp.

namespace hy::dbdetail {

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

} // namespace hy::dbdetail

namespace hy {

using dbdetail::bindable;
using dbdetail::kReconnectAttempts;
using dbdetail::kReconnectWaitMs;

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

QSqlDatabase Database::connection() const { return QSqlDatabase::database(m_name, false); }

bool Database::isOpen() const { return QSqlDatabase::contains(m_name) && connection().isOpen(); }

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
    return header.size() == 100 && header.startsWith(QByteArray("SQLite format 3", 16)) && header.at(18) == 2 && header.at(19) == 2
           && qFromBigEndian<qint32>(header.constData() + 68) == Database::kApplicationId;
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
    QSqlDatabase c =
        QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false) : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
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
    QSqlDatabase c =
        QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false) : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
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

QStringList Database::tables() const { return connection().tables(QSql::Tables); }

bool Database::tableExists(const QString &table) const { return tables().contains(table, Qt::CaseInsensitive); }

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

QVariant Database::toDb(const QDate &value) const { return toDb(value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime()); }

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
    const QString explain =
        explainOptions.isEmpty() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN (") + explainOptions + QStringLiteral(") ");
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

} // namespace hy
