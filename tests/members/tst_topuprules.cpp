/*
 * Tests the top-up bonus rules on a throwaway database that each test builds for itself. The tests
 * cover the rule dialog's validation (checkTopUpRule), adding, editing and deleting rules in the
 * fixed and ratio tables, the saved choice between the two tables, and bonus lookup for one card
 * kind. Card kinds and rules are added with the fixture helpers. The tests then compare refusal
 * texts, stored values and SQL row counts. insertTopUpRule and updateTopUpRule take the rule that
 * an accepted checkTopUpRule returned, so a check always comes first.
 */
#include "members/topuprules.h"
#include "support/testdatabase.h"
#include "topupfixture.h"

#include <QtTest>

using namespace hy;
using namespace hy::test::topup;

class TestTopUpRules : public QObject {
    Q_OBJECT

private slots:
    // The rule dialog's checks in their order, against gold 1000..3000 (fixed) and gold 100..-1 (ratio).
    void ruleDialogChecks_data()
    {
        // ratio picks the ratio table over the fixed one; lower, upper and value are the dialog's
        // raw text; an empty refusal means the entry is accepted.
        QTest::addColumn<bool>("ratio");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("kind"); // "gold", "silver" or "" (none chosen)
        QTest::addColumn<QString>("refusal");
        // Lower 1 and upper 2 are in order here, so the only refusal left is the missing card
        // kind.
        QTest::newRow("no card kind") << false << "1"
                                      << "2"
                                      << "3"
                                      << ""
                                      << "请选择卡类型";
        // Upper equal to lower gets the same refusal as upper below lower: the upper must be
        // strictly greater.
        QTest::newRow("upper equal lower") << false << "5000"
                                           << "5000"
                                           << "3"
                                           << "gold"
                                           << "上线应该大于下线";
        QTest::newRow("upper below lower") << false << "6000"
                                           << "5000"
                                           << "3"
                                           << "gold"
                                           << "上线应该大于下线";
        // The spaces around -1 are ignored, and -1 means no upper bound; 5000..open misses the
        // fixed 1000..3000, and the ratio rule 100..-1 is not checked because it sits in the other
        // table.
        QTest::newRow("open upper passes") << false << "5000"
                                           << " -1 "
                                           << "3"
                                           << "gold"
                                           << "";
        QTest::newRow("lower inside") << false << "2000"
                                      << "4000"
                                      << "3"
                                      << "gold"
                                      << "充值下线在1000至3000的区间里";
        // An upper of 1000 that touches the existing lower of 1000 counts as inside, so range ends
        // are inclusive.
        QTest::newRow("upper inside") << false << "500"
                                      << "1000"
                                      << "3"
                                      << "gold"
                                      << "充值上线在1000至3000的区间里";
        QTest::newRow("contains") << false << "500"
                                  << "4000"
                                  << "3"
                                  << "gold"
                                  << "新增区间包含了区间1000至3000";
        // An open range is also checked for overlap: its lower, 3000, is the existing upper, so it
        // is refused as inside.
        QTest::newRow("open range over a bounded one") << false << "3000"
                                                       << "-1"
                                                       << "3"
                                                       << "gold"
                                                       << "充值下线在1000至3000的区间里";
        // The same range is accepted for silver, because overlap is only checked among rules of
        // the same card kind.
        QTest::newRow("other card kind") << false << "2000"
                                         << "4000"
                                         << "3"
                                         << "silver"
                                         << "";
        // Lower 5000 also lies inside 100..-1, but the refusal for a second open range is the one
        // reported.
        QTest::newRow("second open range") << true << "5000"
                                           << "-1"
                                           << "0.1"
                                           << "gold"
                                           << "您已经有最大上线了，不能再增加最大上线";
        QTest::newRow("bounded range reaching the open one") << true << "50"
                                                             << "150"
                                                             << "0.1"
                                                             << "gold"
                                                             << "充值上线在100至-1的区间里";
        // 99.99 stays below the open range's lower of 100, so the entry fits.
        QTest::newRow("below the open one") << true << "0"
                                            << "99.99"
                                            << "0.1"
                                            << "gold"
                                            << "";
        QTest::newRow("letters in lower") << false << "abc"
                                          << "10"
                                          << "3"
                                          << "gold"
                                          << "充值下限应为不小于0的金额";
        QTest::newRow("negative upper") << false << "1"
                                        << "-2"
                                        << "3"
                                        << "gold"
                                        << "充值上限应为金额，无穷大填写-1";
        QTest::newRow("negative gift") << false << "1"
                                       << "2"
                                       << "-3"
                                       << "gold"
                                       << "赠送金额应为不小于0的金额";
        // In the ratio table the value is a rate, so a bad value gets a rate message instead of
        // the gift-amount one.
        QTest::newRow("ratio letters") << true << "1"
                                       << "2"
                                       << "x"
                                       << "gold"
                                       << "赠送比率应为不小于0的数字，例0.1表示赠送10%";
    }
    // Each row gets a fresh database with gold fixed 1000..3000 (gift 400) and gold ratio
    // 100..open (rate 0.1); the final std::nullopt checks the entry as a new rule, with no
    // existing id left out.
    void ruleDialogChecks()
    {
        QFETCH(bool, ratio);
        QFETCH(QString, lower);
        QFETCH(QString, upper);
        QFETCH(QString, value);
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 gold = addCardKind(db, QStringLiteral("金卡"));
        const qint64 silver = addCardKind(db, QStringLiteral("银卡"));
        addFixedRule(db, gold, "1000", "3000", "400");
        addRatioRule(db, gold, "100", "-1", 0.1);
        // The card kind stays unset for the "" rows, which gives the card-kind refusal.
        TopUpRuleEntry e{lower, upper, value, std::nullopt};
        if (kind == u"gold")
            e.cardKindId = gold;
        else if (kind == u"silver")
            e.cardKindId = silver;
        const TopUpRuleCheck c = checkTopUpRule(db, ratio ? TopUpBonusTable::Ratio : TopUpBonusTable::Fixed, e, std::nullopt);
        QCOMPARE(c.refusal, refusal);
    }

