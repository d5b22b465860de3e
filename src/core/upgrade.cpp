#include "core/upgrade.h"

#include "core/helpers.h"
#include "core/inistore.h"
#include "core/password.h"
#include "core/schema.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QSet>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace hy {

namespace {

const QString kStars11 = QStringLiteral("***********");
const QString kStars13 = QStringLiteral("*************");

QString patternLine(const QString &table, const QString &column) { return kStars11 + table + u',' + column + u',' + kStars13; }

QString shortLine(const QString &table, const QString &column) { return kStars11 + table + u',' + column + kStars13; }

struct TableStep {
    const char *table;
    const char *logLine;
};

// The tables the upgrade creates when missing, in its order, with their log lines.
const TableStep kTableSteps[] = {
    {"TaoC_ZPJL", "添加套餐充值赠品记录表"},
    {"TaoC_CZJL", "添加套餐充值记录表"},
    {"TaoC_ZB", "添加套餐主表"},
    {"TaoC_CB", "添加套餐从表"},
    {"jh", "添加进退货表"},
    {"changehycardno", "添加补卡换卡表"},
    {"tceshi", "编号表"},
    {"spfl", "分类表"},
    {"record", "添加日志表"},
    {"pass", "添加权限表"},
    {"myole", "图片表110511"},
    {"DJJF", "添加积分表"},
    {"HuiYTK", "添加会员退卡表"},
    {"TempXS", "添加临时消费主表"},
    {"tempxsc", "添加临时消费从表"},
    {"sendSMS", "添加短信发送表"},
    {"hy_others", "添加会员生日提醒表"},
};

enum class Log { Pattern, Short };

struct Fill {
    QString sql;
    bool direct = false; // a failure raises instead of being ignored
    Params params = {};
};

struct ColumnStep {
    const char *table;
    const char *column;
    Log log = Log::Pattern;
    QVector<Fill> fills = {};
    QStringList extraLog = {};
};

} // namespace

SchemaUpgrade::SchemaUpgrade(Database &db, IniStore *settings, LogSink log, Progress progress)
    : m_db(db), m_settings(settings), m_log(std::move(log)), m_progress(std::move(progress))
{}

QString SchemaUpgrade::stepName(Step step)
{
    switch (step) {
    case Step::Tables:
        return QStringLiteral("数据表");
    case Step::Columns:
        return QStringLiteral("字段");
    case Step::Permissions:
        return QStringLiteral("权限项目");
    case Step::Indexes:
        return QStringLiteral("索引");
    case Step::Passwords:
        return QStringLiteral("密码");
    }
    return {};
}

void SchemaUpgrade::progress(Step step, int done, int total)
{
    if (m_progress)
        m_progress(step, done, total);
}

void SchemaUpgrade::log(const QString &line)
{
    if (m_log)
        m_log(line);
}

void SchemaUpgrade::run()
{
    log(kStars11 + QStringLiteral("开始升级") + kStars13);
    m_columns.clear();
    m_captions.clear();
    runSchemaTransaction(m_db, [&] {
        // Two counters starting at once on one server upgrade one after the other.
        m_db.lockSchema();
        m_columns.clear();
        upgradeTables();
        upgradeColumns();
        upgradePermissions();
        upgradeAuxiliary();
        // Numbers the program computed, not values from outside: PRAGMA takes no bound parameters.
        if (m_db.backend() == Backend::Sqlite)
            exec(m_db, QStringLiteral("PRAGMA application_id = %1").arg(Database::kApplicationId));
    });
    // Stamped only once every plain password is hashed, so a start that could not hash them all tries again.
    if (hashPlainPasswords() && m_db.backend() == Backend::Sqlite)
        exec(m_db, QStringLiteral("PRAGMA user_version = %1").arg(currentStamp(m_db)));
    if (m_settings)
        for (const auto &[key, caption] : m_captions)
            m_settings->writeString(key.section(u'/', 0, 0), key.section(u'/', 1), caption);
    log(kStars11 + QStringLiteral("升级完成") + kStars13);
}

