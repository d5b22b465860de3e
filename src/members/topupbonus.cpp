/*
 * Loads one card kind's bonus rules from the ratio table or the fixed table, picks the rule a paid
 * amount falls under, and checks a new rule's range against the others. Both GetTopUpBonus and
 * CheckTopUpRange read through loadRules, which orders rows by lower bound and then id and marks
 * an open upper end with -1. readTopUpBonusTable reads the mode row of xtsz. plainMoneyText
 * formats every amount that appears in a description or a message.
 */
#include "members/topupbonus.h"

#include <vector>

namespace hy {

namespace {

// One rule from either table in a single shape: the SELECT fills the column the table lacks with
// 0, so a ratio row has gift 0 and a fixed row has ratio 0.
struct RuleRow {
    qint64 id = 0;
    Money lower;
    Money upper;
    double ratio = 0;
    Money gift;
};

// An upper bound of -1 means the rule has no upper limit.
const Money kUnbounded = Money::fromYuan(-1);

// The ordering by lower bound lets GetTopUpBonus scan forward and stop at the first rule that
// starts above the amount.
std::vector<RuleRow> loadRules(const Database &db, TopUpBonusTable table, qint64 cardKindId)
{
    const QString sql = table == TopUpBonusTable::Ratio
                            ? QStringLiteral("SELECT id, XiaXian, ShangXian, zsbl, 0 FROM chongmoneybl WHERE cardkindno = :k ORDER BY XiaXian, id")
                            : QStringLiteral("SELECT id, xiaxian, shangxian, 0, zengsong FROM chongmoneygz WHERE cardkindno = :k ORDER BY xiaxian, id");
    Query q(db, sql, {{":k", cardKindId}});
    q.exec();
    std::vector<RuleRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), Money::fromDb(q.value(1)), Money::fromDb(q.value(2)), q.value(3).toDouble(),
                        Money::fromDb(q.value(4))});
    return rows;
}

// A ratio of 0.1 becomes 10, so the text is "10".
QString ratioPercentText(double ratio) { return plainMoneyText(Money::fromDouble(ratio).times(100)); }

} // namespace

QString plainMoneyText(Money amount)
{
    // Four decimals, then trailing zeros and a bare point are cut, only when a point is present:
    // 99.5000 gives "99.5", 1000.0000 gives "1000".
    QString s = amount.toString(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

TopUpBonusTable readTopUpBonusTable(const Database &db)
{
    Query q(db, QStringLiteral("SELECT szvalue FROM xtsz WHERE ") + db.equalsNoCase(QStringLiteral("szname"), QStringLiteral(":n")),
            {{":n", QStringLiteral("充值方式")}});
    q.exec();
    if (!q.next())
        return TopUpBonusTable::Fixed;
    bool ok = false;
    const double v = q.value(0).toString().trimmed().toDouble(&ok);
    return ok && v < 0 ? TopUpBonusTable::Ratio : TopUpBonusTable::Fixed;
}

QString TopUpBonus::bonusText() const
{
    if (!found)
        return QStringLiteral("0");
    return table == TopUpBonusTable::Ratio ? QString::number(ratio) : plainMoneyText(gift);
}

Money TopUpBonus::voucherFor(Money paid) const
{
    if (!found)
        return {};
    // Without a matching rule this is a default Money. Under the ratio table the voucher grows
    // with the amount paid; under the fixed table it is the same gift for any amount in the range.
    return table == TopUpBonusTable::Ratio ? paid.times(ratio) : gift;
}

TopUpBonus GetTopUpBonus(const Database &db, Money amount, TopUpBonusTable table, qint64 cardKindId)
{
    TopUpBonus bonus;
    bonus.table = table;
    const std::vector<RuleRow> rows = loadRules(db, table, cardKindId);
    // For rules [100,500] and [1000,2000], 700 lies between them: row 0 is kept as the fallback,
    // and row 1 starts above 700, so row 0 applies. 3000 gets row 1. 50 stops at row 0 with
    // nothing chosen. An open-ended row that starts above the amount also stops the scan and keeps
    // the earlier choice.
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].upper == kUnbounded) {
            if (rows[i].lower <= amount)
                chosen = i;
            break;
        }
        if (rows[i].lower <= amount && amount <= rows[i].upper) {
            chosen = i;
            break;
        }
        if (rows[i].lower > amount)
            break;
        chosen = i;
    }
    if (!chosen)
        return bonus;
    const RuleRow &r = rows[*chosen];
    bonus.found = true;
    bonus.ruleLower = r.lower;
    bonus.ruleUpper = r.upper;
    bonus.ratio = r.ratio;
    bonus.gift = r.gift;
    // For example "充值在100到500之间赠送10%" under the ratio table, or "…赠送50" under the fixed table.
    bonus.description = QStringLiteral("充值在") + plainMoneyText(r.lower) + QStringLiteral("到") + plainMoneyText(r.upper)
                        + QStringLiteral("之间赠送")
                        + (table == TopUpBonusTable::Ratio ? ratioPercentText(r.ratio) + u'%' : plainMoneyText(r.gift));
    return bonus;
}

QString CheckTopUpRange(const Database &db, Money lower, Money upper, TopUpBonusTable table, qint64 cardKindId,
                        std::optional<qint64> editedId)
{
    const bool newOpen = upper == kUnbounded;
    // When a rule is being edited, skipping its own id keeps it from clashing with its old bounds.
    for (const RuleRow &r : loadRules(db, table, cardKindId)) {
        if (editedId && r.id == *editedId)
            continue;
        const QString range = plainMoneyText(r.lower) + QStringLiteral("至") + plainMoneyText(r.upper);
        const QString lowerInside = QStringLiteral("充值下线在") + range + QStringLiteral("的区间里");
        const QString upperInside = QStringLiteral("充值上线在") + range + QStringLiteral("的区间里");
        // An existing open rule clashes with any second open rule. It also clashes with any new
        // range that reaches the open rule's lower bound.
        if (r.upper == kUnbounded) {
            if (newOpen)
                return QStringLiteral("您已经有最大上线了，不能再增加最大上线");
            if (lower >= r.lower)
                return lowerInside;
            if (upper >= r.lower)
                return upperInside;
        } else if (newOpen) {
            if (lower <= r.upper)
                return lowerInside;
        } else {
            // The bounds are inclusive, so [100,500] and [500,800] clash. The last test catches a
            // new range that encloses an existing one.
            if (r.lower <= lower && lower <= r.upper)
                return lowerInside;
            if (r.lower <= upper && upper <= r.upper)
                return upperInside;
            if (lower <= r.lower && upper >= r.upper)
                return QStringLiteral("新增区间包含了区间") + range;
        }
    }
    return {};
}

} // namespace hy
