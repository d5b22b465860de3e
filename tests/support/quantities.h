#pragma once

#include "core/db.h"
#include "core/quantity.h"
#include "core/schema.h"

#include <QtTest/qtestcase.h>

namespace hy {

// Quantities read in test messages as the operator reads them.
inline char *toString(const Quantity &q) { return qstrdup(q.toString().toUtf8().constData()); }

namespace test {

// A quantity as typed ("1.5", "-2") or written in a test's table (1.5): fixtures bind q("10").toDb(),
// expectations compare with it.
inline Quantity q(const QString &typed) { return *Quantity::parse(typed, 4, true); }
inline Quantity q(double value) { return Quantity::fromDouble(value); }

// The quantity column the statement reads (the first column of its first row; no row reads 0).
inline Quantity quantityOf(const Database &db, const QString &sql, const Params &params = {})
{
    Query query(db, sql, params);
    query.exec();
    return query.next() ? Quantity::fromDb(query.value(0)) : Quantity();
}

inline Quantity stockOf(const Database &db, qint64 product)
{
    return quantityOf(db, QStringLiteral("SELECT shuliang FROM sp WHERE id = :id"), {{":id", product}});
}

// The empty installed tables with a column that earlier versions kept in floating point are made again as they
// made them (REAL / double precision), for the upgrade to convert: the columns for which floating(table, column)
// holds; the later columns only withUpgradeColumns.
template <typename Floating>
void makeColumnsFloating(Database &db, Floating floating, bool withUpgradeColumns = false)
{
    for (const schema::Table &table : schema::tables()) {
        schema::Table earlier = table;
        bool any = false;
        for (schema::Column &c : earlier.columns)
            if (floating(table, c)) {
                c.type = schema::Type::Float;
                any = true;
            }
        if (!any || !db.tables().contains(table.name, Qt::CaseInsensitive))
            continue;
        exec(db, QStringLiteral("DROP TABLE ") + table.name);
        exec(db, schema::createTableSql(earlier, db.backend(), withUpgradeColumns));
    }
}

// Earlier versions kept quantities in floating point.
inline void makeQuantitiesFloating(Database &db)
{
    makeColumnsFloating(db, [](const schema::Table &, const schema::Column &c) { return c.type == schema::Type::Quantity; });
}

// Points, rates and the grades' minimum spend and top-up (DJJF.XFDX, CZDX), which earlier versions kept in
// floating point too.
inline bool isEarlierPointOrRate(const schema::Table &t, const schema::Column &c)
{
    return c.type == schema::Type::Points || c.type == schema::Type::Rate || (t.name == u"DJJF" && (c.name == u"XFDX" || c.name == u"CZDX"));
}

inline void makePointsAndRatesFloating(Database &db, bool withUpgradeColumns = false)
{
    makeColumnsFloating(db, isEarlierPointOrRate, withUpgradeColumns);
}

// Quantities, points and rates all in floating point, as the earliest versions kept them.
inline void makeFixedPointFloating(Database &db)
{
    makeColumnsFloating(db, [](const schema::Table &t, const schema::Column &c) {
        return c.type == schema::Type::Quantity || isEarlierPointOrRate(t, c);
    });
}

} // namespace test
} // namespace hy
