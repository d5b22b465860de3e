/*
 * Tests the single commit of a member sale against a fresh test database per case. Each case seeds
 * a shop with test::seedSaleShop, builds a SaleRequest with saleOf, sets its payment through a
 * jzmx helper, and then calls either commitSale, which returns the result directly, or bookSale,
 * which returns an outcome with a status and a message. Assertions read back the xs head, the
 * xsjiezhang checkout and the xsc line rows, plus the member row through the helpers in the
 * anonymous namespace. init resets the global AutoUpgradeCardKind before each run, so only the
 * card-kind test turns it on. Refusal and failure cases also check that all three sale tables stay
 * empty and that the member's figures and stock are unchanged.
 */
#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/smsqueue.h"
#include "members/memberdesk.h"
#include "members/memberrules.h"
#include "sales/membersalelines.h"
#include "sales/pricing.h"
#include "sales/productinfo.h"
#include "sales/salecommit.h"
#include "sales/salereceipt.h"
#include "support/points.h"
#include "support/salerequest.h"
#include "support/quantities.h"
#include "support/rates.h"
#include "support/saleshop.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;
using hy::test::saleOf;

// Registers Jzmx with the meta-type system so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(hy::Jzmx)

namespace {

// Dereferences the optional from Money::parse without a check, so only literals that are known to
// parse may be passed.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// The table name is appended to the SQL text as it stands; this file passes only fixed table
// names.
qint64 count(Database &db, const char *table) { return ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)); }

// A snapshot of one member's figures, taken before and after a sale so that the two can be
// compared field by field.
struct Figures {
    Money ye, vouchers;
    double points = 0, accumulated = 0;
    qint64 kind = 0;
    QString kindName;
};

Figures figures(Database &db, qint64 id)
{
    // Dereferences the record without a check, so the member id must exist.
    const MemberRecord r = *memberById(db, id);
    // The card kind's name is read separately from the CardKind column of hy, next to the number
    // held in cardkindno.
    Query q(db, QStringLiteral("SELECT CardKind FROM hy WHERE id = :id"), {{":id", id}});
    q.exec();
    // The result of next() is not checked; with no row, value(0) is an invalid QVariant and the
    // name becomes an empty string.
    q.next();
    // The braces follow the field order of Figures: balance, vouchers, points, accumulated points,
    // kind number, kind name.
    return {r.ye, r.DaiJQ, r.jifen.toDouble(), r.LeiJJF.toDouble(), r.cardkindno, q.value(0).toString()};
}

// Converts the stock to double so that QCOMPARE can use plain literals such as 2.0.
double stockOf(Database &db, qint64 product) { return test::stockOf(db, product).toDouble(); }

// Used by every refusal and failure case: the head, checkout and line tables must all still be
// empty.
void expectNothingStored(Database &db)
{
    QCOMPARE(count(db, "xs"), 0);
    QCOMPARE(count(db, "xsjiezhang"), 0);
    QCOMPARE(count(db, "xsc"), 0);
}

// Builds the card, voucher and cash split that jzmxMixed takes.
MixedAmounts mixed(Money card, Money voucher, Money cash)
{
    MixedAmounts a;
    a.card = card;
    a.voucher = voucher;
    a.cash = cash;
    return a;
}

} // namespace

