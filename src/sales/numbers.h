#pragma once

#include "core/money.h"
#include "core/points.h"
#include "core/quantity.h"
#include "core/rate.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace hy {

// Text forms and checked readings of the numbers the sale and product screens show and take.

// "9.9", "200", "0.72": the shortest decimal text of points or a rate (points-rule text, points in boxes).
QString shortestDecimal(Points value);
QString shortestDecimal(Rate value);
// An amount without trailing zeros ("9.9", "200", "0.0001"): plainMoneyText of core/money.h.

// An amount as a window's box or label shows it: two decimals, as the grids and footers show amounts ("115.40",
// "5.00"), more only when the amount has them ("0.125"), so a box read back never loses a part of it.
QString moneyBoxText(Money amount);
// A discount factor as the line boxes show it: two decimals ("0.80", "1.00"), more only when it has them.
QString factorText(Rate factor);

// parseDecimal (the one parser of every number box) is in core/money.h.
// The points box once typedPointsRefusal accepted it: an empty box is 0 points.
Points typedPoints(QStringView text);
// A typed quantity, 0 when the text is no quantity.
Quantity quantityOrZero(QStringView text);
Money moneyOrZero(QStringView text);
// The points box of a sale, a return or a ticket's checkout before it is booked: empty when it may be (an empty
// box is 0 points), "积分超出范围，请填写正确的积分" for a figure beyond the money range, "积分填写不正确，请填写正确的积分"
// for a text that is no number. Nothing is booked on a refusal.
QString typedPointsRefusal(QStringView text);
// A typed factor or rate, 0 when the text is no rate (the line dialogs' live amount).
Rate rateOrZero(QStringView text);

} // namespace hy
