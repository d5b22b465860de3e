#pragma once

#include "core/money.h"
#include "core/rate.h"
#include "sales/productinfo.h"
#include "sales/route.h"
#include "sales/saleline.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace hy {

class Database;
class Tdm;

// The staff commission settings (table xtsz, loaded into the data module at start and after the staff
// commission dialog saves them), plus the apprentice amount, which is read at each computation.
struct CommissionSettings {
    int mode = 0;                               // SaleCommissionMode, formula 0-7
    QString cardCheckout = QStringLiteral("0"); // CardCheckoutCommission: "1" switches the factor on
    Rate topUpPercent;                          // TopUpCommission
    Rate countedTopUpPercent;                   // CountedTopUpCommission
    Rate technicianPercent;                     // TechnicianCommission
    Rate assistantPercent;                      // AssistantCommission
    Money apprenticeAmount;                     // xtsz "小工提成", yuan per line
    Money introAmount;                          // IntroCommission: yuan for bringing in a member

    bool cardCheckoutOn() const { return cardCheckout == u"1"; }
    // The data module's globals and the "小工提成" row as it is now.
    static CommissionSettings current(const Database &db);
    // Stores the eight xtsz rows in one transaction, numbers as shortest decimal text, then reloads the
    // data module's values, so the next sale, top-up and registration use them. Throws DbError after the
    // rollback; the values in use are then unchanged.
    static void save(Tdm &module, const CommissionSettings &values);
};

// A setting's number as xtsz stores it: shortest decimal text, whatever the locale ("2.50" gives "2.5").
QString settingNumberText(Rate value);
QString settingNumberText(Money value);
// A typed setting number: the number (at most four decimals, not negative, within the money range), 0 for any
// other text; settingAmount the same figure as an amount.
Rate settingNumber(const QString &typed);
Money settingAmount(const QString &typed);

// The xtsz row "小工提成" (0 when missing or not an amount).
Money readApprenticeCommission(const Database &db);

// Which formula table applies: the member-sale line dialog, the front-desk line dialog (modes 2 and 3 take
// no discounts), or SaleCommission (price, quantity and one discount given).
enum class CommissionVariant { MemberSaleDialog, FrontDeskDialog, SaleCommission };

// The values of the line the commission is for.
struct CommissionValues {
    Money price;
    Quantity quantity = Quantity::fromWhole(1);
    Rate memberFactor = Rate::one();   // dialog variants
    Rate categoryFactor = Rate::one(); // dialog variants
    Money amount;                      // the dialog's 总价
    Rate discount = Rate::one();       // SaleCommission variant
};

// zy.ticheng (stocked goods) and zy.zyfwtc (services) as plain multipliers.
struct StaffRates {
    Rate stocked;
    Rate service;
};

// The product's commission bases.
struct ProductCommissionBase {
    QString type; // splx
    Money jztc;   // base amount
    Money jstc;   // technician amount
    Money zltc;   // assistant amount
    Money cost;   // danjia
};

// The commission of one slot (0 technician, 1 assistant, 2 apprentice): each formula is the exact product of
// its figures and of the card-checkout factor given (technician and assistant; 1: none), rounded once to cents
// (the commission as shown and stored), so a card sale's commission is never a rounded figure rounded again.
// The apprentice gets the apprentice amount per line whatever the quantity, never with the factor; the others
// follow the mode; a missing staff member or product gives 0.
// (staff or product null: not found).
// (Inline for the usual case, mode 2 in the member sale's line dialog: the line's 总价 times the staff
// member's rate, with the card factor when one is given; every other case goes to lineCommissionOtherwise,
// which gives the same figure for the usual case too.)
Money lineCommissionOtherwise(const CommissionSettings &settings, CommissionVariant variant, int slot, const StaffRates *staff,
                              const ProductCommissionBase *product, const CommissionValues &values, Rate cardFactor);
[[gnu::always_inline]] inline Money lineCommission(const CommissionSettings &settings, CommissionVariant variant, int slot, const StaffRates *staff,
                                                   const ProductCommissionBase *product, const CommissionValues &values,
                                                   Rate cardFactor = Rate::one())
{
    if (settings.mode == 2 && variant == CommissionVariant::MemberSaleDialog && (slot == Technician || slot == Assistant) && staff && product)
        [[likely]] {
        // splx compared inline (as QString's operator would, exactly), the rate a multiplier of ten-thousandths.
        const QString &type = product->type;
        const bool service = type.size() == kService.size() && std::equal(type.cbegin(), type.cend(), kService.cbegin());
        ExactProduct p(values.amount);
        p.times(service ? staff->service : staff->stocked);
        if (!cardFactor.isOne())
            p.times(cardFactor);
        return p.roundedOrBound(2);
    }
    return lineCommissionOtherwise(settings, variant, slot, staff, product, values, cardFactor);
}

// The same with the staff member and product read from the database. Staff id "0" or empty (nobody chosen)
// gives 0 in every slot.
Money LineCommission(const Database &db, const QString &staffId, const QString &goodsId, int slot, const CommissionValues &values,
                     CommissionVariant variant = CommissionVariant::MemberSaleDialog);
Money LineCommission(const Database &db, const CommissionSettings &settings, const QString &staffId, const QString &goodsId, int slot,
                     const CommissionValues &values, CommissionVariant variant, Rate cardFactor = Rate::one());
// The data module's operation from given values (the front desk re-prices a handed-over ticket with it).
Money SaleCommission(const Database &db, const QString &staffId, const QString &goodsId, int slot, Money price, Quantity quantity, Rate discount);

// The card-checkout factor of a route: 1 − TopUpCommission/100 (counted goods: CountedTopUpCommission) when
// CardCheckoutCommission is "1"; 1 when it is off and on the routes that never take it (quick sale,
// return, quick checkout). A percent with more than two decimals gives the factor's nearest ten-thousandth.
Rate cardCheckoutFactor(const CommissionSettings &settings, SaleRoute route);
// A commission given as a figure (a stored ticket line's, one typed) with the factor, rounded once to cents:
// technician and assistant only; the apprentice never takes it. A commission worked out by its formula takes
// the factor inside its product instead (lineCommission), kept beside it in the slot.
[[gnu::always_inline]] inline Money withCardCheckoutFactor(Money commission, int slot, Rate factor)
{
    if (slot == Apprentice || factor.isOne() || commission.isZero()) // (most lines pay one slot only)
        return commission;
    return ExactProduct(commission).times(factor).roundedOrBound(2);
}
// A slot's commission at a card-checkout factor: the formula's own figure at that factor when the slot holds
// it, else the factor on the slot's commission. (Inline: the draft's totals take it per line and slot.)
[[gnu::always_inline]] inline Money slotCommission(const StaffSlot &s, int slot, Rate factor)
{
    if (slot == Apprentice || factor.isOne())
        return s.commission;
    if (s.cardFactor == factor)
        return s.cardCommission;
    return withCardCheckoutFactor(s.commission, slot, factor);
}

} // namespace hy