// The one commit of a sale: what each payment kind writes, the member's figures, the card-kind upgrade,
// stock, the checks against the member row as it is now, and the rollback of a failed statement.
class TestSaleCommit : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before each test function and each data row, so a row that turns the global
    // switch on cannot leak into later cases.
    void init() { AutoUpgradeCardKind = false; }

    void eachPaymentKind_data()
    {
        QTest::addColumn<Jzmx>("payment");
        QTest::addColumn<QString>("jzlx");
        QTest::addColumn<Money>("balanceAfter");
        QTest::addColumn<Money>("vouchersAfter");
        QTest::addColumn<Money>("change");
        QTest::addColumn<QString>("cardNumber");
        // Three 护发素 at 19.50: 58.50, five points at 10 yuan a point.
        const Money due = m("58.5");
        // The card pays it all: the balance goes from 100 to 100 − 58.50 = 41.50, the 20 in
        // vouchers stays, and there is no change.
        QTest::newRow("member card") << jzmxMemberCard(due) << "会员卡结账" << m("41.5") << m("20") << Money() << "";
        // 100 is received in cash, so the change is 100 − 58.50 = 41.50 and the card balance stays
        // at 100.
        QTest::newRow("cash") << jzmxCash(due, m("100")) << "现金结账" << m("100") << m("20") << m("41.5") << "";
        // The stored card number keeps only the last four digits, with a star for each of the
        // twelve digits before them.
        QTest::newRow("credit card") << jzmxCredit(due, QStringLiteral("6222 0212 3456 7890")) << "信用卡结账" << m("100") << m("20") << Money()
                                     << "************7890";
        // 30 by card, 10 in vouchers and 20 in cash make 60 against 58.50. The balance becomes 100
        // − 30 = 70, the vouchers 20 − 10 = 10, and the change 60 − 58.50 = 1.50.
        QTest::newRow("mixed") << jzmxMixed(due, mixed(m("30"), m("10"), m("20")), QString()) << "联合结账" << m("70") << m("10") << m("1.5") << "";
    }
    void eachPaymentKind()
    {
        QFETCH(Jzmx, payment);
        QFETCH(QString, jzlx);
        QFETCH(Money, balanceAfter);
        QFETCH(Money, vouchersAfter);
        QFETCH(Money, change);
        QFETCH(QString, cardNumber);
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        SaleRequest r = saleOf(t.db(), s.member, {{s.conditioner, 3}});
        r.payment = payment;
        // commitSale is used where the sale must succeed; its result carries the new sale id and
        // the figures before and after.
        const SaleCommitResult res = commitSale(t.db(), r, RouteProfile::memberSale());

        Query xs(t.db(), QStringLiteral("SELECT hycardno, hymingcheng, hybianhao, state, jine, jifen, yhjine, zytc, zyid, KeHPJ FROM xs"));
        xs.exec();
        // Exactly one head row must exist, which the !xs.next() check below confirms.
        QVERIFY(xs.next());
        QCOMPARE(xs.value(0).toString(), QStringLiteral("000000000000123"));
        QCOMPARE(xs.value(1).toString(), QStringLiteral("张三"));
        QCOMPARE(xs.value(2).toLongLong(), s.member);
        // The head stores the text of the member's points rule as it stands.
        QCOMPARE(xs.value(3).toString(), QStringLiteral("消费10元积一分不满消费金额不积分"));
        QCOMPARE(Money::fromDb(xs.value(4)), m("58.5"));
        // 58.50 at one point per 10 yuan gives 5 points, and the remaining 8.50 earns none. The
        // column holds ten-thousandths, so it reads 50000.
        QCOMPARE(xs.value(5).toLongLong(), 50000); // 5 points
        // yhjine stays zero because the line's factors are 1 and nothing is taken off.
        QCOMPARE(Money::fromDb(xs.value(6)), Money());
        QVERIFY(!xs.next());

        Query c(t.db(), QStringLiteral("SELECT xsid, hybianhao, jzlx, xfjine, gkzhifu, zhaoling, chuzhika, xianjine, daijinequan, xinyongka, "
                                       "yhkkh, bcye, scye FROM xsjiezhang"));
        c.exec();
        QVERIFY(c.next());
        // The checkout row points back to the head through xsid, which must be the id returned by
        // the commit.
        QCOMPARE(c.value(0).toLongLong(), res.saleId);
        QCOMPARE(c.value(1).toLongLong(), s.member);
        QCOMPARE(c.value(2).toString(), jzlx);
        QCOMPARE(Money::fromDb(c.value(3)), m("58.5"));
        // gkzhifu is 58.50 in every row, including the cash row where 100 was received, so it
        // holds what was paid after change.
        QCOMPARE(Money::fromDb(c.value(4)), m("58.5"));
        QCOMPARE(Money::fromDb(c.value(5)), change);
        // The four payment parts are stored exactly as the Jzmx carried them, so each row checks
        // them against its own payment.
        QCOMPARE(Money::fromDb(c.value(6)), payment.chuzhika);
        QCOMPARE(Money::fromDb(c.value(7)), payment.xianjine);
        QCOMPARE(Money::fromDb(c.value(8)), payment.daijinequan);
        QCOMPARE(Money::fromDb(c.value(9)), payment.xinyongka);
        QCOMPARE(c.value(10).toString(), cardNumber);
        // bcye is the balance after the sale, and scye below is the balance before it, which is
        // 100 in every row.
        QCOMPARE(Money::fromDb(c.value(11)), balanceAfter);
        QCOMPARE(Money::fromDb(c.value(12)), Money::fromYuan(100));

        Query l(t.db(), QStringLiteral("SELECT pid, spbianhao, danjia, shuliang, zhekou, Flzhekou, jine, avgjia FROM xsc"));
        l.exec();
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toLongLong(), res.saleId);
        QCOMPARE(l.value(1).toLongLong(), s.conditioner);
        QCOMPARE(Money::fromDb(l.value(2)), m("19.5"));
        QCOMPARE(Quantity::fromDb(l.value(3)), test::q("3"));
        // Both factor columns use the ten-thousandths scale, so 10000 means a rate of 1.
        QCOMPARE(l.value(4).toLongLong(), 10000); // rates of 1
        QCOMPARE(l.value(5).toLongLong(), 10000);
        QCOMPARE(Money::fromDb(l.value(6)), m("58.5"));
        QCOMPARE(Money::fromDb(l.value(7)), Money::fromYuan(10));
        QVERIFY(!l.next());

        // The member row must agree with the checkout row: the balance and vouchers come from the
        // data row, and the points are the same in every row.
        const Figures f = figures(t.db(), s.member);
        QCOMPARE(f.ye, balanceAfter);
        QCOMPARE(f.vouchers, vouchersAfter);
        // The member starts with 0 points and 95 accumulated, so the 5 earned give 5 and 100.
        QCOMPARE(f.points, 5.0);
        QCOMPARE(f.accumulated, 100.0);
        // The seeded conditioner stock of 5 drops by the 3 sold to 2.
        QCOMPARE(stockOf(t.db(), s.conditioner), 2.0);
        // The returned result repeats the stored figures, so the receipt and message code can use
        // it without reading the database again.
        QCOMPARE(res.balanceBefore, Money::fromYuan(100));
        QCOMPARE(res.balanceAfter, balanceAfter);
        QCOMPARE(res.vouchersAfter, vouchersAfter);
        QCOMPARE(res.pointsAfter, test::pt("5"));
    }

    void cardKindUpgradesWithAccumulatedPoints_data()
    {
        QTest::addColumn<bool>("autoUpgrade");
        QTest::addColumn<bool>("cardless");
        QTest::addColumn<QString>("kind");
        // With the switch on, the silver member passes silver's bound and moves to gold. With it
        // off, the member stays silver.
        QTest::newRow("switch on") << true << false << "金卡";
        QTest::newRow("switch off") << false << false << "银卡";
        // The member with no card kind keeps none even with the switch on, so the name is empty
        // and the kind number is 0.
        QTest::newRow("member without a card kind") << true << true << "";
    }
    void cardKindUpgradesWithAccumulatedPoints()
    {
        QFETCH(bool, autoUpgrade);
        QFETCH(bool, cardless);
        QFETCH(QString, kind);
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        const qint64 who = cardless ? s.noCard : s.member;
        // Both members start at 950000, which is 95 in ten-thousandths, so this sale's 10 points
        // take them past 100.
        exec(t.db(), QStringLiteral("UPDATE hy SET LeiJJF = 950000 WHERE id = :id"), {{":id", who}});
        AutoUpgradeCardKind = autoUpgrade;
        // Two 洗发水: 100 yuan, 10 points, 95 + 10 accumulated passes 银卡's upper bound of 100.
        SaleRequest r = saleOf(t.db(), who, {{s.shampoo, 2}});
        // For the cardless member, the head's points are set directly to the same 10 points.
        if (cardless)
            r.head.points = test::pt("10"); // typed into the points box
        // Cash for the full amount, so only the points and the card kind change on the member row.
        r.payment = jzmxCash(r.head.amount, r.head.amount);
        const SaleCommitResult res = commitSale(t.db(), r, RouteProfile::memberSale());
        const Figures f = figures(t.db(), who);
        // The accumulated points rise from 95 by 10 to 105 in every row, whatever the switch says.
        QCOMPARE(f.accumulated, 105.0);
        QCOMPARE(f.kindName, kind);
        QCOMPARE(f.kind, kind == u"金卡" ? s.gold : kind == u"银卡" ? s.silver : 0);
        // cardKindChanged is true only when the switch is on and the member has a card kind to
        // move from.
        QCOMPARE(res.cardKindChanged, autoUpgrade && !cardless);
    }

    void stockMovesForGoodsOnly()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // The haircut's stock is set to 4 so that an unchanged 4 afterwards shows that the sale
        // did not move it.
        exec(t.db(), QStringLiteral("UPDATE sp SET shuliang = :q WHERE id = :id"), {{":q", test::q("4").toDb()}, {":id", s.haircut}});
        SaleRequest r = saleOf(t.db(), s.member, {{s.shampoo, 2}, {s.haircut, 1}});
        r.payment = jzmxCash(r.head.amount, r.head.amount);
        commitSale(t.db(), r, RouteProfile::memberSale());
        // The shampoo's seeded stock of 10 drops by 2. The haircut keeps 4, yet both lines are
        // still stored.
        QCOMPARE(stockOf(t.db(), s.shampoo), 8.0);
        QCOMPARE(stockOf(t.db(), s.haircut), 4.0);
        QCOMPARE(count(t.db(), "xsc"), 2);
    }

    // The screen's balance may be old: the commit checks the card and voucher parts against the row as it
    // is when the sale is written.
    void staleScreenNeverOverdraws_data()
    {
        // Money columns hold ten-thousandths: 100000 is 10 yuan, 50000 is 5.
        QTest::addColumn<QString>("change");
        QTest::addColumn<Jzmx>("payment");
        QTest::addColumn<QString>("message");
        // The balance is cut to 10 yuan (100000), below the 58.50 asked of the card.
        QTest::newRow("balance spent elsewhere") << "UPDATE hy SET ye = 100000 WHERE id = :id" << jzmxMemberCard(m("58.5"))
                                                 << "卡内剩余金额不足，请选择联合结账";
        // The vouchers are cut to 5 (50000), below the 10 the mixed payment takes from them.
        QTest::newRow("vouchers spent elsewhere") << "UPDATE hy SET DaiJQ = 50000 WHERE id = :id"
                                                  << jzmxMixed(m("58.5"), mixed(m("40"), m("10"), m("10")), QString())
                                                  << "卡内代金券金额不足，请选择联合结账";
        // Setting cardkindno to 0 makes the member cardless, and a cardless member cannot pay by
        // stored-value card.
        QTest::newRow("card kind taken away") << "UPDATE hy SET cardkindno = 0 WHERE id = :id" << jzmxMemberCard(m("58.5"))
                                              << "无卡客户，不能进行储值卡结账";
    }
    void staleScreenNeverOverdraws()
    {
        QFETCH(QString, change);
        QFETCH(Jzmx, payment);
        QFETCH(QString, message);
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        SaleRequest r = saleOf(t.db(), s.member, {{s.conditioner, 3}});
        r.payment = payment;
        // The member row is changed after the request is built, so the request still carries the
        // old figures.
        exec(t.db(), change, {{":id", s.member}});
        const Figures before = figures(t.db(), s.member);
        // bookSale reports the refusal as an outcome instead of letting it escape, so the test can
        // compare the status and the message.
        const SaleOutcome out = bookSale(t.db(), r, RouteProfile::memberSale());
        QCOMPARE(out.status, SaleOutcome::Status::Refused);
        QCOMPARE(out.message, message);
        expectNothingStored(t.db());
        const Figures after = figures(t.db(), s.member);
        QCOMPARE(after.ye, before.ye);
        QCOMPARE(after.vouchers, before.vouchers);
        QCOMPARE(after.points, before.points);
        // The seeded conditioner stock of 5 is untouched.
        QCOMPARE(stockOf(t.db(), s.conditioner), 5.0);
    }

    // A statement that fails anywhere in the commit leaves nothing behind, and the same sale can be booked
    // again afterwards.
    void failedStatementRollsEverythingBack_data()
    {
        // The step is kept as an int in the data table and compared as an int inside the hook.
        QTest::addColumn<int>("failAt");
        QTest::newRow("after the head") << int(CommitStep::Head);
        QTest::newRow("after the member") << int(CommitStep::Member);
        QTest::newRow("after the checkout") << int(CommitStep::Checkout);
        QTest::newRow("after a line") << int(CommitStep::Line);
        QTest::newRow("before the commit") << int(CommitStep::BeforeCommit);
    }
    void failedStatementRollsEverythingBack()
    {
        QFETCH(int, failAt);
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        SaleRequest r = saleOf(t.db(), s.member, {{s.shampoo, 1}, {s.conditioner, 1}});
        // The card pays it all, so a failure after the member step would otherwise have already
        // taken money from the balance.
        r.payment = jzmxMemberCard(r.head.amount);
        // The hook is called at each commit step; throwing DbError at the chosen step stands for a
        // statement that fails there.
        const SaleOutcome out = bookSale(t.db(), r, RouteProfile::memberSale(), [failAt](CommitStep step) {
            if (int(step) == failAt)
                throw DbError(QStringLiteral("injected"));
        });
        // A thrown database error is reported as Failed, not Refused, with the generic message.
        QCOMPARE(out.status, SaleOutcome::Status::Failed);
        QCOMPARE(out.message, QStringLiteral("添加失败"));
        expectNothingStored(t.db());
        const Figures f = figures(t.db(), s.member);
        QCOMPARE(f.ye, Money::fromYuan(100));
        QCOMPARE(f.points, 0.0);
        // The seeded figures come back unchanged: a balance of 100, no points, and 95 accumulated.
        QCOMPARE(f.accumulated, 95.0);
        QCOMPARE(stockOf(t.db(), s.shampoo), 10.0);
        // No transaction may be left open, or the booking below would run inside the abandoned
        // one.
        QVERIFY(!t.db().inTransaction());
        // The same request now books; 100 − (50 for the shampoo + 19.50 for the conditioner)
        // leaves 30.50.
        QVERIFY(bookSale(t.db(), r, RouteProfile::memberSale()).committed());
        QCOMPARE(count(t.db(), "xs"), 1);
        QCOMPARE(figures(t.db(), s.member).ye, m("30.5"));
    }

    // A statement the database itself refuses (a bill number wider than its column) rolls back the same way.
    void databaseRefusalRollsBack()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        SaleRequest r = saleOf(t.db(), s.member, {{s.shampoo, 1}});
        r.payment = jzmxMemberCard(r.head.amount);
        // A 60-character bill number that the database refuses to store.
        r.head.billNo = QString(60, u'1');
        const SaleOutcome out = bookSale(t.db(), r, RouteProfile::memberSale());
        // A refusal by the database itself takes the same path as the injected error: the status
        // is Failed and the message is the generic one.
        QCOMPARE(out.status, SaleOutcome::Status::Failed);
        QCOMPARE(out.message, QStringLiteral("添加失败"));
        expectNothingStored(t.db());
        QCOMPARE(figures(t.db(), s.member).ye, Money::fromYuan(100));
    }

    void badInputIsRefusedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        // Quantity, unbalanced parts and a wrong due amount each have their own message. The
        // range, sign and points faults give the generic message, but with the status Refused.
        QTest::newRow("quantity 0") << "quantity"
                                    << "数量填写不正确，请填写大于0的数字";
        QTest::newRow("parts do not add up") << "parts"
                                             << "支付金额不足，请填写正确的支付金额";
        QTest::newRow("payment for another amount") << "due"
                                                    << "支付金额不足，请填写正确的支付金额";
        QTest::newRow("amount beyond the range") << "range"
                                                 << "添加失败";
        QTest::newRow("negative card part") << "negative"
                                            << "添加失败";
        QTest::newRow("points not a number") << "points"
                                             << "添加失败";
    }
    void badInputIsRefusedBeforeAnythingIsWritten()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        SaleRequest r = saleOf(t.db(), s.member, {{s.shampoo, 1}});
        r.payment = jzmxMemberCard(r.head.amount);
        if (fault == u"quantity")
            r.draft.lines[0].quantity = Quantity();
        if (fault == u"parts") {
            r.payment = jzmxCash(r.head.amount, m("100"));
            r.payment.zhaoling = m("40"); // 100 received less 40 change is not the 50 charged
        }
        if (fault == u"due")
            r.payment = jzmxMemberCard(m("5"));
        if (fault == u"range") {
            // One yuan past kMaxSaleAmountYuan, with a cash payment that matches it so that only
            // the range is at fault.
            r.head.amount = Money::fromYuan(kMaxSaleAmountYuan + 1);
            r.payment = jzmxCash(r.head.amount, r.head.amount);
        }
        if (fault == u"negative") {
            // −10 by card plus 60 in cash adds up to the 50 due, so only the negative part is at
            // fault.
            r.payment = jzmxMixed(r.head.amount, mixed(m("-10"), Money(), m("60")), QString());
        }
        if (fault == u"points")
            r.head.points = Points::fromUnits(Points::kMaxUnits); // beyond the range
        const SaleOutcome out = bookSale(t.db(), r, RouteProfile::memberSale());
        // Every fault is refused before anything is written, so the balance stays 100 and the
        // tables stay empty.
        QCOMPARE(out.status, SaleOutcome::Status::Refused);
        QCOMPARE(out.message, message);
        expectNothingStored(t.db());
        QCOMPARE(figures(t.db(), s.member).ye, Money::fromYuan(100));
    }

    // Factors and commissions are stored with two decimals, halves away from zero; the commission of the
    // technician takes the card-checkout factor only when the member card pays.
    void storedRounding()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // Both commits share one database; each gives a new sale id, and the line query filters on
        // it through pid.
        for (bool byCard : {true, false}) {
            SaleRequest r = saleOf(t.db(), s.member, {{s.shampoo, 1}});
            // 0.125 is stored as 1300 (0.13), because the half rounds away from zero.
            r.draft.lines[0].memberFactor = test::rate("0.125");
            // The technician's commission is 0.886. With the card checkout factor 0.5 it is 0.443,
            // stored as 0.44; by cash it is 0.886, stored as 0.89.
            r.draft.lines[0].staff[Technician] = {s.staff, QStringLiteral("王五"), m("0.886")};
            // The apprentice's 2 goes to zytc3 unchanged in both passes; the card factor is not
            // applied to it.
            r.draft.lines[0].staff[Apprentice] = {s.staff, QStringLiteral("王五"), m("2")};
            r.draft.cardCheckoutFactor = test::rate("0.5");
            r.payment = byCard ? jzmxMemberCard(r.head.amount) : jzmxCash(r.head.amount, r.head.amount);
            const qint64 id = commitSale(t.db(), r, RouteProfile::memberSale()).saleId;
            Query l(t.db(), QStringLiteral("SELECT zhekou, zytc, zyid, zytc3 FROM xsc WHERE pid = :p"), {{":p", id}});
            l.exec();
            QVERIFY(l.next());
            QCOMPARE(l.value(0).toLongLong(), 1300); // 0.13
            QCOMPARE(Money::fromDb(l.value(1)), byCard ? m("0.44") : m("0.89"));
            QCOMPARE(l.value(2).toLongLong(), s.staff);
            QCOMPARE(Money::fromDb(l.value(3)), m("2"));
        }
    }

    // A line amount is the exact product of price, quantity and both factors, rounded once to cents (halves
    // away from zero): what the screens compute (the barcode and the line dialog's rule) is what the sale
    // stores. Expected values worked out with Python's decimal module.
    void lineAmountsExactToTheCent_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("amount"); // empty: beyond the money range, refused
        // Exact products whose cent fraction lies in [0.495, 0.5): a rounding to the ten-thousandth first
        // would charge a cent more.
        QTest::newRow("weighed 0.005 (0.06495)") << "12.99"
                                                 << "0.005"
                                                 << "1"
                                                 << "1"
                                                 << "0.06";
        QTest::newRow("8.517 (6723.40497)") << "789.41"
                                            << "8.517"
                                            << "1"
                                            << "1"
                                            << "6723.40";
        // 988.59 × 2.21 × 0.81 = 1769.674959, and the 0.4959 of a cent rounds down to 1769.67.
        QTest::newRow("two factors (1769.674959)") << "988.59"
                                                   << "2.21"
                                                   << "0.9"
                                                   << "0.9"
                                                   << "1769.67";
        QTest::newRow("three decimals (50.07495)") << "19.99"
                                                   << "2.505"
                                                   << "1"
                                                   << "1"
                                                   << "50.07";
        QTest::newRow("three decimals (28.96075)") << "23.45"
                                                   << "1.235"
                                                   << "1"
                                                   << "1"
                                                   << "28.96";
        // 37.8 × 0.3333 = 12.59874, which rounds up to 12.60.
        QTest::newRow("four decimals (12.59874)") << "37.8"
                                                  << "0.3333"
                                                  << "1"
                                                  << "1"
                                                  << "12.60";
        QTest::newRow("four decimals and a discount (41.29537425)") << "15.99"
                                                                    << "2.7185"
                                                                    << "0.95"
                                                                    << "1"
                                                                    << "41.30";
        QTest::newRow("category factor (4.274055)") << "6.66"
                                                    << "0.755"
                                                    << "1"
                                                    << "0.85"
                                                    << "4.27";
        // The card kinds' usual discounts.
        QTest::newRow("0.95") << "129.99"
                              << "1"
                              << "0.95"
                              << "1"
                              << "123.49";
        QTest::newRow("0.9") << "129.99"
                             << "1"
                             << "0.9"
                             << "1"
                             << "116.99";
        QTest::newRow("0.88") << "129.99"
                              << "1"
                              << "0.88"
                              << "1"
                              << "114.39";
        QTest::newRow("0.85") << "129.99"
                              << "1"
                              << "0.85"
                              << "1"
                              << "110.49";
        QTest::newRow("0.8") << "129.99"
                             << "1"
                             << "0.8"
                             << "1"
                             << "103.99";
        QTest::newRow("0.75") << "129.99"
                              << "1"
                              << "0.75"
                              << "1"
                              << "97.49";
        QTest::newRow("0.7") << "129.99"
                             << "1"
                             << "0.7"
                             << "1"
                             << "90.99";
        QTest::newRow("0.68") << "129.99"
                              << "1"
                              << "0.68"
                              << "1"
                              << "88.39";
        QTest::newRow("0.6") << "129.99"
                             << "1"
                             << "0.6"
                             << "1"
                             << "77.99";
        // 129.99 × 0.5 = 64.995, an exact half cent, which rounds away from zero to 65.00.
        QTest::newRow("0.5, a half") << "129.99"
                                     << "1"
                                     << "0.5"
                                     << "1"
                                     << "65.00";
        // Products of two factors.
        QTest::newRow("0.98 x 0.95") << "333.33"
                                     << "3"
                                     << "0.98"
                                     << "0.95"
                                     << "930.99";
        QTest::newRow("0.9 x 0.85") << "333.33"
                                    << "3"
                                    << "0.9"
                                    << "0.85"
                                    << "764.99";
        QTest::newRow("0.8 x 0.75") << "333.33"
                                    << "3"
                                    << "0.8"
                                    << "0.75"
                                    << "599.99";
        // 999.99 × 0.35 = 349.9965, which rounds up to 350.00.
        QTest::newRow("0.7 x 0.5, a half") << "333.33"
                                           << "3"
                                           << "0.7"
                                           << "0.5"
                                           << "350.00";
        QTest::newRow("0.95 x 0.88") << "333.33"
                                     << "3"
                                     << "0.95"
                                     << "0.88"
                                     << "835.99";
        // Near the money bound of a hundred billion yuan.
        QTest::newRow("largest amount") << "99999999999.99"
                                        << "1"
                                        << "1"
                                        << "1"
                                        << "99999999999.99";
        // 49999999999.99 × 2 = 99999999999.98, which is still inside the bound.
        QTest::newRow("largest product of two") << "49999999999.99"
                                                << "2"
                                                << "1"
                                                << "1"
                                                << "99999999999.98";
        QTest::newRow("largest price discounted") << "99999999999.99"
                                                  << "1"
                                                  << "0.95"
                                                  << "1"
                                                  << "94999999999.99";
        // 70000000000 × 1.5 = 105000000000, which is past the bound, so both screen amounts are
        // out of range and the sale is refused.
        QTest::newRow("beyond the bound") << "70000000000"
                                          << "1.5"
                                          << "1"
                                          << "1"
                                          << "";
    }
    void lineAmountsExactToTheCent()
    {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(QString, member);
        QFETCH(QString, category);
        QFETCH(QString, amount);
        const Money p = *Money::parse(price);
        const Quantity q = test::q(quantity);
        const Rate f1 = test::rate(member);
        const Rate f2 = test::rate(category);
        // A default PrecisionSetting, passed to every pricing call so that the screens and the
        // line repricing work alike.
        const PrecisionSetting none;
        // The barcode path and the line dialog's path (called with the double discount on) must
        // give the same amount.
        const Money scanned = barcodeAmount(p, q, f1, f2, none);
        const Money dialog = dialogAmount(p, q, f1, f2, true, none);
        if (amount.isEmpty()) {
            QVERIFY(!scanned.inRange());
            QVERIFY(!dialog.inRange());
        } else {
            QCOMPARE(scanned, *Money::parse(amount));
            QCOMPARE(dialog, *Money::parse(amount));
        }

        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // The haircut line only carries the values; its price, quantity and factors are all
        // overwritten below.
        SaleRequest r = saleOf(t.db(), s.member, {{s.haircut, 1}});
        SaleLine &line = r.draft.lines[0];
        line.price = p;
        line.quantity = q;
        line.memberFactor = f1;
        line.categoryFactor = f2;
        // With the double discount on, both factors apply, as in the dialogAmount call above.
        line.doubleDiscount = true;
        // repriceLine recomputes the line's amount from the fields just set, and it must equal the
        // dialog's amount.
        repriceLine(line, none);
        QCOMPARE(line.amount, dialog);
        // checkedLineTotal gives an optional; when it is empty, the line's own amount is used, so
        // the out-of-range row still reaches bookSale and is refused there.
        r.head.amount = checkedLineTotal(r.draft).value_or(line.amount);
        // Points are cleared so that an extreme amount does not also test the points range.
        r.head.points = Points();
        r.payment = jzmxCash(r.head.amount, r.head.amount);
        const SaleOutcome out = bookSale(t.db(), r, RouteProfile::memberSale());
        if (amount.isEmpty()) {
            QVERIFY(!out.committed());
            expectNothingStored(t.db());
            return;
        }
        // On failure, QVERIFY2 prints the outcome's message and detail.
        QVERIFY2(out.committed(), qPrintable(out.message + u' ' + out.detail));
        // The head, line and checkout amounts are joined on the sale id; all three must hold the
        // expected amount.
        Query stored(t.db(),
                     QStringLiteral("SELECT x.jine, c.jine, j.xfjine FROM xs x JOIN xsc c ON c.pid = x.id "
                                    "JOIN xsjiezhang j ON j.xsid = x.id WHERE x.id = :id"),
                     {{":id", out.result.saleId}});
        stored.exec();
        QVERIFY(stored.next());
        for (int column = 0; column < 3; ++column)
            QCOMPARE(Money::fromDb(stored.value(column)), *Money::parse(amount));
    }

    // 9.99 at the card kind's 0.85 is 8.4915 computed; the line, the head, the checkout and the card all
    // take 8.49, and prices are stored with two decimals too.
    void rowsStoreWhatWasCharged()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // 8500 is 0.85 in ten-thousandths, set as silver's discount so the seeded member gets it.
        exec(t.db(), QStringLiteral("UPDATE hycard SET spdz_jkc = 8500 WHERE id = :k"), {{":k", s.silver}});
        // The product's sale price becomes 9.99, and its danjia becomes 3.3355, a value with four
        // decimals.
        exec(t.db(), QStringLiteral("UPDATE sp SET xsjia = :p, danjia = :c WHERE id = :id"),
             {{":p", m("9.99").toDb()}, {":c", m("3.3355").toDb()}, {":id", s.shampoo}});
        SaleRequest r = saleOf(t.db(), s.member, {{s.shampoo, 1}});
        // saleOf has already rounded 9.99 × 0.85 = 8.4915 down to 8.49 on the line and the head.
        QCOMPARE(r.draft.lines[0].amount, m("8.49"));
        QCOMPARE(r.head.amount, m("8.49"));
        r.payment = jzmxMemberCard(r.head.amount);
        const qint64 id = commitSale(t.db(), r, RouteProfile::memberSale()).saleId;
        Query q(t.db(),
                QStringLiteral("SELECT x.jine, x.yhjine, c.jine, c.danjia, c.avgjia, j.chuzhika, j.xfjine, j.bcye FROM xs x "
                               "JOIN xsc c ON c.pid = x.id JOIN xsjiezhang j ON j.xsid = x.id WHERE x.id = :id"),
                {{":id", id}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(Money::fromDb(q.value(0)), m("8.49"));
        QCOMPARE(Money::fromDb(q.value(1)), Money());
        QCOMPARE(Money::fromDb(q.value(2)), m("8.49"));
        // The line's danjia takes the product's sale price of 9.99.
        QCOMPARE(Money::fromDb(q.value(3)), m("9.99"));
        // avgjia takes the product's danjia, 3.3355, stored to two decimals as 3.34.
        QCOMPARE(Money::fromDb(q.value(4)), m("3.34"));
        QCOMPARE(Money::fromDb(q.value(5)), m("8.49"));
        QCOMPARE(Money::fromDb(q.value(6)), m("8.49"));
        // 100 − 8.49 = 91.51 in the checkout row and on the member row alike.
        QCOMPARE(Money::fromDb(q.value(7)), m("91.51"));
        QCOMPARE(figures(t.db(), s.member).ye, m("91.51"));
    }

    void receiptAndMessageShowTheStoredFigures()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        SaleRequest r = saleOf(t.db(), s.member, {{s.conditioner, 3}});
        r.payment = jzmxMemberCard(r.head.amount);
        const SaleCommitResult res = commitSale(t.db(), r, RouteProfile::memberSale());
        // The receipt is built from the request, the commit result, and the operator, account and
        // shop texts passed in.
        const ReportData d = memberSaleReceipt(r, res, {QStringLiteral("王五"), QStringLiteral("会员卡结账"), QStringLiteral("总店")});
        // The receipt prints money with two decimals and points as a whole number; the previous
        // balance of 100.00 comes from the commit result.
        const QHash<QString, QString> expected = {{"会员卡号", "000000000000123"},
                                                  {"会员姓名", "张三"},
                                                  {"经办人", "王五"},
                                                  {"帐号", "会员卡结账"},
                                                  {"可用余额", "41.50"},
                                                  {"可用积分", "5"},
                                                  {"会员地址", "幸福路1号"},
                                                  {"电话", "13800000000"},
                                                  {"描述", "老顾客"},
                                                  {"消费金额", "58.50"},
                                                  {"收款金额", "58.50"},
                                                  {"找零金额", "0.00"},
                                                  {"上次余额", "100.00"},
                                                  {"店别", "总店"},
                                                  {"代金券余额", "20.00"},
                                                  {"单号", QString::number(res.saleId)}};
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(d.variables.value(it.key()), it.value());
        // The receipt has one row per sale line: three conditioners at 58.50.
        QCOMPARE(d.rows.size(), 1);
        QCOMPARE(d.rows[0].value("商品名称"), QStringLiteral("护发素"));
        QCOMPARE(d.rows[0].value("数量"), QStringLiteral("3"));
        QCOMPARE(d.rows[0].value("金额"), QStringLiteral("58.50"));

        // Each bracketed name in the template is replaced from memberSaleSmsValues. Here the money
        // drops its trailing zeros (58.5, 41.5, 20), unlike the receipt.
        const QString text =
            FillSmsTemplate(QStringLiteral("[会员姓名]您好，卡号[会员卡号]消费[消费金额]元，余额[会员余额]元，代金券[会员代金券余额]元"),
                            memberSaleSmsValues(r, res));
        QCOMPARE(text, QStringLiteral("张三您好，卡号000000000000123消费58.5元，余额41.5元，代金券20元"));
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestSaleCommit)
#include "tst_salecommit.moc"
