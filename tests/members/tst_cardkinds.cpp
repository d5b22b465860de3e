/*
 * Tests card-kind and member-grade validation, storage, renaming and deletion, together with the
 * card and points option settings, each on a fresh TestDatabase. The validation tests are
 * data-driven: each row seeds one existing kind A (0 to 100) or grade VIP (100 to 199), then
 * compares the message that checkCardKind or checkGrade returns, where an empty message means
 * accepted. The row order therefore also shows which check fires first. Other tests insert through
 * addCardKind or addGrade and read the rows back with raw SQL or the load functions. test::failOn
 * makes member updates fail, to prove that a failed rename leaves names and the record log as they
 * were.
 */
#include "core/datamodule.h"
#include "core/points.h"
#include "members/cardkinds.h"
#include "support/points.h"
#include "support/rates.h"
#include "support/testdatabase.h"
#include "dbfault.h"

#include <QtTest>

using namespace hy;
using test::countRows;

class TestCardKinds : public QObject {
    Q_OBJECT

    static CardKindInput kind(const QString &name, const QString &lower, const QString &upper, const QString &rule = "100")
    {
        // Fills only the name, the bounds and the points rule, which defaults to "100"; every
        // other input field keeps its default.
        CardKindInput in;
        in.name = name;
        in.lower = lower;
        in.upper = upper;
        in.pointsRule = rule;
        return in;
    }
    static GradeInput grade(const QString &name, const QString &lower, const QString &upper)
    {
        // Fills only the name and bounds; rate, minimum spend and top-up fields stay empty unless
        // a test sets them.
        GradeInput in;
        in.name = name;
        in.lower = lower;
        in.upper = upper;
        return in;
    }
    // Inserts a bare hy row named 'm' with state 0. Grade tests pass kind 0 and an empty kind name
    // for members that only carry a grade.
    static qint64 addMember(Database &db, qint64 kind, const QString &kindName, const QString &grade = {})
    {
        return insertReturningId(db, "INSERT INTO hy (mingcheng, cardkindno, cardkind, CardDJ, state) VALUES ('m', :k, :n, :g, 0)",
                                 {{":k", kind}, {":n", kindName}, {":g", grade}});
    }

private slots:
    void cardKindChecks_data()
    {
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("message");
        // A negative lower bound is refused, while -1 as an upper bound is accepted (see "fits");
        // -2 as an upper bound is refused.
        QTest::newRow("lower below 0") << "-1"
                                       << "100"
                                       << "B"
                                       << "100"
                                       << "输入的上下线有误";
        QTest::newRow("lower not a number") << "x"
                                            << "100"
                                            << "B"
                                            << "100"
                                            << "输入的上下线有误";
        QTest::newRow("upper -2") << "0"
                                  << "-2"
                                  << "B"
                                  << "100"
                                  << "输入的上下线有误";
        // Equal bounds give the "upper not below lower" message, so the upper bound must be
        // strictly above the lower one.
        QTest::newRow("upper equal to lower") << "200"
                                              << "200"
                                              << "B"
                                              << "100"
                                              << "上线积分不能小于下线积分";
        // Lower 300 and upper 250 with an empty name report the bounds, which shows that the
        // bounds are checked before the name.
        QTest::newRow("bounds before the name") << "300"
                                                << "250"
                                                << ""
                                                << "100"
                                                << "上线积分不能小于下线积分";
        // A name of a single blank counts as missing, so names are trimmed before the
        // required-field check.
        QTest::newRow("name") << "200"
                              << "300"
                              << " "
                              << "100"
                              << "会员卡类型为必填项";
        // 51 characters exceed the 50-character limit; the fixture's "A" shows that short names
        // pass.
        QTest::newRow("name too long") << "200"
                                       << "300" << QString(51, u'卡') << "100"
                                       << "会员卡类型不能超过50个字符";
        // The rule must be a whole number of at least 1: 0, 0.5 and 1.5 are all refused, while
        // 100, 50 and 3 pass in other tests.
        QTest::newRow("rule 0") << "200"
                                << "300"
                                << "B"
                                << "0"
                                << "请填写正确的消费金额";
        QTest::newRow("rule fraction") << "200"
                                       << "300"
                                       << "B"
                                       << "0.5"
                                       << "请填写正确的消费金额";
        QTest::newRow("rule 1.5") << "200"
                                  << "300"
                                  << "B"
                                  << "1.5"
                                  << "请填写正确的消费金额";
        // " a " clashes with the existing "A", so names are compared trimmed and without regard to
        // letter case.
        QTest::newRow("name taken, other case and blanks") << "200"
                                                           << "300"
                                                           << " a "
                                                           << "100"
                                                           << "会员类型不能重复";
        // A covers 0 to 100. A lower bound of 100 touches A's upper bound and counts as inside it,
        // while 101 with an open upper bound of -1 fits.
        QTest::newRow("touching bound overlaps") << "100"
                                                 << "-1"
                                                 << "B"
                                                 << "100"
                                                 << "积分下线在A的区间里";
        QTest::newRow("fits") << "101"
                              << "-1"
                              << "B"
                              << "100"
                              << "";
        // Bounds are read exactly, to the ten-thousandth, by the one decimal grammar.
        QTest::newRow("one ten-thousandth above A") << "100.0001"
                                                    << "-1"
                                                    << "B"
                                                    << "100"
                                                    << "";
        // "100.0000" is the same value as A's upper bound of 100, so it overlaps A just like
        // "100".
        QTest::newRow("on A's upper bound") << "100.0000"
                                            << "-1"
                                            << "B"
                                            << "100"
                                            << "积分下线在A的区间里";
        // 1000.01 lies above 1000 at the second decimal, which is enough to pass the "upper above
        // lower" check.
        QTest::newRow("upper 1000.01 above lower 1000") << "1000"
                                                        << "1000.01"
                                                        << "B"
                                                        << "100"
                                                        << "";
        QTest::newRow("upper 1000.01 equal to lower") << "1000.01"
                                                      << "1000.01"
                                                      << "B"
                                                      << "100"
                                                      << "上线积分不能小于下线积分";
        // A fifth decimal goes past the grammar's ten-thousandths, so the text is refused as a
        // malformed bound, not rounded.
        QTest::newRow("five decimals") << "1000.00001"
                                       << "2000"
                                       << "B"
                                       << "100"
                                       << "输入的上下线有误";
        QTest::newRow("exponent") << "1e3"
                                  << "2000"
                                  << "B"
                                  << "100"
                                  << "输入的上下线有误";
        // 1e2 equals 100, but exponent notation is refused by the grammar whatever its value.
        QTest::newRow("rule in exponent") << "200"
                                          << "300"
                                          << "B"
                                          << "1e2"
                                          << "请填写正确的消费金额";
    }
    // nullptr as the edited row makes this an add check, so A's own name and range count as
    // clashes.
    void cardKindChecks()
    {
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QFETCH(QString, name);
        QFETCH(QString, rule);
        QFETCH(QString, message);
        test::TestDatabase t;
        addCardKind(t.db(), kind("A", "0", "100"));
        QCOMPARE(checkCardKind(t.db(), kind(name, lower, upper, rule), nullptr), message);
    }

