/*
 * Builds a member sale ready to commit. It reads the member, loads that card kind's rules for the
 * member-sale route, and scans each product as many times as asked. It then fills the head with
 * the checked line total, the points, the rule text and the current time. The dereferences assume
 * the member, every product and the checked total all exist.
 */
#pragma once

#include "core/clock.h"
#include "members/memberdesk.h"
#include "members/memberrules.h"
#include "sales/membersalelines.h"
#include "sales/productinfo.h"
#include "sales/salecommit.h"

namespace hy::test {

// A member sale of scanned products, priced by the member's card kind, charged at the lines' total.
inline SaleRequest saleOf(Database &db, qint64 memberId, const QVector<QPair<qint64, int>> &items)
{
    const MemberRecord member = *memberById(db, memberId);
    SaleRequest r;
    r.customer = {member.id, member.cardno, member.mingcheng, member.dianhua, member.dizhi, member.area, member.bkriqi};
    r.draft.route = SaleRoute::MemberSale;
    r.draft.rules = CardKindRules::load(db, member.cardkindno, SaleRoute::MemberSale, 0);
    // Each pair is (product id, count); a count of 0 or less adds no line for that product.
    for (const auto &[product, count] : items) {
        const ProductInfo p = *loadProduct(db, product);
        for (int i = 0; i < count; ++i)
            r.draft.addScanned(p);
    }
    r.head.amount = *checkedLineTotal(r.draft);
    r.head.points = r.draft.totals().points;
    r.head.pointsRule = pointsRuleText(r.draft.rules);
    // buyDate and openedAt get the same instant from a single Clock::now() call.
    r.head.buyDate = r.head.openedAt = Clock::now();
    return r;
}

} // namespace hy::test
