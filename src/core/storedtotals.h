#pragma once

#include "core/money.h"

#include <QString>

namespace hy {

// The condition of a conditional update that keeps a stored total (a balance, vouchers, stock, points) inside
// the money range: "COALESCE(column, 0) + delta" strictly between its bounds. column is one of the program's
// fixed names, delta a bound parameter (":q") or a fixed expression of the code. A row that the change would
// take beyond the range is then not updated, and the operation refuses it inside its transaction.
inline QString staysInMoneyRange(const QString &column, const QString &delta)
{
    const QString bound = QString::number(Money::kMaxUnits);
    return QStringLiteral("(COALESCE(%1, 0) + %2 > -%3 AND COALESCE(%1, 0) + %2 < %3)").arg(column, delta, bound);
}

} // namespace hy
