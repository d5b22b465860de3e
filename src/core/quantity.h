#pragma once

#include "core/money.h"

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
#include <optional>

namespace hy {

// A quantity (stock, a purchase or sale line, counted uses) as a 64-bit count of ten-thousandths, the same
// fixed-point form as Money: the quantity columns hold this integer, so moves and sums stay exact.
class Quantity {
public:
    static constexpr qint64 kScale = Money::kScale;

    constexpr Quantity() = default;
    static constexpr Quantity fromUnits(qint64 units)
    {
        Quantity q;
        q.m_units = units;
        return q;
    }
    static constexpr Quantity fromWhole(qint64 n) { return fromUnits(n * kScale); }

    // The one decimal grammar of the number boxes (see Money::parse), within the money range (a quantity
    // times a price of 1 is an amount).
    static std::optional<Quantity> parse(QStringView text, int maxDecimals = 4, bool allowNegative = false);
    // For values that arrive as double (spreadsheet cells, older REAL data): nearest ten-thousandth.
    static Quantity fromDouble(double value);

    constexpr qint64 units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr bool inRange() const { return m_units > -Money::kMaxUnits && m_units < Money::kMaxUnits; }

    // The shortest text: "10", "1.5", "0.0001" (no trailing zeros).
    QString toString() const;
    // Fixed decimals (0..4), rounded half away from zero.
    QString toString(int decimals) const { return Money::fromUnits(m_units).toString(decimals); }
    // Rounded at a decimal place (0..4), halves away from zero.
    Quantity rounded(int decimals) const { return fromUnits(Money::fromUnits(m_units).rounded(decimals, Rounding::HalfAway).units()); }
    // For ratios and displays that want a number (never stored).
    double toDouble() const { return double(m_units) / kScale; }

    constexpr Quantity operator-() const { return fromUnits(-m_units); }
    constexpr Quantity operator+(Quantity o) const { return fromUnits(m_units + o.m_units); }
    constexpr Quantity operator-(Quantity o) const { return fromUnits(m_units - o.m_units); }
    Quantity &operator+=(Quantity o)
    {
        m_units += o.m_units;
        return *this;
    }
    Quantity &operator-=(Quantity o)
    {
        m_units -= o.m_units;
        return *this;
    }
    constexpr auto operator<=>(const Quantity &) const = default;

    // The database form, and back (NULL reads as 0; a value handed over as a double as its nearest unit).
    QVariant toDb() const { return QVariant(qlonglong(m_units)); }
    static Quantity fromDb(const QVariant &v);

private:
    qint64 m_units = 0;
};

// price × quantity, exact on the integers and rounded half away to a ten-thousandth of a yuan; nullopt when the
// product leaves the money range. Factors and rates go through ExactProduct (core/rate.h), rounded once.
std::optional<Money> checkedTimes(Money price, Quantity quantity);
// The same product; beyond the money range it comes out as the range's bound (outside inRange()), never wrapped.
Money times(Money price, Quantity quantity);

} // namespace hy

Q_DECLARE_METATYPE(hy::Quantity)
