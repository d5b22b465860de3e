#pragma once

#include "core/db.h"
#include "core/quantity.h"

#include <QString>

namespace hy {

// Every change of a goods' stock goes through here: sales, returns, purchases, counted goods, card refunds,
// gifts and the deletes that take them back.

// "UPDATE sp SET shuliang = shuliang + <delta> WHERE <where>" for a set-based move (delta an SQL expression
// of quantity units, e.g. a sum over a sale's lines; where a condition on sp).
QString stockMoveSql(const QString &delta, const QString &where);
// Adds delta to the goods' stock (a negative delta takes it off); returns the rows moved: 1, or 0 when the
// goods is gone. A move that would take the stock beyond the money range moves nothing and throws
// Refusal(stockBeyondRangeText()), so the operation rolls back with that message.
int moveStock(Database &db, qint64 goodsId, Quantity delta);
inline QString stockBeyondRangeText() { return QStringLiteral("库存数量超出范围，请填写正确的数量"); }

} // namespace hy
