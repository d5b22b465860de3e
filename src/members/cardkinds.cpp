/*
 * Checks, loads and saves card kinds (table hycard) and member grades (table DJJF), and reads and
 * writes the card and points options in the settings store. The checks take the form texts and
 * return an empty string when they are acceptable, or else the message to show. The add and update
 * functions then parse the same texts again and fall back to defaults for anything unparsable.
 * Saving a card kind, and renaming a grade, also rewrites the copies that members hold in hy,
 * inside the same transaction.
 */
#include "members/cardkinds.h"

#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/points.h"
#include "members/memberhooks.h"

namespace hy {

namespace {

// The figures of the card kind and grade boxes, read exactly by the one decimal grammar (four decimals, a sign
// allowed: an upper bound of -1 means unbounded).
std::optional<Points> pointsIn(const QString &text) { return Points::parse(text, 4, true); }
std::optional<Rate> rateIn(const QString &text) { return Rate::parse(text, 4, true); }
std::optional<Money> moneyIn(const QString &text) { return Money::parse(text, 4, true); }

// Stored in JFSX for a missing upper bound; a NULL JFSX is read back as this value too.
const Points kUnboundedUpper = Points::fromWhole(-1);

// The bound checks shared by card kinds and grades.
QString checkBounds(const QString &lowerText, const QString &upperText)
{
    const auto lower = pointsIn(lowerText);
    const auto upper = pointsIn(upperText);
    // -2 is refused by name. Any other negative upper except -1 fails in the next test, because it
    // cannot exceed a lower bound that is not negative.
    if (!lower || lower->isNegative() || !upper || *upper == Points::fromWhole(-2))
        return QStringLiteral("输入的上下线有误");
    // Strictly greater: lower 100 with upper 100 is refused, while lower 100 with upper -1 passes.
    if (*upper != kUnboundedUpper && !(*upper > *lower))
        return QStringLiteral("上线积分不能小于下线积分");
    return {};
}

QString rangeRefusal(const QString &message)
{
    // The range check's text for a database failure is replaced by a save-failure message; any
    // other text passes through unchanged.
    if (message == u"ERROR错误")
        return QStringLiteral("数据库打开错误，数据保存失败！");
    return message;
}

bool cardKindNameTaken(const Database &db, const QString &name, qint64 exceptId)
{
    // Case-insensitive through equalsNoCase, and the row exceptId is skipped so that an edited
    // kind does not clash with itself; adding passes 0.
    Query q(db,
            QStringLiteral("SELECT 1 FROM hycard WHERE ") + db.equalsNoCase(QStringLiteral("kaleixing"), QStringLiteral(":n"))
                + QStringLiteral(" AND id <> :id LIMIT 1"),
            {{":n", name}, {":id", exceptId}});
    q.exec();
    return q.next();
}

bool gradeNameTaken(const Database &db, const QString &name, qint64 exceptId)
{
    Query q(db,
            QStringLiteral("SELECT 1 FROM DJJF WHERE ") + db.equalsNoCase(QStringLiteral("HYDJ"), QStringLiteral(":n"))
                + QStringLiteral(" AND id <> :id LIMIT 1"),
            {{":n", name}, {":id", exceptId}});
    q.exec();
    return q.next();
}

Params cardKindParams(const CardKindInput &input)
{
    // Whole yuan (the check refuses any other rule).
    const qint64 rule = rateIn(input.pointsRule).value_or(Rate()).units() / Rate::kScale;
    const QStringList roundings = cardKindRoundingTexts();
    // Clamped into the range of the three rounding texts, so :bz always gets a text; for example,
    // 5 becomes 2.
    const int rounding = qBound(0, input.rounding, int(roundings.size()) - 1);
    Params p{{":name", input.name.trimmed()},
             {":jifen", Rate::fromUnits(rule * Rate::kScale).toDb()},
             {":shuoming", QStringLiteral("消费") + input.pointsRule.trimmed() + QStringLiteral("元积一分")},
             {":jifencz", rounding},
             {":bz", roundings.at(rounding)},
             {":option", input.priceOption == 1 ? 1 : 0},
             {":jfxx", pointsIn(input.lower).value_or(Points()).toDb()},
             {":jfsx", pointsIn(input.upper).value_or(kUnboundedUpper).toDb()}};
    // With the member-price option (1) the factor parameters are left out, and the statements
    // built from them then do not write spdz or spdz_jkc.
    if (input.priceOption != 1) {
        p.insert(QStringLiteral(":spdz"), input.serviceFactor.toDb());
        p.insert(QStringLiteral(":spdzjkc"), input.stockFactor.toDb());
    }
    return p;
}

} // namespace

QString shortNumber(Points value) { return value.toString(); }

QString shortNumber(Rate value) { return value.toString(); }

QString shortNumber(Money value) { return Rate::fromUnits(value.units()).toString(); }

QStringList cardKindRoundingTexts()
{
    return {QStringLiteral("不满一分的消费金额积一份"), QStringLiteral("不满一分的消费金额不积分"), QStringLiteral("按消费金额的比例积分")};
}

QString priceOptionText(int option) { return option == 1 ? QStringLiteral("按会员价优惠") : QStringLiteral("按折扣率优惠"); }

std::optional<CardKindRow> loadCardKind(const Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT id, kaleixing, jifen, jifencz, spdzoption, spdz, spdz_jkc, JFXX, JFSX FROM hycard WHERE id = :id"),
            {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    CardKindRow r;
    r.id = q.value(0).toLongLong();
    r.name = q.value(1).toString();
    r.pointsRule = Rate::fromDb(q.value(2));
    r.rounding = q.value(3).toInt();
    r.priceOption = q.value(4).toInt();
    // A NULL service or stock factor reads as one.
    r.serviceFactor = q.value(5).isNull() ? Rate::one() : Rate::fromDb(q.value(5));
    r.stockFactor = q.value(6).isNull() ? Rate::one() : Rate::fromDb(q.value(6));
    r.lower = Points::fromDb(q.value(7));
    r.upper = q.value(8).isNull() ? kUnboundedUpper : Points::fromDb(q.value(8));
    return r;
}

QString checkCardKind(const Database &db, const CardKindInput &input, const CardKindRow *editing)
{
    // The bounds are checked before the name, so a form with both faults reports the bounds.
    if (const QString bounds = checkBounds(input.lower, input.upper); !bounds.isEmpty())
        return bounds;
    const QString name = input.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("会员卡类型为必填项");
    if (const QString why = textEntryRefusal(QStringLiteral("会员卡类型"), name, QStringLiteral("hycard"), QStringLiteral("kaleixing"));
        !why.isEmpty())
        return why;
    // Pricing divides by the rule, so only whole numbers of yuan from 1 up are taken.
    const auto rule = rateIn(input.pointsRule);
    // Only whole numbers from 1 to 1,000,000,000 are accepted. For example, "2.5" fails on the
    // remainder and "0" on the lower limit.
    if (!rule || rule->units() < Rate::kScale || rule->units() % Rate::kScale != 0 || rule->units() > 1'000'000'000 * Rate::kScale)
        return QStringLiteral("请填写正确的消费金额");
    // The duplicate look-up is skipped when an edit changes its own name only in letter case or in
    // surrounding spaces.
    if (!editing || name.compare(editing->name.trimmed(), Qt::CaseInsensitive) != 0) {
        if (cardKindNameTaken(db, name, editing ? editing->id : 0))
            return QStringLiteral("会员类型不能重复");
    }
    // The range check gets the upper text before the lower text, plus the edited kind's stored
    // name, which is empty when adding.
    return rangeRefusal(memberCardKindRange(input.upper.trimmed(), input.lower.trimmed(), editing ? editing->name : QString()));
}

qint64 addCardKind(Database &db, const CardKindInput &input)
{
    const Params p = cardKindParams(input);
    const bool factors = input.priceOption != 1;
    qint64 id = 0;
    runInTransaction(db, [&] {
        // jffs is always written as 0. The factor columns and their parameters appear only when
        // factors is true.
        id = insertReturningId(db,
                               QStringLiteral("INSERT INTO hycard (kaleixing, jifen, shuoming, jifencz, bz, spdzoption, JFXX, JFSX, jffs%1) "
                                              "VALUES (:name, :jifen, :shuoming, :jifencz, :bz, :option, :jfxx, :jfsx, 0%2)")
                                   .arg(factors ? QStringLiteral(", spdz, spdz_jkc") : QString(),
                                        factors ? QStringLiteral(", :spdz, :spdzjkc") : QString()),
                               p);
        // The log row is written inside the same transaction, so it commits or rolls back together
        // with the insert.
        WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("新增了会员卡类型：") + input.name.trimmed());
    });
    return id;
}

void updateCardKind(Database &db, qint64 id, const CardKindInput &input)
{
    Params p = cardKindParams(input);
    p.insert(QStringLiteral(":id"), id);
    const bool factors = input.priceOption != 1;
    runInTransaction(db, [&] {
        const int n = exec(db,
                           QStringLiteral("UPDATE hycard SET kaleixing = :name, jifen = :jifen, shuoming = :shuoming, jifencz = :jifencz, "
                                          "bz = :bz, spdzoption = :option, JFXX = :jfxx, JFSX = :jfsx%1 WHERE id = :id")
                               .arg(factors ? QStringLiteral(", spdz = :spdz, spdz_jkc = :spdzjkc") : QString()),
                           p);
        // A row count other than one throws, which rolls back the transaction, including the
        // member and log updates that would follow.
        if (n != 1)
            throw DbError(QStringLiteral("card kind not found"));
        // Members keep a copy of their kind's name; it follows the kind on every save.
        exec(db, QStringLiteral("UPDATE hy SET cardkind = :name WHERE cardkindno = :id"), {{":name", input.name.trimmed()}, {":id", id}});
        WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("修改了会员卡类型：") + input.name.trimmed());
    });
}

// After a failed save, a name clash found now is reported instead of the caller's text. A DbError
// during this look-up is swallowed, and then otherwise is returned.
QString cardKindSaveFailure(const Database &db, const QString &name, qint64 exceptId, const QString &otherwise)
{
    try {
        if (cardKindNameTaken(db, name.trimmed(), exceptId))
            return QStringLiteral("会员类型不能重复");
    } catch (const DbError &) {
    }
    return otherwise;
}

QString cardKindDeleteRefusal(const Database &db, qint64 id)
{
    // A single member that refers to the kind through cardkindno is enough to block the deletion.
    Query q(db, QStringLiteral("SELECT 1 FROM hy WHERE cardkindno = :id LIMIT 1"), {{":id", id}});
    q.exec();
    return q.next() ? QStringLiteral("会员中存在该类型的会员卡，不能删除") : QString();
}

void deleteCardKind(Database &db, qint64 id, const QString &name)
{
    // The name serves only the operation log entry written in the same transaction.
    runInTransaction(db, [&] {
        exec(db, QStringLiteral("DELETE FROM hycard WHERE id = :id"), {{":id", id}});
        WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("删除了会员卡类型：") + name);
    });
}