    // What the dialogs type comes back from the columns as typed: bounds, factors, the grade's amounts and rates.
    void exactFiguresRoundTrip()
    {
        test::TestDatabase t;
        CardKindInput in = kind("C", "1000.01", "2000.5", "3");
        in.serviceFactor = test::rate("0.85");
        in.stockFactor = test::rate("0.95");
        // The kind is added and then loaded by the returned id; the dereference requires
        // loadCardKind to find the row.
        const CardKindRow row = *loadCardKind(t.db(), addCardKind(t.db(), in));
        QCOMPARE(row.lower, test::pt("1000.01"));
        QCOMPARE(row.upper, test::pt("2000.5"));
        QCOMPARE(row.pointsRule, test::rate("3"));
        QCOMPARE(row.serviceFactor, test::rate("0.85"));
        QCOMPARE(row.stockFactor, test::rate("0.95"));
        // Raw columns show the stored scale: lower 1000.01 is kept as 10000100, and factors 0.85
        // and 0.95 as 8500 and 9500, all in ten-thousandths.
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hycard WHERE JFXX = 10000100 AND spdz = 8500 AND spdz_jkc = 9500"), 1);
        // shortNumber drops trailing zeros, so 2000.5 prints as "2000.5" and not "2000.5000".
        QCOMPARE(shortNumber(row.lower), QStringLiteral("1000.01"));
        QCOMPARE(shortNumber(row.upper), QStringLiteral("2000.5"));

        // -1 is kept as the grade's open upper bound and comes back as the text "-1".
        GradeInput g = grade("G", "0.7", "-1");
        g.minSpend = "99.99";
        g.spendRate = "0.85";
        g.minTopUp = "0.01";
        g.topUpBonus = "0.15";
        QCOMPARE(checkGrade(t.db(), g, nullptr), QString());
        // gradeInputOf turns the stored figures back into dialog text; equal strings show that no
        // trailing zeros or scale factor leak through.
        const GradeInput back = gradeInputOf(*loadGrade(t.db(), addGrade(t.db(), g)));
        QCOMPARE(back.lower, QStringLiteral("0.7"));
        QCOMPARE(back.upper, QStringLiteral("-1"));
        QCOMPARE(back.minSpend, QStringLiteral("99.99"));
        QCOMPARE(back.spendRate, QStringLiteral("0.85"));
        QCOMPARE(back.minTopUp, QStringLiteral("0.01"));
        QCOMPARE(back.topUpBonus, QStringLiteral("0.15"));
    }