    // Editing a rule leaves that rule out of the overlap check, rounds the rate to two decimals,
    // keeps bianhao and writes only to the ratio table, chongmoneybl.
    void editKeepsItsOwnRangeOutAndTouchesOneTable()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 gold = addCardKind(db, QStringLiteral("金卡"));
        addRatioRule(db, gold, "1000", "3000", 0.1);
        addRatioRule(db, gold, "5000", "-1", 0.2);
        const qint64 id = ScalarIntegerOf(db, "SELECT id FROM chongmoneybl WHERE XiaXian = 10000000");
        // A known bianhao is set so the test can show that the update keeps it.
        exec(db, QStringLiteral("UPDATE chongmoneybl SET bianhao = 'R1' WHERE id = :id"), {{":id", id}});
        const TopUpRuleEntry widened{QStringLiteral("1000"), QStringLiteral("3500"), QStringLiteral("0.126"), gold};
        // as a new rule it clashes with itself; as the edit of that rule it fits
        QCOMPARE(checkTopUpRule(db, TopUpBonusTable::Ratio, widened, std::nullopt).refusal, QStringLiteral("充值下线在1000至3000的区间里"));
        // Passing the rule's own id makes the check skip that rule, so the widened 1000..3500 no
        // longer clashes with itself.
        const TopUpRuleCheck c = checkTopUpRule(db, TopUpBonusTable::Ratio, widened, id);
        QVERIFY(c.accepted());
        updateTopUpRule(db, TopUpBonusTable::Ratio, id, c.rule);
        const TopUpRule stored = *topUpRuleById(db, TopUpBonusTable::Ratio, id);
        QCOMPARE(stored.upper, m("3500"));
        QCOMPARE(stored.ratio, Rate::fromUnits(1300)); // 0.13: written with two decimals
        QCOMPARE(stored.bianhao, QStringLiteral("R1"));
        QCOMPARE(topUpRuleValueText(TopUpBonusTable::Ratio, stored), QStringLiteral("0.13"));
        // The fixed table, chongmoneygz, still has no rows, so the ratio update touched nothing
        // else.
        QCOMPARE(ScalarIntegerOf(db, "SELECT COUNT(*) FROM chongmoneygz"), 0);
        // The lookup at 2000 finds the edited range, and the description shows the new upper and
        // 13%.
        QCOMPARE(GetTopUpBonus(db, m("2000"), TopUpBonusTable::Ratio, gold).description, QStringLiteral("充值在1000到3500之间赠送13%"));

