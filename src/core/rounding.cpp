/*
 * Rounds a money amount to two decimals, settling halves by the chosen tie rule.
 */
#include "core/rounding.h"

namespace hy {

Money roundCents(Money amount, Ties ties) { return amount.rounded(2, ties == Ties::ToEven ? Rounding::HalfEven : Rounding::HalfAway); }

} // namespace hy
