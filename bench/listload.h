#pragma once

// A record list as its window loads it (the first screen of rows and the footer sums, through the list
// model) against the same statements written by hand with a plain prepared query.
#include "core/listmodel.h"
#include "records/viewerquery.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdio>

namespace hy::bench {

struct ListLoad {
    QString sql;
    Params params;
    QString orderBy;   // output columns, e.g. "riqi, src, id"
    QStringList sums;  // money fields with a footer sum
};

// The window's load: the model's first page and its footers. Returns the row count.
inline int loadThroughModel(Database &db, const ListLoad &l)
{
    QVector<SqlListModel::ColumnSpec> columns;
    for (const QString &f : l.sums)
        columns.append({f, f, SqlListModel::Kind::Money, SqlListModel::Footer::Sum});
    SqlListModel m(db);
    m.setQuery(l.sql, l.params, columns, l.orderBy);
    for (int c = 0; c < columns.size(); ++c)
        m.footerText(c);
    return m.totalRows();
}

// The same two statements by hand: the first 256 rows in order, then the count and the sums.
inline int loadByHand(Database &db, const ListLoad &l)
{
    QSqlQuery page(db.connection());
    page.setForwardOnly(true);
    page.prepare(QStringLiteral("SELECT * FROM (") + l.sql + QStringLiteral(") q ORDER BY ") + l.orderBy + QStringLiteral(" LIMIT 256"));
    for (auto it = l.params.begin(); it != l.params.end(); ++it)
        page.bindValue(it.key(), it.value());
    if (!page.exec())
        std::fprintf(stderr, "page: %s\n", qPrintable(page.lastError().text()));
    int rows = 0;
    while (page.next())
        ++rows;
    QStringList select{QStringLiteral("COUNT(*)")};
    for (const QString &f : l.sums)
        select << db.moneyExpr(QStringLiteral("SUM(q.") + f + u')');
    QSqlQuery totals(db.connection());
    totals.prepare(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + l.sql + QStringLiteral(") q"));
    for (auto it = l.params.begin(); it != l.params.end(); ++it)
        totals.bindValue(it.key(), it.value());
    if (!totals.exec())
        std::fprintf(stderr, "totals: %s\n", qPrintable(totals.lastError().text()));
    totals.next();
    return totals.value(0).toInt();
}

} // namespace hy::bench
