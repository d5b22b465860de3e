/*
 * Holds the member rule logic for points and top-ups. It loads grade and card-kind point ranges
 * and top-up bonus rules, checks a new or edited range for overlap, finds the bonus for a top-up
 * amount and picks the card kind a point total belongs to. It also reads the grade discount and
 * the mode settings. Range rows are loaded in ascending lower bound and handed to
 * findRangeConflict or findRangeFor. The index those return maps back into the parallel names or
 * bonuses vector of the same load. loadAutoUpgradeCardKind writes the shared AutoUpgradeCardKind
 * flag that other code reads.
 */
#include "members/memberrules.h"

#include "core/inistore.h"
#include "core/points.h"
#include "members/valuerange.h"

#include <QStringList>

#include <vector>

namespace hy {

namespace {

// ranges and names are parallel: entry i of each comes from the same row, so an index from the
// range helpers selects that row's name.
struct NamedRanges {
    std::vector<ValueRange<Points>> ranges;
    QStringList names;
};

// A points bound of a card kind or grade (exact ten-thousandths; NULL reads as 0).
Points boundOf(const QVariant &v) { return Points::fromDb(v); }

// Rows in ascending lower bound, without the one being edited. table and nameColumn come from the fixed
// names below, never from input.
NamedRanges loadNamedRanges(const Database &db, const QString &table, const QString &nameColumn, const QString &skipName)
{
    NamedRanges out;
    // Ordering by id after JFXX keeps rows with equal lower bounds in a fixed order. nameColumn
    // and table are spliced into the text, not bound.
    Query q(db, QStringLiteral("SELECT %1, JFXX, JFSX FROM %2 ORDER BY JFXX, id").arg(nameColumn, table));
    q.exec();
    while (q.next()) {
        const QString name = q.value(0).toString();
        // The edited row is skipped by name, ignoring case, so an edit is not reported as
        // overlapping its own old range. An empty skipName skips nothing.
        if (!skipName.isEmpty() && name.compare(skipName, Qt::CaseInsensitive) == 0)
            continue;
        out.ranges.push_back({boundOf(q.value(1)), boundOf(q.value(2))});
        out.names << name;
    }
    return out;
}

QString namedRangeMessage(const NamedRanges &rows, Points lower, Points upper)
{
    const auto conflict = findRangeConflict(rows.ranges, lower, upper);
    if (!conflict)
        return {};
    // conflict->index counts only the rows that were kept, which is why names were filtered
    // together with ranges.
    const QString &name = rows.names.at(qsizetype(conflict->index));
    switch (conflict->kind) {
    case RangeConflict::AlreadyUnbounded:
        return QStringLiteral("您已经有最大上线了，不能在增加最大上线");
    case RangeConflict::LowerInside:
        return QStringLiteral("积分下线在") + name + QStringLiteral("的区间里");
    case RangeConflict::UpperInside:
        return QStringLiteral("积分上线在") + name + QStringLiteral("的区间里");
    case RangeConflict::Contains:
        return QStringLiteral("新增区间包含了") + name;
    }
    return {};
}

QString bonusTableName(TopUpBonusTable table)
{
    return table == TopUpBonusTable::Ratio ? QStringLiteral("chongmoneybl") : QStringLiteral("chongmoneygz");
}

QString bonusColumnName(TopUpBonusTable table) { return table == TopUpBonusTable::Ratio ? QStringLiteral("zsbl") : QStringLiteral("zengsong"); }

// ranges and bonuses are parallel. Each bonus stays a raw QVariant so that GetTopUpBonus can
// convert it as a Rate or as Money, depending on the table.
struct TopUpRules {
    std::vector<ValueRange<Money>> ranges;
    std::vector<QVariant> bonuses;
};

TopUpRules loadTopUpRules(const Database &db, TopUpBonusTable table, qint64 cardKindId, std::optional<qint64> skipId)
{
    TopUpRules out;
    // Only the rules of the given card kind are loaded, in ascending lower bound with id breaking
    // ties.
    Query q(db,
            QStringLiteral("SELECT id, XiaXian, ShangXian, %1 FROM %2 WHERE cardkindno = :k ORDER BY XiaXian, id")
                .arg(bonusColumnName(table), bonusTableName(table)),
            {{":k", cardKindId}}, Reuse::Prepared);
    q.exec();
    while (q.next()) {
        // Here the edited rule is skipped by its row id rather than by name.
        if (skipId && q.value(0).toLongLong() == *skipId)
            continue;
        out.ranges.push_back({Money::fromDb(q.value(1)), Money::fromDb(q.value(2))});
        out.bonuses.push_back(q.value(3));
    }
    return out;
}

} // namespace

bool loadAutoUpgradeCardKind(const IniStore &settings)
{
    // Stores the flag in the shared global and also returns it. A missing key reads as false.
    AutoUpgradeCardKind = settings.readBool(QStringLiteral("HyCark"), QStringLiteral("autoUdp"), false);
    return AutoUpgradeCardKind;
}

GradeDiscount GetGradeDiscount(const Database &db, const QString &gradeName)
{
    GradeDiscount d;
    Query q(db,
            QStringLiteral("SELECT XFDX, XFZK FROM DJJF WHERE ") + db.equalsNoCase(QStringLiteral("hydj"), QStringLiteral(":n"))
                + QStringLiteral(" ORDER BY id"),
            {{":n", gradeName}});
    q.exec();
    if (q.next()) {
        d.minSpend = Money::fromDb(q.value(0));
        // A NULL discount reads as rate one. With no matching grade, both defaults stay. When
        // several names match apart from case, the lowest id wins.
        d.rate = q.value(1).isNull() ? Rate::one() : Rate::fromDb(q.value(1));
    }
    return d;
}

QString CheckGradeRange(const Database &db, Points lower, Points upper, const QString &editedName)
{
    return namedRangeMessage(loadNamedRanges(db, QStringLiteral("DJJF"), QStringLiteral("hydj"), editedName), lower, upper);
}

QString CheckCardKindRange(const Database &db, Points lower, Points upper, const QString &editedName)
{
    return namedRangeMessage(loadNamedRanges(db, QStringLiteral("hycard"), QStringLiteral("kaleixing"), editedName), lower, upper);
}

TopUpBonusTable readTopUpBonusTable(const Database &db)
{
    Query q(db, QStringLiteral("SELECT szvalue FROM xtsz WHERE ") + db.equalsNoCase(QStringLiteral("szname"), QStringLiteral(":n")),
            {{":n", QStringLiteral("充值方式")}});
    q.exec();
    if (!q.next())
        return TopUpBonusTable::Fixed;
    bool ok = false;
    // The stored text is trimmed and read as a number, and only a parseable negative selects
    // Ratio. Example: " -1 " gives Ratio, while "1", "" or "abc" give Fixed.
    const double mode = q.value(0).toString().trimmed().toDouble(&ok);
    return ok && mode < 0 ? TopUpBonusTable::Ratio : TopUpBonusTable::Fixed;
}

QString CheckTopUpRange(const Database &db, Money lower, Money upper, TopUpBonusTable table, qint64 cardKindId, std::optional<qint64> editedId)
{
    const TopUpRules rules = loadTopUpRules(db, table, cardKindId, editedId);
    const auto conflict = findRangeConflict(rules.ranges, lower, upper);
    if (!conflict)
        return {};
    // Top-up rules have no name, so the message quotes the conflicting rule's bounds joined by 至.
    const ValueRange<Money> &other = rules.ranges[conflict->index];
    const QString bounds = plainMoneyText(other.lower) + QStringLiteral("至") + plainMoneyText(other.upper);
    switch (conflict->kind) {
    case RangeConflict::AlreadyUnbounded:
        return QStringLiteral("您已经有最大上线了，不能再增加最大上线");
    case RangeConflict::LowerInside:
        return QStringLiteral("充值下线在") + bounds + QStringLiteral("的区间里");
    case RangeConflict::UpperInside:
        return QStringLiteral("充值上线在") + bounds + QStringLiteral("的区间里");
    case RangeConflict::Contains:
        return QStringLiteral("新增区间包含了区间") + bounds;
    }
    return {};
}

QString TopUpBonus::bonusText() const
{
    if (!found)
        return QStringLiteral("0");
    return table == TopUpBonusTable::Ratio ? ratio.toString() : plainMoneyText(gift);
}

Money TopUpBonus::voucherFor(Money paid) const
{
    if (!found)
        return {};
    // Ratio: the paid amount times the ratio is computed exactly and rounded once to two decimals.
    // For example, 333.33 at 0.1 gives 33.333 and then 33.33. Fixed: the whole gift is granted,
    // whatever was paid.
    return table == TopUpBonusTable::Ratio ? ExactProduct(paid).times(ratio).roundedOrBound(2) : gift;
}

TopUpBonus GetTopUpBonus(const Database &db, Money amount, TopUpBonusTable table, qint64 cardKindId)
{
    TopUpBonus bonus;
    bonus.table = table;
    const TopUpRules rules = loadTopUpRules(db, table, cardKindId, std::nullopt);
    // findRangeFor gives the index of the rule whose range holds the amount, or nothing. With no
    // rule, found stays false and the default description remains.
    const auto index = findRangeFor(rules.ranges, amount);
    if (!index)
        return bonus;
    bonus.found = true;
    bonus.ruleLower = rules.ranges[*index].lower;
    bonus.ruleUpper = rules.ranges[*index].upper;
    const QVariant &value = rules.bonuses[*index];
    QString given;
    if (table == TopUpBonusTable::Ratio) {
        bonus.ratio = Rate::fromDb(value);
        // The ratio is shown as a percentage by scaling its units by 100, so a stored 0.1 is shown
        // as 10%.
        given = Rate::fromUnits(bonus.ratio.units() * 100).toString() + u'%';
    } else {
        bonus.gift = Money::fromDb(value);
        given = plainMoneyText(bonus.gift);
    }
    bonus.description = QStringLiteral("充值在") + plainMoneyText(bonus.ruleLower) + QStringLiteral("到") + plainMoneyText(bonus.ruleUpper)
                        + QStringLiteral("之间赠送") + given;
    return bonus;
}

QString CardKindForPoints(const Database &db, Points points, const QString &currentKind)
{
    Query current(db,
                  QStringLiteral("SELECT kaleixing, JFSX FROM hycard WHERE ") + db.equalsNoCase(QStringLiteral("kaleixing"), QStringLiteral(":n"))
                      + QStringLiteral(" ORDER BY id"),
                  {{":n", currentKind}}, Reuse::Prepared);
    current.exec();
    const bool known = current.next();
    const Points currentUpper = known ? boundOf(current.value(1)) : Points();
    // The current kind stays unless its upper bound is unbounded or the points reach it. An
    // unknown kind has bound 0, so any total from 0 up walks. Example: with an upper bound of
    // 1000, 999 points keep the kind, while 1000 points search all kinds.
    if (!(isUnboundedUpper(currentUpper) || points >= currentUpper))
        return known ? current.value(0).toString() : currentKind;
    const NamedRanges all = loadNamedRanges(db, QStringLiteral("hycard"), QStringLiteral("kaleixing"), QString());
    const auto index = findRangeFor(all.ranges, points);
    // When no kind's range holds the total, currentKind is returned as given.
    return index ? all.names.at(qsizetype(*index)) : currentKind;
}

std::optional<qint64> CardKindIdByName(const Database &db, const QString &name)
{
    Query q(db,
            QStringLiteral("SELECT id FROM hycard WHERE ") + db.equalsNoCase(QStringLiteral("kaleixing"), QStringLiteral(":n"))
                + QStringLiteral(" ORDER BY id"),
            {{":n", name}}, Reuse::Prepared);
    q.exec();
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

} // namespace hy
