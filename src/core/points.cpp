/*
 * Points reuse Rate and Money on the same ten-thousandth integer for parsing, converting from
 * double and checked addition.
 */
#include "core/points.h"

namespace hy {

std::optional<Points> Points::parse(QStringView text, int maxDecimals, bool allowNegative)
{
    const auto r = Rate::parse(text, maxDecimals, allowNegative);
    if (!r)
        return std::nullopt;
    return fromUnits(r->units());
}

Points Points::fromDouble(double value) { return fromUnits(Rate::fromDouble(value).units()); }

std::optional<Points> Points::checkedSum(Points a, Points b)
{
    // The money range bounds the sum; leaving that range gives nothing rather than a wrapped
    // value.
    const auto sum = Money::checkedSum(a.asMoney(), b.asMoney());
    if (!sum)
        return std::nullopt;
    return fromMoney(*sum);
}

} // namespace hy
