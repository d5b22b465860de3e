#include "core/quantity.h"

#include <cmath>

namespace hy {

std::optional<Quantity> Quantity::parse(QStringView text, int maxDecimals, bool allowNegative)
{
    const auto m = Money::parse(text, maxDecimals, allowNegative);
    if (!m || !m->inRange())
        return std::nullopt;
    return fromUnits(m->units());
}

Quantity Quantity::fromDouble(double value)
{
    return fromUnits(Money::fromDouble(value).units());
}

Quantity Quantity::fromDb(const QVariant &v)
{
    return fromUnits(Money::fromDb(v).units());
}

QString Quantity::toString() const
{
    QString s = toString(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

std::optional<Money> checkedTimes(Money price, Quantity quantity, double factor)
{
    if (!price.inRange() || !quantity.inRange() || !std::isfinite(factor))
        return std::nullopt;
    // Both below 1e15 units: the product of the units fits in 128 bits.
    const __int128 product = __int128(price.units()) * quantity.units();
    const __int128 scale = Quantity::kScale;
    __int128 rounded;
    if (factor == 1.0) {
        rounded = product / scale;
        const __int128 r = product % scale;
        if (2 * (r < 0 ? -r : r) >= scale)
            rounded += product < 0 ? -1 : 1;
    } else {
        const long double exact = static_cast<long double>(product) * static_cast<long double>(factor) / scale;
        if (!(std::fabs(exact) < static_cast<long double>(Money::kMaxUnits)))
            return std::nullopt;
        rounded = std::llroundl(exact);
    }
    if (rounded <= -Money::kMaxUnits || rounded >= Money::kMaxUnits)
        return std::nullopt;
    return Money::fromUnits(qint64(rounded));
}

Money times(Money price, Quantity quantity, double factor)
{
    if (const auto product = checkedTimes(price, quantity, factor))
        return *product;
    const bool negative = (price.isNegative() != quantity.isNegative()) != (factor < 0);
    return Money::fromUnits(negative ? -Money::kMaxUnits : Money::kMaxUnits);
}

} // namespace hy
