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

using rate_detail::kPowersOfTen;
using rate_detail::Unsigned128;

} // namespace

ExactProduct &ExactProduct::scaledWide(qint64 factor, int tens)
{
    if (m_overflow)
        return *this;
    __int128 n = 0;
    if (m_tens >= 0 && m_tens + tens <= kMaxTens) {
        // A power-of-ten denominator with a numerator beyond 64 bits (a large price with two factors).
        if (__builtin_mul_overflow(m_numerator, __int128(factor), &n)) {
            m_overflow = true;
            return *this;
        }
        m_numerator = n;
        m_tens += tens;
        return *this;
    }
    multiply(factor, __int128(kPowersOfTen[tens]));
    return *this;
}

__int128 ExactProduct::denominator() const
{
    if (m_tens < 0)
        return m_denominator;
    __int128 d = 1;
    for (int t = m_tens; t > 0; t -= 18)
        d *= __int128(kPowersOfTen[t > 18 ? 18 : t]);
    return d;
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
    const __int128 ownDenominator = this->denominator();
    m_tens = -1;
    __int128 n = 0;
    __int128 d = 0;
    // Once a product leaves 128 bits it is far beyond the money range: every factor that follows is either
    // zero (caught before) or at least one ten-thousandth, and at most a handful of scales divide it back.
    if (__builtin_mul_overflow(m_numerator, numerator, &n) || __builtin_mul_overflow(ownDenominator, denominator, &d)) {
        m_overflow = m_numerator != 0 && numerator != 0;
        if (!m_overflow)
            m_numerator = 0, m_denominator = 1, m_tens = 0;
        return;
    }
    m_numerator = n;
    m_denominator = d;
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
    __int128 a = 0, b = 0, d = 0;
    if (m_tens >= 0 && other.m_tens >= 0) {
        // Both over powers of ten: the one with fewer places is brought to the other's.
        const int tens = m_tens > other.m_tens ? m_tens : other.m_tens;
        if (!__builtin_mul_overflow(m_numerator, __int128(kPowersOfTen[tens - m_tens]), &a)
            && !__builtin_mul_overflow(other.m_numerator, __int128(kPowersOfTen[tens - other.m_tens]), &b)
            && !__builtin_sub_overflow(a, b, &a)) {
            m_numerator = a;
            m_tens = tens;
            return *this;
        }
        m_overflow = true;
        return *this;
    }
    // n1/d1 - n2/d2 = (n1*d2 - n2*d1) / (d1*d2)
    const __int128 d1 = denominator(), d2 = other.denominator();
    if (__builtin_mul_overflow(m_numerator, d2, &a) || __builtin_mul_overflow(other.m_numerator, d1, &b)
        || __builtin_sub_overflow(a, b, &a) || __builtin_mul_overflow(d1, d2, &d)) {
        m_overflow = true;
        return *this;
    }
    m_numerator = a;
    m_denominator = d;
    m_tens = -1;
    return *this;
}

namespace {

// n / divisor rounded as asked, times step; nullopt beyond the money range. One division: the remainder
// comes from the quotient.
std::optional<Money> roundedAtStep(__int128 n, __int128 divisor, __int128 step, Rounding mode)
{
    __int128 q = n / divisor;
    const __int128 r = n - q * divisor;
    if (r != 0 && mode != Rounding::Cut) {
        const __int128 twice = 2 * (r < 0 ? -r : r); // |r| < divisor < 2^126
        if (twice > divisor || (twice == divisor && (mode == Rounding::HalfAway || q % 2 != 0)))
            q += n < 0 ? -1 : 1;
    }
    const __int128 units = q * step; // |q × step| <= |n| / denominator + step: no overflow
    if (units <= -Money::kMaxUnits || units >= Money::kMaxUnits)
        return std::nullopt;
    return Money::fromUnits(qint64(units));
}

} // namespace

// Every sale line's amount and commission comes through here: one function, plain integers, the divisor a
// constant in each branch (so the compiler divides by multiplying).
qint64 ExactProduct::unitsAtPowerOfTen(int tens, int stepTens, Rounding mode) const
{
    if (m_overflow)
        return kBeyondRange;
    const bool negative = m_numerator < 0;
    const Unsigned128 magnitude = negative ? -Unsigned128(m_numerator) : Unsigned128(m_numerator);
    const quint64 divisor = kPowersOfTen[tens];
    const quint64 high = quint64(magnitude >> 64);
    quint64 q = 0;
    if (high == 0) {
        const quint64 m = quint64(magnitude);
        switch (tens) {
        case 0: q = m; break;
        case 1: q = m / 10ULL; break;
        case 2: q = m / 100ULL; break;
        case 3: q = m / 1000ULL; break;
        case 4: q = m / 10000ULL; break;
        case 5: q = m / 100000ULL; break;
        case 6: q = m / 1000000ULL; break;
        case 7: q = m / 10000000ULL; break;
        case 8: q = m / 100000000ULL; break;
        case 9: q = m / 1000000000ULL; break;
        case 10: q = m / 10000000000ULL; break;
        case 11: q = m / 100000000000ULL; break;
        case 12: q = m / 1000000000000ULL; break;
        case 13: q = m / 10000000000000ULL; break;
        case 14: q = m / 100000000000000ULL; break;
        case 15: q = m / 1000000000000000ULL; break;
        case 16: q = m / 10000000000000000ULL; break;
        case 17: q = m / 100000000000000000ULL; break;
        case 18: q = m / 1000000000000000000ULL; break;
        default: q = m / 10000000000000000000ULL; break;
        }
    } else if (high < divisor) {
        q = quint64(magnitude / divisor); // a 128-bit magnitude with a 64-bit quotient (a large price, two factors)
    } else {
        return kBeyondRange; // a quotient of 2^64 or more: far beyond the money range
    }
    const quint64 r = quint64(magnitude - Unsigned128(q) * divisor);
    if (r != 0 && mode != Rounding::Cut) {
        const quint64 rest = divisor - r; // r < divisor: 2r against the divisor without overflow
        if (r > rest || (r == rest && (mode == Rounding::HalfAway || (q & 1) != 0)))
            ++q; // q < 2^64 / 10 here, since a remainder needs a divisor of ten or more
    }
    const Unsigned128 units = Unsigned128(q) * kPowersOfTen[stepTens];
    if (units >= Unsigned128(Money::kMaxUnits))
        return kBeyondRange;
    return negative ? -qint64(units) : qint64(units);
}

qint64 ExactProduct::unitsOfFraction(int decimals, Rounding mode) const
{
    if (m_overflow)
        return kBeyondRange;
    const __int128 step = __int128(kPowersOfTen[4 - decimals]);
    __int128 divisor = 0;
    if (__builtin_mul_overflow(denominator(), step, &divisor))
        return kBeyondRange;
    const auto m = roundedAtStep(m_numerator, divisor, step, mode);
    return m ? m->units() : kBeyondRange;
}

} // namespace hy
