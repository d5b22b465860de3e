#pragma once

#include "core/money.h"
#include "core/quantity.h"

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
#include <cstring>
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
    static constexpr Rate fromUnits(qint64 units)
    {
        Rate r;
        r.m_units = units;
        return r;
    }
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

// Division of n <= 2^63 by 10^tens (1..19) as a multiplication: q = (n × multiplier) >> (64 + shift), with
// shift + 1 the bits of the divisor and multiplier = ceil(2^(63 + bits) / divisor). It is exact for every n below
// 2^63 (Granlund and Montgomery, "Division by invariant integers using multiplication", theorem 4.2), and for
// 2^63 itself: with multiplier = (2^(63 + bits) + e) / divisor, 0 <= e < divisor <= 2^bits, the quotient before
// the floor exceeds n / divisor by n × e / (divisor × 2^(63 + bits)) < 1 / divisor, too little to reach the
// next integer.
struct Reciprocal {
    quint64 multiplier = 0;
    quint64 divisor = 0;
    int shift = 0;
};

constexpr Reciprocal reciprocalOf(int tens)
{
    const quint64 d = powerOfTen(tens);
    int bits = 0;
    while (bits < 64 && (Unsigned128(1) << bits) < d)
        ++bits;
    const Unsigned128 top = Unsigned128(1) << (63 + bits);
    return {quint64((top + d - 1) / d), d, bits - 1};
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

// The step of a rounding to ten-thousandths at 4 - k decimals (10^k, k = 0..8) and the money range's bound
// over it, exact: a quotient at or above the bound, times the step, is beyond the range.
struct RoundingStep {
    quint64 step = 0;
    quint64 bound = 0;
};
constexpr RoundingStep stepOf(int k) { return {powerOfTen(k), quint64(Money::kMaxUnits) / powerOfTen(k)}; }
static_assert(quint64(Money::kMaxUnits) % powerOfTen(8) == 0);
inline constexpr RoundingStep kRoundingSteps[9] = {stepOf(0), stepOf(1), stepOf(2), stepOf(3), stepOf(4), stepOf(5), stepOf(6), stepOf(7), stepOf(8)};

} // namespace rate_detail

// An amount times quantities and rates, kept as the exact fraction of integers and rounded once, at the end,
// to the place the rule asks: no step rounds to the ten-thousandth first, no double takes part.
//     ExactProduct(price).times(quantity).times(memberFactor).times(categoryFactor).rounded(2)
// A product beyond the money range gives nullopt (never a wrapped or clamped value).
//
// Every sale line, commission and bonus goes through here, so the usual case is inline and cheap: while the
// numerator fits in 64 bits over a power of ten, a factor is one 64-bit multiplication checked for overflow
// and the rounding one multiplication by a reciprocal. That form keeps to plain 64-bit fields, so a product
// built inline stays in registers; rounding a numerator beyond 64 bits, and the general fraction, go out of
// line.
class ExactProduct {
public:
    explicit ExactProduct(Money amount) : m_small(amount.units()) {}

    // (Inlined even in the debugging build: the pricing of every line is made of these calls.)
    [[gnu::always_inline]] ExactProduct &times(Quantity quantity) { return scaled(quantity.units(), 4); }
    [[gnu::always_inline]] ExactProduct &times(Rate factor) { return scaled(factor.units(), 4); }
    // times rate / 100 (a commission or bonus given in percent).
    [[gnu::always_inline]] ExactProduct &timesPercent(Rate percent) { return scaled(percent.units(), 6); }
    // divided by a factor (the amount before a discount); a zero factor makes the product undefined (nullopt).
    ExactProduct &dividedBy(Rate factor);
    // minus another exact product (a line amount less a cost, a unit price less a base amount).
    ExactProduct &minus(const ExactProduct &other);

    bool isNegative() const { return m_form == Form::Small ? m_small < 0 : m_form != Form::Overflow && wideNumerator() < 0; }

    // Rounded once at a decimal place (4: ten-thousandths, 2: cents, 0: yuan, -1: tens, -2: hundreds).
    [[gnu::always_inline]] std::optional<Money> rounded(int decimals = 2, Rounding mode = Rounding::HalfAway) const
    {
        const qint64 units = roundedUnits(decimals, mode, Beyond::Mark);
        if (units == kBeyondRange)
            return std::nullopt;
        return Money::fromUnits(units);
    }
    // The same; beyond the money range the range's bound with the product's sign (outside Money::inRange()).
    [[gnu::always_inline]] Money roundedOrBound(int decimals = 2, Rounding mode = Rounding::HalfAway) const
    {
        return Money::fromUnits(roundedUnits(decimals, mode, Beyond::Bound));
    }

private:
    // The largest power of ten below 2^64: the denominator of the power-of-ten forms stays a 64-bit divisor.
    static constexpr int kMaxTens = 19;
    // What the rounding gives for a product beyond the money range: the mark (no amount has it), or the
    // range's bound with the product's sign.
    static constexpr qint64 kBeyondRange = std::numeric_limits<qint64>::min();
    enum class Beyond : quint8 { Mark, Bound };

    enum class Form : quint8 {
        Small,    // m_small / 10^m_tens
        Wide,     // the wide numerator / 10^m_tens, the numerator beyond 64 bits
        Fraction, // the wide numerator / the wide denominator
        Overflow, // the fraction left 128 bits (far beyond the money range) or is undefined; m_negative its sign
    };

