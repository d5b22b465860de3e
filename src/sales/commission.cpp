#include "sales/commission.h"

#include "core/datamodule.h"
#include "core/db.h"
#include "core/rate.h"
#include "sales/productinfo.h"
#include "sales/saleline.h"

#include <algorithm>

namespace hy {

namespace {

Money atLeastZero(Money m)
{
    return m.isNegative() ? Money() : m;
}

std::optional<StaffRates> loadStaffRates(const Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT ticheng, zyfwtc FROM zy WHERE id = :id"), {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return StaffRates{Rate::fromDb(q.value(0)).toDouble(), Rate::fromDb(q.value(1)).toDouble()};
}

std::optional<ProductCommissionBase> loadProductBase(const Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT splx, jztc, jstc, zltc, danjia FROM sp WHERE id = :id"), {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return ProductCommissionBase{q.value(0).toString(), Money::fromDb(q.value(1)), Money::fromDb(q.value(2)),
                                 Money::fromDb(q.value(3)), Money::fromDb(q.value(4))};
}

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

Money lineCommission(const CommissionSettings &settings, CommissionVariant variant, int slot, const StaffRates *staff,
                     const ProductCommissionBase *product, const CommissionValues &v)
{
    if (slot == Apprentice)
        return settings.apprenticeAmount;
    if (slot != Technician && slot != Assistant)
        return {};
    if (!staff || !product)
        return {};
    const double rate = product->type == kService ? staff->service : staff->stocked;
    const Quantity q = v.quantity;
    const bool sale = variant == CommissionVariant::SaleCommission;
    // The sale amount each formula starts from: the dialog's 总价, or price × quantity × discount.
    const Money amount = sale ? times(v.price, q, v.discount) : v.amount;
    switch (settings.mode) {
    case 1:
        return times(product->jztc, q);
    case 2:
        if (variant == CommissionVariant::FrontDeskDialog)
            return times(v.price, q, rate);
        return amount.times(rate);
    case 3: {
        Money unit;
        if (variant == CommissionVariant::MemberSaleDialog)
            unit = v.price.times(v.memberFactor * v.categoryFactor);
        else if (variant == CommissionVariant::FrontDeskDialog)
            unit = v.price;
        else
            unit = v.price.times(v.discount);
        return times(atLeastZero(unit - product->jztc), q, rate);
    }
    case 4:
        return times(product->jztc, q, rate);
    case 5:
        return slot == Technician ? product->jstc : product->zltc;
    case 6:
        return atLeastZero(amount - times(product->cost, q)).times(rate);
    case 7: {
        const double percent = slot == Technician ? settings.technicianPercent : settings.assistantPercent;
        return amount.times(percent / 100.0);
    }
    default:
        return {};
    }
}

Money LineCommission(const Database &db, const CommissionSettings &settings, const QString &staffId, const QString &goodsId, int slot,
                     const CommissionValues &values, CommissionVariant variant)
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
    return lineCommission(settings, variant, slot, rates ? &*rates : nullptr, product ? &*product : nullptr, values);
}

Money LineCommission(const Database &db, const QString &staffId, const QString &goodsId, int slot, const CommissionValues &values,
                     CommissionVariant variant)
{
    return LineCommission(db, CommissionSettings::current(db), staffId, goodsId, slot, values, variant);
}

Money SaleCommission(const Database &db, const QString &staffId, const QString &goodsId, int slot, Money price, Quantity quantity,
                     double discount)
{
    CommissionValues v;
    v.price = price;
    v.quantity = quantity;
    v.discount = discount;
    return LineCommission(db, CommissionSettings::current(db), staffId, goodsId, slot, v, CommissionVariant::SaleCommission);
}

double cardCheckoutFactor(const CommissionSettings &settings, SaleRoute route)
{
    if (!settings.cardCheckoutOn())
        return 1.0;
    switch (route) {
    case SaleRoute::MemberSale:
    case SaleRoute::FrontDesk:
        return 1.0 - settings.topUpPercent / 100.0;
    case SaleRoute::CountedGoods:
        return 1.0 - settings.countedTopUpPercent / 100.0;
    default:
        return 1.0;
    }
}

Money withCardCheckoutFactor(Money commission, int slot, double factor)
{
    if (slot == Apprentice || factor == 1.0)
        return commission;
    return commission.times(factor);
}

} // namespace hy