std::optional<GradeRow> loadGrade(const Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT id, HYDJ, JFXX, JFSX, XFDX, XFZK, CZDX, CZZK FROM DJJF WHERE id = :id"), {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    GradeRow r;
    r.id = q.value(0).toLongLong();
    r.name = q.value(1).toString();
    r.lower = Points::fromDb(q.value(2));
    // A NULL upper bound reads as unbounded (-1), and a NULL spend rate reads as one.
    r.upper = q.value(3).isNull() ? kUnboundedUpper : Points::fromDb(q.value(3));
    r.minSpend = Money::fromDb(q.value(4));
    r.spendRate = q.value(5).isNull() ? Rate::one() : Rate::fromDb(q.value(5));
    r.minTopUp = Money::fromDb(q.value(6));
    r.topUpBonus = Rate::fromDb(q.value(7));
    return r;
}

GradeInput gradeInputOf(const GradeRow &row)
{
    // Turns a stored grade into the form texts that checkGrade and gradeParams parse, through
    // shortNumber.
    GradeInput in;
    in.name = row.name;
    in.lower = shortNumber(row.lower);
    in.upper = shortNumber(row.upper);
    in.minSpend = shortNumber(row.minSpend);
    in.spendRate = shortNumber(row.spendRate);
    in.minTopUp = shortNumber(row.minTopUp);
    in.topUpBonus = shortNumber(row.topUpBonus);
    return in;
}

