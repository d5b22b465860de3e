#pragma once

#include "core/money.h"
#include "core/rate.h"

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
#include <optional>

namespace hy {

// Points, the shop's second currency (a member's points and accumulated points, grants, redemptions, the
// points of a sale and the card kinds' point figures): a 64-bit count of ten-thousandths like Money, so
// 0.7 + 0.1 is 0.8 and a member holding exactly a gift's cost can redeem it. The points columns hold this integer.
class Points {
public:
    static constexpr qint64 kScale = Money::kScale;
    // Stored totals stay inside the money range, like every amount.
    static constexpr qint64 kMaxUnits = Money::kMaxUnits;

    constexpr Points() = default;
    static constexpr Points fromUnits(qint64 units)
    {
        Points p;
        p.m_units = units;
        return p;
    }
    static constexpr Points fromWhole(qint64 n) { return fromUnits(n * kScale); }

    // The one decimal grammar of the number boxes (see Money::parse), within the money range.
    static std::optional<Points> parse(QStringView text, int maxDecimals = 4, bool allowNegative = false);
    // For values that arrive as double (spreadsheet cells, an older database's REAL columns): nearest
    // ten-thousandth.
    static Points fromDouble(double value);
    // Points counted like an amount (points earned are the amount spent, times a rate): the same integer.
    static constexpr Points fromMoney(Money m) { return fromUnits(m.units()); }

    constexpr qint64 units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr bool inRange() const { return m_units > -kMaxUnits && m_units < kMaxUnits; }

    // The shortest text: "10", "1.5", "0.0001" (no trailing zeros).
    QString toString() const { return Rate::fromUnits(m_units).toString(); }
    // Fixed decimals (0..4), rounded half away from zero.
    QString toString(int decimals) const { return Money::fromUnits(m_units).toString(decimals); }
    // For displays that want a number (never stored, never summed).
    double toDouble() const { return double(m_units) / kScale; }
    // The same count as an amount, for the exact arithmetic of ExactProduct.
    constexpr Money asMoney() const { return Money::fromUnits(m_units); }

    // The sum of two point values when it stays in the range.
    static std::optional<Points> checkedSum(Points a, Points b);

    constexpr Points operator-() const { return fromUnits(-m_units); }
    constexpr Points operator+(Points o) const { return fromUnits(m_units + o.m_units); }
    constexpr Points operator-(Points o) const { return fromUnits(m_units - o.m_units); }
    Points &operator+=(Points o)
    {
        m_units += o.m_units;
        return *this;
    }
    Points &operator-=(Points o)
    {
        m_units -= o.m_units;
        return *this;
    }
    constexpr auto operator<=>(const Points &) const = default;

    // The database form: the integer of ten-thousandths. Reading takes an integer as that count; a double
    // (only a column an older version kept in floating point) as its decimal value; NULL as 0.
    QVariant toDb() const { return QVariant(qlonglong(m_units)); }
    static Points fromDb(const QVariant &v) { return fromUnits(Rate::fromDb(v).units()); }

private:
    qint64 m_units = 0;
};

} // namespace hy

Q_DECLARE_METATYPE(hy::Points)
