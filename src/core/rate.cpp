#include "core/rate.h"

#include <limits>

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
    // Two 64-bit figures multiply within 128 bits: no check needed (the usual case of the first factors).
    const auto fits64 = [](__int128 v) { return v >= std::numeric_limits<qint64>::min() && v <= std::numeric_limits<qint64>::max(); };
    if (fits64(m_numerator) && fits64(numerator) && fits64(m_denominator) && fits64(denominator)) {
        m_numerator = __int128(qint64(m_numerator)) * qint64(numerator);
        m_denominator = __int128(qint64(m_denominator)) * qint64(denominator);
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

ExactProduct &ExactProduct::minus(const ExactProduct &other)
{
    if (m_overflow || other.m_overflow) {
        m_overflow = true;
        return *this;
    }
    // n1/d1 - n2/d2 = (n1*d2 - n2*d1) / (d1*d2)
    __int128 a = 0, b = 0, d = 0;
    if (__builtin_mul_overflow(m_numerator, other.m_denominator, &a) || __builtin_mul_overflow(other.m_numerator, m_denominator, &b)
        || __builtin_sub_overflow(a, b, &a) || __builtin_mul_overflow(m_denominator, other.m_denominator, &d)) {
        m_overflow = true;
        return *this;
    }
    m_numerator = a;
    m_denominator = d;
    return *this;
}

namespace {

// n / divisor rounded as asked, times step (the place's size in units); nullopt beyond the money range. One
// division: the remainder comes from the quotient.
template <typename Int>
std::optional<Money> roundedAtStep(Int n, Int divisor, Int step, Rounding mode)
{
    Int q = n / divisor;
    const Int r = n - q * divisor;
    if (r != 0 && mode != Rounding::Cut) {
        const Int twice = 2 * (r < 0 ? -r : r); // |r| < divisor < 2^62 (64 bits) or 2^126
        if (twice > divisor || (twice == divisor && (mode == Rounding::HalfAway || q % 2 != 0)))
            q += n < 0 ? -1 : 1;
    }
    const Int units = q * step; // |q × step| <= |n| / denominator + step: no overflow
    if (units <= -Money::kMaxUnits || units >= Money::kMaxUnits)
        return std::nullopt;
    return Money::fromUnits(qint64(units));
}

constexpr qint64 kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

} // namespace

std::optional<Money> ExactProduct::rounded(int decimals, Rounding mode) const
{
    if (m_overflow)
        return std::nullopt;
    decimals = qBound(-4, decimals, 4);
    const qint64 step = kPowersOfTen[4 - decimals];
    __int128 divisor = 0;
    if (__builtin_mul_overflow(m_denominator, __int128(step), &divisor))
        return std::nullopt;
    // Most products (a price times a quantity and one factor) fit in 64 bits, where division is cheap.
    constexpr __int128 k64 = __int128(1) << 62;
    if (m_numerator > -k64 && m_numerator < k64 && divisor < k64)
        return roundedAtStep<qint64>(qint64(m_numerator), qint64(divisor), step, mode);
    return roundedAtStep<__int128>(m_numerator, divisor, step, mode);
}

Money ExactProduct::roundedOrBound(int decimals, Rounding mode) const
{
    if (const auto m = rounded(decimals, mode))
        return *m;
    return Money::fromUnits(m_numerator < 0 ? -Money::kMaxUnits : Money::kMaxUnits);
}

} // namespace hy