QString checkGrade(const Database &db, const GradeInput &input, const GradeRow *editing)
{
    const QString name = input.name.trimmed();
    if (!editing || name.compare(editing->name.trimmed(), Qt::CaseInsensitive) != 0) {
        // An empty name skips the duplicate look-up and is reported by the completeness check
        // below. A duplicate name is therefore reported before any other fault.
        if (!name.isEmpty() && gradeNameTaken(db, name, editing ? editing->id : 0))
            return QStringLiteral("会员等级名称不能重复");
    }
    if (name.isEmpty() || input.lower.trimmed().isEmpty() || input.upper.trimmed().isEmpty())
        return QStringLiteral("请把选项填写完整");
    if (const QString why = textEntryRefusal(QStringLiteral("会员等级名称"), name, QStringLiteral("DJJF"), QStringLiteral("HYDJ")); !why.isEmpty())
        return why;
    if (const QString bounds = checkBounds(input.lower, input.upper); !bounds.isEmpty())
        return bounds;
    const auto minSpend = moneyIn(input.minSpend);
    if (!minSpend || minSpend->isNegative())
        return QStringLiteral("最低消费输入有误！！！");
    const auto rate = rateIn(input.spendRate);
    // The spend rate must lie above 0 and at most 1. For example, 0.9 passes, while 0 and 1.1 are
    // refused.
    if (!rate || rate->isNegative() || rate->isZero() || *rate > Rate::one())
        return QStringLiteral("消费折扣输入有误！！！");
    const auto minTopUp = moneyIn(input.minTopUp);
    if (!minTopUp || minTopUp->isNegative())
        return QStringLiteral("最低充值输入有误！！！");
    const auto bonus = rateIn(input.topUpBonus);
    if (!bonus || bonus->isNegative())
        return QStringLiteral("充值配送输入有误！！！");
    return rangeRefusal(memberGradeRange(input.upper.trimmed(), input.lower.trimmed(), editing ? editing->name : QString()));
}