namespace {

// What the upgrade makes of a database, as text: a table, a column, an index or a permission item added to the
// program changes it, and with it every stamp.
QByteArray upgradeDefinition()
{
    // Stamp 2: plain passwords are hashed by the upgrade; a file stamped before is upgraded once more for it.
    QByteArray text("upgrade stamp 2\n");
    for (const schema::Table &table : schema::tables())
        text += schema::createTableSql(table, Backend::Sqlite, true).toUtf8() + '\n';
    for (const schema::AuxiliaryObject &o : schema::auxiliaryObjects(Backend::Sqlite))
        text += (o.names.join(u',') + u'|' + o.sql.join(u';') + u'|' + o.dependsOn + u'|' + o.availableSql).toUtf8() + '\n';
    for (const TableStep &step : kTableSteps)
        text += QByteArray(step.table) + '\n';
    for (const SchemaUpgrade::PermissionGroup &group : SchemaUpgrade::permissionGroups()) {
        text += group.name.toUtf8() + ':';
        for (const auto &[item, position] : group.items)
            text += item.toUtf8() + '=' + QByteArray::number(position) + ',';
        text += '\n';
    }
    return text;
}

} // namespace

// The definition with what SQLite counts of the file's schema (every change of a table, column or index
// raises its schema cookie) and the number of permission rows (data, which no cookie follows), hashed to
// the 31 bits of a positive user_version; never 0, the version of a file nobody stamped.
qint32 SchemaUpgrade::currentStamp(const Database &db)
{
    static const QByteArray definition = upgradeDefinition();
    const qint64 cookie = ScalarInteger(db, QStringLiteral("PRAGMA schema_version"));
    const qint64 permissions = ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM pass"));
    const QByteArray digest =
        QCryptographicHash::hash(definition + QByteArray::number(cookie) + '/' + QByteArray::number(permissions), QCryptographicHash::Sha1);
    const qint32 stamp = qint32(qFromBigEndian<quint32>(digest.constData()) & 0x7fffffff);
    return stamp == 0 ? 1 : stamp;
}

bool SchemaUpgrade::stampedCurrent(const Database &db)
{
    if (db.backend() != Backend::Sqlite || !db.tableExists(QStringLiteral("pass")))
        return false;
    return ScalarInteger(db, QStringLiteral("PRAGMA user_version")) == currentStamp(db);
}

void SchemaUpgrade::upgradeTables()
{
    const QStringList existing = m_db.tables();
    QVector<const TableStep *> missing;
    for (const TableStep &step : kTableSteps)
        if (!existing.contains(QString::fromUtf8(step.table), Qt::CaseInsensitive))
            missing << &step;
    for (int i = 0; i < missing.size(); ++i) {
        const TableStep &step = *missing[i];
        progress(Step::Tables, i, int(missing.size()));
        const QString name = QString::fromUtf8(step.table);
        const schema::Table *table = schema::findTable(name);
        // Created as the earlier version did; the column steps below add the later columns.
        exec(m_db, schema::createTableSql(*table, m_db.backend(), false));
        log(QString::fromUtf8(step.logLine));
    }
}

