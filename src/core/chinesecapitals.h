#pragma once

#include "core/money.h"

#include <QString>

namespace hy {

// The amount in Chinese capital numerals for printed vouchers: every digit of the two-decimal text with the
// unit of its place, zeros written like the other digits, no "整" (100.5 gives 壹佰零拾零元伍角零分).
// A negative amount (a return voucher) is written as "负" and the capitals of its size; an amount of a
// trillion yuan or more has no units left and gives an empty text.
QString MoneyToChineseCapitals(Money amount);

} // namespace hy
