#pragma once

#include "core/db.h"
#include "core/money.h"
#include "core/points.h"
#include "core/rate.h"

#include <QString>

#include <optional>

namespace hy {

class IniStore;

// The member grade's sale terms: the minimum spend (DJJF.XFDX) and the discount rate (DJJF.XFZK).
struct GradeDiscount {
    Money minSpend;
    Rate rate = Rate::one();
};

// The grade terms of the member handed to a sale; defaults 0 and 1.
inline Money GradeMinSpend;
inline Rate GradeDiscountRate = Rate::one();
// The automatic card-kind change (HyCark/autoUdp): loaded when the main window first shows and again when
// the card-kind window closes; the sale commits read it.
inline bool AutoUpgradeCardKind = false;
bool loadAutoUpgradeCardKind(const IniStore &settings);

// The grade's terms, or the defaults when no grade of that name exists (letter case ignored).
GradeDiscount GetGradeDiscount(const Database &db, const QString &gradeName);

// Overlap checks of a new or edited range [lower, upper] (upper -1: unbounded) against the other ranges of its
// kind. The result is the message the dialog shows, or "" when the range is accepted. The edited row itself is
// left out: by name for grades and card kinds (empty when adding), by id for top-up rules.
QString CheckGradeRange(const Database &db, Points lower, Points upper, const QString &editedName);
QString CheckCardKindRange(const Database &db, Points lower, Points upper, const QString &editedName);

// The two tables of top-up bonus rules.
enum class TopUpBonusTable {
    Ratio, // chongmoneybl: the bonus is a fraction of the amount (ZSBL, 0.1 = 10 %)
    Fixed, // chongmoneygz: the bonus is an amount (zengsong)
};
// The table in use, from the xtsz row "充值方式": a value below 0 selects the ratio table; any other value,
// and a missing row, the fixed table. Every screen reads the mode through here.
TopUpBonusTable readTopUpBonusTable(const Database &db);

QString CheckTopUpRange(const Database &db, Money lower, Money upper, TopUpBonusTable table, qint64 cardKindId,
                        std::optional<qint64> editedId = std::nullopt);

// The bonus of a top-up under the rules of one card kind.
struct TopUpBonus {
    TopUpBonusTable table = TopUpBonusTable::Fixed;
    bool found = false; // a rule applies
    Money ruleLower;    // the rule's bounds (upper -1: unbounded)
    Money ruleUpper;
    Rate ratio; // ratio table: ZSBL
    Money gift; // fixed table: zengsong
    // "充值在100到500之间赠送10%", or "不再赠送区间内，无优惠充值" when no rule applies.
    QString description = QStringLiteral("不再赠送区间内，无优惠充值");

    // The bonus as the top-up shows it: "0", the ratio as stored ("0.1") or the gift ("50").
    QString bonusText() const;
    // The voucher the top-up grants: the gift, or the paid amount times the ratio, rounded once to cents.
    Money voucherFor(Money paid) const;
};
TopUpBonus GetTopUpBonus(const Database &db, Money amount, TopUpBonusTable table, qint64 cardKindId);

// The card kind a member of currentKind with this accumulated point total belongs to. The kinds are walked
// when the total reaches the current kind's upper bound (an open-ended current kind always walks; an unknown
// one counts as bound 0); otherwise the current kind stays.
QString CardKindForPoints(const Database &db, Points points, const QString &currentKind);

// hycard.id of the first card kind of that name (letter case ignored), or nothing.
std::optional<qint64> CardKindIdByName(const Database &db, const QString &name);

} // namespace hy