// Only what the catalog lacks: even an "IF NOT EXISTS" index statement takes a lock on PostgreSQL that waits
// behind the other counters' sales.
void SchemaUpgrade::upgradeAuxiliary()
{
    QStringList catalog = schema::catalogNames(m_db);
    auto present = [&](const QString &name) { return catalog.contains(name.toLower()); };
    const QVector<schema::AuxiliaryObject> objects = schema::auxiliaryObjects(m_db.backend());
    const int missing = int(std::count_if(objects.begin(), objects.end(),
                                          [&](const schema::AuxiliaryObject &o) { return !std::all_of(o.names.begin(), o.names.end(), present); }));
    int done = 0;
    for (const schema::AuxiliaryObject &o : objects) {
        if (std::all_of(o.names.begin(), o.names.end(), present))
            continue;
        progress(Step::Indexes, done++, missing);
        if (!o.dependsOn.isEmpty() && !present(o.dependsOn))
            continue;
        if (!o.availableSql.isEmpty()) {
            Query available(m_db, o.availableSql);
            available.exec();
            if (!available.next())
                continue;
        }
        if (!o.optional) {
            for (const QString &sql : o.sql)
                exec(m_db, sql);
        } else {
            exec(m_db, QStringLiteral("SAVEPOINT hy_aux"));
            try {
                for (const QString &sql : o.sql)
                    exec(m_db, sql);
            } catch (const DbError &e) {
                exec(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT hy_aux"));
                exec(m_db, QStringLiteral("RELEASE SAVEPOINT hy_aux"));
                qWarning("upgrade: %s left out: %s", qPrintable(o.names.join(u',')), qPrintable(e.message()));
                continue;
            }
            exec(m_db, QStringLiteral("RELEASE SAVEPOINT hy_aux"));
        }
        for (const QString &name : o.names)
            catalog << name.toLower();
    }
}

bool SchemaUpgrade::hasColumn(const QString &table, const QString &column)
{
    const QString key = table.toLower();
    auto it = m_columns.find(key);
    if (it == m_columns.end()) {
        QStringList upper;
        for (const QString &c : m_db.columns(table))
            upper << c.toUpper();
        it = m_columns.insert(key, upper);
    }
    return it->contains(column.toUpper());
}

void SchemaUpgrade::addColumn(const QString &table, const QString &column)
{
    const schema::Table *t = schema::findTable(table);
    const schema::Column *c = t ? schema::findColumn(*t, column) : nullptr;
    Q_ASSERT(c);
    if (execQuiet(m_db,
                  QStringLiteral("ALTER TABLE ") + t->name + QStringLiteral(" ADD COLUMN ") + schema::columnDefinition(*c, m_db.backend(), true)))
        m_columns[table.toLower()] << column.toUpper();
}

namespace {

// Each named table's columns with their declared types (a table missing gives no rows).
QString sqliteColumnTypes(const QStringList &quotedTables)
{
    QStringList parts;
    for (const QString &t : quotedTables)
        parts << QStringLiteral("SELECT %1, lower(name), type FROM pragma_table_info(%1)").arg(t);
    return parts.join(QStringLiteral(" UNION ALL "));
}

} // namespace

// The quantity, points, rate and money columns earlier versions kept in floating point (declared REAL /
// double precision), read from the catalog in one go: a current database has none, and its start does no more
// than this query.
QVector<SchemaUpgrade::FloatingColumn> SchemaUpgrade::floatingColumns()
{
    QHash<QString, QStringList> wanted; // lower-cased table -> its fixed-point columns, lower-cased
    QStringList tables;                 // the names are the schema's own, quoted as SQL literals
    for (const schema::Table &table : schema::tables())
        for (const schema::Column &c : table.columns)
            if (schema::holdsTenThousandths(c.type)) {
                wanted[table.name.toLower()] << c.name.toLower();
                tables << u'\'' + table.name.toLower() + u'\'';
            }
    tables.removeDuplicates();
    const QString sql = m_db.backend() == Backend::Postgres
                            ? QStringLiteral("SELECT lower(c.relname), lower(a.attname), format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                                             "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                                             "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped "
                                             "AND lower(c.relname) IN (%1)")
                                  .arg(tables.join(u','))
                            : sqliteColumnTypes(tables);
    QVector<FloatingColumn> found;
    Query q(m_db, sql);
    q.exec();
    while (q.next()) {
        const QString table = q.value(0).toString();
        const QString column = q.value(1).toString();
        const QString type = q.value(2).toString().toLower();
        if (wanted.value(table).contains(column) && type != u"integer" && type != u"bigint") {
            const schema::Table *t = schema::findTable(table);
            found.append({t->name, schema::findColumn(*t, column)->name});
        }
    }
    return found;
}

// Once per column: the floating value rounded to its ten-thousandths (0.7999999999999999 is 0.8), held as
// their integer count; a default of the column is the schema's, in the same count.
void SchemaUpgrade::convertToTenThousandths(const FloatingColumn &c)
{
    const schema::Table *table = schema::findTable(c.table);
    const schema::Column *column = schema::findColumn(*table, c.column);
    const QString units = QStringLiteral("round(CAST(%1 AS NUMERIC) * 10000)").arg(c.column);
    if (m_db.backend() == Backend::Postgres) {
        // The table's indexes are rebuilt with the column.
        QString sql =
            QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP DEFAULT, ALTER COLUMN %2 TYPE bigint USING %3").arg(c.table, c.column, units);
        if (!column->defaultSql.isEmpty())
            sql += QStringLiteral(", ALTER COLUMN %1 SET DEFAULT %2").arg(c.column, column->defaultSql);
        exec(m_db, sql);
        return;
    }
    // A STRICT table cannot change a column's type: a new column takes the units and the old one's place.
    // Indexes on the old column go with it; the auxiliary step below makes them again.
    const QString fresh = QStringLiteral("hy_units_") + c.column;
    schema::Column definition = *column;
    definition.name = fresh;
    exec(m_db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(c.table, schema::columnDefinition(definition, m_db.backend(), true)));
    exec(m_db, QStringLiteral("UPDATE %1 SET %2 = CAST(round(%3 * 10000) AS INTEGER)").arg(c.table, fresh, c.column));
    QStringList indexes;
    {
        Query q(m_db,
                QStringLiteral("SELECT DISTINCT i.name FROM pragma_index_list(:t) i, pragma_index_info(i.name) c "
                               "WHERE lower(c.name) = lower(:c) AND i.origin = 'c'"),
                {{":t", c.table}, {":c", c.column}});
        q.exec();
        while (q.next())
            indexes << q.value(0).toString();
    }
    for (const QString &index : indexes)
        exec(m_db, QStringLiteral("DROP INDEX \"%1\"").arg(QString(index).replace(u'"', QStringLiteral("\"\""))));
    exec(m_db, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(c.table, c.column));
    exec(m_db, QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(c.table, fresh, c.column));
    m_columns.remove(c.table.toLower());
}

void SchemaUpgrade::upgradeColumns()
{
    // Quantities, points, rates and amounts first, so the fills below compute on ten-thousandths whatever
    // version the file comes from.
    const QVector<FloatingColumn> floating = floatingColumns();
    const QString money = m_db.moneyExpr(m_db.amountPerQuantity(QStringLiteral("jine"), QStringLiteral("shuliang")));
    const QString stockGoods = QStringLiteral("AND COALESCE(splx, '') <> '服务项目' AND COALESCE(mingcheng, '') <> :quick");
    const QVector<ColumnStep> steps = {
        {"hy", "iscc", Log::Pattern, {{QStringLiteral("UPDATE hy SET iscc = 1"), true}}},
        {"hy_others", "iscc", Log::Pattern, {{QStringLiteral("UPDATE hy_others SET iscc = 1"), true}}},
        {"chongmoneygz", "cardkindno"},
        {"chongmoneygz", "bianhao"},
        {"chongmoneybl", "cardkindno"},
        {"chongmoneybl", "bianhao"},
        {"chongmoneybl", "XiaXian"},
        {"chongmoneybl", "ShangXian"},
        {"HYCard", "JFSX"},
        {"HY", "JFFS"},
        {"HY", "CardDJ"},
        {"HYCard", "JFXX"},
        {"chongsp",
         "XfLx",
         Log::Pattern,
         {{QStringLiteral("UPDATE chongsp SET xflx = :lx"), true, {{":lx", QStringLiteral("按次数消费")}}}},
         {kStars11 + QStringLiteral("update chongsp set xflx=按次数消费") + kStars13}},
        {"chongsp",
         "Dq_riqi",
         Log::Short,
         {{QStringLiteral("UPDATE chongsp SET Dq_riqi = :rq"), true, {{":rq", m_db.toDb(QDate(3000, 1, 1))}}}},
         {kStars11 + QStringLiteral("chongsp,Dq_riqi,3000-01-01") + kStars13}},
        {"chongsp", "zyid2", Log::Short},
        {"chongsp", "zytc2", Log::Short},
        {"chongsp", "zyid3", Log::Short},
        {"chongsp", "zytc3", Log::Short},
        // Uses bought without a quantity have no unit price; they get 0 instead of failing the whole fill.
        {"chongsp",
         "danjia",
         Log::Short,
         {{QStringLiteral("UPDATE chongsp SET danjia = CASE WHEN shuliang <> 0 THEN ") + money + QStringLiteral(" ELSE 0 END")}}},
        {"xs", "htbh"},
        {"xsc", "Flzhekou"},
        {"xsc", "zyid2", Log::Short},
        {"xsc", "zytc2", Log::Short},
        {"xsc", "zyid3"},
        {"xsc", "zytc3"},
        {"tempxsc",
         "jine",
         Log::Pattern,
         {{QStringLiteral("UPDATE tempxsc SET jine = ")
           + m_db.moneyExpr(m_db.priceTimesQuantity(QStringLiteral("danjia"), QStringLiteral("shuliang")) + QStringLiteral(" * zhekou / 10000.0"))}}},
        {"tempxsc", "zyid3"},
        {"tempxsc", "zytc3"},
        {"tempxsc", "zyxm3"},
        {"zy", "xiaogong"},
        {"spfl", "zk", Log::Short, {{QStringLiteral("UPDATE spfl SET zk = 10000")}}},
        {"sp", "spfl"},
        {"sp", "leixing"},
        {"sp", "notzk", Log::Pattern, {{QStringLiteral("UPDATE sp SET notzk = 0")}}},
        {"sp", "zdxx", Log::Pattern, {{QStringLiteral("UPDATE sp SET zdxx = 0")}}},
        {"sp", "sfbjf"},
        {"spfl", "bl", Log::Pattern, {{QStringLiteral("UPDATE spfl SET bl = 0")}}},
        {"hycard", "jffs", Log::Pattern, {{QStringLiteral("UPDATE hycard SET jffs = 0")}}},
        {"log", "qxext"},
        {"log", "ywymc"},
        {"log", "ywyid"},
        {"hy", "yxriqi"},
        {"xsc", "sfbjf"},
        {"hy", "qt1"},
        {"hy", "qt2"},
        {"hy", "qt3"},
        {"hy", "qt4"},
        {"hy", "qt5"},
        {"chongsp", "JingBR"},
        {"hychongmoney", "JingBR"},
        {"xs", "FaXPhoto"},
        {"xs", "KeHPJ"},
        {"hy", "LeiJJF", Log::Pattern, {{QStringLiteral("UPDATE hy SET LeiJJF = jifen WHERE LeiJJF IS NULL OR LeiJJF = 0")}}},
        {"hy", "DaiJQ"},
        {"hychongmoney", "DaiJQ"},
        {"changehymoney", "DaiJQ"},
        {"changehymoney", "fDaiJQ"},
        {"changehymoney", "tDaiJQ"},
        {"HyCard", "spdz_jkc"},
        {"Hy", "state", Log::Short, {{QStringLiteral("UPDATE hy SET state = 0")}}},
        {"Hy", "temppid", Log::Short, {{QStringLiteral("UPDATE hy SET temppid = 0")}}},
        {"Hy", "personsex", Log::Short},
        {"xs", "YuFJinE", Log::Short},
        {"xsjiezhang", "YuFJinE", Log::Short},
        {"xs", "KeHZDH", Log::Short},
        {"HYCard",
         "spdzoption",
         Log::Pattern,
         {{QStringLiteral("UPDATE hycard SET spdzoption = 1")},
          {QStringLiteral("UPDATE hycard SET spdzoption = 0 WHERE spdz <> 10000 OR spdz_jkc <> 10000")}}},
        {"sp", "jstc", Log::Pattern, {{QStringLiteral("UPDATE sp SET jstc = 0")}}},
        {"sp", "zltc", Log::Pattern, {{QStringLiteral("UPDATE sp SET zltc = 0")}}},
        {"spfl", "isjf", Log::Short, {{QStringLiteral("UPDATE spfl SET isjf = 1")}}},
        {"sp", "isjf", Log::Short, {{QStringLiteral("UPDATE sp SET isjf = 2")}}},
        {"xsjiezhang", "scye"},
        {"xsjiezhang", "bcye"},
        {"spfl", "jifenbiaozhun", Log::Pattern, {{QStringLiteral("UPDATE spfl SET jifenbiaozhun = 0")}}},
        {"spfl", "jifenguize"},
        {"tempxsc", "Flzhekou"},
        {"tempxsc", "DoubleZK"},
        {"xsc", "DoubleZK"},
        {"xsc", "jine"},
        // Whether a row moved stock, recorded from here on; rows of earlier versions take the rule their deletes
        // applied (goods move, services and the quick checkout's product do not), with the kinds as they are now.
        {"xsc",
         "kcbd",
         Log::Short,
         {{QStringLiteral("UPDATE xsc SET kcbd = CASE WHEN EXISTS (SELECT 1 FROM sp WHERE sp.id = xsc.spbianhao ") + stockGoods
               + QStringLiteral(") THEN 1 ELSE 0 END"),
           true,
           {{":quick", QStringLiteral("快速消费")}}}}},
        {"chongsp",
         "kcbd",
         Log::Short,
         {{QStringLiteral("UPDATE chongsp SET kcbd = CASE WHEN COALESCE(shuoming, '') = :bought AND EXISTS "
                          "(SELECT 1 FROM sp WHERE sp.id = chongsp.spbianhao AND COALESCE(splx, '') <> :service) "
                          "THEN 1 ELSE 0 END"),
           true,
           {{":bought", QStringLiteral("会员充次")}, {":service", QStringLiteral("服务项目")}}}}},
        {"dhsp",
         "kcbd",
         Log::Short,
         {{QStringLiteral("UPDATE dhsp SET kcbd = CASE WHEN EXISTS (SELECT 1 FROM sp WHERE sp.id = dhsp.spbianhao "
                          "AND COALESCE(splx, '') <> :service) THEN 1 ELSE 0 END"),
           true,
           {{":service", QStringLiteral("服务项目")}}}}},
        {"xs", "LeiJJF", Log::Short},
        {"xs", "YuanKaLX", Log::Short},
        {"xs", "XinKaLX", Log::Short},
    };

    // The conversions, the steps below and the three later columns; a column already there counts as done.
    const int converting = int(floating.size());
    const int total = converting + int(steps.size()) + 3;
    for (int i = 0; i < converting; ++i) {
        progress(Step::Columns, i, total);
        convertToTenThousandths(floating[i]);
        log(shortLine(floating[i].table, floating[i].column));
    }
    for (int i = 0; i < steps.size(); ++i) {
        const ColumnStep &step = steps[i];
        const QString table = QString::fromLatin1(step.table);
        const QString column = QString::fromLatin1(step.column);
        if (hasColumn(table, column))
            continue;
        progress(Step::Columns, converting + i, total);
        addColumn(table, column);
        for (const Fill &fill : step.fills) {
            if (fill.direct)
                exec(m_db, fill.sql, fill.params);
            else
                execQuiet(m_db, fill.sql, fill.params);
        }
        log(step.log == Log::Pattern ? patternLine(table, column) : shortLine(table, column));
        for (const QString &line : step.extraLog)
            log(line);
    }

    // The lunar birthday text, filled from the lunar date column of databases of earlier versions.
    for (const QString &table : {QStringLiteral("hy"), QStringLiteral("hy_others")}) {
        if (hasColumn(table, QStringLiteral("nlbirthday")))
            continue;
        progress(Step::Columns, total - 3 + (table == u"hy" ? 0 : 1), total);
        addColumn(table, QStringLiteral("nlbirthday"));
        if (hasColumn(table, QStringLiteral("ccbuyfirst")))
            execQuiet(m_db, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET nlbirthday = ") + m_db.dayText(QStringLiteral("ccbuyfirst")));
        m_captions.append({table + QStringLiteral("/nlbirthday"), QStringLiteral("农历生日")});
        log(patternLine(table, QStringLiteral("nlbirthday")));
    }
    if (!hasColumn(QStringLiteral("hy"), QStringLiteral("curyear"))) {
        progress(Step::Columns, total - 1, total);
        addColumn(QStringLiteral("hy"), QStringLiteral("curyear"));
        m_captions.append({QStringLiteral("hy/curyear"), QStringLiteral("当前年份")});
        log(patternLine(QStringLiteral("hy"), QStringLiteral("curyear")));
    }
}

const QVector<SchemaUpgrade::PermissionGroup> &SchemaUpgrade::permissionGroups()
{
    static const QVector<PermissionGroup> groups = {
        {QStringLiteral("基本设置"),
         {{"商品设置", 1},
          {"会员卡设置", 2},
          {"充值方式及规则设置", 3},
          {"自定义结账设置", 4},
          {"操作员设置", 5},
          {"员工提成设置", 6},
          {"职员信息设置", 7}}},
        {QStringLiteral("进货销售"),
         {{"进退货", 8},
          {"营业前台", 9},
          {"会员消费", 10},
          {"计次消费", 11},
          {"积分赠送", 12},
          {"兑换赠品", 13},
          {"会员充值", 14},
          {"会员冲次", 15},
          {"新增会员", 16}}},
        {QStringLiteral("系统设置"),
         {{"清除业务数据", 17},
          {"清除所有数据", 18},
          {"数据备份/恢复", 19},
          {"公司其它收入", 20},
          {"公司其它支出", 21},
          {"公司其它收入列表", 22},
          {"公司其它支出列表", 23},
          {"事件提醒", 24},
          {"查看商品进价", 41}}},
        {QStringLiteral("统计报表"),
         {{"进退货查看", 25},
          {"销售详情", 26},
          {"会员消费查看", 27},
          {"会员结账单", 28},
          {"会员充值查看", 29},
          {"会员转账查看", 30},
          {"会员计次消费", 31},
          {"积分赠送查看", 32},
          {"兑换赠品查看", 33},
          {"会员初始金额", 34},
          {"营业汇总", 35},
          {"会员冲次查看", 36},
          {"办卡时间查询", 37},
          {"员工提成查询", 38},
          {"员工销售查询", 39}}},
    };
    return groups;
}

void SchemaUpgrade::upgradePermissions()
{
    // Groups and items are found by name, letter case ignored, as the database compares text.
    QHash<QString, qint64> byName;
    {
        Query q(m_db, QStringLiteral("SELECT id, name FROM pass"));
        q.exec();
        while (q.next())
            byName.insert(q.value(1).toString().toLower(), q.value(0).toLongLong());
    }
    const int total = int(permissionGroups().size());
    for (int g = 0; g < total; ++g) {
        const PermissionGroup &group = permissionGroups()[g];
        qint64 groupId = byName.value(group.name.toLower(), -1);
        const bool complete = groupId >= 0 && std::all_of(group.items.begin(), group.items.end(), [&](const auto &item) {
                                  return byName.contains(item.first.toLower());
                              });
        if (!complete)
            progress(Step::Permissions, g, total);
        if (groupId < 0) {
            groupId = insertReturningId(m_db, QStringLiteral("INSERT INTO pass (pid, name, compass) VALUES (0, :name, 0)"), {{":name", group.name}});
            byName.insert(group.name.toLower(), groupId);
        }
        for (const auto &[item, compass] : group.items) {
            if (byName.contains(item.toLower()))
                continue;
            if (execQuiet(m_db, QStringLiteral("INSERT INTO pass (pid, name, compass) VALUES (:pid, :name, :compass)"),
                          {{":pid", groupId}, {":name", item}, {":compass", compass}}))
                byName.insert(item.toLower(), 0);
        }
    }
}

// Passwords older versions kept in the clear are hashed here once, not at each person's next login, so neither the
// database nor its backups keep them readable: an operator's in the form the login compares (ASCII letters
// upper-cased, letter case never mattered), a member's card password exactly as typed. The hashes are made
// outside any transaction (each takes its time and memory); each is written only where the stored value is still
// the plain one read, so a password changed meanwhile at another counter stays. An empty value is no secret and
// stays (no password). False when a hash could not be made: the rest stay plain until the next start or login.
bool SchemaUpgrade::hashPlainPasswords()
{
    struct Plain {
        QString table;
        QString column;
        qint64 id = 0;
        QString stored;
        QString hash;
    };
    QVector<Plain> plain;
    // Table and column names are the program's own. Hashes stay in the database (a start on the server reads this
    // every time); the test below the query is the one that counts.
    auto collect = [&](const QString &table, const QString &column) {
        Query q(m_db, QStringLiteral("SELECT id, %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> '' AND %1 NOT LIKE '$argon2%'").arg(column, table));
        q.exec();
        while (q.next())
            if (const QString stored = q.value(1).toString(); !PasswordHasher::isHash(stored))
                plain.push_back({table, column, q.value(0).toLongLong(), stored, {}});
    };
    collect(QStringLiteral("log"), QStringLiteral("password"));
    collect(QStringLiteral("hy"), QStringLiteral("mm"));
    if (plain.isEmpty())
        return true;
    // Each hash takes about 0.1 s and 64 MiB at the usual cost: up to four are made at once, and this thread tells
    // the progress (it draws the upgrade's window) as they finish.
    const int total = int(plain.size());
    std::atomic<int> next = 0;
    std::atomic<bool> failed = false;
    std::mutex guard;
    std::condition_variable changed;
    int hashed = 0;
    int running = std::clamp(QThread::idealThreadCount(), 1, std::min(4, total));
    QString failure;
    auto work = [&] {
        for (int i = next++; i < total && !failed; i = next++) {
            Plain &p = plain[i];
            QString hash, why;
            try {
                hash = PasswordHasher::hash(p.table == u"log" ? PasswordHasher::operatorForm(p.stored) : p.stored);
            } catch (const PasswordHashError &e) {
                failed = true;
                why = QString::fromUtf8(e.what());
            }
            const std::lock_guard lock(guard);
            p.hash = hash;
            if (hash.isEmpty())
                failure = why;
            else
                ++hashed;
            changed.notify_one();
        }
        const std::lock_guard lock(guard);
        --running;
        changed.notify_one();
    };
    std::vector<std::thread> workers;
    for (int w = running; w > 0; --w)
        workers.emplace_back(work);
    {
        int told = -1;
        std::unique_lock lock(guard);
        for (;;) {
            if (hashed > told && hashed < total) {
                told = hashed;
                lock.unlock();
                progress(Step::Passwords, told, total);
                lock.lock();
                continue;
            }
            if (running == 0)
                break;
            changed.wait(lock);
        }
    }
    for (std::thread &w : workers)
        w.join();
    const bool complete = !failed;
    if (!complete)
        qWarning().noquote() << "plain passwords left for the next start:" << failure;
    runInTransaction(m_db, [&] {
        for (const Plain &p : plain)
            if (!p.hash.isEmpty())
                exec(m_db, QStringLiteral("UPDATE %1 SET %2 = :hash WHERE id = :id AND %2 = :stored").arg(p.table, p.column),
                     {{":hash", p.hash}, {":id", p.id}, {":stored", p.stored}});
    });
    log(QStringLiteral("加密保存明文密码：%1 个").arg(hashed));
    return complete;
}

} // namespace hy
