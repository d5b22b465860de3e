#pragma once

#include "core/money.h"
#include "core/quantity.h"
#include "core/rate.h"

#include <QString>

#include <array>
#include <utility>

namespace hy {

struct ProductInfo;

// The three staff slots of a sale line.
enum StaffSlotIndex { Technician = 0, Assistant = 1, Apprentice = 2 };

struct StaffSlot {
    StaffSlot() = default;
    StaffSlot(qint64 staffId, QString staffName, Money slotCommission, Money card = {}, Rate factor = Rate::one())
        : commission(slotCommission), cardCommission(card), cardFactor(factor), id(staffId), name(std::move(staffName))
    {}

    // (The figures the totals read first, together; who and the name after them.)
    // The commission as computed for the slot, before any card-checkout factor: the factor belongs to the
    // payment and is applied when the commission is shown or stored (SaleDraft::effectiveCommission).
    Money commission;
    // The same formula's commission at the route's card-checkout factor, the whole product rounded once, and
    // that factor (1: none kept; a commission given as a figure then takes the factor on that figure).
    Money cardCommission;
    Rate cardFactor = Rate::one();
    qint64 id = 0; // 0: nobody in this slot
    QString name;
};

// One line of a sale as every sale route drafts it before the commit (xsc, tempxsc).
struct SaleLine {
    // (The fields the pricing and the totals read for every line first, side by side, so a draft's lines
    // take fewer cache lines; the texts and copied figures after them.)
    Money price;                                // danjia
    Quantity quantity = Quantity::fromWhole(1); // shuliang
    Rate memberFactor = Rate::one();            // zhekou "会员折扣"
    Rate categoryFactor = Rate::one();          // flzhekou "商品折扣"
    Money amount;                               // jine
    bool doubleDiscount = false;                // DoubleZK "折上折"
    // Points data copied from the product and its category.
    bool earnsPoints = false; // sp.isjf (2: spfl.isjf) is 1
    int categoryRule = 1;     // spfl.jifenguize

    std::array<StaffSlot, 3> staff;

    qint64 productId = 0;   // spbianhao
    Money categoryStandard; // spfl.jifenbiaozhun

    Money cost;           // avgjia, the product's cost at sale time
    Money baseCommission; // jztc, copied for display
    QString name;         // mingcheng
    QString unit;         // danwei
    QString spec;         // guige
    QString type;         // splx

    bool isService() const;
};

// A line for a product at its non-member price, quantity 1, both factors 1, nobody in the staff slots.
SaleLine lineFromProduct(const ProductInfo &product);

} // namespace hy
