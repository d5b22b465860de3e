/*
 * Holds amounts as fixed-point counts of ten-thousandths of a yuan and converts them to and from
 * text, doubles and database values. divideRounded is the one rounding step: toString and rounded
 * both divide the unit count by a power of ten from pow10 and round the quotient. readTypedFigure
 * and parseDecimal build on Money::parse, and isBeyondMoneyRange tells a well-formed but oversized
 * figure apart from text that is not a number.
 */
#include "core/money.h"

#include <cmath>
#include <limits>

namespace hy {

namespace {

// Ten to the n by repeated multiplication; n of zero or below gives 1, and the callers here keep n
// within 0..8.
qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Divides toward the chosen rounding; divisor > 0.
qint64 divideRounded(qint64 value, qint64 divisor, Rounding mode)
{
    // C++ division truncates toward zero and the remainder takes the sign of value, so the tie
    // test uses the remainder's magnitude and any step goes away from zero. For -25 / 10 with
    // HalfEven: q is -2, r is -5, twice equals the divisor, q is even, so -2 stays; HalfAway gives
    // -3.
    qint64 q = value / divisor;
    qint64 r = value % divisor;
    if (r == 0 || mode == Rounding::Cut)
        return q;
    const qint64 twice = 2 * (r < 0 ? -r : r);
    const int away = value < 0 ? -1 : 1;
    if (twice > divisor)
        return q + away;
    if (twice < divisor)
        return q;
    if (mode == Rounding::HalfAway)
        return q + away;
    return (q % 2 == 0) ? q : q + away;
}

} // namespace

std::optional<Money> Money::parse(QStringView text, int maxDecimals, bool allowNegative)
{
    QStringView t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        if (negative && !allowNegative)
            return std::nullopt;
        t = t.mid(1);
    }
    if (t.isEmpty())
        return std::nullopt;
    qint64 whole = 0;
    qint64 frac = 0;
    int decimals = 0;
    bool seenPoint = false;
    bool seenDigit = false;
    // Bound on the whole part so that whole * kScale plus a fraction below kScale cannot overflow
    // 64 bits.
    constexpr qint64 maxWhole = std::numeric_limits<qint64>::max() / kScale - 1;
    for (QChar c : t) {
        if (c == u'.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        seenDigit = true;
        const int d = c.unicode() - u'0';
        if (seenPoint) {
            if (++decimals > maxDecimals || decimals > 4)
                return std::nullopt;
            frac = frac * 10 + d;
        } else {
            // Checked before multiplying: whole * 10 + d stays at or below maxWhole exactly when
            // whole is at most (maxWhole - d) / 10.
            if (whole > (maxWhole - d) / 10)
                return std::nullopt;
            whole = whole * 10 + d;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    // The fraction is scaled by the decimals not typed: "0.5" has frac 5 and one decimal, giving 5
    // * 1000 = 5000 units.
    qint64 units = whole * kScale + frac * pow10(4 - decimals);
    return fromUnits(negative ? -units : units);
}

Money Money::fromDouble(double yuan) { return fromUnits(qint64(std::llround(static_cast<long double>(yuan) * kScale))); }

Money Money::fromDb(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok && v.typeId() != QMetaType::Double)
        return fromUnits(n);
    return fromUnits(qint64(std::llround(v.toDouble())));
}

QString Money::toString(int decimals) const
{
    decimals = qBound(0, decimals, 4);
    const qint64 div = pow10(4 - decimals);
    // For 12345 units at two decimals, div is 100, the remainder 45 rounds down, and the result is
    // "1.23".
    const qint64 scaled = divideRounded(m_units, div, Rounding::HalfAway);
    const qint64 unit = pow10(decimals);
    const bool negative = scaled < 0;
    // The magnitude is taken as -(scaled + 1) + 1 so that the most negative qint64 is not negated
    // directly.
    const quint64 a = negative ? quint64(-(scaled + 1)) + 1 : quint64(scaled);
    QString s = QString::number(a / quint64(unit));
    if (decimals > 0)
        s += u'.' + QString::number(a % quint64(unit)).rightJustified(decimals, u'0');
    return negative ? u'-' + s : s;
}

Money Money::rounded(int decimals, Rounding mode) const
{
    decimals = qBound(-4, decimals, 4);
    const qint64 step = pow10(4 - decimals);
    return fromUnits(divideRounded(m_units, step, mode) * step);
}

Money Money::toPrecision(int place) const
{
    if (place < -2 || place > 2)
        return {};
    return rounded(place, Rounding::Cut);
}

std::optional<Money> Money::checkedSum(Money a, Money b)
{
    if (!a.inRange() || !b.inRange())
        return std::nullopt;
    const Money sum = a + b; // two in-range amounts cannot overflow 64 bits
    if (!sum.inRange())
        return std::nullopt;
    return sum;
}

QString plainMoneyText(Money amount)
{
    QString s = amount.toString(4);
    // toString(4) always writes a point, so only fraction zeros are stripped: "1000.0000" becomes
    // "1000." and then "1000".
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

bool isBeyondMoneyRange(QStringView text)
{
    QStringView t = text.trimmed();
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+'))
        t = t.mid(1);
    const qsizetype point = t.indexOf(u'.');
    const QStringView whole = point < 0 ? t : t.left(point);
    if (whole.isEmpty())
        return false;
    for (QChar c : t)
        if (c != u'.' && (c < u'0' || c > u'9'))
            return false;
    if (point >= 0 && t.indexOf(u'.', point + 1) >= 0)
        return false;
    // Leading zeros say nothing about the size.
    qsizetype first = 0;
    while (first < whole.size() - 1 && whole[first] == u'0')
        ++first;
    const QStringView digits = whole.mid(first);
    const QString limit = QString::number(Money::kMaxYuan);
    // At equal lengths, comparing as text orders digit strings numerically, so a whole part at or
    // above kMaxYuan counts as beyond the range.
    return digits.size() > limit.size() || (digits.size() == limit.size() && digits.compare(limit) >= 0);
}

TypedFigure readTypedFigure(QStringView text, int maxDecimals, bool allowNegative)
{
    TypedFigure f;
    const auto m = Money::parse(text, maxDecimals, allowNegative);
    // A sign the box does not take is refused as such, however large the figure.
    if (!allowNegative && text.trimmed().startsWith(u'-'))
        return f;
    if (isBeyondMoneyRange(text) || (m && !m->inRange())) {
        f.tooLarge = true;
        return f;
    }
    f.value = m;
    return f;
}

std::optional<double> parseDecimal(QStringView text, int maxDecimals, bool allowNegative)
{
    // The same grammar as money, so "1e5", "0x10" or "inf" never pass as numbers.
    const auto m = Money::parse(text, maxDecimals, allowNegative);
    if (!m)
        return std::nullopt;
    return m->toDouble();
}

} // namespace hy
