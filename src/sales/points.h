#pragma once

#include "core/money.h"

namespace hy {

// How a route rounds the points of points mode 0: the sale routes (0 up, 1 down, 2 exact) or the quick
// checkout (0 up, 1 down, 2 two decimals with halves to even, any other value unrounded).
enum class PointsVariant { Standard, QuickCheckout };

// Points mode 0: base / perYuan (0 when perYuan is 0), a negative result 0, then rounded by the card kind's
// jifencz. The quotient is taken in decimal, so 29.4 / 4.2 is 7, never 6.999….
double pointsByCardKind(Money base, double perYuan, int rounding, PointsVariant variant = PointsVariant::Standard);

// Points mode 1, one line: amount / the category's standard (0 gives 0), by its rule: 0 up, 1 down,
// 2 two decimals with halves to even. Exact decimal arithmetic on the two amounts.
double linePointsByCategory(Money amount, Money standard, int rule);

} // namespace hy
