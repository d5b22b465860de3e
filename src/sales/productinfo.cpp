/*
 * Reads products from the sp table, joined with their category in spfl, into ProductInfo.
 * loadProduct fetches one row by id and maps the columns by position, so the SELECT list and the
 * value indexes must change together. productByBarcode first finds an id by a case-insensitive
 * barcode match and then hands that id to loadProduct.
 */
#include "sales/productinfo.h"

#include "core/db.h"
#include "core/points.h"

namespace hy {

std::optional<ProductInfo> loadProduct(const Database &db, qint64 id)
{
    // The LEFT JOIN keeps a product whose category key has no spfl row; that product's category
    // columns then come back NULL.
    Query q(db,
            QStringLiteral("SELECT sp.id, sp.mingcheng, sp.pinyin, sp.danwei, sp.guige, sp.xinghao, sp.splx, sp.danjia, sp.shuliang, "
                           "sp.xsjia, sp.hyjia, sp.xhjifen, sp.jztc, sp.jstc, sp.zltc, sp.notzk, sp.isjf, sp.spfl, sp.leixing, "
                           "spfl.keyid, spfl.zk, spfl.isjf, spfl.jifenbiaozhun, spfl.jifenguize "
                           "FROM sp LEFT JOIN spfl ON spfl.keyid = sp.spfl WHERE sp.id = :id"),
            {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    ProductInfo p;
    p.id = q.value(0).toLongLong();
    p.name = q.value(1).toString();
    p.pinyin = q.value(2).toString();
    p.unit = q.value(3).toString();
    p.spec = q.value(4).toString();
    p.barcode = q.value(5).toString();
    p.type = q.value(6).toString();
    p.cost = Money::fromDb(q.value(7));
    p.stock = Quantity::fromDb(q.value(8));
    p.price = Money::fromDb(q.value(9));
    p.memberPrice = Money::fromDb(q.value(10));
    p.pointsNeeded = Points::fromDb(q.value(11));
    p.baseCommission = Money::fromDb(q.value(12));
    p.technicianCommission = Money::fromDb(q.value(13));
    p.assistantCommission = Money::fromDb(q.value(14));
    // Only a stored 1 refuses discounts; any other value allows them, and so does NULL, which
    // toInt reads as 0.
    p.noDiscount = q.value(15).toInt() == 1;
    p.isjf = q.value(16).toInt();
    p.categoryKey = q.value(17).toString();
    // categoryName comes from sp.leixing, the name stored with the product, not from spfl.
    p.categoryName = q.value(18).toString();
    // spfl.keyid is NULL only when the join found no category, which tells a missing category
    // apart from one whose discount is 0.
    p.categoryFound = !q.value(19).isNull();
    p.categoryDiscount = Rate::fromDb(q.value(20));
    p.categoryIsjf = q.value(21).toInt();
    p.categoryStandard = Money::fromDb(q.value(22));
    // A missing jifenguize falls back to rule 1, round down, matching the field's default.
    p.categoryRule = q.value(23).isNull() ? 1 : q.value(23).toInt();
    return p;
}

std::optional<ProductInfo> productByBarcode(const Database &db, const QString &barcode, BarcodeMatch match)
{
    if (barcode.isEmpty())
        return std::nullopt;
    Query q(db,
            QStringLiteral("SELECT id FROM sp WHERE ") + db.equalsNoCase(QStringLiteral("xinghao"), QStringLiteral(":b"))
                + QStringLiteral(" ORDER BY id LIMIT 2"),
            {{":b", barcode}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    const qint64 id = q.value(0).toLongLong();
    // LIMIT 2 is enough to tell one match from several: a second row refuses the ExactlyOne
    // lookup, while First keeps the lowest id.
    if (match == BarcodeMatch::ExactlyOne && q.next())
        return std::nullopt;
    return loadProduct(db, id);
}

} // namespace hy
