#include "sales/pricing.h"

#include "core/rounding.h"

namespace hy {

LinePreset barcodePreset(const ProductInfo &product, const CardKindRules &rules)
{
    LinePreset p;
    p.price = product.price;
    if (product.noDiscount)
        return p;
    p.categoryFactor = product.categoryFactor();
    if (p.categoryFactor == 1) {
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
    if (route == SaleRoute::Return) {
        if (rules.PointsPerYuan > 0)
            p.price = product.memberPrice;
        p.memberFactor = product.noDiscount ? 1.0 : rules.discountFor(product.type);
        p.categoryFactor = product.categoryFactor();
        return p;
    }
    if (product.noDiscount) {
        if (route == SaleRoute::QuickSale)
            p.categoryFactor = product.categoryFactor();
        return p;
    }
    p.categoryFactor = product.categoryFactor();
    if (route == SaleRoute::FrontDesk && !ticketHasCardNo)
        return p;
    if (rules.PriceOption == 0)
        p.memberFactor = rules.discountFor(product.type);
    else if (rules.PriceOption == 1 && p.categoryFactor == 1)
        p.price = product.memberPrice;
    return p;
}

namespace {

// A line amount is what the line charges: the shop's cut first, then two decimals, as the checkout and the
// card take it and the sale rows store it.
Money charged(Money computed, const PrecisionSetting &truncation)
{
    return roundCents(truncation.apply(computed));
}

} // namespace

Money barcodeAmount(Money price, Quantity quantity, double memberFactor, double categoryFactor, const PrecisionSetting &truncation)
{
    return charged(times(price, quantity, memberFactor * categoryFactor), truncation);
}

Money dialogAmount(Money price, Quantity quantity, double memberFactor, double categoryFactor, bool doubleDiscount,
                   const PrecisionSetting &truncation)
{
    double factor = memberFactor;
    if (doubleDiscount)
        factor = memberFactor * categoryFactor;
    else if (categoryFactor != 1 && categoryFactor != 0)
        factor = categoryFactor;
    return charged(times(price, quantity, factor), truncation);
}

Money returnListAmount(Money price, Quantity quantity, double discount)
{
    return roundCents(times(price, quantity, discount));
}

Money returnDialogAmount(Money price, Quantity quantity, double discount, double categoryFactor, const PrecisionSetting &truncation)
{
    return charged(times(price, quantity, discount * categoryFactor), truncation);
}

SaleLine scannedLine(const ProductInfo &product, const CardKindRules &rules, const PrecisionSetting &truncation)
{
    SaleLine line = lineFromProduct(product);
    const LinePreset p = barcodePreset(product, rules);
    line.price = p.price;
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

void repriceLine(SaleLine &line, const PrecisionSetting &truncation)
{
    line.amount = dialogAmount(line.price, line.quantity, line.memberFactor, line.categoryFactor, line.doubleDiscount, truncation);
}

void applyMemberFactor(SaleLine &line, const ProductInfo &product, const CardKindRules &rules)
{
    if (!product.noDiscount)
        line.memberFactor = rules.discountFor(product.type);
}

} // namespace hy
