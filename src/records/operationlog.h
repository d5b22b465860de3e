#pragma once

#include "records/viewerquery.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace hy {

class Database;

// The operation log viewer's rules, without widgets: quick ranges, the day tree, the list and "清除".

struct DateSpan {
    QDate from;
    QDate to;
    bool operator==(const DateSpan &o) const { return from == o.from && to == o.to; }
};

// The quick ranges of the log viewer, on a given today (the window passes the clock's).
class LogRanges {
public:
    // "今天", "昨天", "前天", "最近7天", "最近1月", "本月", "上月", "所有时间".
    static QStringList items();
    // The range of an item; an unknown item gives today.
    static DateSpan range(const QString &item, const QDate &today);
};

// The entries of one day of the log.
struct LogDayCount {
    QDate day;
    qint64 count = 0;
};

// A node of the day tree: year ("2024"), month without leading zero ("3"), day ("05(12条记录)"), each with
// the range a click selects.
struct LogTreeNode {
    QString text;
    DateSpan range;
    QVector<LogTreeNode> children;
};

class LogTree {
public:
    // The tree of the days (in date order): a year node per year, a month node per month of it, a day node
    // per day.
    static QVector<LogTreeNode> build(const QVector<LogDayCount> &days);
    // The entries per day over the whole log, in date order (rows without a date are in no day).
    static QVector<LogDayCount> load(const Database &db);
    // The grouping statement load runs (one row per stored date, ordered by it).
    static QString groupingSql();
    // Folds the grouped rows (stored date, count) into days.
    static void addGroup(QVector<LogDayCount> &days, const QDate &day, qint64 count);
};

// The list of the log: the entries of the range, of one operator name (letter case ignored) unless name is
// empty. Fields: id, zymc, leixing, content, riqi. Order: riqi, id.
BuiltQuery logQuery(const Database &db, const DateSpan &range, const QString &name);
QString logOrderBy();
// The operator names found in the log, sorted, each once.
QStringList logNames(const Database &db);
// "清除": deletes the entries the list shows (the same conditions) with one statement and writes
// "清除系统日志：" + the range to the log, in one transaction. Returns the number deleted; throws DbError
// (nothing deleted) on failure.
int clearLog(Database &db, const DateSpan &range, const QString &name);
// The text of the log row "清除" writes.
QString clearLogText(const DateSpan &range);

} // namespace hy
