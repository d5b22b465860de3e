#include "sales/saledraft.h"

#include "sales/commission.h"
#include "sales/points.h"

namespace hy {

int SaleDraft::indexOfProduct(qint64 productId) const
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].productId == productId)
            return i;
    return -1;
}

Money SaleDraft::effectiveCommission(int line, int slot) const
{
    const Money base = lines.at(line).staff.at(slot).commission;
    return factorApplies ? withCardCheckoutFactor(base, slot, cardCheckoutFactor) : base;
}

int SaleDraft::effectivePointsMode() const
{
    if (route == SaleRoute::Return || route == SaleRoute::QuickCheckout)
        return 0;
    return pointsMode;
}

double SaleDraft::linePoints(int i) const
{
    if (effectivePointsMode() != 1)
        return 0;
    const SaleLine &l = lines.at(i);
    if (l.productId == 0 || l.amount.isZero())
        return 0;
    return linePointsByCategory(l.amount, l.categoryStandard, l.categoryRule);
}

double SaleDraft::pointsForBase(Money base) const
{
    const PointsVariant variant = route == SaleRoute::QuickCheckout ? PointsVariant::QuickCheckout : PointsVariant::Standard;
    return pointsByCardKind(base, rules.PointsPerYuan, rules.PointsRounding, variant);
}

SaleTotals SaleDraft::totals() const
{
    SaleTotals t;
    double linePointSum = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const SaleLine &l = lines[i];
        t.amount += l.amount;
        if (l.earnsPoints)
            t.pointsBase += l.amount;
        linePointSum += linePoints(i);
        t.technician += effectiveCommission(i, Technician);
        t.assistant += effectiveCommission(i, Assistant);
        t.apprentice += effectiveCommission(i, Apprentice);
    }
    t.points = effectivePointsMode() == 1 ? linePointSum : pointsForBase(t.pointsBase);
    return t;
}

} // namespace hy
