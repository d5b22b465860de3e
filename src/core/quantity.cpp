/*
 * Quantity's parsing and its double and database conversions go through Money's routines and keep
 * only the unit count, so both share one scale. toString trims the four-decimal text. checkedTimes
 * multiplies the two unit counts exactly, then divides by the scale with halves rounded away from
 * zero. times turns a failed product into the signed range bound.
 */
#include "core/quantity.h"

namespace hy {

std::optional<Quantity> Quantity::parse(QStringView text, int maxDecimals, bool allowNegative)
{
    const auto m = Money::parse(text, maxDecimals, allowNegative);
    // A parse that succeeds but lies outside the money range is rejected, so every parsed quantity
    // is inRange().
    if (!m || !m->inRange())
        return std::nullopt;
    return fromUnits(m->units());
}

Quantity Quantity::fromDouble(double value) { return fromUnits(Money::fromDouble(value).units()); }

Quantity Quantity::fromDb(const QVariant &v) { return fromUnits(Money::fromDb(v).units()); }

QString Quantity::toString() const
{
    QString s = toString(4);
    // Zeros are trimmed only after a point, so "10" keeps its zero; "2.0000" becomes "2".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

namespace {

// value / kScale, halves away from zero.
template <typename Int>
Int unitsRounded(Int value)
{
    const Int scale = Quantity::kScale;
    Int q = value / scale;
    const Int r = value % scale;
    // For example, a value of -15000 gives q = -1 and r = -5000. Twice 5000 reaches the scale, so
    // q becomes -2.
    if (2 * (r < 0 ? -r : r) >= scale)
        q += value < 0 ? -1 : 1;
    return q;
}

} // namespace

std::optional<Money> checkedTimes(Money price, Quantity quantity)
{
    if (!price.inRange() || !quantity.inRange())
        return std::nullopt;
    // Both below 1e15 units: the product of the units fits in 128 bits, and mostly in 64.
    qint64 narrow = 0;
    // The 64-bit product is used when it fits, and the 128-bit product is used otherwise.
    const bool fits64 = !__builtin_mul_overflow(price.units(), quantity.units(), &narrow);
    const __int128 units = fits64 ? unitsRounded<qint64>(narrow) : unitsRounded<__int128>(__int128(price.units()) * quantity.units());
    if (units <= -Money::kMaxUnits || units >= Money::kMaxUnits)
        return std::nullopt;
    return Money::fromUnits(qint64(units));
}

Money times(Money price, Quantity quantity)
{
    if (const auto product = checkedTimes(price, quantity))
        return *product;
    const bool negative = price.isNegative() != quantity.isNegative();
    return Money::fromUnits(negative ? -Money::kMaxUnits : Money::kMaxUnits);
}

} // namespace hy
