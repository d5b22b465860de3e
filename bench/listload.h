#pragma once

// A record list as its window loads it (the first screen of rows, then the footer sums, through the list
// model) against the same statements written by hand with plain queries: the page statement kept prepared,
// as the model keeps its own, the totals prepared each time, as the model's are. Over a UNION ALL the model
// runs each page and the totals per branch; the hand side writes those same statements out.
#include "core/listmodel.h"
#include "core/money.h"
#include "records/viewerquery.h"
#include "support/benchrun.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace hy::bench {

struct ListLoad {
    QString sql;
    Params params;
    QString orderBy;        // output columns, e.g. "riqi, src, id"
    QStringList sums;       // money fields with a footer sum
    QStringList branches{}; // the SELECTs of a UNION ALL the model pages per branch; empty: one statement
    QString totalsSql{};    // the statement the footers read, when it is not sql
    Params totalsParams{};
};

struct LoadTimes {
    double firstMs = 0; // the first screen of rows
    double wholeMs = 0; // with the footers
    int rows = 0;
    QStringList sums{}; // the footers' sums as the list shows them ("12.50"), in the order of ListLoad::sums
};

// The totals by hand in place of the list's own statements: the row count, and the sums as the list shows
// them, in the order of ListLoad::sums.
using TotalsByHand = std::function<std::pair<int, QStringList>()>;

// The window's load: the model's first page, then its footers.
inline LoadTimes timedThroughModel(Database &db, const ListLoad &l)
{
    QVector<SqlListModel::ColumnSpec> columns;
    for (const QString &f : l.sums)
        columns.append({f, f, SqlListModel::Kind::Money, SqlListModel::Footer::Sum});
    QElapsedTimer t;
    t.start();
    SqlListModel m(db);
    m.setQuery(l.sql, l.params, columns, l.orderBy, l.totalsSql, l.totalsParams);
    LoadTimes times;
    times.firstMs = double(t.nsecsElapsed()) / 1e6;
    for (int c = 0; c < columns.size(); ++c)
        times.sums << m.footerText(c);
    times.rows = m.totalRows();
    times.wholeMs = double(t.nsecsElapsed()) / 1e6;
    return times;
}

inline int loadThroughModel(Database &db, const ListLoad &l) { return timedThroughModel(db, l).rows; }

namespace detail {

inline void bindAll(QSqlQuery &q, const Params &params)
{
    for (auto it = params.begin(); it != params.end(); ++it)
        q.bindValue(it.key(), it.value());
}

inline QString qualified(const QString &orderBy)
{
    QStringList terms;
    for (const QString &t : orderBy.split(u','))
        terms << QStringLiteral("q.") + t.trimmed();
    return terms.join(QStringLiteral(", "));
}

} // namespace detail

