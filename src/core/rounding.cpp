#include "core/rounding.h"

namespace hy {

Money roundCents(Money amount, Ties ties)
{
    return amount.rounded(2, ties == Ties::ToEven ? Rounding::HalfEven : Rounding::HalfAway);
}

double roundCents(double value, Ties ties)
{
    return roundCents(Money::fromDouble(value), ties).toDouble();
}

} // namespace hy
