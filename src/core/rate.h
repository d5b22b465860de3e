#pragma once

#include "core/money.h"
#include "core/quantity.h"

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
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

// An amount times quantities and rates, kept as the exact fraction of integers and rounded once, at the end,
// to the place the rule asks: no step rounds to the ten-thousandth first, no double takes part.
//     ExactProduct(price).times(quantity).times(memberFactor).times(categoryFactor).rounded(2)
// A product beyond the money range gives nullopt (never a wrapped or clamped value).
class ExactProduct {
public:
    explicit ExactProduct(Money amount);

    ExactProduct &times(Quantity quantity);
    ExactProduct &times(Rate factor);
    // times rate / 100 (a commission or bonus given in percent).
    ExactProduct &timesPercent(Rate percent);
    // divided by a factor (the amount before a discount); a zero factor makes the product undefined (nullopt).
    ExactProduct &dividedBy(Rate factor);
    // minus another exact product (a line amount less a cost, a unit price less a base amount).
    ExactProduct &minus(const ExactProduct &other);

    bool isNegative() const { return !m_overflow && m_numerator < 0; }

    // Rounded once at a decimal place (4: ten-thousandths, 2: cents, 0: yuan, -1: tens, -2: hundreds).
    std::optional<Money> rounded(int decimals = 2, Rounding mode = Rounding::HalfAway) const;
    // The same; beyond the money range the range's bound with the product's sign (outside Money::inRange()).
    Money roundedOrBound(int decimals = 2, Rounding mode = Rounding::HalfAway) const;

private:
    void multiply(__int128 numerator, __int128 denominator);

    __int128 m_numerator = 0;   // in ten-thousandths of a yuan, over m_denominator
    __int128 m_denominator = 1; // > 0
    bool m_overflow = false;    // the fraction left 128 bits: far beyond the money range (or undefined)
};

} // namespace hy

Q_DECLARE_METATYPE(hy::Rate)
