#pragma once

#include "core/money.h"

namespace hy {

// The one two-decimal rounding of the program. A rule that only says "two decimals" rounds halves away from
// zero (12.345 -> 12.35); halves go to even only where the rule itself names it (the quick checkout's points,
// the category points). Ties are decided on the nearest ten-thousandth, so a factor of 0.125 stays a tie.
enum class Ties { AwayFromZero, ToEven };

Money roundCents(Money amount, Ties ties = Ties::AwayFromZero);

} // namespace hy