        // a new rule gets an empty number; delete removes that row only
        const TopUpRuleCheck added =
            checkTopUpRule(db, TopUpBonusTable::Fixed, {QStringLiteral("10.005"), QStringLiteral("-1"), QStringLiteral("5"), gold}, std::nullopt);
        QVERIFY(added.accepted());
        // The insert returns the new row's id, which the read-back and the delete below use.
        const qint64 fixedId = insertTopUpRule(db, TopUpBonusTable::Fixed, added.rule);
        const TopUpRule f = *topUpRuleById(db, TopUpBonusTable::Fixed, fixedId);
        // A lower of 10.005 is stored as 10.01, so a half cent is rounded up to two decimals.
        QCOMPARE(f.lower, m("10.01"));
        QCOMPARE(f.upper, m("-1"));
        QCOMPARE(f.bianhao, QString());
        deleteTopUpRule(db, TopUpBonusTable::Fixed, fixedId);
        // The delete empties the fixed table and leaves both ratio rows in place.
        QCOMPARE(ScalarIntegerOf(db, "SELECT COUNT(*) FROM chongmoneygz"), 0);
        QCOMPARE(ScalarIntegerOf(db, "SELECT COUNT(*) FROM chongmoneybl"), 2);
    }

    // The bonus table choice is stored as the xtsz setting 充值方式. In the cases here, an empty
    // value, "0" and "1" read as Fixed, and "-1" and "-0.5" read as Ratio.
    void bonusSwitch()
    {
        test::TestDatabase t;
        Database &db = t.db();
        setMode(db, QString());
        QCOMPARE(readTopUpBonusTable(db), TopUpBonusTable::Fixed);
        saveTopUpBonusTable(db, TopUpBonusTable::Ratio);
        QCOMPARE(ScalarTextOf(db, "SELECT szvalue FROM xtsz WHERE szname = '充值方式'"), QStringLiteral("-1"));
        QCOMPARE(readTopUpBonusTable(db), TopUpBonusTable::Ratio);
        saveTopUpBonusTable(db, TopUpBonusTable::Fixed);
        // A second save updates the existing setting row and does not add another.
        QCOMPARE(ScalarIntegerOf(db, "SELECT COUNT(*) FROM xtsz WHERE szname = '充值方式'"), 1);
        QCOMPARE(ScalarTextOf(db, "SELECT szvalue FROM xtsz WHERE szname = '充值方式'"), QStringLiteral("1"));
        setMode(db, QStringLiteral("0"));
        QCOMPARE(readTopUpBonusTable(db), TopUpBonusTable::Fixed); // one reading for the top-up and its rule window
        setMode(db, QStringLiteral("-0.5"));
        QCOMPARE(readTopUpBonusTable(db), TopUpBonusTable::Ratio);
    }

    // Bonus lookup only uses rules of the card kind asked for, and a top-up with no matching rule
    // gives a "0" bonus with the no-bonus description.
    void bonusOfOneCardKindOnly()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 gold = addCardKind(db, QStringLiteral("金卡"));
        const qint64 silver = addCardKind(db, QStringLiteral("银卡"));
        addFixedRule(db, silver, "0", "-1", "50");
        // Only silver has a rule so far, and its 0..open range does not apply to gold.
        const TopUpBonus none = GetTopUpBonus(db, m("300"), TopUpBonusTable::Fixed, gold);
        QVERIFY(!none.found);
        QCOMPARE(none.bonusText(), QStringLiteral("0"));
        QCOMPARE(none.description, QStringLiteral("不再赠送区间内，无优惠充值"));
        addFixedRule(db, gold, "100", "200", "50");
        addFixedRule(db, gold, "500", "-1", "300");
        QCOMPARE(GetTopUpBonus(db, m("300"), TopUpBonusTable::Fixed, gold).description, QStringLiteral("充值在100到200之间赠送50"));
        // 600 falls into the open 500..-1 range, so the fixed gift of 300 applies.
        QCOMPARE(GetTopUpBonus(db, m("600"), TopUpBonusTable::Fixed, gold).bonusText(), QStringLiteral("300"));
        // Both card kinds are listed as name and id pairs, gold first.
        QCOMPARE(loadCardKindChoices(db), (QVector<QPair<QString, qint64>>{{QStringLiteral("金卡"), gold}, {QStringLiteral("银卡"), silver}}));
    }

private:
    // Returns -1 when the query yields no row, so a missing row never passes as a count of 0.
    static qint64 ScalarIntegerOf(Database &db, const char *sql)
    {
        Query q(db, QString::fromUtf8(sql));
        q.exec();
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    // Returns a null QString when the query yields no row.
    static QString ScalarTextOf(Database &db, const char *sql)
    {
        Query q(db, QString::fromUtf8(sql));
        q.exec();
        return q.next() ? q.value(0).toString() : QString();
    }
};

QTEST_MAIN(TestTopUpRules)
#include "tst_topuprules.moc"
