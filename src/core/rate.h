#pragma once

#include "core/money.h"
#include "core/quantity.h"

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
#include <limits>
#include <optional>

namespace hy {

// An exact decimal rate: a discount factor (0.85), a commission rate in percent (5.5), a bonus ratio (0.1).
// A 64-bit count of ten-thousandths, the fixed-point form of Money and Quantity; the rate columns hold this
// integer, so a factor of 0.85 is 0.85 and not the binary fraction just below it.
class Rate {
public:
    static constexpr qint64 kScale = Money::kScale;

    constexpr Rate() = default;
    static constexpr Rate fromUnits(qint64 units) { Rate r; r.m_units = units; return r; }
    static constexpr Rate one() { return fromUnits(kScale); }

    // The one decimal grammar of the number boxes (see Money::parse), within the money range.
    static std::optional<Rate> parse(QStringView text, int maxDecimals = 4, bool allowNegative = false);
    // For values that arrive as double (spreadsheet cells, an older database's REAL columns): nearest
    // ten-thousandth of the decimal value.
    static Rate fromDouble(double value);

    constexpr qint64 units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr bool isOne() const { return m_units == kScale; }

    // The shortest text: "0.85", "1", "5.5".
    QString toString() const;
    // Fixed decimals (0..4), rounded half away from zero.
    QString toString(int decimals) const { return Money::fromUnits(m_units).toString(decimals); }
    // For displays and ratios that want a number (never multiplied into an amount).
    double toDouble() const { return double(m_units) / kScale; }
    // The factor at a decimal place (2: as the sale lines store their factors), halves away from zero.
    Rate rounded(int decimals) const { return fromUnits(Money::fromUnits(m_units).rounded(decimals, Rounding::HalfAway).units()); }

    constexpr auto operator<=>(const Rate &) const = default;

    // The database form: the integer of ten-thousandths. Reading takes an integer as that count; a double
    // (only a column an older version kept in floating point) as its decimal value; NULL as 0.
    QVariant toDb() const { return QVariant(qlonglong(m_units)); }
    static Rate fromDb(const QVariant &v);

private:
    qint64 m_units = 0;
};

namespace rate_detail {

using Unsigned128 = unsigned __int128;

constexpr quint64 powerOfTen(int tens)
{
    quint64 p = 1;
    for (int i = 0; i < tens; ++i)
        p *= 10;
    return p;
}

// Division of n < 2^63 by 10^tens (1..19) as a multiplication: q = (n × reciprocal) >> (64 + shift), with
// shift + 1 the bits of the divisor and reciprocal = ceil(2^(63 + bits) / divisor), which is exact for every
// such n (Granlund and Montgomery, "Division by invariant integers using multiplication", theorem 4.2).
struct Reciprocal {
    quint64 multiplier = 0;
    int shift = 0;
};

constexpr Reciprocal reciprocalOf(int tens)
{
    const quint64 d = powerOfTen(tens);
    int bits = 0;
    while (bits < 64 && (Unsigned128(1) << bits) < d)
        ++bits;
    const Unsigned128 top = Unsigned128(1) << (63 + bits);
    return {quint64((top + d - 1) / d), bits - 1};
}

struct Reciprocals {
    Reciprocal of[20];
    constexpr Reciprocals() : of{}
    {
        for (int t = 1; t < 20; ++t)
            of[t] = reciprocalOf(t);
    }
};

inline constexpr Reciprocals kReciprocals{};

inline constexpr quint64 kPowersOfTen[20] = {powerOfTen(0),  powerOfTen(1),  powerOfTen(2),  powerOfTen(3),  powerOfTen(4),
                                             powerOfTen(5),  powerOfTen(6),  powerOfTen(7),  powerOfTen(8),  powerOfTen(9),
                                             powerOfTen(10), powerOfTen(11), powerOfTen(12), powerOfTen(13), powerOfTen(14),
                                             powerOfTen(15), powerOfTen(16), powerOfTen(17), powerOfTen(18), powerOfTen(19)};

} // namespace rate_detail

// An amount times quantities and rates, kept as the exact fraction of integers and rounded once, at the end,
// to the place the rule asks: no step rounds to the ten-thousandth first, no double takes part.
//     ExactProduct(price).times(quantity).times(memberFactor).times(categoryFactor).rounded(2)
// A product beyond the money range gives nullopt (never a wrapped or clamped value).
//
// Every sale line, commission and bonus goes through here, so the usual case is inline and cheap: while the
// denominator is a power of ten and the numerator fits in 64 bits, a factor is one 64 × 64-bit product and
// the rounding one division by a constant power of ten; anything else takes the general fraction.
class ExactProduct {
public:
    explicit ExactProduct(Money amount) : m_numerator(amount.units()) {}

