#include "core/rate.h"

namespace hy {

std::optional<Rate> Rate::parse(QStringView text, int maxDecimals, bool allowNegative)
{
    const auto m = Money::parse(text, maxDecimals, allowNegative);
    if (!m || !m->inRange())
        return std::nullopt;
    return fromUnits(m->units());
}

Rate Rate::fromDouble(double value) { return fromUnits(Money::fromDouble(value).units()); }

Rate Rate::fromDb(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return fromDouble(v.toDouble());
    return fromUnits(Money::fromDb(v).units());
}

QString Rate::toString() const { return Quantity::fromUnits(m_units).toString(); }

namespace {

using rate_detail::kPowersOfTen;
using rate_detail::Unsigned128;

} // namespace

// The general fraction, or more places than a 64-bit power of ten holds.
ExactProduct ExactProduct::scaledOutOfLine(ExactProduct p, qint64 factor, int tens)
{
    p.multiply(factor, __int128(kPowersOfTen[tens]));
    return p;
}

void ExactProduct::setPowerOfTen(__int128 numerator, int tens)
{
    if (numerator == __int128(qint64(numerator))) {
        m_form = Form::Small;
        m_small = qint64(numerator);
    } else {
        setWide(Form::Wide, numerator);
    }
    m_tens = tens;
}

__int128 ExactProduct::denominator() const
{
    if (m_form == Form::Fraction)
        return wideDenominator();
    __int128 d = 1;
    for (int t = m_tens; t > 0; t -= 18)
        d *= __int128(kPowersOfTen[t > 18 ? 18 : t]);
    return d;
}

void ExactProduct::multiply(__int128 numerator, __int128 denominator)
{
    if (m_form == Form::Overflow) {
        // Still beyond the range (a zero factor included: the product left the range before it), on the side
        // the factor's sign gives.
        if ((numerator < 0) != (denominator < 0))
            m_negative = !m_negative;
        return;
    }
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const __int128 ownNumerator = this->numerator();
    if (denominator == 0) {
        setOverflow(ownNumerator < 0);
        return;
    }
    const __int128 ownDenominator = this->denominator();
    __int128 n = 0;
    __int128 d = 0;
    // Once a product leaves 128 bits it is far beyond the money range: every factor that follows is either
    // zero (caught before) or at least one ten-thousandth, and at most a handful of scales divide it back.
    if (__builtin_mul_overflow(ownNumerator, numerator, &n) || __builtin_mul_overflow(ownDenominator, denominator, &d)) {
        if (ownNumerator != 0 && numerator != 0)
            setOverflow((ownNumerator < 0) != (numerator < 0));
        else
            setPowerOfTen(0, 0);
        return;
    }
    setWide(Form::Fraction, n, d);
}

ExactProduct &ExactProduct::dividedBy(Rate factor)
{
    multiply(Rate::kScale, factor.units());
    return *this;
}

ExactProduct &ExactProduct::minus(const ExactProduct &other)
{
    if (m_form == Form::Overflow)
        return *this;
    if (other.m_form == Form::Overflow) {
        setOverflow(!other.m_negative);
        return *this;
    }
    const __int128 n1 = numerator(), n2 = other.numerator();
    __int128 a = 0, b = 0, d = 0;
    if (m_form != Form::Fraction && other.m_form != Form::Fraction) {
        // Both over powers of ten: the one with fewer places is brought to the other's.
        const int tens = m_tens > other.m_tens ? m_tens : other.m_tens;
        if (__builtin_mul_overflow(n1, __int128(kPowersOfTen[tens - m_tens]), &a))
            setOverflow(n1 < 0);
        else if (__builtin_mul_overflow(n2, __int128(kPowersOfTen[tens - other.m_tens]), &b))
            setOverflow(n2 > 0);
        else if (const bool negative = a < 0; __builtin_sub_overflow(a, b, &a))
            setOverflow(negative); // a and b of opposite signs: the difference has a's
        else
            setPowerOfTen(a, tens);
        return *this;
    }
    // n1/d1 - n2/d2 = (n1*d2 - n2*d1) / (d1*d2)
    const __int128 d1 = denominator(), d2 = other.denominator();
    if (__builtin_mul_overflow(n1, d2, &a))
        setOverflow(n1 < 0);
    else if (__builtin_mul_overflow(n2, d1, &b))
        setOverflow(n2 > 0);
    else if (const bool negative = a < 0; __builtin_sub_overflow(a, b, &a))
        setOverflow(negative);
    else if (__builtin_mul_overflow(d1, d2, &d))
        setOverflow(a < 0);
    else
        setWide(Form::Fraction, a, d);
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

// The rounding of every form but the usual one (rate.h).
qint64 ExactProduct::roundedUnitsWide(ExactProduct p, int decimals, Rounding mode, Beyond beyond)
{
    qint64 units = kBeyondRange;
    const int tens = p.m_tens + 4 - decimals;
    if (p.m_form == Form::Overflow)
        units = kBeyondRange;
    else if (p.m_form == Form::Fraction || tens > kMaxTens)
        units = p.unitsOfFraction(decimals, mode);
    else
        units = p.unitsAtPowerOfTen(tens, 4 - decimals, mode);
    if (units != kBeyondRange || beyond == Beyond::Mark)
        return units;
    const bool negative = p.m_form == Form::Overflow ? p.m_negative : p.isNegative();
    return negative ? -Money::kMaxUnits : Money::kMaxUnits;
}

qint64 ExactProduct::roundedPowerOfTen(qint64 low, qint64 high, int tens, int decimals, Rounding mode, Beyond beyond)
{
    ExactProduct p(Money{});
    if (tens == kOverflowTens)
        p.setOverflow(high < 0);
    else
        p.setPowerOfTen(__int128((Unsigned128(quint64(high)) << 64) | quint64(low)), tens);
    return roundedUnitsWide(p, decimals, mode, beyond);
}

// A numerator of up to 128 bits over a power of ten: plain integers, the divisor a constant in each branch
// (so the compiler divides by multiplying).
qint64 ExactProduct::unitsAtPowerOfTen(int tens, int stepTens, Rounding mode) const
{
    const __int128 n = numerator();
    const bool negative = n < 0;
    const Unsigned128 magnitude = negative ? -Unsigned128(n) : Unsigned128(n);
    const quint64 divisor = kPowersOfTen[tens];
    const quint64 high = quint64(magnitude >> 64);
    quint64 q = 0;
    if (high == 0) {
        const quint64 m = quint64(magnitude);
        switch (tens) {
        case 0:
            q = m;
            break;
        case 1:
            q = m / 10ULL;
            break;
        case 2:
            q = m / 100ULL;
            break;
        case 3:
            q = m / 1000ULL;
            break;
        case 4:
            q = m / 10000ULL;
            break;
        case 5:
            q = m / 100000ULL;
            break;
        case 6:
            q = m / 1000000ULL;
            break;
        case 7:
            q = m / 10000000ULL;
            break;
        case 8:
            q = m / 100000000ULL;
            break;
        case 9:
            q = m / 1000000000ULL;
            break;
        case 10:
            q = m / 10000000000ULL;
            break;
        case 11:
            q = m / 100000000000ULL;
            break;
        case 12:
            q = m / 1000000000000ULL;
            break;
        case 13:
            q = m / 10000000000000ULL;
            break;
        case 14:
            q = m / 100000000000000ULL;
            break;
        case 15:
            q = m / 1000000000000000ULL;
            break;
        case 16:
            q = m / 10000000000000000ULL;
            break;
        case 17:
            q = m / 100000000000000000ULL;
            break;
        case 18:
            q = m / 1000000000000000000ULL;
            break;
        default:
            q = m / 10000000000000000000ULL;
            break;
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
    const __int128 step = __int128(kPowersOfTen[4 - decimals]);
    __int128 divisor = 0;
    if (__builtin_mul_overflow(denominator(), step, &divisor))
        return kBeyondRange;
    const auto m = roundedAtStep(numerator(), divisor, step, mode);
    return m ? m->units() : kBeyondRange;
}

} // namespace hy
