/*
 * Checks the member rule functions in two ways. The pure helpers findRangeConflict and
 * findRangeFor run on in-memory range lists built from data tables of doubles, where an upper of
 * -1 marks an open end. The database-backed checks and lookups run against rows inserted through
 * the local helpers, and the tests compare their message texts, names, ids or amounts. Each
 * database test builds its own test::TestDatabase. The one test that sets the global
 * AutoUpgradeCardKind switch puts it back to false before returning.
 */
#include "core/inistore.h"
#include "core/points.h"
#include "members/memberrules.h"
#include "members/valuerange.h"
#include "support/points.h"
#include "support/rates.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

namespace {

using Bounds = QList<QPair<double, double>>;

// The range tables' figures are whole numbers and halves, which a double holds exactly.
Points p(double v) { return Points::fromDouble(v); }

// Turns (lower, upper) pairs into the ValueRange list the range functions take, keeping table
// order, because both functions report their result as an index into this list. An upper of -1
// passes through as the point value -1.
std::vector<ValueRange<Points>> ranges(const Bounds &bounds)
{
    std::vector<ValueRange<Points>> out;
    for (const auto &[l, u] : bounds)
        out.push_back({p(l), p(u)});
    return out;
}

// Inserts one grade row into DJJF, converting each figure to its stored form through Points, Money
// and Rate. minSpend and rate default to 0 and 1, so range tests need to give only a name and
// bounds.
void addGrade(Database &db, const QString &name, double lower, double upper, double minSpend = 0, double rate = 1)
{
    exec(db, QStringLiteral("INSERT INTO DJJF (HYDJ, JFXX, JFSX, XFDX, XFZK) VALUES (:n, :l, :u, :m, :r)"),
         {{":n", name},
          {":l", Points::fromDouble(lower).toDb()},
          {":u", Points::fromDouble(upper).toDb()},
          {":m", Money::fromDouble(minSpend).toDb()},
          {":r", Rate::fromDouble(rate).toDb()}});
}

// Inserts a card kind into hycard with its point bounds and returns the new row's id, which the
// top-up tests pass as the kind a rule belongs to.
qint64 addCardKind(Database &db, const QString &name, double lower, double upper)
{
    return insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing, JFXX, JFSX) VALUES (:n, :l, :u)"),
                             {{":n", name}, {":l", Points::fromDouble(lower).toDb()}, {":u", Points::fromDouble(upper).toDb()}});
}

// Takes the bounds as text read by test::pt, so figures such as 1000.01 or 0.79 reach the column
// without going through a double. It returns nothing because the boundary tests look kinds up by
// name only.
void addExactCardKind(Database &db, const char *name, const char *lower, const char *upper)
{
    exec(db, QStringLiteral("INSERT INTO hycard (kaleixing, JFXX, JFSX) VALUES (:n, :l, :u)"),
         {{":n", QString::fromLatin1(name)},
          {":l", test::pt(QString::fromLatin1(lower)).toDb()},
          {":u", test::pt(QString::fromLatin1(upper)).toDb()}});
}

// Adds a fixed-gift top-up rule to chongmoneygz for one card kind and returns its id. Bounds and
// gift go through Money::parse and are dereferenced directly, so each text passed here has to be a
// well-formed amount such as "5000.5" or "-1".
qint64 addFixedRule(Database &db, qint64 kind, const char *lower, const char *upper, const char *gift)
{
    return insertReturningId(db, QStringLiteral("INSERT INTO chongmoneygz (xiaxian, shangxian, zengsong, cardkindno) VALUES (:l, :u, :g, :k)"),
                             {{":l", Money::parse(QString::fromLatin1(lower))->toDb()},
                              {":u", Money::parse(QString::fromLatin1(upper))->toDb()},
                              {":g", Money::parse(QString::fromLatin1(gift))->toDb()},
                              {":k", kind}});
}

