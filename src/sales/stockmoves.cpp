/*
 * Builds and runs stock updates on sp. moveStock adds a quantity to one goods row under a range
 * guard. When nothing moved, it counts the row to tell a refused move from a goods that no longer
 * exists.
 */
#include "sales/stockmoves.h"

#include "core/helpers.h"
#include "core/storedtotals.h"
#include "sales/refusal.h"

namespace hy {

QString stockMoveSql(const QString &delta, const QString &where)
{
    // COALESCE treats a null stock as 0, so the first move onto such a row still adds.
    return QStringLiteral("UPDATE sp SET shuliang = COALESCE(shuliang, 0) + %1 WHERE %2").arg(delta, where);
}

int moveStock(Database &db, qint64 goodsId, Quantity delta)
{
    // The statement text is built once and reused prepared. The delta is bound twice: once in the
    // SET and once in the range condition.
    static const QString sql =
        stockMoveSql(QStringLiteral(":q"), QStringLiteral("id = :id AND ") + staysInMoneyRange(QStringLiteral("shuliang"), QStringLiteral(":q")));
    const int moved = exec(db, sql, {{":q", delta.toDb()}, {":id", goodsId}}, Reuse::Prepared);
    // Zero rows with the goods still present means the range guard refused the move. The throw
    // rolls back the surrounding operation, while a goods that is gone just returns 0.
    if (moved == 0 && ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM sp WHERE id = :id"), {{":id", goodsId}}) > 0)
        throw Refusal(stockBeyondRangeText());
    return moved;
}

} // namespace hy
