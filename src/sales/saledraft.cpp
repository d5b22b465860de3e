#include "sales/saledraft.h"

#include "sales/commission.h"
#include "sales/points.h"
#include "sales/pricing.h"

namespace hy {

SaleDraft SaleDraft::begin(SaleRoute route, const CardKindRules &rules, int pointsMode, const PrecisionSetting &truncation,
                           const CommissionSettings &commission)
{
    SaleDraft d;
    d.route = route;
    d.rules = rules;
    d.pointsMode = pointsMode;
    d.truncation = truncation;
    d.cardCheckoutFactor = hy::cardCheckoutFactor(commission, route);
    d.factorApplies = route == SaleRoute::CountedGoods;
    return d;
}

int SaleDraft::addScanned(const ProductInfo &product)
{
    const int i = indexOfProduct(product.id);
    if (i >= 0) {
        addScannedUnit(lines[i], truncation);
        return i;
    }
    lines << scannedLine(product, rules, truncation);
    return int(lines.size()) - 1;
}

int SaleDraft::indexOfProduct(qint64 productId) const
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].productId == productId)
            return i;
    return -1;
}

Money SaleDraft::effectiveCommission(int line, int slot) const
{
    const StaffSlot &s = lines.at(line).staff.at(slot);
    return factorApplies ? slotCommission(s, slot, cardCheckoutFactor) : s.commission;
}

int SaleDraft::effectivePointsMode() const
{
    if (route == SaleRoute::Return || route == SaleRoute::QuickCheckout)
        return 0;
    return pointsMode;
}

Points SaleDraft::linePoints(int i) const
{
    if (effectivePointsMode() != 1)
        return {};
    const SaleLine &l = lines.at(i);
    if (l.productId == 0 || l.amount.isZero())
        return {};
    return linePointsByCategory(l.amount, l.categoryStandard, l.categoryRule);
}

Points SaleDraft::pointsForBase(Money base) const
{
    const PointsVariant variant = route == SaleRoute::QuickCheckout ? PointsVariant::QuickCheckout : PointsVariant::Standard;
    return pointsByCardKind(base, rules.PointsPerYuan, rules.PointsRounding, variant);
}

namespace {

struct LineSums {
    Money amount, pointsBase, technician, assistant, apprentice;
    Points linePoints;
};

// The sums over the lines, for one points mode and one card-checkout case: the draft picks the case once, so
// the loop asks nothing per line that is the same for every line. (The sums in locals, which stay in
// registers.)
template <bool byCategory, bool factored>
LineSums sumLines(const QVector<SaleLine> &lines, Rate factor)
{
    Money amount, pointsBase, technician, assistant, apprentice;
    Points linePointSum;
    for (const SaleLine &l : lines) {
        amount += l.amount;
        // (Without a jump: which lines earn points is as good as random from one line to the next.)
        pointsBase += Money::fromUnits(l.amount.units() & -qint64(l.earnsPoints));
        if constexpr (byCategory)
            if (l.productId != 0 && !l.amount.isZero())
                linePointSum += linePointsByCategory(l.amount, l.categoryStandard, l.categoryRule);
        // Each line's commission takes the factor on its own, as it is stored per line.
        const StaffSlot &tech = l.staff[Technician];
        const StaffSlot &asst = l.staff[Assistant];
        if constexpr (factored) {
            technician += slotCommission(tech, Technician, factor);
            assistant += slotCommission(asst, Assistant, factor);
        } else {
            technician += tech.commission;
            assistant += asst.commission;
        }
        apprentice += l.staff[Apprentice].commission;
    }
    return LineSums{amount, pointsBase, technician, assistant, apprentice, linePointSum};
}

} // namespace

SaleTotals SaleDraft::totals() const
{
    const bool byCategory = effectivePointsMode() == 1;
    const Rate factor = cardCheckoutFactor;
    const bool factored = factorApplies && !factor.isOne();
    const LineSums sums = byCategory ? (factored ? sumLines<true, true>(lines, factor) : sumLines<true, false>(lines, factor))
                                     : (factored ? sumLines<false, true>(lines, factor) : sumLines<false, false>(lines, factor));
    SaleTotals t;
    t.amount = sums.amount;
    t.pointsBase = sums.pointsBase;
    t.technician = sums.technician;
    t.assistant = sums.assistant;
    t.apprentice = sums.apprentice;
    t.points = byCategory ? sums.linePoints : pointsForBase(sums.pointsBase);
    return t;
}

} // namespace hy