    // (Inlined even in the debugging build: the pricing of every line is made of these calls.)
    [[gnu::always_inline]] ExactProduct &times(Quantity quantity) { return scaled(quantity.units(), 4); }
    [[gnu::always_inline]] ExactProduct &times(Rate factor) { return scaled(factor.units(), 4); }
    // times rate / 100 (a commission or bonus given in percent).
    [[gnu::always_inline]] ExactProduct &timesPercent(Rate percent) { return scaled(percent.units(), 6); }
    // divided by a factor (the amount before a discount); a zero factor makes the product undefined (nullopt).
    ExactProduct &dividedBy(Rate factor);
    // minus another exact product (a line amount less a cost, a unit price less a base amount).
    ExactProduct &minus(const ExactProduct &other);

    bool isNegative() const { return !m_overflow && m_numerator < 0; }

    // Rounded once at a decimal place (4: ten-thousandths, 2: cents, 0: yuan, -1: tens, -2: hundreds).
    [[gnu::always_inline]] std::optional<Money> rounded(int decimals = 2, Rounding mode = Rounding::HalfAway) const
    {
        const qint64 units = roundedUnits(decimals, mode);
        if (units == kBeyondRange)
            return std::nullopt;
        return Money::fromUnits(units);
    }
    // The same; beyond the money range the range's bound with the product's sign (outside Money::inRange()).
    [[gnu::always_inline]] Money roundedOrBound(int decimals = 2, Rounding mode = Rounding::HalfAway) const
    {
        const qint64 units = roundedUnits(decimals, mode);
        if (units == kBeyondRange)
            return Money::fromUnits(m_numerator < 0 ? -Money::kMaxUnits : Money::kMaxUnits);
        return Money::fromUnits(units);
    }

private:
    // The largest power of ten below 2^64: the denominator of the cheap path stays a 64-bit divisor.
    static constexpr int kMaxTens = 19;

    static constexpr bool fits64(__int128 v) { return v == __int128(qint64(v)); }
    // What the rounding gives for a product beyond the money range (no amount has it).
    static constexpr qint64 kBeyondRange = std::numeric_limits<qint64>::min();

    [[gnu::always_inline]] qint64 roundedUnits(int decimals, Rounding mode) const
    {
        using namespace rate_detail;
        decimals = decimals < -4 ? -4 : decimals > 4 ? 4 : decimals;
        const int tens = m_tens + 4 - decimals;
        if (m_tens < 0 || tens > kMaxTens)
            return unitsOfFraction(decimals, mode);
        const qint64 n = qint64(m_numerator);
        if (m_overflow || tens == 0 || !fits64(m_numerator) || n == std::numeric_limits<qint64>::min())
            return unitsAtPowerOfTen(tens, 4 - decimals, mode);
        // The usual case: a magnitude below 2^63 over a power of ten, divided by multiplying.
        const quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
        const Reciprocal &rec = kReciprocals.of[tens];
        quint64 q = quint64((Unsigned128(magnitude) * rec.multiplier) >> 64) >> rec.shift;
        const quint64 r = magnitude - q * kPowersOfTen[tens];
        if (r != 0 && mode != Rounding::Cut) {
            const quint64 rest = kPowersOfTen[tens] - r; // 2r against the divisor without overflow
            q += r > rest || (r == rest && (mode == Rounding::HalfAway || (q & 1) != 0));
        }
        const Unsigned128 units = Unsigned128(q) * kPowersOfTen[4 - decimals];
        if (units >= Unsigned128(Money::kMaxUnits))
            return kBeyondRange;
        return n < 0 ? -qint64(units) : qint64(units);
    }

    // times factor / 10^tens
    [[gnu::always_inline]] ExactProduct &scaled(qint64 factor, int tens)
    {
        if (m_tens >= 0 && m_tens + tens <= kMaxTens && fits64(m_numerator)) {
            m_numerator = __int128(qint64(m_numerator)) * factor;
            m_tens += tens;
            return *this;
        }
        return scaledWide(factor, tens);
    }
    ExactProduct &scaledWide(qint64 factor, int tens);
    void multiply(__int128 numerator, __int128 denominator);
    __int128 denominator() const;
    qint64 unitsAtPowerOfTen(int tens, int stepTens, Rounding mode) const;
    qint64 unitsOfFraction(int decimals, Rounding mode) const;

    __int128 m_numerator = 0;   // in ten-thousandths of a yuan, over the denominator
    __int128 m_denominator = 1; // > 0, when m_tens is -1
    int m_tens = 0;             // the denominator is 10^m_tens; -1: it is m_denominator
    bool m_overflow = false;    // the fraction left 128 bits: far beyond the money range (or undefined)
};

} // namespace hy

Q_DECLARE_METATYPE(hy::Rate)
