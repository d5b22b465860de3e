/*
 * Builds a sale line's starting price and factors, and computes line amounts. barcodePreset and
 * dialogPreset only choose the price, member factor and category factor. The amount functions
 * multiply price, quantity and factors as one exact product and round once, either through the
 * truncation setting or to two places. scannedLine passes barcodePreset's choice into
 * barcodeAmount. addScannedUnit and repriceLine recompute with the dialog rule, so a line's price
 * and factors must be set before it is repriced.
 */
#include "sales/pricing.h"

namespace hy {

LinePreset barcodePreset(const ProductInfo &product, const CardKindRules &rules)
{
    LinePreset p;
    p.price = product.price;
    if (product.noDiscount)
        return p;
    p.categoryFactor = product.categoryFactor();
    // A category discount other than 1 shuts out both the card kind's factor and the member price,
    // so a scanned line carries at most one factor that differs from 1.
    if (p.categoryFactor.isOne()) {
        if (rules.PriceOption == 0)
            p.memberFactor = rules.discountFor(product.type);
        else if (rules.PriceOption == 1)
            p.price = product.memberPrice;
    }
    return p;
}

LinePreset dialogPreset(SaleRoute route, const ProductInfo &product, const CardKindRules &rules, bool ticketHasCardNo)
{
    LinePreset p;
    p.price = product.price;
    // The return route picks the member price by PointsPerYuan alone and sets both factors, the
    // card kind's included, before any rule of the other routes applies.
    if (route == SaleRoute::Return) {
        if (rules.PointsPerYuan > Rate())
            p.price = product.memberPrice;
        p.memberFactor = product.noDiscount ? Rate::one() : rules.discountFor(product.type);
        p.categoryFactor = product.categoryFactor();
        return p;
    }
    if (product.noDiscount) {
        if (route == SaleRoute::QuickSale)
            p.categoryFactor = product.categoryFactor();
        return p;
    }
    p.categoryFactor = product.categoryFactor();
    // At the front desk without a card number, the line keeps the non-member price and member
    // factor 1, but the category factor set just above stays.
    if (route == SaleRoute::FrontDesk && !ticketHasCardNo)
        return p;
    // With PriceOption 0 the card kind's factor joins whatever the category factor is; the member
    // price of option 1 needs a category factor of 1.
    if (rules.PriceOption == 0)
        p.memberFactor = rules.discountFor(product.type);
    else if (rules.PriceOption == 1 && p.categoryFactor.isOne())
        p.price = product.memberPrice;
    return p;
}

Money barcodeAmount(Money price, Quantity quantity, Rate memberFactor, Rate categoryFactor, const PrecisionSetting &truncation)
{
    return truncation.charge(ExactProduct(price).times(quantity).times(memberFactor).times(categoryFactor));
}

Money returnListAmount(Money price, Quantity quantity, Rate discount)
{
    // Takes no truncation setting and no category factor, unlike returnDialogAmount, so the two
    // can differ for the same price and quantity.
    return ExactProduct(price).times(quantity).times(discount).roundedOrBound(2);
}

Money returnDialogAmount(Money price, Quantity quantity, Rate discount, Rate categoryFactor, const PrecisionSetting &truncation)
{
    return truncation.charge(ExactProduct(price).times(quantity).times(discount).times(categoryFactor));
}

SaleLine scannedLine(const ProductInfo &product, const CardKindRules &rules, const PrecisionSetting &truncation)
{
    SaleLine line = lineFromProduct(product);
    const LinePreset p = barcodePreset(product, rules);
    line.price = p.price;
    // A scanned line always starts at quantity 1; later scans of the same product go through
    // addScannedUnit.
    line.quantity = Quantity::fromWhole(1);
    line.memberFactor = p.memberFactor;
    line.categoryFactor = p.categoryFactor;
    line.amount = barcodeAmount(line.price, line.quantity, line.memberFactor, line.categoryFactor, truncation);
    return line;
}

void addScannedUnit(SaleLine &line, const PrecisionSetting &truncation)
{
    // The line may come from the line dialog (both factors, a typed 0): the dialog's own rule applies each
    // factor once, as it did for the line's first amount.
    line.quantity += Quantity::fromWhole(1);
    repriceLine(line, truncation);
}

void applyMemberFactor(SaleLine &line, const ProductInfo &product, const CardKindRules &rules)
{
    // A product that refuses discounts keeps whatever member factor the line already has; it is
    // not reset to 1.
    if (!product.noDiscount)
        line.memberFactor = rules.discountFor(product.type);
}

} // namespace hy
