/*
 * Text forms and lenient readings of the sale screens' numbers, built on the core types' own
 * toString and parse.
 */
#include "sales/numbers.h"

namespace hy {

QString shortestDecimal(Points value) { return value.toString(); }

QString shortestDecimal(Rate value) { return value.toString(); }

QString moneyBoxText(Money amount)
{
    QString s = amount.toString(4);
    // Cuts trailing zeros from the four-decimal text but keeps two decimals: "115.4000" becomes
    // "115.40", and "0.1250" becomes "0.125".
    while (s.endsWith(u'0') && s.indexOf(u'.') < s.size() - 3)
        s.chop(1);
    return s;
}

QString factorText(Rate factor) { return factor.units() % 100 == 0 ? factor.toString(2) : factor.toString(); }

Points typedPoints(QStringView text) { return Points::parse(text, 4, true).value_or(Points()); }

QString typedPointsRefusal(QStringView text)
{
    // The range is checked before parsing, so an oversized figure gets its own message.
    if (isBeyondMoneyRange(text))
        return QStringLiteral("积分超出范围，请填写正确的积分");
    if (!text.trimmed().isEmpty() && !parseDecimal(text.trimmed(), 4, true))
        return QStringLiteral("积分填写不正确，请填写正确的积分");
    return {};
}

Quantity quantityOrZero(QStringView text) { return Quantity::parse(text, 4, true).value_or(Quantity()); }

Money moneyOrZero(QStringView text) { return Money::parse(text).value_or(Money()); }

Rate rateOrZero(QStringView text) { return Rate::parse(text).value_or(Rate()); }

} // namespace hy
