/*
 * Implements the operation log viewer's logic over the record table: quick date ranges relative to
 * a given today, the year/month/day tree, the list query, the list of operator names, and
 * clearing. load reads per-date counts through groupingSql and folds them with addGroup, and build
 * turns the ordered days into nodes. logQuery and clearLog share logConditions, so 清除 deletes
 * exactly what the list shows for the same range and name.
 */
#include "records/operationlog.h"

#include "core/db.h"
#include "core/helpers.h"

namespace hy {

QStringList LogRanges::items()
{
    return {QStringLiteral("今天"),    QStringLiteral("昨天"), QStringLiteral("前天"), QStringLiteral("最近7天"),
            QStringLiteral("最近1月"), QStringLiteral("本月"), QStringLiteral("上月"), QStringLiteral("所有时间")};
}

DateSpan LogRanges::range(const QString &item, const QDate &today)
{
    // The cases follow the order of items(), so reordering that list changes which range each
    // caption gets; index 0 (今天) and an unknown item (-1) both fall to default.
    switch (items().indexOf(item)) {
    case 1:
        return {today.addDays(-1), today.addDays(-1)};
    case 2:
        return {today.addDays(-2), today.addDays(-2)};
    case 3:
        // Both ends are inclusive, so 最近7天 runs from seven days back through today.
        return {today.addDays(-7), today};
    case 4:
        return {today.addDays(-30), today};
    case 5:
        return {QDate(today.year(), today.month(), 1), today};
    case 6: {
        // Last month starts at this month's first moved back one month and ends the day before
        // this month's first; in a leap year's March that is February 1 to 29.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    case 7:
        // A fixed early day serves as the start of all time.
        return {QDate(1990, 1, 1), today};
    default:
        return {today, today};
    }
}

QVector<LogTreeNode> LogTree::build(const QVector<LogDayCount> &days)
{
    QVector<LogTreeNode> years;
    int year = 0;
    int month = 0;
    for (const LogDayCount &d : days) {
        if (!d.day.isValid())
            continue;
        // Relies on days arriving in date order; an unsorted list would open a second node for a
        // year it returns to.
        const bool newYear = years.isEmpty() || d.day.year() != year;
        if (newYear) {
            year = d.day.year();
            years.append({QString::number(year), {QDate(year, 1, 1), QDate(year, 12, 31)}, {}});
        }
        QVector<LogTreeNode> &months = years.last().children;
        // A new year restarts the months, so the same month number in the next year gets its own
        // node.
        if (newYear || d.day.month() != month) {
            month = d.day.month();
            const QDate first(year, month, 1);
            // The month's range runs from its first day to its last, 1 to 31 for month 3.
            months.append({QString::number(month), {first, first.addDays(first.daysInMonth() - 1)}, {}});
        }
        // 12 entries on the fifth give the text 05(12条记录) and a one-day range.
        months.last().children.append(
            {d.day.toString(QStringLiteral("dd")) + u'(' + QString::number(d.count) + QStringLiteral("条记录)"), {d.day, d.day}, {}});
    }
    return years;
}

QString LogTree::groupingSql()
{
    // Grouped by the stored value, so the date index is read in order without sorting; entries written with
    // a time of day fold into their day in addGroup.
    return QStringLiteral("SELECT riqi, COUNT(*) FROM record WHERE riqi IS NOT NULL GROUP BY riqi ORDER BY riqi");
}

void LogTree::addGroup(QVector<LogDayCount> &days, const QDate &day, qint64 count)
{
    if (!day.isValid())
        return;
    // Rows for one day that differ only in time of day arrive next to each other because the query
    // orders by riqi, so merging into the last day is enough.
    if (!days.isEmpty() && days.last().day == day)
        days.last().count += count;
    else
        days.append({day, count});
}

QVector<LogDayCount> LogTree::load(const Database &db)
{
    QVector<LogDayCount> days;
    Query q(db, groupingSql());
    // The rows are read once, front to back, so a forward-only query is enough.
    q.raw().setForwardOnly(true);
    q.exec();
    while (q.next())
        addGroup(days, Database::dateFromDb(q.value(0)), q.value(1).toLongLong());
    return days;
}

namespace {

SqlConditions logConditions(const Database &db, const DateSpan &range, const QString &name)
{
    SqlConditions c(db, QStringLiteral("l"));
    c.dateRange(QStringLiteral("riqi"), range.from, range.to);
    // An empty name adds no operator condition, so every operator's entries match.
    if (!name.isEmpty())
        c.equalsNoCase(QStringLiteral("zymc"), name);
    return c;
}

} // namespace

BuiltQuery logQuery(const Database &db, const DateSpan &range, const QString &name)
{
    const SqlConditions c = logConditions(db, range, name);
    return {QStringLiteral("SELECT id, zymc, leixing, content, riqi FROM record") + c.where(), c.params()};
}

QString logOrderBy() { return QStringLiteral("riqi, id"); }

QStringList logNames(const Database &db)
{
    QStringList names;
    Query q(db, QStringLiteral("SELECT DISTINCT zymc FROM record WHERE zymc IS NOT NULL AND zymc <> '' ORDER BY zymc"));
    q.exec();
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QString clearLogText(const DateSpan &range)
{
    return QStringLiteral("清除系统日志：") + range.from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至")
           + range.to.toString(QStringLiteral("yyyy-MM-dd"));
}

int clearLog(Database &db, const DateSpan &range, const QString &name)
{
    const SqlConditions c = logConditions(db, range, name);
    int deleted = 0;
    // The log row is written after the delete, in the same transaction, so the clearing survives
    // as its own record and the two take effect together or not at all.
    runInTransaction(db, [&] {
        deleted = exec(db, QStringLiteral("DELETE FROM record") + c.where(), c.params());
        WriteOperationLog(db, QStringLiteral("基本操作"), clearLogText(range));
    });
    return deleted;
}

} // namespace hy