// The same statements by hand: the first 256 rows in order (per branch and merged, over a union), then the
// count and the sums (per branch and added up, over a union), or the totals a caller writes out instead.
inline LoadTimes timedByHand(Database &db, const ListLoad &l, const TotalsByHand &totalsByHand = {})
{
    const QString order = QStringLiteral(" ORDER BY ") + detail::qualified(l.orderBy);
    QString pageSql;
    QString totalsSql;
    QStringList select{QStringLiteral("COUNT(*)")};
    if (l.branches.isEmpty()) {
        pageSql = QStringLiteral("SELECT * FROM (") + l.sql + QStringLiteral(") q") + order + QStringLiteral(" LIMIT 256");
        for (const QString &f : l.sums)
            select << db.moneyExpr(QStringLiteral("SUM(q.") + f + u')');
        totalsSql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM (")
                    + (l.totalsSql.isEmpty() ? l.sql : l.totalsSql) + QStringLiteral(") q");
    } else {
        QStringList pages, sums;
        QStringList inner{QStringLiteral("COUNT(*) AS n")};
        QStringList outer{QStringLiteral("CAST(SUM(t.n) AS BIGINT)")};
        for (int i = 0; i < l.sums.size(); ++i) {
            inner << QStringLiteral("SUM(q.%1) AS s%2").arg(l.sums[i]).arg(i);
            outer << db.moneyExpr(QStringLiteral("SUM(t.s%1)").arg(i));
        }
        for (const QString &b : l.branches) {
            pages << QStringLiteral("SELECT * FROM (SELECT * FROM (") + b + QStringLiteral(") q") + order + QStringLiteral(" LIMIT 256) q");
            sums << QStringLiteral("SELECT ") + inner.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + b + QStringLiteral(") q");
        }
        pageSql = QStringLiteral("SELECT * FROM (") + pages.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") q") + order
                  + QStringLiteral(" LIMIT 256");
        totalsSql = QStringLiteral("SELECT ") + outer.join(QStringLiteral(", ")) + QStringLiteral(" FROM (")
                    + sums.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") t");
    }
    // Kept per connection: a run may go on to another engine, whose statement text can be the same.
    static QHash<QString, QSqlQuery> kept;
    const QSqlDatabase connection = db.connection();
    const QString key = connection.driverName() + u'\n' + connection.databaseName() + u'\n' + connection.connectionName() + u'\n' + pageSql;
    QElapsedTimer t;
    t.start();
    auto found = kept.find(key);
    if (found == kept.end()) {
        QSqlQuery q(db.connection());
        q.setForwardOnly(true);
        if (!q.prepare(pageSql))
            std::fprintf(stderr, "page: %s\n", qPrintable(q.lastError().text()));
        found = kept.insert(key, q);
    }
    QSqlQuery &page = *found;
    detail::bindAll(page, l.params);
    if (!page.exec())
        std::fprintf(stderr, "page: %s\n", qPrintable(page.lastError().text()));
    std::vector<QVector<QVariant>> rows;
    const int fields = page.record().count();
    while (page.next()) {
        QVector<QVariant> r(fields);
        for (int i = 0; i < fields; ++i)
            r[i] = page.value(i);
        rows.push_back(std::move(r));
    }
    page.finish();
    LoadTimes times;
    times.firstMs = double(t.nsecsElapsed()) / 1e6;
    if (totalsByHand) {
        const auto [rows, sums] = totalsByHand();
        times.rows = rows;
        times.sums = sums;
        times.wholeMs = double(t.nsecsElapsed()) / 1e6;
        return times;
    }
    QSqlQuery totals(db.connection());
    totals.prepare(totalsSql);
    detail::bindAll(totals, l.totalsSql.isEmpty() ? l.params : l.totalsParams);
    if (!totals.exec())
        std::fprintf(stderr, "totals: %s\n", qPrintable(totals.lastError().text()));
    totals.next();
    times.rows = totals.value(0).toInt();
    for (int i = 0; i < l.sums.size(); ++i)
        times.sums << Money::fromDb(totals.value(i + 1)).toString(2);
    times.wholeMs = double(t.nsecsElapsed()) / 1e6;
    return times;
}

inline int loadByHand(Database &db, const ListLoad &l) { return timedByHand(db, l).rows; }

// Both sides in pairs (which goes first alternates); prints the medians of the first screen and of the
// whole load and the median of the per-pair ratios against the targets. Returns false when the sides
// disagree on the rows.
inline bool compareLoads(Database &db, const ListLoad &l, int rounds, const char *what, double firstTargetMs, double ratioTarget,
                         const TotalsByHand &totalsByHand = {})
{
    const LoadTimes a = timedThroughModel(db, l);
    const LoadTimes b = timedByHand(db, l, totalsByHand);
    if (a.rows != b.rows || a.sums != b.sums) {
        std::fprintf(stderr, "%s: %d rows (%s) through the model, %d (%s) by hand\n", what, a.rows, qPrintable(a.sums.join(u' ')), b.rows,
                     qPrintable(b.sums.join(u' ')));
        return false;
    }
    std::vector<double> pf, hf, pw, hw;
    for (int i = 0; i < rounds; ++i) {
        const bool programFirst = i % 2 == 0;
        LoadTimes p, h;
        if (programFirst) {
            p = timedThroughModel(db, l);
            h = timedByHand(db, l, totalsByHand);
        } else {
            h = timedByHand(db, l, totalsByHand);
            p = timedThroughModel(db, l);
        }
        pf.push_back(p.firstMs);
        hf.push_back(h.firstMs);
        pw.push_back(p.wholeMs);
        hw.push_back(h.wholeMs);
    }
    const double first = median(pf), whole = median(pw);
    const double firstRatio = pairedRatio(pf, hf), wholeRatio = pairedRatio(pw, hw);
    std::printf("%s (%d rows)\n", what, a.rows);
    std::printf("  first screen: program %9.1f ms, by hand %9.1f ms, paired ratio %5.2f   target <= %.0f ms: %s\n", first, median(hf), firstRatio,
                firstTargetMs, first <= firstTargetMs ? "ok" : "OVER");
    std::printf("  with totals:  program %9.1f ms, by hand %9.1f ms, paired ratio %5.2f   target <= %.2f x: %s\n", whole, median(hw), wholeRatio,
                ratioTarget, wholeRatio <= ratioTarget ? "ok" : "OVER");
    return true;
}

} // namespace hy::bench
