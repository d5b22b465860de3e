/*
 * Reads a card kind's discount and points settings from its hycard row into CardKindRules, and
 * renders the points rule as the text stored with a sale. load starts from the struct's defaults,
 * which stay in place when no row matches. The route and the points mode decide whether the stored
 * points values are read or left at zero.
 */
#include "sales/cardkindrules.h"

#include "core/db.h"
#include "core/rate.h"
#include "sales/numbers.h"

namespace hy {

namespace {

// A stored 0 yields Rate::one(); any other value is kept as it is (0.85 stays 0.85).
Rate zeroAsOne(const QVariant &v)
{
    const Rate r = Rate::fromDb(v);
    return r.isZero() ? Rate::one() : r;
}

} // namespace

Rate CardKindRules::discountFor(const QString &productType) const { return productType == u"计库存商品" ? StockDiscount : ServiceDiscount; }

CardKindRules CardKindRules::load(const Database &db, qint64 cardKindId, SaleRoute route, int pointsMode)
{
    CardKindRules rules;
    // Quick checkout zeroes the points values before the lookup, so a missing row leaves 0 and 0
    // instead of the negative no-card-kind default. A found row overwrites them below through the
    // else branch.
    if (route == SaleRoute::QuickCheckout) {
        rules.PointsPerYuan = Rate();
        rules.PointsRounding = 0;
    }
    Query q(db, QStringLiteral("SELECT jifen, jifencz, spdz, spdz_jkc, spdzoption FROM hycard WHERE id = :id"), {{":id", cardKindId}});
    q.exec();
    if (!q.next())
        return rules;
    rules.ServiceDiscount = zeroAsOne(q.value(2));
    rules.StockDiscount = zeroAsOne(q.value(3));
    rules.PriceOption = q.value(4).toInt();
    // A member sale with a non-zero points mode keeps points at 0 even when the row has values.
    // hasCardKind still holds, since 0 is not negative.
    if (route == SaleRoute::MemberSale && pointsMode != 0) {
        rules.PointsPerYuan = Rate();
        rules.PointsRounding = 0;
    } else {
        rules.PointsPerYuan = Rate::fromDb(q.value(0));
        rules.PointsRounding = q.value(1).toInt();
    }
    return rules;
}

QString pointsRuleText(const CardKindRules &rules)
{
    QString tail;
    // A rounding code outside 0 to 2 yields an empty text rather than a partial one.
    switch (rules.PointsRounding) {
    case 0:
        tail = QStringLiteral("元积一分不满消费金额积一分");
        break;
    case 1:
        tail = QStringLiteral("元积一分不满消费金额不积分");
        break;
    case 2:
        tail = QStringLiteral("元积一分不满消费按比例积分");
        break;
    default:
        return {};
    }
    return QStringLiteral("消费") + shortestDecimal(rules.PointsPerYuan) + tail;
}

} // namespace hy
