#pragma once

#include "core/money.h"
#include "core/points.h"
#include "core/rate.h"

namespace hy {

// How a route rounds the points of points mode 0: the sale routes (0 up, 1 down, 2 exact) or the quick
// checkout (0 up, 1 down, 2 two decimals with halves to even, any other value unrounded).
enum class PointsVariant { Standard, QuickCheckout };

// Points mode 0: base / perYuan (0 when perYuan is 0), a negative result 0, then rounded by the card kind's
// jifencz; "exact" and "unrounded" keep the ten-thousandth nearest the quotient (halves away from zero). The
// quotient is taken on the integers, so 29.4 / 4.2 is 7, never 6.999….
Points pointsByCardKind(Money base, Rate perYuan, int rounding, PointsVariant variant = PointsVariant::Standard);

// Points mode 1, one line: amount / the category's standard (0 gives 0), by its rule: 0 up, 1 down,
// 2 two decimals with halves to even, any other the nearest ten-thousandth. Exact arithmetic on the two amounts.
Points linePointsByCategory(Money amount, Money standard, int rule);

} // namespace hy
