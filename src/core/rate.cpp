#include "core/rate.h"

namespace hy {

std::optional<Rate> Rate::parse(QStringView text, int maxDecimals, bool allowNegative)
{
    const auto m = Money::parse(text, maxDecimals, allowNegative);
    if (!m || !m->inRange())
        return std::nullopt;
    return fromUnits(m->units());
}

Rate Rate::fromDouble(double value)
{
    return fromUnits(Money::fromDouble(value).units());
}

Rate Rate::fromDb(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return fromDouble(v.toDouble());
    return fromUnits(Money::fromDb(v).units());
}

QString Rate::toString() const
{
    return Quantity::fromUnits(m_units).toString();
}

namespace {

__int128 abs128(__int128 v) { return v < 0 ? -v : v; }

} // namespace

ExactProduct::ExactProduct(Money amount)
    : m_numerator(amount.units())
{
}

void ExactProduct::multiply(__int128 numerator, __int128 denominator)
{
    if (m_overflow)
        return;
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    if (denominator == 0) {
        m_overflow = true;
        return;
    }
    __int128 n = 0;
    __int128 d = 0;
    // Once a product leaves 128 bits it is far beyond the money range: every factor that follows is either
    // zero (caught before) or at least one ten-thousandth, and at most a handful of scales divide it back.
    if (__builtin_mul_overflow(m_numerator, numerator, &n) || __builtin_mul_overflow(m_denominator, denominator, &d)) {
        m_overflow = m_numerator != 0 && numerator != 0;
        if (!m_overflow)
            m_numerator = 0, m_denominator = 1;
        return;
    }
    m_numerator = n;
    m_denominator = d;
}

ExactProduct &ExactProduct::times(Quantity quantity)
{
    multiply(quantity.units(), Quantity::kScale);
    return *this;
}

ExactProduct &ExactProduct::times(Rate factor)
{
    multiply(factor.units(), Rate::kScale);
    return *this;
}

ExactProduct &ExactProduct::timesPercent(Rate percent)
{
    multiply(percent.units(), Rate::kScale * 100);
    return *this;
}

ExactProduct &ExactProduct::dividedBy(Rate factor)
{
    multiply(Rate::kScale, factor.units());
    return *this;
}

std::optional<Money> ExactProduct::rounded(int decimals, Rounding mode) const
{
    if (m_overflow)
        return std::nullopt;
    decimals = qBound(-4, decimals, 4);
    __int128 step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    __int128 divisor = 0;
    if (__builtin_mul_overflow(m_denominator, step, &divisor))
        return std::nullopt;
    __int128 q = m_numerator / divisor;
    const __int128 r = m_numerator % divisor;
    if (r != 0 && mode != Rounding::Cut) {
        const __int128 twice = 2 * abs128(r); // r < divisor, which is far below 2^126
        const int away = m_numerator < 0 ? -1 : 1;
        if (twice > divisor || (twice == divisor && (mode == Rounding::HalfAway || q % 2 != 0)))
            q += away;
    }
    const __int128 units = q * step;
    if (units <= -Money::kMaxUnits || units >= Money::kMaxUnits)
        return std::nullopt;
    return Money::fromUnits(qint64(units));
}

Money ExactProduct::roundedOrBound(int decimals, Rounding mode) const
{
    if (const auto m = rounded(decimals, mode))
        return *m;
    return Money::fromUnits(m_numerator < 0 ? -Money::kMaxUnits : Money::kMaxUnits);
}

} // namespace hy