namespace {

Params gradeParams(const GradeInput &input)
{
    // Fallbacks for unparsable text: bounds 0 and unbounded, minimums 0, spend rate one, bonus
    // Rate().
    return {{":name", input.name.trimmed()},
            {":jfxx", pointsIn(input.lower).value_or(Points()).toDb()},
            {":jfsx", pointsIn(input.upper).value_or(kUnboundedUpper).toDb()},
            {":xfdx", moneyIn(input.minSpend).value_or(Money()).toDb()},
            {":xfzk", rateIn(input.spendRate).value_or(Rate::one()).toDb()},
            {":czdx", moneyIn(input.minTopUp).value_or(Money()).toDb()},
            {":czzk", rateIn(input.topUpBonus).value_or(Rate()).toDb()}};
}

} // namespace

qint64 addGrade(Database &db, const GradeInput &input)
{
    // A single insert, with no transaction and no operation log entry.
    return insertReturningId(db,
                             QStringLiteral("INSERT INTO DJJF (HYDJ, JFXX, JFSX, XFDX, XFZK, CZDX, CZZK) "
                                            "VALUES (:name, :jfxx, :jfsx, :xfdx, :xfzk, :czdx, :czzk)"),
                             gradeParams(input));
}

void updateGrade(Database &db, const GradeRow &old, const GradeInput &input)
{
    Params p = gradeParams(input);
    p.insert(QStringLiteral(":id"), old.id);
    const QString newName = input.name.trimmed();
    // Besides the grade row, a rename rewrites hy.CardDJ for the members that match the old name
    // case-insensitively. The test below is exact, so a rename that changes only the case also
    // rewrites them.
    runInTransaction(db, [&] {
        if (exec(db,
                 QStringLiteral("UPDATE DJJF SET HYDJ = :name, JFXX = :jfxx, JFSX = :jfsx, XFDX = :xfdx, XFZK = :xfzk, "
                                "CZDX = :czdx, CZZK = :czzk WHERE id = :id"),
                 p)
            != 1)
            throw DbError(QStringLiteral("grade not found"));
        // The members' grade is the grade's name; a renamed grade takes its members along.
        if (newName != old.name.trimmed())
            exec(db, QStringLiteral("UPDATE hy SET CardDJ = :new WHERE ") + db.equalsNoCase(QStringLiteral("CardDJ"), QStringLiteral(":old")),
                 {{":new", newName}, {":old", old.name.trimmed()}});
    });
}

// One statement that removes only the grade row.
void deleteGrade(Database &db, qint64 id) { exec(db, QStringLiteral("DELETE FROM DJJF WHERE id = :id"), {{":id", id}}); }

CardOptions loadCardOptions(const IniStore &settings)
{
    CardOptions o;
    // When a key is absent, autoUdp reads as false and IsInputCard as true.
    o.autoUpgrade = settings.readBool(QStringLiteral("HyCark"), QStringLiteral("autoUdp"), false);
    o.inputCard = settings.readBool(QStringLiteral("HyCark"), QStringLiteral("IsInputCard"), true);
    return o;
}

bool saveCardOptions(IniStore &settings, const CardOptions &options)
{
    const bool a = settings.writeBool(QStringLiteral("HyCark"), QStringLiteral("autoUdp"), options.autoUpgrade);
    const bool b = settings.writeBool(QStringLiteral("HyCark"), QStringLiteral("IsInputCard"), options.inputCard);
    // Both writes are attempted, and the reload runs either way. The result is true only when both
    // writes succeeded.
    reloadAutoUpgradeCardKind();
    return a && b;
}

PointsOptions loadPointsOptions(const IniStore &settings)
{
    PointsOptions o;
    // Any stored value other than 0, and a missing key, read as mode 1.
    o.mode = settings.readInteger(QStringLiteral("option"), QStringLiteral("JiFenFangShi"), 1) == 0 ? 0 : 1;
    o.discountEarnsPoints = settings.readBool(QStringLiteral("option"), QStringLiteral("YouHuiJiFen"), false);
    return o;
}

bool savePointsOptions(Tdm &module, const PointsOptions &options)
{
    const bool a = module.settings().writeBool(QStringLiteral("option"), QStringLiteral("YouHuiJiFen"), options.discountEarnsPoints);
    const bool b = module.settings().writeInteger(QStringLiteral("option"), QStringLiteral("JiFenFangShi"), options.mode);
    // The module's in-memory copies are updated even when a settings write failed.
    module.PointsMode = options.mode;
    module.DiscountEarnsPoints = options.discountEarnsPoints;
    return a && b;
}

} // namespace hy
