#pragma once

#include "core/money.h"

namespace hy {

class IniStore;

// Whether and where line amounts are cut: settings 取整设置/是否取整 (false) and 取整设置/取整范围 (0).
// Read once by each screen or dialog when it opens.
struct Truncation {
    bool enabled = false;
    int place = 0;

    // ToPrecision of the amount when enabled; the amount as computed otherwise.
    Money apply(Money amount) const { return enabled ? amount.toPrecision(place) : amount; }

    static Truncation fromSettings(const IniStore &settings);
    // From the data module's settings store.
    static Truncation current();
};

} // namespace hy
