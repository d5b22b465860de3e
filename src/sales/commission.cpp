#include "sales/commission.h"

#include "core/datamodule.h"
#include "core/db.h"
#include "core/rate.h"
#include "sales/productinfo.h"
#include "sales/saleline.h"

#include <algorithm>

namespace hy {

namespace {

std::optional<StaffRates> loadStaffRates(const Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT ticheng, zyfwtc FROM zy WHERE id = :id"), {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return StaffRates{Rate::fromDb(q.value(0)), Rate::fromDb(q.value(1))};
}

std::optional<ProductCommissionBase> loadProductBase(const Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT splx, jztc, jstc, zltc, danjia FROM sp WHERE id = :id"), {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return ProductCommissionBase{q.value(0).toString(), Money::fromDb(q.value(1)), Money::fromDb(q.value(2)), Money::fromDb(q.value(3)),
                                 Money::fromDb(q.value(4))};
}

// The sale amount the formulas start from: the dialog's 总价, or price × quantity × discount (exact).
// (Inlined: built in the caller's frame, the usual product stays in registers.)
[[gnu::always_inline]] inline ExactProduct saleAmount(const CommissionValues &v, CommissionVariant variant)
{
    if (variant != CommissionVariant::SaleCommission)
        return ExactProduct(v.amount);
    ExactProduct amount(v.price);
    amount.times(v.quantity).times(v.discount);
    return amount;
}

// The two formulas that subtract (through the general fraction), each a function of its own: lineCommission,
// which runs for every line, then has fewer registers to save for them.

// 3: the discounted unit price above the base amount, times quantity, rate and card factor; nothing below the base.
[[gnu::noinline]] Money unitAboveBase(CommissionVariant variant, Money base, const CommissionValues &v, Rate rate, Rate cardFactor)
{
    ExactProduct unit(v.price);
    if (variant == CommissionVariant::MemberSaleDialog)
        unit.times(v.memberFactor).times(v.categoryFactor);
    else if (variant == CommissionVariant::SaleCommission)
        unit.times(v.discount);
    unit.minus(ExactProduct(base));
    if (unit.isNegative())
        return {};
    unit.times(v.quantity).times(rate);
    if (!cardFactor.isOne())
        unit.times(cardFactor);
    return unit.roundedOrBound(2);
}

// 6: the sale amount less the cost of the quantity, times the rate and card factor; nothing below the cost.
[[gnu::noinline]] Money marginTimesRate(CommissionVariant variant, Money cost, const CommissionValues &v, Rate rate, Rate cardFactor)
{
    ExactProduct margin = saleAmount(v, variant);
    margin.minus(ExactProduct(cost).times(v.quantity));
    if (margin.isNegative())
        return {};
    margin.times(rate);
    if (!cardFactor.isOne())
        margin.times(cardFactor);
    return margin.roundedOrBound(2);
}

// splx is the service type: compared inline rather than by QString's operator, a call that lineCommission
// would have to save registers for.
bool isServiceType(const QString &type) { return type.size() == kService.size() && std::equal(type.cbegin(), type.cend(), kService.cbegin()); }

qint64 idFromText(const QString &text)
{
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

} // namespace

Money readApprenticeCommission(const Database &db)
{
    Query q(db, QStringLiteral("SELECT szvalue FROM xtsz WHERE ") + db.equalsNoCase(QStringLiteral("szname"), QStringLiteral(":n")),
            {{":n", QStringLiteral("小工提成")}});
    q.exec();
    if (!q.next())
        return {};
    return Money::parse(q.value(0).toString()).value_or(Money());
}

CommissionSettings CommissionSettings::current(const Database &db)
{
    CommissionSettings s;
    const Tdm &m = dm();
    s.mode = m.SaleCommissionMode;
    s.cardCheckout = m.CardCheckoutCommission.trimmed();
    s.topUpPercent = m.TopUpCommission;
    s.countedTopUpPercent = m.CountedTopUpCommission;
    s.technicianPercent = m.TechnicianCommission;
    s.assistantPercent = m.AssistantCommission;
    s.apprenticeAmount = readApprenticeCommission(db);
    s.introAmount = m.IntroCommission;
    return s;
}

Money lineCommissionOtherwise(const CommissionSettings &settings, CommissionVariant variant, int slot, const StaffRates *staff,
                              const ProductCommissionBase *product, const CommissionValues &v, Rate cardFactor)
{
    if (slot == Apprentice)
        return settings.apprenticeAmount;
    if (slot != Technician && slot != Assistant)
        return {};
    if (!staff || !product)
        return {};
    const Rate rate = isServiceType(product->type) ? staff->service : staff->stocked;
    const Quantity q = v.quantity;
    // The card-checkout factor is one more factor of the exact product, so the whole is rounded once.
    // (Without a factor the product keeps its places: a percent's product then stays in the inline form.)
    const bool factored = !cardFactor.isOne();
    const auto cents = [cardFactor, factored](ExactProduct p) { return (factored ? p.times(cardFactor) : p).roundedOrBound(2); };
    switch (settings.mode) {
    case 1:
        return cents(ExactProduct(product->jztc).times(q));
    case 2:
        // (Each variant its own return: the member sale's 总价 times the rate then rounds at a known place.)
        if (variant == CommissionVariant::FrontDeskDialog)
            return cents(ExactProduct(v.price).times(q).times(rate));
        if (variant == CommissionVariant::MemberSaleDialog)
            return cents(ExactProduct(v.amount).times(rate));
        return cents(saleAmount(v, variant).times(rate));
    case 3:
        return unitAboveBase(variant, product->jztc, v, rate, cardFactor);
    case 4:
        return cents(ExactProduct(product->jztc).times(q).times(rate));
    case 5: {
        const Money flat = slot == Technician ? product->jstc : product->zltc;
        return factored ? cents(ExactProduct(flat)) : flat;
    }
    case 6:
        return marginTimesRate(variant, product->cost, v, rate, cardFactor);
    case 7: {
        const Rate percent = slot == Technician ? settings.technicianPercent : settings.assistantPercent;
        return cents(saleAmount(v, variant).timesPercent(percent));
    }
    default:
        return {};
    }
}

Money LineCommission(const Database &db, const CommissionSettings &settings, const QString &staffId, const QString &goodsId, int slot,
                     const CommissionValues &values, CommissionVariant variant, Rate cardFactor)
{
    const qint64 staff = idFromText(staffId);
    if (staff == 0)
        return {};
    if (slot == Apprentice)
        return settings.apprenticeAmount;
    if (settings.mode < 1 || settings.mode > 7)
        return {};
    const auto rates = loadStaffRates(db, staff);
    const auto product = loadProductBase(db, idFromText(goodsId));
    return lineCommission(settings, variant, slot, rates ? &*rates : nullptr, product ? &*product : nullptr, values, cardFactor);
}

Money LineCommission(const Database &db, const QString &staffId, const QString &goodsId, int slot, const CommissionValues &values,
                     CommissionVariant variant)
{
    return LineCommission(db, CommissionSettings::current(db), staffId, goodsId, slot, values, variant);
}

Money SaleCommission(const Database &db, const QString &staffId, const QString &goodsId, int slot, Money price, Quantity quantity, Rate discount)
{
    CommissionValues v;
    v.price = price;
    v.quantity = quantity;
    v.discount = discount;
    return LineCommission(db, CommissionSettings::current(db), staffId, goodsId, slot, v, CommissionVariant::SaleCommission);
}

namespace {

// 1 − percent / 100: a percent of ten-thousandths gives a factor of millionths, kept to its nearest
// ten-thousandth (exact for every percent with at most two decimals).
Rate factorLessPercent(Rate percent)
{
    const Money kept = ExactProduct(Money::fromUnits(Rate::kScale * 100 - percent.units())).timesPercent(Rate::one()).roundedOrBound(4);
    return Rate::fromUnits(kept.units());
}

} // namespace

Rate cardCheckoutFactor(const CommissionSettings &settings, SaleRoute route)
{
    if (!settings.cardCheckoutOn())
        return Rate::one();
    switch (route) {
    case SaleRoute::MemberSale:
    case SaleRoute::FrontDesk:
        return factorLessPercent(settings.topUpPercent);
    case SaleRoute::CountedGoods:
        return factorLessPercent(settings.countedTopUpPercent);
    default:
        return Rate::one();
    }
}

} // namespace hy
