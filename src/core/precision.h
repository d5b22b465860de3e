#pragma once

#include "core/money.h"
#include "core/rate.h"

namespace hy {

class IniStore;

// The shop's cut of sale and counted-goods amounts: 取整设置/是否取整 (Boolean, false) and
// 取整设置/取整范围 (integer, 0: 0 whole yuan, 1 and 2 decimals, -1 tens, -2 hundreds).
struct PrecisionSetting {
    bool enabled = false;
    int place = 0;

    static PrecisionSetting read(const IniStore &settings);
    // A place the cut knows (-2..2).
    static bool isValidPlace(int place) { return place >= -2 && place <= 2; }
    // The amount cut toward zero when the cut is on. A place outside -2..2 (only a hand-edited file holds one)
    // leaves the amount unchanged: cutting there would make every amount 0.
    Money apply(Money amount) const;
    // A line amount from its exact product, rounded once: cut at the place when the cut is on, else to cents
    // with halves away from zero. Beyond the money range: the range's bound (outside Money::inRange()).
    // (In the header, with one rounding for both cases: every sale line's amount comes through here.)
    // Each place its own case, so the rounding divides by a constant (the same rounding as at a place chosen
    // at run time; the branch goes the same way for every line of a shop).
    [[gnu::always_inline]] Money charge(const ExactProduct &exact) const
    {
        if (enabled) {
            switch (place) {
            case 1:
                return exact.roundedOrBound(1, Rounding::Cut);
            case 0:
                return exact.roundedOrBound(0, Rounding::Cut);
            case 2:
                return exact.roundedOrBound(2, Rounding::Cut);
            case -1:
                return exact.roundedOrBound(-1, Rounding::Cut);
            case -2:
                return exact.roundedOrBound(-2, Rounding::Cut);
            default:
                break;
            }
        }
        return exact.roundedOrBound(2, Rounding::HalfAway);
    }
};

// The one call for every screen: the amount cut as the settings of the data module say.
Money toConfiguredPrecision(Money amount);
Money toConfiguredPrecision(Money amount, const IniStore &settings);

} // namespace hy
