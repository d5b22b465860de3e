#pragma once

#include "sales/cardkindrules.h"
#include "sales/productinfo.h"
#include "sales/route.h"
#include "sales/saleline.h"
#include "core/precision.h"
#include "core/quantity.h"

namespace hy {

// The price rules every sale route applies to its lines. A line amount is what the line charges: the exact
// product of price, quantity and factors, rounded once, cut at the shop's place when the cut is on, else to
// cents with halves away from zero.

// Price, quantity and the two factors a new line starts with.
struct LinePreset {
    Money price;
    Quantity quantity = Quantity::fromWhole(1);
    Rate memberFactor = Rate::one();
    Rate categoryFactor = Rate::one();
};

// A scanned barcode: non-member price; unless the product refuses discounts, the category factor, and only
// without a category discount the card kind's factor (PriceOption 0) or the member price (PriceOption 1).
LinePreset barcodePreset(const ProductInfo &product, const CardKindRules &rules);
// The line dialog's preset for a product that has no line yet, by route:
// - member sale, counted goods: category factor and (PriceOption 0) the card kind's factor whatever the
//   category factor; PriceOption 1 gives the member price only without a category discount; a product that
//   refuses discounts keeps both factors 1;
// - quick sale: as the member sale, but a product that refuses discounts still takes its category factor;
// - front desk: as the member sale, the card kind applying only when the ticket has a card number;
// - return: member price when PointsPerYuan > 0, the card kind's factor unless the product refuses
//   discounts; the category factor is shown for the dialog's total only.
LinePreset dialogPreset(SaleRoute route, const ProductInfo &product, const CardKindRules &rules, bool ticketHasCardNo = true);

// quantity × price × member × category, then truncated (scanned lines: at most one factor differs from 1).
Money barcodeAmount(Money price, Quantity quantity, Rate memberFactor, Rate categoryFactor, const PrecisionSetting &truncation);
// The line dialog's amount: with 折上折 both factors; else a category factor other than 0 and 1 wins; else
// the member factor. Then truncated. (Inline, as repriceLine: a draft reprices its lines in a loop, where the
// exact product then stays in registers.)
[[gnu::always_inline]] inline Money dialogAmount(Money price, Quantity quantity, Rate memberFactor, Rate categoryFactor, bool doubleDiscount,
                                                 const PrecisionSetting &truncation)
{
    // (Each case rounds on its own: its places are then a constant, and so is the divisor of the rounding.)
    ExactProduct amount(price);
    amount.times(quantity);
    if (doubleDiscount)
        return truncation.charge(amount.times(memberFactor).times(categoryFactor));
    const bool categoryWins = !categoryFactor.isOne() & !categoryFactor.isZero();
    return truncation.charge(amount.times(categoryWins ? categoryFactor : memberFactor));
}
// The return screen's list amount (never truncated) and its line dialog's total.
Money returnListAmount(Money price, Quantity quantity, Rate discount);
Money returnDialogAmount(Money price, Quantity quantity, Rate discount, Rate categoryFactor, const PrecisionSetting &truncation);

// A new line from a scanned product, priced as barcodePreset says.
SaleLine scannedLine(const ProductInfo &product, const CardKindRules &rules, const PrecisionSetting &truncation);
// The same product scanned again: one more, amount recomputed by the line dialog's rule (for a scanned line,
// where at most one factor differs from 1, that is the barcode rule), nothing else changes.
void addScannedUnit(SaleLine &line, const PrecisionSetting &truncation);
// Recomputes a line's amount by the dialog rule after its price, quantity or factors changed.
[[gnu::always_inline]] inline void repriceLine(SaleLine &line, const PrecisionSetting &truncation)
{
    line.amount = dialogAmount(line.price, line.quantity, line.memberFactor, line.categoryFactor, line.doubleDiscount, truncation);
}
// A ticket handed over to another member: the member factor of a discountable line follows the new card
// kind; price, category factor and the stored amount stay.
void applyMemberFactor(SaleLine &line, const ProductInfo &product, const CardKindRules &rules);

} // namespace hy
