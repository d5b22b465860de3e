#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
#include <optional>

namespace hy {

enum class Rounding { Cut, HalfEven, HalfAway };

// An amount of yuan as a 64-bit count of ten-thousandths (the database's money columns hold this integer).
// Nothing in the program computes an amount in double: an amount times quantities and rates is the exact
// product of ExactProduct (core/rate.h), rounded once.
class Money {
public:
    static constexpr qint64 kScale = 10000;

    // The money range: every amount stored, every product of a price and a quantity and every sum stored
    // stays below a hundred billion yuan either way, so a thousand of them still add up within 64 bits.
    static constexpr qint64 kMaxYuan = 100'000'000'000LL;
    static constexpr qint64 kMaxUnits = kMaxYuan * kScale;

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 units)
    {
        Money m;
        m.m_units = units;
        return m;
    }
    static constexpr Money fromYuan(qint64 yuan) { return fromUnits(yuan * kScale); }

    // Parses "12", "-3.5", "0.0001" without going through double. Refuses letters, a second point,
    // more than maxDecimals decimals, a sign when allowNegative is false and values beyond the range.
    static std::optional<Money> parse(QStringView text, int maxDecimals = 4, bool allowNegative = true);
    // For values that arrive as double (legacy REAL data, spreadsheet cells): nearest ten-thousandth.
    static Money fromDouble(double yuan);

    constexpr qint64 units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }

    // Fixed-point text with the given number of decimals (0..4), rounded half away from zero.
    QString toString(int decimals = 2) const;
    // The value rounded at a decimal place: 2 keeps cents, 0 whole yuan, -1 tens, -2 hundreds (-4..4).
    Money rounded(int decimals, Rounding mode) const;
    // ToPrecision: cut toward zero at place -2..2; any other place gives 0.
    Money toPrecision(int place) const;
    // The sum of two amounts when it stays in the money range.
    static std::optional<Money> checkedSum(Money a, Money b);
    constexpr bool inRange() const { return m_units > -kMaxUnits && m_units < kMaxUnits; }
    // Share of this amount in another (for ratios shown to the operator), as double.
    double toDouble() const { return double(m_units) / kScale; }

    constexpr Money operator-() const { return fromUnits(-m_units); }
    constexpr Money operator+(Money o) const { return fromUnits(m_units + o.m_units); }
    constexpr Money operator-(Money o) const { return fromUnits(m_units - o.m_units); }
    Money &operator+=(Money o)
    {
        m_units += o.m_units;
        return *this;
    }
    Money &operator-=(Money o)
    {
        m_units -= o.m_units;
        return *this;
    }
    constexpr auto operator<=>(const Money &) const = default;

    // The database form of an amount, and back (NULL reads as 0).
    QVariant toDb() const { return QVariant(qlonglong(m_units)); }
    static Money fromDb(const QVariant &v);

private:
    qint64 m_units = 0;
};

// An amount as the rules write it into their texts and boxes: a plain decimal without trailing zeros ("1000",
// "99.5", "0.0001"). The one such writer; round first for fewer decimals.
QString plainMoneyText(Money amount);

// A plain decimal number typed by the operator, the one reading of every number box: digits, at most one
// point, an optional leading minus when allowNegative, at most maxDecimals decimals. Anything else (letters,
// "1.2.3", "1e5", "0x10", "inf", full-width digits, "") is nullopt.
std::optional<double> parseDecimal(QStringView text, int maxDecimals = 4, bool allowNegative = false);
// A typed number that reads as a number but lies beyond the money range ("99999999999999999999", "1e11"
// written out): the boxes say "too large" instead of "not a number".
bool isBeyondMoneyRange(QStringView text);

// A figure the operator typed into a money, quantity or rate box, read once for a save: its value within the
// money range, or why there is none (tooLarge: a number beyond the range, so the box says "too large"
// rather than "not a number"). Never 0 in place of an unreadable figure.
struct TypedFigure {
    std::optional<Money> value;
    bool tooLarge = false;
};
TypedFigure readTypedFigure(QStringView text, int maxDecimals = 4, bool allowNegative = false);

} // namespace hy

Q_DECLARE_METATYPE(hy::Money)
