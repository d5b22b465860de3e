#pragma once

#include "core/db.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace hy {

class IniStore;

// Brings any database of the program up to the current schema: missing tables, missing columns with their
// fills, missing permission items. Runs silently at every start and from the upgrade dialog. Everything
// runs in one transaction, so a failure leaves the database as it was.
class SchemaUpgrade {
public:
    using LogSink = std::function<void(const QString &)>;
    // The upgrade's steps, in their order, for a progress display.
    enum class Step { Tables, Columns, Permissions, Indexes, Passwords };
    static constexpr int kSteps = 5;
    static QString stepName(Step step);
    // Told before each piece of work runs (done of total in that step; a step without work is never told),
    // so the first call comes before the upgrade's first change and a current database makes none.
    using Progress = std::function<void(Step step, int done, int total)>;

    SchemaUpgrade(Database &db, IniStore *settings, LogSink log = {}, Progress progress = {});

    // The upgrade dialog's "开始升级": start line, tables, columns, permissions, end line. Throws DbError.
    // An SQLite database is stamped as current once the schema committed and every plain password is hashed.
    void run();

    // At a start: whether the upgrade would find nothing to do, because it stamped this database as current and
    // neither the upgrade's definitions nor the database's schema nor its permission rows changed since. SQLite
    // only (the stamp lives in the file's header); a PostgreSQL database is always checked.
    static bool stampedCurrent(const Database &db);

    // The permission groups and items with their 1-based rights positions.
    struct PermissionGroup {
        QString name;
        QVector<QPair<QString, int>> items;
    };
    static const QVector<PermissionGroup> &permissionGroups();

private:
    static qint32 currentStamp(const Database &db);
    void upgradeTables();
    void upgradeColumns();
    struct FloatingColumn {
        QString table;
        QString column;
    };
    QVector<FloatingColumn> floatingColumns();
    void convertToTenThousandths(const FloatingColumn &c);
    void upgradePermissions();
    void upgradeAuxiliary();
    bool hashPlainPasswords();
    bool hasColumn(const QString &table, const QString &column);
    void addColumn(const QString &table, const QString &column);
    void log(const QString &line);
    void progress(Step step, int done, int total);

    Database &m_db;
    IniStore *m_settings;
    LogSink m_log;
    Progress m_progress;
    QHash<QString, QStringList> m_columns;       // upper-cased column names per lower-cased table
    QVector<QPair<QString, QString>> m_captions; // field captions to store once the upgrade committed
};

} // namespace hy
