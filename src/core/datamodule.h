#pragma once

#include "core/db.h"
#include "core/inistore.h"
#include "core/money.h"
#include "core/rate.h"
#include "core/upgrade.h"

#include <QString>

namespace hy {

// The data module: the one object of the run that owns the database connection, the settings store of
// "data/sys.ini" and the state loaded at start. Every window reaches both through dm().
class Tdm {
public:
    // programDir is the folder of the executable (tests pass their own temporary folder).
    explicit Tdm(const QString &programDir);
    ~Tdm();
    Tdm(const Tdm &) = delete;
    Tdm &operator=(const Tdm &) = delete;

    enum class StartResult {
        Ok,
        DatabaseUnavailable, // "请确保安装文件的数据库路径正确": the program ends
        StartStepFailed,     // an upgrade or settings step failed; shown, the start goes on with the main window
    };
    // The data module's start: data folder, settings, points mode, connection, upgrade, commission settings.
    // The upgrade tells progress, when it has work, before it changes anything (the start shows it).
    StartResult DataModuleCreate(QString *error = nullptr, const SchemaUpgrade::Progress &upgradeProgress = {});

    bool ConnectDatabase(QString *error = nullptr);
    void LoadCommissionSettings();

    QString programDir() const { return m_programDir; }
    QString path(const QString &relative) const { return m_programDir + u'/' + relative; }
    IniStore &settings() { return m_settings; }
    Database &db() { return m_db; }

    // Loaded at start; the settings dialogs change them for the rest of the run.
    QString DatabasePath;
    int PointsMode = 0;
    bool DiscountEarnsPoints = false;
    Money IntroCommission; // yuan for bringing in a member
    Rate TopUpCommission;  // percents
    QString CardCheckoutCommission = QStringLiteral("0");
    Rate CountedTopUpCommission;
    int SaleCommissionMode = 0;
    Rate TechnicianCommission;
    Rate AssistantCommission;
    QString BranchName;
    // Set by the start: what it did about a restore that had been interrupted (shown once the program is up),
    // and the database file it found missing where this folder's database had been created.
    QString StartNotice;
    QString MissingDatabaseFile;

    static Tdm *instance();

private:
    bool createDefaultDatabase(QString *error);
    QString sqliteLocation(const QString &configured) const;
    QString m_programDir;
    IniStore m_settings;
    Database m_db;
};

// The data module of the run.
inline Tdm &dm() { return *Tdm::instance(); }

// Reads the default database location "data/dizozivivovi.db" or the setting databaseinfo/pathinfo.
QString configuredDatabaseLocation(const Tdm &module);

} // namespace hy