    [[gnu::always_inline]] qint64 roundedUnits(int decimals, Rounding mode, Beyond beyond) const
    {
        using namespace rate_detail;
        decimals = decimals < -4 ? -4 : decimals > 4 ? 4 : decimals;
        const int tens = m_tens + 4 - decimals;                                               // >= 0: m_tens >= 0 and decimals <= 4
        if (m_form != Form::Small || unsigned(tens - 1) >= unsigned(kMaxTens)) [[unlikely]] { // tens outside 1..19
            if (m_form == Form::Fraction)
                return roundedUnitsWide(*this, decimals, mode, beyond);
            if (m_form == Form::Overflow)
                return roundedPowerOfTen(0, m_negative ? -1 : 0, kOverflowTens, decimals, mode, beyond);
            const __int128 n = numerator();
            return roundedPowerOfTen(qint64(n), qint64(n >> 64), m_tens, decimals, mode, beyond);
        }
        // The usual case: a magnitude of at most 2^63 over a power of ten, divided by multiplying.
        const quint64 magnitude = m_small < 0 ? 0 - quint64(m_small) : quint64(m_small);
        const Reciprocal &rec = kReciprocals.of[tens];
        quint64 q = quint64((Unsigned128(magnitude) * rec.multiplier) >> 64) >> rec.shift;
        const quint64 r = magnitude - q * rec.divisor;
        const quint64 rest = rec.divisor - r; // 2r against the divisor without overflow
        // Without a jump on the remainder, which is as good as random from one line to the next.
        if (mode == Rounding::HalfAway)
            q += r >= rest;
        else if (mode == Rounding::HalfEven)
            q += (r > rest) | ((r == rest) & (q & 1));
        const RoundingStep &step = kRoundingSteps[4 - decimals];
        if (q >= step.bound) [[unlikely]]
            return beyond == Beyond::Mark ? kBeyondRange : m_small < 0 ? -Money::kMaxUnits : Money::kMaxUnits;
        const qint64 units = qint64(q * step.step);
        return m_small < 0 ? -units : units;
    }

    // times factor / 10^tens. A numerator over a power of ten is multiplied here, also beyond 64 bits, so a
    // chain of factors makes no call and the compiler keeps knowing its places (the rounding then divides by a
    // constant); only the general fraction goes out of line.
    [[gnu::always_inline]] ExactProduct &scaled(qint64 factor, int tens)
    {
        if (m_form == Form::Overflow) [[unlikely]] {
            // Still beyond the range (after a zero factor too: the product left the range before it), on
            // the side the factor's sign gives.
            m_negative = m_negative != (factor < 0);
            return *this;
        }
        if (m_form == Form::Fraction || m_tens + tens > kMaxTens) [[unlikely]] {
            *this = scaledOutOfLine(*this, factor, tens);
            return *this;
        }
        m_tens += tens;
        qint64 n = 0;
        if (m_form == Form::Small) {
            if (!__builtin_mul_overflow(m_small, factor, &n)) [[likely]]
                m_small = n;
            else
                setWide(Form::Wide, __int128(m_small) * factor); // two 64-bit figures: the product fits 128 bits
            return *this;
        }
        __int128 wide = 0;
        if (__builtin_mul_overflow(wideNumerator(), __int128(factor), &wide))
            setOverflow((wideNumerator() < 0) != (factor < 0));
        else
            setWide(Form::Wide, wide);
        return *this;
    }
    // The other forms out of line. They take the product by value, so the caller's product never has its
    // address taken and the usual form stays in registers.
    [[gnu::cold]] static ExactProduct scaledOutOfLine(ExactProduct product, qint64 factor, int tens);
    [[gnu::cold]] static qint64 roundedUnitsWide(ExactProduct product, int decimals, Rounding mode, Beyond beyond);
    // The rounding of a numerator (its low and high 64 bits) over 10^tens, or with kOverflowTens of an overflow
    // (high: its sign). No product passed by value, so its callers copy nothing onto their stack.
    static constexpr int kOverflowTens = -1;
    [[gnu::cold]] static qint64 roundedPowerOfTen(qint64 low, qint64 high, int tens, int decimals, Rounding mode, Beyond beyond);
    void multiply(__int128 numerator, __int128 denominator);
    // The numerator and denominator of the Small, Wide and Fraction forms.
    __int128 numerator() const { return m_form == Form::Small ? __int128(m_small) : wideNumerator(); }
    __int128 denominator() const;
    // A numerator over 10^tens, in the Small form when it fits.
    void setPowerOfTen(__int128 numerator, int tens);
    void setOverflow(bool negative)
    {
        m_form = Form::Overflow;
        m_negative = negative;
    }
    qint64 unitsAtPowerOfTen(int tens, int stepTens, Rounding mode) const;
    qint64 unitsOfFraction(int decimals, Rounding mode) const;

    // The numerator and denominator of the Wide and Fraction forms. They are kept as bytes, set whenever the
    // product takes one of those forms and never read in the usual one, so making a product stores nothing there
    // (and copying unset bytes is defined).
    __int128 wideNumerator() const { return wideAt(0); }
    __int128 wideDenominator() const { return wideAt(16); }
    void setWide(Form form, __int128 numerator)
    {
        m_form = form;
        std::memcpy(m_wide, &numerator, 16);
    }
    void setWide(Form form, __int128 numerator, __int128 denominator)
    {
        setWide(form, numerator);
        std::memcpy(m_wide + 16, &denominator, 16);
    }
    __int128 wideAt(int offset) const
    {
        __int128 v;
        std::memcpy(&v, m_wide + offset, 16);
        return v;
    }

    qint64 m_small = 0; // the numerator in ten-thousandths of a yuan (Small)
    int m_tens = 0;     // the denominator is 10^m_tens (Small, Wide)
    Form m_form = Form::Small;
    bool m_negative = false;              // the sign of an Overflow
    alignas(16) unsigned char m_wide[32]; // the numerator, then (Fraction) the denominator > 0
};

} // namespace hy

Q_DECLARE_METATYPE(hy::Rate)
