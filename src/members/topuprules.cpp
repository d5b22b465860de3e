/*
 * Validates, stores, edits and lists top-up bonus rules for the rule windows, and saves which rule
 * table is in force. checkTopUpRule turns the typed texts into a TopUpRule with amounts rounded to
 * cents and runs the overlap check. insertTopUpRule and updateTopUpRule write such a rule's values
 * unchanged. Every function addresses chongmoneybl or chongmoneygz by its TopUpBonusTable
 * argument. saveTopUpBonusTable writes the mode in a form that readTopUpBonusTable reads back.
 */
#include "members/topuprules.h"

#include "core/rate.h"
#include "core/rounding.h"

namespace hy {

namespace {

const Money kUnbounded = Money::fromYuan(-1);

Money twoDecimals(Money m) { return roundCents(m); }

} // namespace

QString topUpRuleValueText(TopUpBonusTable table, const TopUpRule &rule)
{
    return table == TopUpBonusTable::Ratio ? rule.ratio.toString() : plainMoneyText(rule.gift);
}

// Pairs of trimmed card kind name and id, in id order.
QVector<QPair<QString, qint64>> loadCardKindChoices(const Database &db)
{
    Query q(db, QStringLiteral("SELECT KaLeiXing, ID FROM HYCard ORDER BY ID"));
    q.exec();
    QVector<QPair<QString, qint64>> kinds;
    while (q.next())
        kinds.append({q.value(0).toString().trimmed(), q.value(1).toLongLong()});
    return kinds;
}

std::optional<TopUpRule> topUpRuleById(const Database &db, TopUpBonusTable table, qint64 id)
{
    // The column that the other table lacks is selected as literal 0, so column positions match
    // for both tables.
    const QString sql = table == TopUpBonusTable::Ratio
                            ? QStringLiteral("SELECT id, bianhao, XiaXian, ShangXian, zsbl, 0, cardkindno FROM chongmoneybl WHERE id = :id")
                            : QStringLiteral("SELECT id, bianhao, xiaxian, shangxian, 0, zengsong, cardkindno FROM chongmoneygz WHERE id = :id");
    Query q(db, sql, {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    TopUpRule r;
    r.id = q.value(0).toLongLong();
    r.bianhao = q.value(1).toString();
    r.lower = Money::fromDb(q.value(2));
    r.upper = Money::fromDb(q.value(3));
    r.ratio = Rate::fromDb(q.value(4));
    r.gift = Money::fromDb(q.value(5));
    r.cardKindId = q.value(6).toLongLong();
    return r;
}

TopUpRuleCheck checkTopUpRule(const Database &db, TopUpBonusTable table, const TopUpRuleEntry &entry, std::optional<qint64> editedId)
{
    TopUpRuleCheck check;
    // A missing card kind is refused before any text is parsed.
    if (!entry.cardKindId) {
        check.refusal = QStringLiteral("请选择卡类型");
        return check;
    }
    const std::optional<Money> lower = Money::parse(entry.lowerText.trimmed(), 4, false);
    if (!lower) {
        check.refusal = QStringLiteral("充值下限应为不小于0的金额");
        return check;
    }
    // Unlike the other two boxes, the upper bound is parsed with the last argument true. Any
    // negative except -1 is then refused, so -1 stays the only way to type an open end.
    const std::optional<Money> upper = Money::parse(entry.upperText.trimmed(), 4, true);
    if (!upper || (upper->isNegative() && *upper != kUnbounded)) {
        check.refusal = QStringLiteral("充值上限应为金额，无穷大填写-1");
        return check;
    }
    const std::optional<Money> value = Money::parse(entry.valueText.trimmed(), 4, false);
    if (!value) {
        check.refusal = table == TopUpBonusTable::Ratio ? QStringLiteral("赠送比率应为不小于0的数字，例0.1表示赠送10%")
                                                        : QStringLiteral("赠送金额应为不小于0的金额");
        return check;
    }
    TopUpRule &r = check.rule;
    // Up to four decimals are accepted, but the stored bounds, ratio and gift are rounded to two.
    // The -1 marker is kept as is, not rounded.
    r.lower = twoDecimals(*lower);
    r.upper = *upper == kUnbounded ? kUnbounded : twoDecimals(*upper);
    if (table == TopUpBonusTable::Ratio)
        r.ratio = Rate::fromUnits(twoDecimals(*value).units());
    else
        r.gift = twoDecimals(*value);
    r.cardKindId = *entry.cardKindId;
    // This test runs on the rounded values, and an upper bound equal to the lower one is refused.
    // An open rule skips the test.
    if (r.upper != kUnbounded && r.upper <= r.lower) {
        check.refusal = QStringLiteral("上线应该大于下线");
        return check;
    }
    // Only DbError is caught and shown as a refusal. check.rule is still filled in when a refusal
    // is set.
    try {
        check.refusal = CheckTopUpRange(db, r.lower, r.upper, table, r.cardKindId, editedId);
    } catch (const DbError &) {
        check.refusal = QStringLiteral("数据库打开错误，数据保存失败！");
    }
    return check;
}

qint64 insertTopUpRule(Database &db, TopUpBonusTable table, const TopUpRule &rule)
{
    // The rule number bianhao is written as an empty string for new rules.
    if (table == TopUpBonusTable::Ratio)
        return insertReturningId(
            db,
            QStringLiteral("INSERT INTO chongmoneybl (bianhao, XiaXian, ShangXian, zsbl, cardkindno) "
                           "VALUES (:b, :l, :u, :v, :k)"),
            {{":b", QString()}, {":l", rule.lower.toDb()}, {":u", rule.upper.toDb()}, {":v", rule.ratio.toDb()}, {":k", rule.cardKindId}});
    return insertReturningId(
        db,
        QStringLiteral("INSERT INTO chongmoneygz (bianhao, xiaxian, shangxian, zengsong, cardkindno) "
                       "VALUES (:b, :l, :u, :v, :k)"),
        {{":b", QString()}, {":l", rule.lower.toDb()}, {":u", rule.upper.toDb()}, {":v", rule.gift.toDb()}, {":k", rule.cardKindId}});
}

void updateTopUpRule(Database &db, TopUpBonusTable table, qint64 id, const TopUpRule &rule)
{
    // The rule number stays as stored: the statement does not touch it.
    if (table == TopUpBonusTable::Ratio)
        exec(db, QStringLiteral("UPDATE chongmoneybl SET XiaXian = :l, ShangXian = :u, zsbl = :v, cardkindno = :k WHERE id = :id"),
             {{":l", rule.lower.toDb()}, {":u", rule.upper.toDb()}, {":v", rule.ratio.toDb()}, {":k", rule.cardKindId}, {":id", id}});
    else
        exec(db, QStringLiteral("UPDATE chongmoneygz SET xiaxian = :l, shangxian = :u, zengsong = :v, cardkindno = :k WHERE id = :id"),
             {{":l", rule.lower.toDb()}, {":u", rule.upper.toDb()}, {":v", rule.gift.toDb()}, {":k", rule.cardKindId}, {":id", id}});
}

void deleteTopUpRule(Database &db, TopUpBonusTable table, qint64 id)
{
    exec(db,
         table == TopUpBonusTable::Ratio ? QStringLiteral("DELETE FROM chongmoneybl WHERE id = :id")
                                         : QStringLiteral("DELETE FROM chongmoneygz WHERE id = :id"),
         {{":id", id}});
}

void saveTopUpBonusTable(Database &db, TopUpBonusTable table)
{
    // Fixed is saved as "1" and Ratio as "-1", which readTopUpBonusTable reads as below 0, so the
    // mode round-trips.
    const QString value = table == TopUpBonusTable::Fixed ? QStringLiteral("1") : QStringLiteral("-1");
    const QString name = QStringLiteral("充值方式");
    // The name is matched case-insensitively, as in readTopUpBonusTable. An insert follows only
    // when no row was updated, and both steps share one transaction.
    runInTransaction(db, [&] {
        const int changed =
            exec(db, QStringLiteral("UPDATE xtsz SET szvalue = :v WHERE ") + db.equalsNoCase(QStringLiteral("szname"), QStringLiteral(":n")),
                 {{":v", value}, {":n", name}});
        if (changed == 0)
            exec(db, QStringLiteral("INSERT INTO xtsz (szname, szvalue) VALUES (:n, :v)"), {{":n", name}, {":v", value}});
    });
}

QString topUpRuleListSql(TopUpBonusTable table)
{
    // The LEFT JOIN keeps rules whose card kind row is missing in the list, with an empty
    // kaleixing.
    return table == TopUpBonusTable::Ratio
               ? QStringLiteral("SELECT chongmoneybl.*, hycard.kaleixing FROM chongmoneybl LEFT JOIN hycard ON chongmoneybl.cardkindno = hycard.id")
               : QStringLiteral("SELECT a.*, b.kaleixing FROM chongmoneygz a LEFT JOIN hycard b ON a.cardkindno = b.id");
}

} // namespace hy
