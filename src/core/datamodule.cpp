#include "core/datamodule.h"

#include "core/backupservice.h"
#include "core/dbfailure.h"
#include "core/dblocation.h"
#include "core/password.h"
#include "core/pgaddress.h"
#include "core/schema.h"
#include "core/upgrade.h"
#include "platform/instance/filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace hy {

namespace {
Tdm *g_instance = nullptr;

// Written once this folder's default database exists: from then on a missing default file is a lost database,
// never a first start.
const QString kCreatedKey = QStringLiteral("defaultcreated");

} // namespace

Tdm::Tdm(const QString &programDir) : m_programDir(QDir::cleanPath(programDir))
{
    Q_ASSERT_X(!g_instance, "Tdm", "one data module per run");
    g_instance = this;
}

Tdm::~Tdm()
{
    if (g_instance == this)
        g_instance = nullptr;
}

Tdm *Tdm::instance()
{
    Q_ASSERT_X(g_instance, "dm", "the data module is not created yet");
    return g_instance;
}

Tdm::StartResult Tdm::DataModuleCreate(QString *error, const SchemaUpgrade::Progress &upgradeProgress)
{
    QDir().mkpath(path(QStringLiteral("data")));
    m_settings.setPath(path(QStringLiteral("data/sys.ini")));
    PointsMode = m_settings.readInteger(QStringLiteral("option"), QStringLiteral("JiFenFangShi"), 0);
    DiscountEarnsPoints = m_settings.readBool(QStringLiteral("option"), QStringLiteral("YouHuiJiFen"), false);
    PasswordHasher::setCost(PasswordHasher::costFromSetting(
        m_settings.readString(QStringLiteral("security"), QStringLiteral("pwhash_cost"), QStringLiteral("interactive"))));

    const QString configured = configuredDatabaseLocation(*this);
    if (!PgAddress::looksLikeUrl(configured))
        BackupService::recoverInterruptedRestore(sqliteLocation(configured), &StartNotice);
    // What killed backups left in the program's own backup folders goes (a folder chosen by hand is cleaned by
    // the next backup into it).
    BackupService::removeUnfinishedBackups(path(QStringLiteral("databak")));
    const QString autoFolder = m_settings.readString(QStringLiteral("autobak"), QStringLiteral("path")).trimmed();
    BackupService::removeUnfinishedBackups(autoFolder.isEmpty() ? path(QStringLiteral("autobak"))
                                                                : QDir::cleanPath(QDir(m_programDir).absoluteFilePath(autoFolder)));

    if (!ConnectDatabase(error))
        return StartResult::DatabaseUnavailable;
    try {
        // A database this upgrade left current, unchanged since, is not checked again at every start.
        if (!SchemaUpgrade::stampedCurrent(m_db))
            SchemaUpgrade(m_db, &m_settings, {}, upgradeProgress).run();
        // A restore on the server stopped before it had set the identity counters past their marks.
        BackupService::raiseCountersToHighWater(m_db);
        pruneOperationKeys(m_db);
        LoadCommissionSettings();
    } catch (const DbError &e) {
        if (error)
            *error = dbFailureText(e, QStringLiteral("数据库升级失败"));
        return StartResult::StartStepFailed;
    }
    return StartResult::Ok;
}

QString configuredDatabaseLocation(const Tdm &module)
{
    Tdm &m = const_cast<Tdm &>(module);
    const QString configured = m.settings().readString(QStringLiteral("databaseinfo"), QStringLiteral("pathinfo")).trimmed();
    return configured;
}

namespace {

// Missing, empty, or a database without a single table: the default file is then made anew.
bool needsCreating(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    QStringList tables;
    return Database::hasSqliteHeader(path) && Database::readSqliteTables(path, &tables) && tables.isEmpty();
}

} // namespace

QString Tdm::sqliteLocation(const QString &configured) const
{
    return configured.isEmpty() ? path(QStringLiteral("data/dizozivivovi.db")) : QDir::cleanPath(QDir(m_programDir).absoluteFilePath(configured));
}

