#include "sales/stockmoves.h"

namespace hy {

QString stockMoveSql(const QString &delta, const QString &where)
{
    return QStringLiteral("UPDATE sp SET shuliang = COALESCE(shuliang, 0) + %1 WHERE %2").arg(delta, where);
}

int moveStock(Database &db, qint64 goodsId, Quantity delta)
{
    static const QString sql = stockMoveSql(QStringLiteral(":q"), QStringLiteral("id = :id"));
    return exec(db, sql, {{":q", delta.toDb()}, {":id", goodsId}}, Reuse::Prepared);
}

} // namespace hy
