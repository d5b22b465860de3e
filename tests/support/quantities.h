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

// Earlier versions kept quantities in floating point: the empty installed tables that hold a quantity are
// made again as they made them (REAL / double precision), for the upgrade to convert.
inline void makeQuantitiesFloating(Database &db)
{
    for (const schema::Table &table : schema::tables()) {
        schema::Table earlier = table;
        bool any = false;
        for (schema::Column &c : earlier.columns)
            if (c.type == schema::Type::Quantity) {
                c.type = schema::Type::Float;
                any = true;
            }
        if (!any || !db.tables().contains(table.name, Qt::CaseInsensitive))
            continue;
        exec(db, QStringLiteral("DROP TABLE ") + table.name);
        exec(db, schema::createTableSql(earlier, db.backend(), false));
    }
}

} // namespace test
} // namespace hy