// Same shape as addFixedRule but for the ratio table chongmoneybl, where the gift is a Rate such
// as 0.1 rather than an amount.
qint64 addRatioRule(Database &db, qint64 kind, const char *lower, const char *upper, double ratio)
{
    return insertReturningId(db, QStringLiteral("INSERT INTO chongmoneybl (XiaXian, ShangXian, zsbl, cardkindno) VALUES (:l, :u, :r, :k)"),
                             {{":l", Money::parse(QString::fromLatin1(lower))->toDb()},
                              {":u", Money::parse(QString::fromLatin1(upper))->toDb()},
                              {":r", Rate::fromDouble(ratio).toDb()},
                              {":k", kind}});
}

// Dereferences the parse result directly, so only well-formed literal amounts may be passed.
Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

} // namespace

// Each private slot is one QtTest case; a slot with a _data twin runs once per row added there.
class TestMemberRules : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the existing ranges, the candidate bounds, and the expected conflict kind and
    // index. The index is 0 in every row. In "first range wins", the candidate 50..open touches
    // both 0..80 and 100..open, and only the first hit, LowerInside of 0..80, is reported.
    void conflict_data()
    {
        QTest::addColumn<Bounds>("others");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<int>("kind"); // -1: accepted
        QTest::addColumn<int>("index");
        // Bounds are inclusive: a lower of 100 equal to the existing upper 100 counts as inside.
        QTest::newRow("touching bounds overlap") << Bounds{{0, 100}} << 100.0 << 200.0 << int(RangeConflict::LowerInside) << 0;
        // 150 falls within 100..200 while 50 lies below it, so only the upper is inside.
        QTest::newRow("upper inside") << Bounds{{100, 200}} << 50.0 << 150.0 << int(RangeConflict::UpperInside) << 0;
        // Neither 50 nor 300 lies inside 100..200, but the candidate spans it, which is reported
        // as Contains.
        QTest::newRow("contains") << Bounds{{100, 200}} << 50.0 << 300.0 << int(RangeConflict::Contains) << 0;
        QTest::newRow("below") << Bounds{{100, 200}} << 0.0 << 99.0 << -1 << 0;
        // 101..299 sits strictly between the upper 100 and the open range starting at 300, so it
        // is accepted.
        QTest::newRow("gap") << Bounds{{0, 100}, {300, -1}} << 101.0 << 299.0 << -1 << 0;
        // Against an existing open range, an open candidate is refused as AlreadyUnbounded even
        // though its lower 50 is below that range's start.
        QTest::newRow("second unbounded") << Bounds{{100, -1}} << 50.0 << -1.0 << int(RangeConflict::AlreadyUnbounded) << 0;
        QTest::newRow("first range wins") << Bounds{{0, 80}, {100, -1}} << 50.0 << -1.0 << int(RangeConflict::LowerInside) << 0;
        // 81 is above the only upper, 80, so an open candidate starting there is accepted.
        QTest::newRow("unbounded above all") << Bounds{{0, 80}} << 81.0 << -1.0 << -1 << 0;
        // Starting on 80, the existing upper bound, puts the lower inside 0..80.
        QTest::newRow("unbounded starting inside") << Bounds{{0, 80}} << 80.0 << -1.0 << int(RangeConflict::LowerInside) << 0;
        // An open range holds every value from 100 up, so 150 is inside it.
        QTest::newRow("inside an open range") << Bounds{{100, -1}} << 150.0 << 200.0 << int(RangeConflict::LowerInside) << 0;
        // Ranges of one kind never overlap: a bounded range reaching into an open-ended one is refused too.
        QTest::newRow("reaching into an open range") << Bounds{{100, -1}} << 50.0 << 150.0 << int(RangeConflict::UpperInside) << 0;
        // Ending exactly on 100 touches the open range's start and counts as an overlap.
        QTest::newRow("ending on an open range's start") << Bounds{{100, -1}} << 50.0 << 100.0 << int(RangeConflict::UpperInside) << 0;
        // 99 stops one below the open range's start, so it is accepted.
        QTest::newRow("below an open range") << Bounds{{100, -1}} << 50.0 << 99.0 << -1 << 0;
    }
    // Builds the list from the row and runs the conflict search. It then checks that a conflict
    // exists exactly when kind is not -1 and, if one does, its kind and index.
    void conflict()
    {
        QFETCH(Bounds, others);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(int, kind);
        QFETCH(int, index);
        const auto c = findRangeConflict(ranges(others), p(lower), p(upper));
        QCOMPARE(c.has_value(), kind >= 0);
        if (c) {
            QCOMPARE(int(c->kind), kind);
            QCOMPARE(int(c->index), index);
        }
    }

    // The rows show how a range is chosen. A value inside a range picks that range, and the first
    // one when a shared bound puts it in two. A value in a gap, or above every bounded range,
    // falls back to the nearest range below. Below every range, or with no rows, nothing is
    // chosen.
    void walk_data()
    {
        QTest::addColumn<Bounds>("rows");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("chosen"); // -1: nothing
        const Bounds gapped{{100, 200}, {500, -1}};
        QTest::newRow("below the first") << gapped << 50.0 << -1;
        QTest::newRow("lower bound") << gapped << 100.0 << 0;
        QTest::newRow("upper bound") << gapped << 200.0 << 0;
        QTest::newRow("gap: nearest below") << gapped << 300.0 << 0;
        QTest::newRow("open range start") << gapped << 500.0 << 1;
        QTest::newRow("far above") << gapped << 1e6 << 1;
        // 100.5 lies between 100 and 101 and falls back to 0..100.
        QTest::newRow("between whole bounds") << Bounds{{0, 100}, {101, -1}} << 100.5 << 0;
        QTest::newRow("above all bounded") << Bounds{{0, 100}, {101, 200}} << 999.0 << 1;
        // 100 is in both 0..100 and 100..200; index 0 is chosen.
        QTest::newRow("shared bound: lower range") << Bounds{{0, 100}, {100, 200}} << 100.0 << 0;
        QTest::newRow("no rows") << Bounds{} << 10.0 << -1;
    }
    void walk()
    {
        QFETCH(Bounds, rows);
        QFETCH(double, value);
        QFETCH(int, chosen);
        const auto i = findRangeFor(ranges(rows), p(value));
        // An empty optional is mapped to -1 to compare against the table's sentinel.
        QCOMPARE(i ? int(*i) : -1, chosen);
    }

    // Each refusal names the conflicting row by its stored name, and an empty string means the
    // bounds are accepted.
    void gradeAndCardKindMessages()
    {
        test::TestDatabase t;
        addGrade(t.db(), QStringLiteral("银卡"), 0, 100);
        // 200 to -1 gives 金卡 an open upper end, which the open candidate 300..-1 runs into.
        addGrade(t.db(), QStringLiteral("金卡"), 200, -1);
        QCOMPARE(CheckGradeRange(t.db(), p(100), p(150), QString()), QStringLiteral("积分下线在银卡的区间里"));
        QCOMPARE(CheckGradeRange(t.db(), p(120), p(250), QString()), QStringLiteral("积分上线在金卡的区间里"));
        // A second open upper end gets its own message even though 300 lies above every existing
        // bound.
        QCOMPARE(CheckGradeRange(t.db(), p(300), p(-1), QString()), QStringLiteral("您已经有最大上线了，不能在增加最大上线"));
        QCOMPARE(CheckGradeRange(t.db(), p(101), p(199), QString()), QString());
        // The last argument names the row being edited, and that row is left out of the search, so
        // 0..150 no longer meets 银卡's 0..100.
        QCOMPARE(CheckGradeRange(t.db(), p(0), p(150), QStringLiteral("银卡")), QString()); // its own row is left out
        QCOMPARE(CheckGradeRange(t.db(), p(0), p(150), QStringLiteral("银卡").toUpper()), QString());
        // A bound one hundredth above another range is outside it; on it, inside.
        QCOMPARE(CheckGradeRange(t.db(), test::pt("100.01"), test::pt("199.99"), QString()), QString());
        // 99.99 is inside 0..100, so the lower-bound message is returned.
        QCOMPARE(CheckGradeRange(t.db(), test::pt("99.99"), test::pt("100"), QString()), QStringLiteral("积分下线在银卡的区间里"));

        // VIP goes into hycard, not DJJF, so the card kind check sees only VIP.
        addCardKind(t.db(), QStringLiteral("VIP"), 50, 150);
        // 0..200 spans VIP's 50..150, which gives the Contains message naming VIP.
        QCOMPARE(CheckCardKindRange(t.db(), p(0), p(200), QString()), QStringLiteral("新增区间包含了VIP"));
        // Passing "vip" leaves out the row stored as VIP, so the edited name is matched without
        // regard to case.
        QCOMPARE(CheckCardKindRange(t.db(), p(0), p(200), QStringLiteral("vip")), QString());
    }

    void topUpMessages()
    {
        test::TestDatabase t;
        // Both kinds have 0..open bounds. Fixed rules 1000..3000 and 5000.5..open are added for
        // kind only, so other has no rules and the Ratio table is empty.
        const qint64 kind = addCardKind(t.db(), QStringLiteral("普通卡"), 0, -1);
        const qint64 other = addCardKind(t.db(), QStringLiteral("金卡"), 0, -1);
        const qint64 rule = addFixedRule(t.db(), kind, "1000", "3000", "100");
        addFixedRule(t.db(), kind, "5000.5", "-1", "800");
        // Wraps CheckTopUpRange. id is the rule being edited and defaults to none, meaning a new
        // rule.
        const auto check = [&](const char *l, const char *u, TopUpBonusTable table, qint64 k, std::optional<qint64> id = {}) {
            return CheckTopUpRange(t.db(), yuan(l), yuan(u), table, k, id);
        };
        QCOMPARE(check("2000", "4000", TopUpBonusTable::Fixed, kind), QStringLiteral("充值下线在1000至3000的区间里"));
        QCOMPARE(check("500", "1500", TopUpBonusTable::Fixed, kind), QStringLiteral("充值上线在1000至3000的区间里"));
        QCOMPARE(check("500", "3500", TopUpBonusTable::Fixed, kind), QStringLiteral("新增区间包含了区间1000至3000"));
        QCOMPARE(check("6000", "-1", TopUpBonusTable::Fixed, kind), QStringLiteral("您已经有最大上线了，不能再增加最大上线"));
        // 4000..6000 reaches into the open rule starting at 5000.5, and the message prints the
        // stored bounds as plain figures, -1 included.
        QCOMPARE(check("4000", "6000", TopUpBonusTable::Fixed, kind), QStringLiteral("充值上线在5000.5至-1的区间里"));
        QCOMPARE(check("2000", "4000", TopUpBonusTable::Fixed, other), QString());      // another card kind
        QCOMPARE(check("2000", "4000", TopUpBonusTable::Ratio, kind), QString());       // the other table
        // With the rule's own id, 1000..3000 is left out, so 1000..3500 meets nothing.
        QCOMPARE(check("1000", "3500", TopUpBonusTable::Fixed, kind, rule), QString()); // editing itself
    }

    // Pairs the stored text of the 充值方式 setting in xtsz with the table it selects. Only -1 selects
    // Ratio. A missing row, 0, 1 or a non-number all give Fixed.
    void bonusMode_data()
    {
        QTest::addColumn<QString>("stored"); // "" = no row
        QTest::addColumn<int>("table");
        QTest::newRow("no row") << "" << int(TopUpBonusTable::Fixed);
        QTest::newRow("1") << "1" << int(TopUpBonusTable::Fixed);
        QTest::newRow("0") << "0" << int(TopUpBonusTable::Fixed);
        QTest::newRow("-1") << "-1" << int(TopUpBonusTable::Ratio);
        QTest::newRow("not a number") << "abc" << int(TopUpBonusTable::Fixed);
    }
    void bonusMode()
    {
        QFETCH(QString, stored);
        QFETCH(int, table);
        test::TestDatabase t;
        // An empty text means no xtsz row is written at all.
        if (!stored.isEmpty())
            exec(t.db(), QStringLiteral("INSERT INTO xtsz (szname, szvalue) VALUES (:n, :v)"), {{":n", QStringLiteral("充值方式")}, {":v", stored}});
        QCOMPARE(int(readTopUpBonusTable(t.db())), table);
    }

    void topUpBonus()
    {
        test::TestDatabase t;
        const qint64 kind = addCardKind(t.db(), QStringLiteral("普通卡"), 0, -1);
        const qint64 other = addCardKind(t.db(), QStringLiteral("金卡"), 0, -1);
        // Ratio rules are 100..500 at 0.1 and 600..open at 0.07. Fixed rules are 100..200 giving
        // 50 and 500..open giving 300. All belong to kind, apart from a catch-all fixed rule for
        // other.
        addRatioRule(t.db(), kind, "100", "500", 0.1);
        addRatioRule(t.db(), kind, "600", "-1", 0.07);
        addFixedRule(t.db(), kind, "100", "200", "50");
        addFixedRule(t.db(), kind, "500", "-1", "300");
        addFixedRule(t.db(), other, "0", "-1", "9");

        // 300 lies in 100..500, so the ratio 0.1 applies. The voucher is 300 × 0.1 = 30, and the
        // description shows the ratio as 10%.
        const TopUpBonus ratio = GetTopUpBonus(t.db(), yuan("300"), TopUpBonusTable::Ratio, kind);
        QVERIFY(ratio.found);
        QCOMPARE(ratio.bonusText(), QStringLiteral("0.1"));
        QCOMPARE(ratio.description, QStringLiteral("充值在100到500之间赠送10%"));
        QCOMPARE(ratio.voucherFor(yuan("300")), yuan("30"));
        // 700 falls in the open rule 600..-1, whose -1 upper is printed as stored and whose 0.07
        // shows as 7%.
        QCOMPARE(GetTopUpBonus(t.db(), yuan("700"), TopUpBonusTable::Ratio, kind).description, QStringLiteral("充值在600到-1之间赠送7%"));

        // 300 falls in the gap between 100..200 and 500..open. The fixed table uses the rule below
        // it, giving a flat 50 whatever the amount.
        const TopUpBonus gap = GetTopUpBonus(t.db(), yuan("300"), TopUpBonusTable::Fixed, kind);
        QCOMPARE(gap.bonusText(), QStringLiteral("50")); // the nearest rule below
        QCOMPARE(gap.description, QStringLiteral("充值在100到200之间赠送50"));
        QCOMPARE(gap.voucherFor(yuan("300")), yuan("50"));
        QCOMPARE(GetTopUpBonus(t.db(), yuan("600"), TopUpBonusTable::Fixed, kind).description, QStringLiteral("充值在500到-1之间赠送300"));

        // 50 is below every rule of kind, although other has a 0..open rule, so rules of another
        // kind are not used. Kind 9999 has no rules at all. Both cases give the not-found result
        // with bonus text 0 and an empty voucher.
        for (const TopUpBonus &none :
             {GetTopUpBonus(t.db(), yuan("50"), TopUpBonusTable::Fixed, kind), GetTopUpBonus(t.db(), yuan("50"), TopUpBonusTable::Fixed, 9999)}) {
            QVERIFY(!none.found);
            QCOMPARE(none.bonusText(), QStringLiteral("0"));
            QCOMPARE(none.description, QStringLiteral("不再赠送区间内，无优惠充值"));
            QCOMPARE(none.voucherFor(yuan("50")), Money());
        }
    }

    // Each row gives the member's current kind name, the points, and the name expected back,
    // against A 0..100 and B 101..open.
    void cardKindForPoints_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("expected");
        QTest::newRow("A up to B") << "A"
                                   << "150"
                                   << "B";
        QTest::newRow("A stays") << "A"
                                 << "80"
                                 << "A";
        QTest::newRow("A on its upper bound") << "A"
                                              << "100"
                                              << "A";
        // 50 lies in A, so a member in the open B is moved down to A.
        QTest::newRow("open-ended B walks down to A") << "B"
                                                      << "50"
                                                      << "A";
        // The current name "a" is matched without regard to case, and the name comes back as
        // stored, A.
        QTest::newRow("stored spelling") << "a"
                                         << "80"
                                         << "A";
        // A current name with no hycard row still gets the kind whose range holds the points.
        QTest::newRow("unknown kind walks") << "无"
                                            << "5"
                                            << "A";
        // When no range holds -5, the current name comes back unchanged.
        QTest::newRow("unknown kind, nothing fits") << "无"
                                                    << "-5"
                                                    << "无";
    }
    void cardKindForPoints()
    {
        QFETCH(QString, current);
        QFETCH(QString, points);
        QFETCH(QString, expected);
        test::TestDatabase t;
        addCardKind(t.db(), QStringLiteral("B"), 101, -1);
        addCardKind(t.db(), QStringLiteral("A"), 0, 100);
        QCOMPARE(CardKindForPoints(t.db(), test::pt(points), current), expected);
    }

    // Bounds of ten-thousandths as their columns hold them: C runs up to exactly 1000.01, D starts at 1000.02.
    void cardKindBoundary_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exactly on 1000.01 stays") << "C"
                                                  << "1000.01"
                                                  << "C";
        QTest::newRow("one ten-thousandth below stays") << "C"
                                                        << "1000.0099"
                                                        << "C";
        QTest::newRow("1000.02 goes up") << "C"
                                         << "1000.02"
                                         << "D";
        // 1000.015 falls between C's upper and D's lower, so the member stays in C, the nearest
        // kind below.
        QTest::newRow("between the two bounds: nearest below") << "C"
                                                               << "1000.015"
                                                               << "C";
        // A member already in D with 1000.01 points is moved back to C, so kinds follow the points
        // both ways.
        QTest::newRow("back on 1000.01 walks down") << "D"
                                                    << "1000.01"
                                                    << "C";
        // 1000.0199 is one ten-thousandth below D's start of 1000.02, so the member goes back to
        // C.
        QTest::newRow("one ten-thousandth below D's start walks down") << "D"
                                                                       << "1000.0199"
                                                                       << "C";
    }
    void cardKindBoundary()
    {
        QFETCH(QString, current);
        QFETCH(QString, points);
        QFETCH(QString, expected);
        test::TestDatabase t;
        // Bounds are written from text, so 1000.01 is stored exactly rather than as the nearest
        // double.
        addExactCardKind(t.db(), "C", "0", "1000.01");
        addExactCardKind(t.db(), "D", "1000.02", "-1");
        QCOMPARE(CardKindForPoints(t.db(), test::pt(points), current), expected);
    }

    // Accumulated points summed in memory stay exact: 0.7 and then 0.1 are the 0.8 where D starts (in binary
    // floating point 0.7999999999999999, still C).
    void cardKindForSummedPoints()
    {
        test::TestDatabase t;
        // C ends at 0.79 and D starts at 0.8; 0.7 lies inside C.
        addExactCardKind(t.db(), "C", "0", "0.79");
        addExactCardKind(t.db(), "D", "0.8", "-1");
        Points accumulated = test::pt("0.7");
        QCOMPARE(CardKindForPoints(t.db(), accumulated, QStringLiteral("C")), QStringLiteral("C"));
        accumulated += test::pt("0.1");
        QCOMPARE(accumulated, test::pt("0.8"));
        // The sum is exactly 0.8, D's lower bound, so the member moves to D.
        QCOMPARE(CardKindForPoints(t.db(), accumulated, QStringLiteral("C")), QStringLiteral("D"));
    }

    void lookupsByName()
    {
        test::TestDatabase t;
        const qint64 gold = addCardKind(t.db(), QStringLiteral("Gold"), 0, -1);
        // "gold" finds the kind stored as Gold, so the id lookup ignores case; an unknown name
        // gives nullopt.
        QCOMPARE(CardKindIdByName(t.db(), QStringLiteral("gold")), std::optional<qint64>(gold));
        QCOMPARE(CardKindIdByName(t.db(), QStringLiteral("无")), std::nullopt);

        // Grade 金 gets a minimum spend of 100 and a rate of 0.8, read back through
        // GetGradeDiscount.
        addGrade(t.db(), QStringLiteral("金"), 0, 100, 100, 0.8);
        const GradeDiscount g = GetGradeDiscount(t.db(), QStringLiteral("金"));
        QCOMPARE(g.minSpend, Money::fromYuan(100));
        QCOMPARE(g.rate, test::rate("0.8"));
        // An unknown grade yields an empty minimum spend and Rate::one().
        const GradeDiscount none = GetGradeDiscount(t.db(), QStringLiteral("铜"));
        QCOMPARE(none.minSpend, Money());
        QCOMPARE(none.rate, Rate::one());
    }

    // A failing database is an error the sale rolls back on, never a card kind named "ERROR错误".
    void databaseFailureThrows()
    {
        test::TestDatabase t;
        // With hycard dropped, each of the three card kind calls must throw DbError rather than
        // return a value.
        exec(t.db(), QStringLiteral("DROP TABLE hycard"));
        QVERIFY_THROWS_EXCEPTION(DbError, CardKindForPoints(t.db(), p(10), QStringLiteral("A")));
        QVERIFY_THROWS_EXCEPTION(DbError, CardKindIdByName(t.db(), QStringLiteral("A")));
        QVERIFY_THROWS_EXCEPTION(DbError, CheckCardKindRange(t.db(), p(0), p(1), QString()));
        // chongmoneygz, the fixed rule table, is dropped as well before GetTopUpBonus is checked
        // with the Fixed table.
        exec(t.db(), QStringLiteral("DROP TABLE chongmoneygz"));
        QVERIFY_THROWS_EXCEPTION(DbError, GetTopUpBonus(t.db(), yuan("1"), TopUpBonusTable::Fixed, 1));
    }

    void autoUpgradeSwitch()
    {
        test::TestDatabase t;
        // With the HyCark/autoUdp setting unset, loading gives false; after it is written as true,
        // loading gives true and the global switch reads true.
        QVERIFY(!loadAutoUpgradeCardKind(t.module().settings()));
        t.module().settings().writeBool(QStringLiteral("HyCark"), QStringLiteral("autoUdp"), true);
        QVERIFY(loadAutoUpgradeCardKind(t.module().settings()));
        QVERIFY(AutoUpgradeCardKind);
        // Resets the global switch so its value does not carry into later tests in this process.
        AutoUpgradeCardKind = false;
    }

    void plainAmounts()
    {
        // Trailing zeros are dropped: 99.50 prints as 99.5 and 100 as 100. -1 keeps its sign,
        // 0.0001 keeps all four places, and an empty Money prints 0.
        QCOMPARE(plainMoneyText(yuan("100")), QStringLiteral("100"));
        QCOMPARE(plainMoneyText(yuan("99.50")), QStringLiteral("99.5"));
        QCOMPARE(plainMoneyText(yuan("-1")), QStringLiteral("-1"));
        QCOMPARE(plainMoneyText(yuan("0.0001")), QStringLiteral("0.0001"));
        QCOMPARE(plainMoneyText(Money()), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestMemberRules)
#include "tst_memberrules.moc"
