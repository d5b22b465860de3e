#pragma once

#include "core/db.h"
#include "core/money.h"

#include <QString>

#include <optional>

namespace hy {

// The top-up bonus as the top-up and its rule windows use it: which rule table is in force, the bonus a paid
// amount earns under one card kind's rules, and the overlap check of a rule's range. One reading of the mode
// "充值方式" serves every screen.
enum class TopUpBonusTable {
    Ratio, // chongmoneybl: the bonus is a fraction of the amount (ZSBL, 0.1 = 10 %)
    Fixed, // chongmoneygz: the bonus is an amount (zengsong)
};
// From the xtsz row "充值方式": below 0 the ratio table; any other value, and a missing row, the fixed table.
TopUpBonusTable readTopUpBonusTable(const Database &db);

struct TopUpBonus {
    TopUpBonusTable table = TopUpBonusTable::Fixed;
    bool found = false;
    Money ruleLower;
    Money ruleUpper;
    double ratio = 0;
    Money gift;
    QString description = QStringLiteral("不再赠送区间内，无优惠充值");

    QString bonusText() const;
    // The voucher granted for the paid amount: the gift, or paid × ratio (to the ten-thousandth).
    Money voucherFor(Money paid) const;
};
// Throws DbError when the rules cannot be read.
TopUpBonus GetTopUpBonus(const Database &db, Money amount, TopUpBonusTable table, qint64 cardKindId);

// "" when [lower, upper] fits among the card kind's other rules of the table, else the message naming the
// clashing range. Throws DbError when the rules cannot be read.
QString CheckTopUpRange(const Database &db, Money lower, Money upper, TopUpBonusTable table, qint64 cardKindId,
                        std::optional<qint64> editedId = std::nullopt);

// Amounts in texts: plain decimals without trailing zeros ("1000", "99.5").
QString plainMoneyText(Money amount);

} // namespace hy
