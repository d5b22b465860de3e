#pragma once

#include "sales/route.h"
#include "core/rate.h"

#include <QString>

namespace hy {

class Database;

// The card kind's rules a sale screen reads once when it opens (hycard row of the member's card kind).
struct CardKindRules {
    Rate PointsPerYuan = Rate::fromUnits(-Rate::kScale); // hycard.jifen; negative: the member has no card kind
    int PointsRounding = 1;                              // hycard.jifencz: 0 up, 1 down, 2 exact
    Rate ServiceDiscount = Rate::one();                  // hycard.spdz, a stored 0 read as 1
    Rate StockDiscount = Rate::one();                    // hycard.spdz_jkc, a stored 0 read as 1
    int PriceOption = -1;                                // hycard.spdzoption: 0 discount factors, 1 member price, -1 no card kind

    bool hasCardKind() const { return !PointsPerYuan.isNegative(); }
    // The member factor of a product by its kind (StockDiscount for "计库存商品", ServiceDiscount otherwise).
    Rate discountFor(const QString &productType) const;

    // Reads the rules of card kind cardKindId for a route. Without a row: -1, 1, 1, 1, -1 (the quick checkout
    // reads the missing points values as 0 and 0). The member sale in points mode 1 keeps 0 and 0 for the
    // points values of a member with a card kind.
    static CardKindRules load(const Database &db, qint64 cardKindId, SaleRoute route, int pointsMode);
};

// The points rule text stored with a sale (xs.state): "消费10元积一分不满消费金额积一分" and its siblings.
QString pointsRuleText(const CardKindRules &rules);

} // namespace hy