bool Tdm::ConnectDatabase(QString *error)
{
    m_db.close();
    const QString configured = configuredDatabaseLocation(*this);
    bool mayCreate = false;
    if (PgAddress::looksLikeUrl(configured)) {
        DatabasePath = configured;
        if (!m_db.openPostgres(configured, error))
            return false;
        mayCreate = true; // an empty server database gets the installed tables, as a new file does
    } else {
        const QString defaultPath = path(QStringLiteral("data/dizozivivovi.db"));
        DatabasePath = sqliteLocation(configured);
        const bool isDefault = DatabasePath == defaultPath;
        // Only a new folder's default file is created when missing (or left without tables by a crash of an
        // older version); a configured one that is gone is an error, and so is the default one once it has been
        // created here: the shop would otherwise work on into an empty database.
        if (isDefault && m_settings.readBool(QStringLiteral("databaseinfo"), kCreatedKey, false) && needsCreating(DatabasePath)) {
            MissingDatabaseFile = DatabasePath;
            if (error)
                *error = QStringLiteral("数据库文件不存在：") + DatabasePath;
            return false;
        }
        if (isDefault && !createDefaultDatabase(error))
            return false;
        if (!m_db.openSqlite(DatabasePath, false, error))
            return false;
        if (isDefault && !m_settings.readBool(QStringLiteral("databaseinfo"), kCreatedKey, false))
            m_settings.writeBool(QStringLiteral("databaseinfo"), kCreatedKey, true);
    }
    try {
        QStringList tables = m_db.tables();
        if (tables.isEmpty() && mayCreate) {
            schema::createInstalledDatabase(m_db);
            tables = m_db.tables();
        }
        // A database of another program (or an empty configured file) lacks the installed tables.
        const QString missing = dblocation::missingInstalledTable(tables);
        if (!missing.isEmpty()) {
            if (error)
                *error = QStringLiteral("missing table ") + missing;
            m_db.close();
            return false;
        }
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        m_db.close();
        return false;
    }
    return true;
}

// The new database is built under a temporary name beside the default file and renamed into place once its
// installed tables and the administrator are committed, so a crash during the first start leaves nothing a
// later start would refuse. Counters starting together on one folder take turns through a lock file.
bool Tdm::createDefaultDatabase(QString *error)
{
    if (!needsCreating(DatabasePath))
        return true;
    // The operating system's lock: one left by a start that was killed (even before it wrote anything into
    // the file) is let go with the process.
    FileLock lock(DatabasePath + QStringLiteral(".lock"));
    if (const FileLock::Result locked = lock.tryLock(Database::kSqliteBusyTimeoutMs); locked != FileLock::Result::Locked) {
        if (error)
            *error = (locked == FileLock::Result::HeldElsewhere ? QStringLiteral("another start holds ") : QStringLiteral("cannot create "))
                     + lock.fileName();
        return false;
    }
    if (!needsCreating(DatabasePath))
        return true; // the other counter made it
    const QString fresh = DatabasePath + QStringLiteral(".new");
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(fresh + suffix);
    {
        Database db(m_db.connectionName() + QStringLiteral("_new"));
        if (!db.openSqlite(fresh, true, error))
            return false;
        try {
            schema::createInstalledDatabase(db);
        } catch (const DbError &e) {
            if (error)
                *error = e.message();
            db.close();
            QFile::remove(fresh);
            return false;
        }
        db.close();
    }
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(DatabasePath).constData()) != 0) {
        if (error)
            *error = QStringLiteral("cannot put the new database in place: ") + QString::fromLocal8Bit(strerror(errno));
        QFile::remove(fresh);
        return false;
    }
    return true;
}

void Tdm::LoadCommissionSettings()
{
    auto value = [this](const QString &name, bool *found) {
        Query q(m_db, QStringLiteral("SELECT szvalue FROM xtsz WHERE ") + m_db.equalsNoCase(QStringLiteral("szname"), QStringLiteral(":n")),
                {{":n", name}});
        q.exec();
        *found = q.next();
        return *found ? q.value(0).toString() : QString();
    };
    // The stored text read exactly ("2.5"); a text an earlier version wrote in another form ("1E-3", more
    // than four decimals) as its nearest ten-thousandth; a missing row or no number 0.
    auto number = [&](const QString &name) {
        bool found = false;
        const QString text = value(name, &found).trimmed();
        if (!found)
            return Rate();
        if (const auto exact = Rate::parse(text, 4, true))
            return *exact;
        bool ok = false;
        const double v = text.toDouble(&ok);
        return ok && std::isfinite(v) && std::abs(v) < double(Money::kMaxYuan) ? Rate::fromDouble(v) : Rate();
    };
    IntroCommission = Money::fromUnits(number(QStringLiteral("员工介绍会员提成")).units());
    TopUpCommission = number(QStringLiteral("会员充值员工提成"));
    bool found = false;
    const QString card = value(QStringLiteral("会员卡结帐提成"), &found).trimmed();
    CardCheckoutCommission = found ? card : QStringLiteral("0");
    CountedTopUpCommission = number(QStringLiteral("会员充次员工提成"));
    SaleCommissionMode = int(number(QStringLiteral("会员销售员工提成方式")).units() / Rate::kScale);
    TechnicianCommission = number(QStringLiteral("技师提成"));
    AssistantCommission = number(QStringLiteral("助理提成"));
    BranchName = m_settings.readString(QStringLiteral("dianbie"), QStringLiteral("dianbie"));
}

} // namespace hy
