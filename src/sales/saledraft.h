#pragma once

#include "sales/cardkindrules.h"
#include "sales/commission.h"
#include "sales/route.h"
#include "sales/saleline.h"
#include "core/points.h"
#include "core/precision.h"

#include <QVector>

namespace hy {

struct SaleTotals {
    Money amount;     // sum of the line amounts
    Money pointsBase; // points mode 0: sum of the amounts of the lines that earn points
    Points points;    // the sale's points by the route's rule
    Money technician; // effective commissions per slot, summed over the lines
    Money assistant;
    Money apprentice;
    Money commission() const { return technician + assistant + apprentice; }
};

// A sale being drafted on any route: its lines and the rules that price them, before the commit.
struct ProductInfo;

struct SaleDraft {
    // A draft for a route: its card-kind rules, points mode and cut, and the card-checkout factor of the
    // route (counted goods take it whenever it is on; the other routes once the payment is the member card).
    static SaleDraft begin(SaleRoute route, const CardKindRules &rules, int pointsMode, const PrecisionSetting &truncation,
                           const CommissionSettings &commission);

    SaleRoute route = SaleRoute::MemberSale;
    CardKindRules rules;
    int pointsMode = 0; // option/JiFenFangShi
    PrecisionSetting truncation;
    QVector<SaleLine> lines;

    // The card-checkout factor of the route (commission.h) and whether it applies now: the member sale's
    // payment choice is the member card, the front-desk ticket has a card number, counted goods always.
    Rate cardCheckoutFactor = Rate::one();
    bool factorApplies = false;

    // The first line of a product, -1 when it has none.
    int indexOfProduct(qint64 productId) const;
    // A scanned product: one more on its first line, or a new line priced for a barcode. Returns the line.
    int addScanned(const ProductInfo &product);
    // A slot's commission as shown and stored for the current payment: the factor applied once, to the
    // technician and the assistant only.
    Money effectiveCommission(int line, int slot) const;
    // Points mode the route counts by: returns and quick checkouts always by card kind.
    int effectivePointsMode() const;
    // Per-line category points (spjf): points mode 1, a line with a product and an amount; 0 otherwise.
    Points linePoints(int line) const;
    // The points for a given base under the route's card-kind rule (front desk 实收, return amount …).
    Points pointsForBase(Money base) const;
    // Totals over the lines; the points from the lines (mode 1) or from the earning lines' amounts (mode 0).
    SaleTotals totals() const;
};

} // namespace hy