    void editSkipsOwnRangeAndName()
    {
        test::TestDatabase t;
        const qint64 id = addCardKind(t.db(), kind("A", "0", "100"));
        const CardKindRow row = *loadCardKind(t.db(), id);
        // With A's own row passed, keeping the name A and widening it to 0 to 120 passes, because
        // A's own name and range are skipped.
        QCOMPARE(checkCardKind(t.db(), kind("A", "0", "120"), &row), QString());
        addCardKind(t.db(), kind("B", "200", "-1"));
        // Once B exists, renaming A to B is refused for the name even though 0 to 120 does not
        // reach B's range, which starts at 200.
        QCOMPARE(checkCardKind(t.db(), kind("B", "0", "120"), &row), QStringLiteral("会员类型不能重复"));
    }

    void addStoresTheRule()
    {
        test::TestDatabase t;
        // The padded name " 金卡 " is stored trimmed, and the rule 50 also produces the generated
        // description checked below.
        CardKindInput in = kind(" 金卡 ", "0", "-1", "50");
        in.rounding = 2;
        in.serviceFactor = test::rate("0.8");
        in.stockFactor = test::rate("0.9");
        const qint64 id = addCardKind(t.db(), in);
        Query q(t.db(), "SELECT kaleixing, jifen, shuoming, jifencz, bz, spdzoption, spdz, spdz_jkc, JFXX, JFSX FROM hycard WHERE id = :id",
                {{":id", id}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("金卡"));
        QCOMPARE(Rate::fromDb(q.value(1)).toDouble(), 50.0);
        QCOMPARE(q.value(2).toString(), QStringLiteral("消费50元积一分"));
        QCOMPARE(q.value(3).toInt(), 2);
        QCOMPARE(q.value(4).toString(), QStringLiteral("按消费金额的比例积分"));
        // spdzoption is 0 because the input's priceOption was left at its default.
        QCOMPARE(q.value(5).toInt(), 0);
        QCOMPARE(Rate::fromDb(q.value(6)).toDouble(), 0.8);
        QCOMPARE(Rate::fromDb(q.value(7)).toDouble(), 0.9);
        // JFSX, read as points, keeps the open upper bound -1.
        QCOMPARE(Points::fromDb(q.value(9)).toDouble(), -1.0);
        // Adding a kind writes exactly one log row naming it.
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content = '新增了会员卡类型：金卡'"), 1);
    }

    // Two counters both pass the name check; the database refuses the second save of the name, whatever its
    // letter case, and the dialog's message names the reason.
    void duplicateNameFromAnotherCounterIsRefused()
    {
        test::TestDatabase t;
        const CardKindInput in = kind("VIP", "0", "-1", "50");
        // The check passes before the rival row exists, so only the database itself can refuse the
        // later save.
        QCOMPARE(checkCardKind(t.db(), in, nullptr), QString());
        // Written directly, without any check, in lower case, as another counter's save would land
        // between the check and this save.
        exec(t.db(), "INSERT INTO hycard (kaleixing, jifen, JFXX, JFSX, jffs) VALUES ('vip', 100000, 0, -10000, 0)");
        bool refused = false;
        try {
            addCardKind(t.db(), in);
        } catch (const DbError &) {
            refused = true;
        }
        QVERIFY(refused);
        // Only the rival row remains, and no log row was written for the refused add.
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hycard"), 1);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content LIKE '新增了会员卡类型%'"), 0);
        // cardKindSaveFailure gives the duplicate message when the name clashes without regard to
        // case, and otherwise returns the fallback text passed in, here "x".
        QCOMPARE(cardKindSaveFailure(t.db(), in.name, 0, QStringLiteral("x")), QStringLiteral("会员类型不能重复"));
        QCOMPARE(cardKindSaveFailure(t.db(), QStringLiteral("金卡"), 0, QStringLiteral("x")), QStringLiteral("x"));
    }

    void renameCarriesToMembers()
    {
        test::TestDatabase t;
        const qint64 silver = addCardKind(t.db(), kind("银卡", "0", "100"));
        const qint64 other = addCardKind(t.db(), kind("铜卡", "200", "300"));
        for (int i = 0; i < 3; ++i)
            addMember(t.db(), silver, "银卡");
        addMember(t.db(), other, "铜卡");
        // Renaming rewrites the cardkind text of every member whose cardkindno is the renamed
        // kind: three rows change, while the 铜卡 member is left alone.
        updateCardKind(t.db(), silver, kind("金卡", "0", "100"));
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy WHERE cardkind = '金卡' AND cardkindno = :k", {{":k", silver}}), 3);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy WHERE cardkind = '铜卡'"), 1);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content = '修改了会员卡类型：金卡' AND leixing = '基本操作'"), 1);
        // An unchanged save still writes the kind's name into its members.
        exec(t.db(), "UPDATE hy SET cardkind = 'stale' WHERE cardkindno = :k", {{":k", other}});
        // Saving 铜卡 with identical values still rewrites its members, replacing the 'stale' text.
        updateCardKind(t.db(), other, kind("铜卡", "200", "300"));
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy WHERE cardkind = '铜卡'"), 1);
    }

    void failedRenameChangesNothing()
    {
        test::TestDatabase t;
        const qint64 silver = addCardKind(t.db(), kind("银卡", "0", "100"));
        addMember(t.db(), silver, "银卡");
        // From here on every UPDATE of hy fails, so the member step of the rename throws.
        test::failOn(t.db(), "hy", "UPDATE");
        QVERIFY_THROWS_EXCEPTION(DbError, updateCardKind(t.db(), silver, kind("金卡", "0", "100")));
        // The kind keeps its old name and no log row exists, so neither the kind update nor the
        // log survives the failed member update.
        QCOMPARE(loadCardKind(t.db(), silver)->name, QStringLiteral("银卡"));
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content LIKE '修改了会员卡类型%'"), 0);
    }

    void memberPriceKeepsFactors()
    {
        test::TestDatabase t;
        CardKindInput in = kind("A", "0", "-1");
        in.serviceFactor = test::rate("0.7");
        const qint64 id = addCardKind(t.db(), in);
        // With priceOption 1 the stored service factor stays 0.7 even though the input now carries
        // 0.5.
        in.priceOption = 1;
        in.serviceFactor = test::rate("0.5");
        updateCardKind(t.db(), id, in);
        const CardKindRow row = *loadCardKind(t.db(), id);
        QCOMPARE(row.priceOption, 1);
        QCOMPARE(row.serviceFactor, test::rate("0.7"));
    }

    void deleteCardKinds()
    {
        test::TestDatabase t;
        const qint64 held = addCardKind(t.db(), kind("A", "0", "100"));
        const qint64 free = addCardKind(t.db(), kind("B", "200", "300"));
        addMember(t.db(), held, "A");
        // A bonus rule pointing at kind B does not stop B's deletion, and the rule row outlives
        // it, as the last check shows.
        exec(t.db(), "INSERT INTO chongmoneygz (xiaxian, shangxian, zengsong, cardkindno) VALUES (0, 100, 10, :k)", {{":k", free}});
        // Deletion is refused only while a member holds the kind; a kind without members gets an
        // empty refusal.
        QCOMPARE(cardKindDeleteRefusal(t.db(), held), QStringLiteral("会员中存在该类型的会员卡，不能删除"));
        QCOMPARE(cardKindDeleteRefusal(t.db(), free), QString());
        deleteCardKind(t.db(), free, "B");
        QVERIFY(!loadCardKind(t.db(), free));
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content = '删除了会员卡类型：B'"), 1);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM chongmoneygz WHERE cardkindno = :k", {{":k", free}}), 1);
    }

    void gradeChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("message");
        // " vip " clashes with VIP and is reported even though its bounds are empty, so the name
        // is checked first. "incomplete" has a blank upper bound. Grade names are limited to ten
        // characters.
        QTest::newRow("duplicate first") << " vip "
                                         << ""
                                         << ""
                                         << "1"
                                         << "会员等级名称不能重复";
        QTest::newRow("incomplete") << "金"
                                    << "0"
                                    << " "
                                    << "1"
                                    << "请把选项填写完整";
        QTest::newRow("longer than CardDJ") << "一二三四五六七八九十一"
                                            << "200"
                                            << "300"
                                            << "1"
                                            << "会员等级名称不能超过10个字符";
        QTest::newRow("ten characters fit") << "一二三四五六七八九十"
                                            << "200"
                                            << "300"
                                            << "1"
                                            << "";
        // Unlike card kinds, a lower bound of -1 is refused for grades, while -1 still serves as
        // an open upper bound.
        QTest::newRow("bounds") << "金"
                                << "-1"
                                << "300"
                                << "1"
                                << "输入的上下线有误";
        QTest::newRow("upper not above") << "金"
                                         << "300"
                                         << "300"
                                         << "1"
                                         << "上线积分不能小于下线积分";
        // Rates of 0 and 1.5 are refused; 1 passes in the range rows.
        QTest::newRow("rate 0") << "金"
                                << "200"
                                << "300"
                                << "0"
                                << "消费折扣输入有误！！！";
        QTest::newRow("rate 1.5") << "金"
                                  << "200"
                                  << "300"
                                  << "1.5"
                                  << "消费折扣输入有误！！！";
        // VIP covers 100 to 199. 50 to 150 puts the upper bound inside VIP, 50 to 250 encloses
        // VIP, and 100 with an open upper bound starts inside VIP.
        QTest::newRow("range") << "金"
                               << "50"
                               << "150"
                               << "1"
                               << "积分上线在VIP的区间里";
        QTest::newRow("contains") << "金"
                                  << "50"
                                  << "250"
                                  << "1"
                                  << "新增区间包含了VIP";
        QTest::newRow("contains whole") << "金"
                                        << "100"
                                        << "-1"
                                        << "1"
                                        << "积分下线在VIP的区间里";
    }
    void gradeChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QFETCH(QString, rate);
        QFETCH(QString, message);
        test::TestDatabase t;
        addGrade(t.db(), grade("VIP", "100", "199"));
        GradeInput in = grade(name, lower, upper);
        in.spendRate = rate;
        // nullptr means a new grade, so VIP's name and range count as clashes.
        QCOMPARE(checkGrade(t.db(), in, nullptr), message);
    }

    void gradeRenameMovesMembers()
    {
        test::TestDatabase t;
        GradeInput a = grade("A", "0", "100");
        a.spendRate = "0.8";
        a.minSpend = "50";
        const qint64 id = addGrade(t.db(), a);
        addGrade(t.db(), grade("C", "200", "300"));
        // Members get kind 0 and no kind name; only CardDJ matters here, and "a" is VIP's
        // lower-case twin of "A".
        addMember(t.db(), 0, "", "A");
        addMember(t.db(), 0, "", "a");
        addMember(t.db(), 0, "", "C");
        const GradeRow row = *loadGrade(t.db(), id);
        GradeInput edit = gradeInputOf(row);
        QCOMPARE(edit.spendRate, QStringLiteral("0.8"));
        edit.name = "B";
        // Passing the edited row skips A's own name and range, so renaming to B passes.
        QCOMPARE(checkGrade(t.db(), edit, &row), QString());
        updateGrade(t.db(), row, edit);
        // Both "A" and "a" became "B", so members are matched to the old grade name without regard
        // to case; the C member is untouched.
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy WHERE CardDJ = 'B'"), 2);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy WHERE CardDJ = 'C'"), 1);
        QCOMPARE(loadGrade(t.db(), id)->spendRate, test::rate("0.8"));
        // Grade edits write no log row.
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content LIKE '%等级%'"), 0);
    }

    void failedGradeRenameChangesNothing()
    {
        test::TestDatabase t;
        const qint64 id = addGrade(t.db(), grade("A", "0", "100"));
        addMember(t.db(), 0, "", "A");
        test::failOn(t.db(), "hy", "UPDATE");
        const GradeRow row = *loadGrade(t.db(), id);
        // hy updates fail from here on, so the member move throws and the grade keeps the name A.
        QVERIFY_THROWS_EXCEPTION(DbError, updateGrade(t.db(), row, grade("B", "0", "100")));
        QCOMPARE(loadGrade(t.db(), id)->name, QStringLiteral("A"));
    }

    void options()
    {
        test::TestDatabase t;
        IniStore &s = t.module().settings();
        // Defaults before anything is saved: automatic upgrade off and card input on.
        QCOMPARE(loadCardOptions(s).autoUpgrade, false);
        QCOMPARE(loadCardOptions(s).inputCard, true);
        QVERIFY(saveCardOptions(s, {true, false}));
        // A second IniStore opened from the same path proves that the values reached the file,
        // stored as "1" and "0" under HyCark.
        IniStore reread(s.path());
        QCOMPARE(reread.readString("HyCark", "autoUdp"), QStringLiteral("1"));
        QCOMPARE(reread.readString("HyCark", "IsInputCard"), QStringLiteral("0"));

        // The dialog offers goods categories while the running system still works by card kind.
        QCOMPARE(loadPointsOptions(s).mode, 1);
        // The module starts at 0 while the stored option reads 1; saving sets both the module
        // fields and JiFenFangShi in the file.
        QCOMPARE(t.module().PointsMode, 0);
        QVERIFY(savePointsOptions(t.module(), {1, true}));
        QCOMPARE(t.module().PointsMode, 1);
        QVERIFY(t.module().DiscountEarnsPoints);
        QCOMPARE(IniStore(s.path()).readInteger("option", "JiFenFangShi", 0), 1);
    }
};

QTEST_GUILESS_MAIN(TestCardKinds)
#include "tst_cardkinds.moc"
