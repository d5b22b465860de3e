/*
 * Tests the deletes that reverse recorded business: sales and returns, checkout bills, top-ups,
 * points redemptions and grants, purchases and counted-goods purchases. Each test builds rows with
 * fixture helpers or the real commit paths, deletes them, and checks member balance, vouchers,
 * points, accumulated points, card kind and product stock against worked numbers. Failure cases
 * use failOn to install a trigger that makes one statement fail. They then compare a snapshot of
 * every touched table taken before the delete, so a delete must either finish whole or leave
 * nothing changed. init gives each test function and data row a fresh database, and cleanup
 * destroys it, so no case sees another's rows.
 */
#include "core/clock.h"
#include "core/session.h"
#include "members/dbfault.h"
#include "records/recordsfixture.h"
#include "records/reversals.h"
#include "sales/countedgoods.h"
#include "sales/giftredemption.h"
#include "sales/payment.h"
#include "sales/purchase.h"
#include "support/salerequest.h"
#include "support/quantities.h"
#include "support/saleshop.h"
#include "support/testdatabase.h"

#include <QSqlRecord>
#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

// Every row of the tables a delete touches, for "nothing changed".
QStringList snapshot(const Database &db) { return tableRows(db, {"hy", "sp", "xs", "xsc", "xsjiezhang", "record", "hychongmoney", "dhsp", "addjf"}); }

} // namespace

class TestReversals : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_t = std::make_unique<TestDatabase>();
        Database &db = m_t->db();
        // The member starts at balance 100, vouchers 20 and 50 points. Stocked goods start at 10,
        // and the service and quick-checkout products start at 0. Every expected value below is
        // one of these starts plus or minus what the reversed operation moved.
        m_member = addMember(db, QStringLiteral("张三"), QStringLiteral("0001"), Money::fromYuan(100), Money::fromYuan(20), 50);
        m_goods = addProduct(db, QStringLiteral("洗发水"), QStringLiteral("计库存商品"), 10);
        m_service = addProduct(db, QStringLiteral("剪发"), QStringLiteral("服务项目"), 0);
        m_quick = addProduct(db, QStringLiteral("快速消费"), QStringLiteral("计库存商品"), 0);
    }
    // Dropping the database here keeps rows made by one case, including failing triggers, out of
    // the next.
    void cleanup() { m_t.reset(); }

    void saleDeleteGivesBackWhatTheSaleTook()
    {
        Database &db = m_t->db();
        // The sale is 80 yuan worth 8 points, and the checkout pays 60 by card, 10 in vouchers and
        // 10 in cash. The delete gives back card and vouchers (100 + 60 = 160, 20 + 10 = 30),
        // takes the 8 points off (50 − 8 = 42) and puts the 2 goods back (10 + 2 = 12). The
        // service line moves no stock.
        const qint64 sale = addSale(db, m_member, QStringLiteral("0001"), QDateTime(QDate(2024, 5, 10), QTime(10, 0)), Money::fromYuan(80), 8);
        addLine(db, sale, m_goods, 2, Money::fromYuan(25));
        addLine(db, sale, m_service, 1, Money::fromYuan(30));
        addCheckout(db, sale, m_member, QStringLiteral("0001"), QStringLiteral("联合结账"), Money::fromYuan(60), Money::fromYuan(10),
                    Money::fromYuan(10));
        // Counting log rows before the delete lets the last check prove that deleteSale itself
        // adds none.
        const qint64 logRows = rows(db, QStringLiteral("record"));
        deleteSale(db, sale);
        QCOMPARE(balanceOf(db, m_member), Money::fromYuan(160));
        QCOMPARE(vouchersOf(db, m_member), Money::fromYuan(30));
        QCOMPARE(pointsOf(db, m_member), 42.0);
        // Accumulated points are stored in ten-thousandths, as the grant case below shows (1500000
        // − 2000000 reads as −50). The delete is expected to leave this column at 5000000.
        QCOMPARE(scalar(db, QStringLiteral("SELECT LeiJJF FROM hy WHERE id = :i"), {{":i", m_member}}).toLongLong(), 5000000); // 500 points
        QCOMPARE(stockOf(db, m_goods), test::q(12.0));
        QCOMPARE(stockOf(db, m_service), test::q(0.0));
        QCOMPARE(rows(db, QStringLiteral("xs")), 0);
        QCOMPARE(rows(db, QStringLiteral("xsc")), 0);
        QCOMPARE(rows(db, QStringLiteral("xsjiezhang")), 0);
        QCOMPARE(rows(db, QStringLiteral("record")), logRows); // the sale delete writes no log row
    }

    void saleWithoutCheckoutAndQuickCheckout()
    {
        Database &db = m_t->db();
        // This sale has no checkout row, yet deleting it still takes its 5 points back (50 − 5 =
        // 45) and returns its one unit (10 + 1 = 11). With no card or voucher payment, balance and
        // vouchers stay at 100 and 20.
        const qint64 plain = addSale(db, m_member, QStringLiteral("0001"), QDateTime(QDate(2024, 5, 10), QTime(10, 0)), Money::fromYuan(50), 5);
        addLine(db, plain, m_goods, 1, Money::fromYuan(50));
        // The quick sale carries 0 points and is paid 88 in cash only, so its delete changes no
        // member figure and no stock.
        const qint64 quick = addSale(db, m_member, QStringLiteral("0001"), QDateTime(QDate(2024, 5, 10), QTime(11, 0)), Money::fromYuan(88), 0);
        addLine(db, quick, m_quick, 1, Money::fromYuan(88));
        addCheckout(db, quick, m_member, QStringLiteral("0001"), QStringLiteral("现金结账"), Money(), Money(), Money::fromYuan(88));
        deleteSale(db, plain);
        deleteSale(db, quick);
        QCOMPARE(balanceOf(db, m_member), Money::fromYuan(100));
        QCOMPARE(vouchersOf(db, m_member), Money::fromYuan(20));
        QCOMPARE(pointsOf(db, m_member), 45.0);
        QCOMPARE(stockOf(db, m_goods), test::q(11.0));
        QCOMPARE(stockOf(db, m_quick), test::q(0.0)); // the quick checkout took no stock
        QCOMPARE(rows(db, QStringLiteral("xsc")), 0);
    }

    void returnDeleteReversesTheReturn()
    {
        Database &db = m_t->db();
        // A return is a head with negative amount and points, marked 退货, with negative line
        // quantities. Its delete flips each sign back. The −30 card refund comes off the balance
        // (100 − 30 = 70), the −5 points go back on (50 + 5 = 55), and the −2 goods leave stock
        // (10 − 2 = 8).
        const qint64 ret = addSale(db, m_member, QStringLiteral("0001"), QDateTime(QDate(2024, 5, 10), QTime(10, 0)), Money::fromYuan(-50), -5,
                                   QStringLiteral("退货"));
        addLine(db, ret, m_goods, -2, Money::fromYuan(25));
        addLine(db, ret, m_service, -1, Money::fromYuan(30));
        addCheckout(db, ret, m_member, QStringLiteral("0001"), QStringLiteral("联合结账"), Money::fromYuan(-30), Money::fromYuan(-10),
                    Money::fromYuan(-10));
        deleteSale(db, ret);
        QCOMPARE(balanceOf(db, m_member), Money::fromYuan(70));
        QCOMPARE(pointsOf(db, m_member), 55.0);
        QCOMPARE(vouchersOf(db, m_member), Money::fromYuan(20)); // a return never gave vouchers back
        QCOMPARE(stockOf(db, m_goods), test::q(8.0));
        QCOMPARE(stockOf(db, m_service), test::q(0.0));
    }

    // Each row makes one statement of the delete fail: removing the sale head, updating product
    // stock, or updating the member.
    void failedDeleteChangesNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("op");
        QTest::newRow("head") << "xs"
                              << "DELETE";
        QTest::newRow("stock") << "sp"
                               << "UPDATE";
        QTest::newRow("member") << "hy"
                                << "UPDATE";
    }
    void failedDeleteChangesNothing()
    {
        QFETCH(QString, table);
        QFETCH(QString, op);
        Database &db = m_t->db();
        // The sale and its member-card checkout exist before the snapshot, so the snapshot is the
        // exact state a failed delete must leave. DbError has to escape, and every step done
        // before the failing one has to be undone.
        const qint64 sale = addSale(db, m_member, QStringLiteral("0001"), QDateTime(QDate(2024, 5, 10), QTime(10, 0)), Money::fromYuan(80), 8);
        addLine(db, sale, m_goods, 2, Money::fromYuan(40));
        addCheckout(db, sale, m_member, QStringLiteral("0001"), QStringLiteral("会员卡结账"), Money::fromYuan(80), Money());
        const QStringList before = snapshot(db);
        failOn(db, table, op);
        QVERIFY_THROWS_EXCEPTION(DbError, deleteSale(db, sale));
        QCOMPARE(snapshot(db), before);
    }

    // Each row gives the checkout kind, its card, voucher and cash parts, and whether the sale is
    // a return. It also gives the member balance, vouchers and points, and the goods stock,
    // expected after the bill is deleted.
    void billDelete_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("card");
        QTest::addColumn<int>("vouchers");
        QTest::addColumn<int>("cash");
        QTest::addColumn<bool>("isReturn");
        QTest::addColumn<int>("balanceAfter");
        QTest::addColumn<int>("vouchersAfter");
        QTest::addColumn<double>("pointsAfter");
        QTest::addColumn<double>("goodsAfter");
        // Card bill: 100 + 60 = 160, 20 + 10 = 30, 50 − 8 = 42, 10 + 2 = 12. Cash only leaves
        // balance and vouchers alone but still takes the points back and restores stock. The
        // return's bill takes the 60 refund off the balance (40), adds the 8 points back (58),
        // keeps vouchers at 20 and takes 2 goods out (8).
        QTest::newRow("card bill") << "联合结账" << 60 << 10 << 10 << false << 160 << 30 << 42.0 << 12.0;
        QTest::newRow("cash only") << "现金结账" << 0 << 0 << 80 << false << 100 << 20 << 42.0 << 12.0;
        QTest::newRow("a return's bill") << "会员卡结账" << -60 << -10 << 0 << true << 40 << 20 << 58.0 << 8.0;
    }
    void billDelete()
    {
        QFETCH(QString, kind);
        QFETCH(int, card);
        QFETCH(int, vouchers);
        QFETCH(int, cash);
        QFETCH(bool, isReturn);
        Database &db = m_t->db();
        // The sign turns the same head and lines into a return: amount, points and quantities flip
        // while unit prices stay positive.
        const int sign = isReturn ? -1 : 1;
        const qint64 sale = addSale(db, m_member, QStringLiteral("0001"), QDateTime(QDate(2024, 5, 10), QTime(10, 0)), Money::fromYuan(80 * sign),
                                    8 * sign, isReturn ? QStringLiteral("退货") : QString());
        addLine(db, sale, m_goods, 2 * sign, Money::fromYuan(25));
        addLine(db, sale, m_service, 1 * sign, Money::fromYuan(30));
        // A zero-priced line of the quick-checkout product, whose stock must stay 0 whichever way
        // the bill went.
        addLine(db, sale, m_quick, 1 * sign, Money::fromYuan(0));
        const qint64 bill =
            addCheckout(db, sale, m_member, QStringLiteral("0001"), kind, Money::fromYuan(card), Money::fromYuan(vouchers), Money::fromYuan(cash));
        deleteBill(db, bill);
        // Dividing Money units by kScale gives whole yuan, which is all these rows hold.
        QTEST(int(balanceOf(db, m_member).units() / Money::kScale), "balanceAfter");
        QTEST(int(vouchersOf(db, m_member).units() / Money::kScale), "vouchersAfter");
        QTEST(pointsOf(db, m_member), "pointsAfter");
        QFETCH(double, goodsAfter);
        QCOMPARE(stockOf(db, m_goods), test::q(goodsAfter));
        QCOMPARE(stockOf(db, m_service), test::q(0.0));
        QCOMPARE(stockOf(db, m_quick), test::q(0.0));
        // Deleting the bill removes the sale head, its lines and the checkout row together.
        QCOMPARE(rows(db, QStringLiteral("xs")) + rows(db, QStringLiteral("xsc")) + rows(db, QStringLiteral("xsjiezhang")), 0);
        // Unlike a sale delete, a bill delete writes one 会员结账单 log row naming the member and card,
        // under the current operator's name.
        QCOMPARE(scalar(db, QStringLiteral("SELECT content FROM record WHERE leixing = '会员结账单'")).toString(),
                 QStringLiteral("删除账单，会员名称：张三;会员卡号：0001"));
        QCOMPARE(scalar(db, QStringLiteral("SELECT zymc FROM record")).toString(), CurrentOperator()->OperatorName);
    }

    void billDeleteFindsTheMemberById()
    {
        Database &db = m_t->db();
        // Both temporary members have no card number and 10 points. Only t1 losing its 3 points
        // (10 − 3 = 7) while t2 keeps 10 shows the bill's member was matched by id, not by the
        // empty card.
        const qint64 t1 = addMember(db, QStringLiteral("临时1"), QString(), Money::fromYuan(0), Money(), 10, 2);
        const qint64 t2 = addMember(db, QStringLiteral("临时2"), QString(), Money::fromYuan(0), Money(), 10, 2);
        const qint64 temp = addSale(db, t1, QString(), QDateTime(QDate(2024, 5, 10), QTime(10, 0)), Money::fromYuan(30), 3);
        const qint64 tempBill = addCheckout(db, temp, t1, QString(), QStringLiteral("现金结账"), Money(), Money(), Money::fromYuan(30));
        deleteBill(db, tempBill);
        QCOMPARE(pointsOf(db, t1), 7.0);
        QCOMPARE(pointsOf(db, t2), 10.0);
        // A card replaced after the sale: the bill carries the old number, the member is still found.
        const qint64 sale = addSale(db, m_member, QStringLiteral("0001"), QDateTime(QDate(2024, 5, 10), QTime(10, 0)), Money::fromYuan(60), 6);
        const qint64 bill = addCheckout(db, sale, m_member, QStringLiteral("0001"), QStringLiteral("会员卡结账"), Money::fromYuan(60), Money());
        // The member's card number changes after the bill was written, so the bill's 0001 no
        // longer matches any member.
        exec(db, QStringLiteral("UPDATE hy SET cardno = '0002' WHERE id = :i"), {{":i", m_member}});
        deleteBill(db, bill);
        // The card payment and points still reach the member: 100 + 60 = 160 and 50 − 6 = 44.
        QCOMPARE(balanceOf(db, m_member), Money::fromYuan(160));
        QCOMPARE(pointsOf(db, m_member), 44.0);
        // A bill whose member and head are gone still goes.
        const qint64 orphan = addCheckout(db, 9999, 8888, QStringLiteral("0009"), QStringLiteral("会员卡结账"), Money::fromYuan(5), Money());
        deleteBill(db, orphan);
        QCOMPARE(rows(db, QStringLiteral("xsjiezhang")), 0);
    }

    void failingLogRowRollsTheBillBack()
    {
        Database &db = m_t->db();
        const qint64 sale = addSale(db, m_member, QStringLiteral("0001"), QDateTime(QDate(2024, 5, 10), QTime(10, 0)), Money::fromYuan(80), 8);
        addLine(db, sale, m_goods, 2, Money::fromYuan(40));
        const qint64 bill = addCheckout(db, sale, m_member, QStringLiteral("0001"), QStringLiteral("会员卡结账"), Money::fromYuan(80), Money());
        // Making the log row insert fail must undo the bill's other changes too, so the tables
        // match the snapshot taken before.
        const QStringList before = snapshot(db);
        failOn(db, QStringLiteral("record"), QStringLiteral("INSERT"));
        QVERIFY_THROWS_EXCEPTION(DbError, deleteBill(db, bill));
        QCOMPARE(snapshot(db), before);
    }

    void topUpDelete()
    {
        Database &db = m_t->db();
        // The balance is set to 50 so that reversing the 110 credited goes below zero: 50 − 110 =
        // −60. The 20 vouchers come off the member's 20, leaving zero.
        exec(db, QStringLiteral("UPDATE hy SET ye = :y WHERE id = :i"), {{":y", Money::fromYuan(50).toDb()}, {":i", m_member}});
        const qint64 row = insertReturningId(db,
                                             QStringLiteral("INSERT INTO hychongmoney (hybianhao, hycardno, riqi, sfmoney, czmoney, DaiJQ, shuoming) "
                                                            "VALUES (:m, '0001', :d, :s, :c, :v, '充100送10')"),
                                             {{":m", m_member},
                                              {":d", db.toDb(QDate(2024, 5, 10))},
                                              {":s", Money::fromYuan(100).toDb()},
                                              {":c", Money::fromYuan(110).toDb()},
                                              {":v", Money::fromYuan(20).toDb()}});
        const QStringList before = snapshot(db);
        // With the top-up row's own removal failing, the balance and voucher changes must roll
        // back as well.
        failOn(db, QStringLiteral("hychongmoney"), QStringLiteral("DELETE"));
        QVERIFY_THROWS_EXCEPTION(DbError, deleteTopUp(db, row));
        QCOMPARE(snapshot(db), before);
        // The failing trigger is dropped by name. PostgreSQL's DROP TRIGGER also needs the table,
        // the other backend does not.
        exec(db, db.backend() == Backend::Postgres ? QStringLiteral("DROP TRIGGER fail_hychongmoney_delete ON hychongmoney")
                                                   : QStringLiteral("DROP TRIGGER fail_hychongmoney_delete"));
        deleteTopUp(db, row);
        QCOMPARE(balanceOf(db, m_member), Money::fromYuan(-60));
        QCOMPARE(vouchersOf(db, m_member), Money());
        QCOMPARE(rows(db, QStringLiteral("hychongmoney")), 0);
    }

    void pointsDeletes()
    {
        Database &db = m_t->db();
        // Inserts a redemption row for the given member and product, with the points spent stored
        // through Points::toDb.
        auto redemption = [&](qint64 member, qint64 product, double points) {
            return insertReturningId(
                db, QStringLiteral("INSERT INTO dhsp (hybianhao, hycardno, xhjifen, riqi, spbianhao) VALUES (:m, '0001', :p, :d, :s)"),
                {{":m", member}, {":p", Points::fromDouble(points).toDb()}, {":d", db.toDb(QDate(2024, 5, 10))}, {":s", product}});
        };
        // The 500 points go back (50 + 500 = 550) and one unit of goods returns to stock (10 + 1 =
        // 11).
        deleteRedemption(db, redemption(m_member, m_goods, 500));
        QCOMPARE(pointsOf(db, m_member), 550.0);
        QCOMPARE(stockOf(db, m_goods), test::q(11.0));
        deleteRedemption(db, redemption(m_member, m_service, 20));
        QCOMPARE(pointsOf(db, m_member), 570.0);
        QCOMPARE(stockOf(db, m_service), test::q(0.0));      // a service's count never moved
        // Member 7777 does not exist; the delete still removes the row instead of failing.
        deleteRedemption(db, redemption(7777, m_goods, 30)); // the member is gone: the record still goes
        QCOMPARE(rows(db, QStringLiteral("dhsp")), 0);

        // jifen 1500000 is 150 points. Deleting a 200-point grant leaves 150 − 200 = −50, so
        // points may go negative, while accumulated points stay at 500.
        exec(db, QStringLiteral("UPDATE hy SET jifen = 1500000 WHERE id = :i"), {{":i", m_member}});
        const qint64 grant =
            insertReturningId(db, QStringLiteral("INSERT INTO addjf (hybianhao, hycardno, jifen, riqi) VALUES (:m, '0001', 2000000, :d)"),
                              {{":m", m_member}, {":d", db.toDb(QDate(2024, 5, 10))}});
        deleteGrant(db, grant);
        QCOMPARE(pointsOf(db, m_member), -50.0);
        QCOMPARE(scalar(db, QStringLiteral("SELECT LeiJJF FROM hy WHERE id = :i"), {{":i", m_member}}).toLongLong(), 5000000); // 500 points
        QCOMPARE(rows(db, QStringLiteral("addjf")), 0);
        QVERIFY_THROWS_EXCEPTION(DbError, deleteGrant(db, grant)); // already gone
    }

    // Stock moved by tenths in every direction comes out exact, and deleting every operation brings it back
    // to the start exactly. Steps: P purchase, R purchase return, S sale, U counted-goods purchase.
    void stockRoundTrips_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("stockAfter");
        // C: the stock must be exactly this now (what the line dialog's "库存数量不足" question compares with).
        QTest::newRow("purchases and two returns") << QStringList{"P1.5", "P2", "P0.1", "C13.6", "R0.7", "R0.2"} << "12.7";
        // Ten additions of 0.1 must reach 11 exactly, or the check and the sale of all 11 would
        // not match.
        QTest::newRow("ten purchases of 0.1, then sell them all")
            << QStringList{"P0.1", "P0.1", "P0.1", "P0.1", "P0.1", "P0.1", "P0.1", "P0.1", "P0.1", "P0.1", "C11", "S11"} << "0";
        // 10 − 0.1 − 0.2 − 0.3 = 9.4.
        QTest::newRow("sales of tenths") << QStringList{"S0.1", "S0.2", "S0.3"} << "9.4";
        // Counted-goods purchases take stock like a sale: 10 − 0.1 − 0.2 − 0.3 + 0.3 = 9.7.
        QTest::newRow("counted goods and a sale") << QStringList{"U0.1", "U0.2", "S0.3", "P0.3"} << "9.7";
        // 10 − 0.0001 − 2.9999 = 7, then + 0.0003 = 7.0003, so four decimal places must come out
        // exact.
        QTest::newRow("a return of a sale, ten-thousandths") << QStringList{"S0.0001", "S2.9999", "P0.0003", "C7.0003"} << "7.0003";
    }
    void stockRoundTrips()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, stockAfter);
        Database &db = m_t->db();
        // seedSaleShop gives the shampoo a stock of 10, the start every row returns to.
        const SaleShop s = seedSaleShop(db);
        setCurrentOperator(Tlog{1, QStringLiteral("admin"), QStringLiteral("a"), QString()});
        // Each step pushes a closure that deletes what it made; all of them run at the end.
        QVector<std::function<void()>> undo;
        for (const QString &step : steps) {
            // The first letter picks the operation. The rest is the quantity, passed as text to
            // the purchase line and parsed for the other steps.
            const QString amount = step.mid(1);
            const Quantity quantity = test::q(amount);
            switch (step.at(0).unicode()) {
            case u'P':
            case u'R': {
                PurchaseVoucher v;
                v.date = Clock::today();
                v.staffName = QStringLiteral("王五");
                v.kind = step.startsWith(u'R') ? kPurchaseReturn : kPurchase;
                // One line of the shampoo at price 8 for the step's amount. Purchase and purchase
                // return share this path and differ only in the voucher kind.
                v.lines = {*purchaseLine(*loadProduct(db, s.shampoo), QStringLiteral("8"), amount)};
                const QString number = savePurchase(db, v);
                // savePurchase returns the voucher number, which is what deleteVoucher needs.
                undo << [&db, number] { deleteVoucher(db, number); };
                break;
            }
            case u'S': {
                SaleRequest r = saleOf(db, s.member, {{s.shampoo, 1}});
                // The sale starts at one unit and is rescaled. The line amount becomes price ×
                // quantity, the head amount the checked line total, and the points the draft's
                // totals. It is paid fully in cash so the head agrees with its line.
                SaleLine &l = r.draft.lines[0];
                l.quantity = quantity;
                l.amount = times(l.price, quantity);
                r.head.amount = *checkedLineTotal(r.draft);
                r.head.points = r.draft.totals().points;
                r.payment = jzmxCash(r.head.amount, r.head.amount);
                const qint64 sale = commitSale(db, r, RouteProfile::memberSale()).saleId;
                undo << [&db, sale] { deleteSale(db, sale); };
                break;
            }
            case u'C': {
                const Quantity stock = loadProduct(db, s.shampoo)->stock;
                // Stock must equal the expected value exactly, and a purchase of exactly that
                // quantity must not count as exceeding it.
                QCOMPARE(stock, quantity);
                QVERIFY(!purchaseExceedsStock(*loadProduct(db, s.shampoo), quantity));
                break;
            }
            case u'U': {
                // A counted-goods purchase of the step's quantity for 10 yuan, with the same staff
                // as seller and handler.
                CountedPurchaseInput in{s.member, s.shampoo, quantity, Money::fromYuan(10), s.staff, s.staff, QDate(2024, 5, 10), {}};
                const auto bought = buyCountedUses(db, in);
                QVERIFY(bought.ok());
                const qint64 row = bought.done.rowId;
                undo << [&db, row] { QVERIFY(deleteCountedPurchase(db, row).ok()); };
                break;
            }
            }
        }
        // Exact units: 10.000000000000002 is not 10.
        QCOMPARE(stockOf(db, s.shampoo), test::q(stockAfter));
        // Undoing newest first lets each delete see the state its own operation left, e.g. the
        // sale of 11 is undone before the purchases that supplied it.
        while (!undo.isEmpty())
            undo.takeLast()();
        QCOMPARE(stockOf(db, s.shampoo), test::q(10));
        // The raw column is 100000, i.e. 10 in ten-thousandths, so the stored integer is exact,
        // not just the converted value.
        QCOMPARE(scalar(db, QStringLiteral("SELECT shuliang FROM sp WHERE id = :i"), {{":i", s.shampoo}}).toLongLong(), 100000);
    }

    // A delete gives back the stock its operation took, whatever the product's kind has become since.
    void deletesAfterTheKindChanged_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("wasService");
        // Each route runs once on goods later made a service and once on a service later made
        // goods.
        for (const char *route : {"sale", "gift", "counted goods"}) {
            QTest::addRow("%s of goods made a service", route) << QString::fromLatin1(route) << false;
            QTest::addRow("%s of a service made goods", route) << QString::fromLatin1(route) << true;
        }
    }
    void deletesAfterTheKindChanged()
    {
        QFETCH(QString, route);
        QFETCH(bool, wasService);
        Database &db = m_t->db();
        const SaleShop s = seedSaleShop(db);
        const qint64 product = wasService ? s.haircut : s.shampoo;
        // The service also gets a stock of 10, so any wrong movement of its count would show. The
        // member gets 100 points (1000000) to pay for the gift.
        exec(db, QStringLiteral("UPDATE sp SET shuliang = :q WHERE id = :i"), {{":q", test::q(10).toDb()}, {":i", product}});
        exec(db, QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :i"), {{":i", s.member}});
        std::function<void()> undo;
        if (route == u"sale") {
            SaleRequest r = saleOf(db, s.member, {{product, 2}});
            r.payment = jzmxCash(r.head.amount, r.head.amount);
            const qint64 sale = commitSale(db, r, RouteProfile::memberSale()).saleId;
            undo = [&db, sale] { deleteSale(db, sale); };
        } else if (route == u"gift") {
            const GiftRedemption g{s.member,
                                   QStringLiteral("000000000000123"),
                                   QStringLiteral("张三"),
                                   product,
                                   QStringLiteral("礼品"),
                                   QStringLiteral("10"),
                                   QDateTime(QDate(2024, 5, 10), QTime(10, 0)),
                                   QString()};
            // A successful redeemGift returns an empty string. The new dhsp row is taken as the
            // highest id.
            QCOMPARE(redeemGift(db, g), QString());
            const qint64 row = scalar(db, QStringLiteral("SELECT MAX(id) FROM dhsp")).toLongLong();
            undo = [&db, row] { deleteRedemption(db, row); };
        } else {
            CountedPurchaseInput in;
            in.memberId = s.member;
            in.goodsId = product;
            in.quantity = test::q(2);
            in.amount = Money::fromYuan(60);
            in.staffId = in.handlingStaffId = s.staff;
            in.date = QDate(2024, 5, 10);
            const auto bought = buyCountedUses(db, in);
            QVERIFY(bought.ok());
            const qint64 row = bought.done.rowId;
            undo = [&db, row] { QVERIFY(deleteCountedPurchase(db, row).ok()); };
        }
        const Quantity afterOperation = stockOf(db, product);
        // Goods lose 2 to the sale or counted purchase and 1 to the gift, while a service keeps
        // its 10.
        QCOMPARE(afterOperation, test::q(wasService ? 10.0 : route == u"gift" ? 9.0 : 8.0));
        // The kind is flipped after the operation. Restoring exactly 10 both ways shows the delete
        // gives back what its operation moved, not what the current kind would suggest.
        exec(db, QStringLiteral("UPDATE sp SET splx = :k WHERE id = :i"),
             {{":k", wasService ? QStringLiteral("计库存商品") : QStringLiteral("服务项目")}, {":i", product}});
        undo();
        QCOMPARE(stockOf(db, product), test::q(10.0));
    }

    // Deleting a sale takes back the accumulated points it added and the card kind they raised.
    void saleDeleteTakesBackTheUpgrade()
    {
        Database &db = m_t->db();
        const SaleShop s = seedSaleShop(db);
        // 950000 is 95 accumulated points; current points start at 0.
        exec(db, QStringLiteral("UPDATE hy SET LeiJJF = 950000, jifen = 0 WHERE id = :i"), {{":i", s.member}}); // 95 points
        // The global flag is on only around this commit, so later commits in the test cannot
        // upgrade the card.
        AutoUpgradeCardKind = true;
        // Two 洗发水: 100 yuan, 10 points; 105 accumulated passes 银卡's upper bound of 100.
        SaleRequest r = saleOf(db, s.member, {{s.shampoo, 2}});
        r.payment = jzmxCash(r.head.amount, r.head.amount);
        const SaleCommitResult sold = commitSale(db, r, RouteProfile::memberSale());
        AutoUpgradeCardKind = false;
        QVERIFY(sold.cardKindChanged);
        QCOMPARE(scalar(db, QStringLiteral("SELECT cardkindno FROM hy WHERE id = :i"), {{":i", s.member}}).toLongLong(), s.gold);
        // The delete must restore accumulated points to 95, current points to 0, the silver name
        // and id, and the shampoo's stock of 10.
        deleteSale(db, sold.saleId);
        QCOMPARE(scalar(db, QStringLiteral("SELECT LeiJJF FROM hy WHERE id = :i"), {{":i", s.member}}).toLongLong(), 950000);
        QCOMPARE(pointsOf(db, s.member), 0.0);
        QCOMPARE(scalar(db, QStringLiteral("SELECT CardKind FROM hy WHERE id = :i"), {{":i", s.member}}).toString(), QStringLiteral("银卡"));
        QCOMPARE(scalar(db, QStringLiteral("SELECT cardkindno FROM hy WHERE id = :i"), {{":i", s.member}}).toLongLong(), s.silver);
        QCOMPARE(stockOf(db, s.shampoo), test::q(10.0));

        // A sale that raised nothing leaves the kind as it is.
        SaleRequest again = saleOf(db, s.member, {{s.conditioner, 1}});
        again.payment = jzmxCash(again.head.amount, again.head.amount);
        const qint64 plain = commitSale(db, again, RouteProfile::memberSale()).saleId;
        // The kind is set to gold by hand after a sale that raised nothing. The delete takes that
        // sale's accumulated points back but must leave the kind gold.
        exec(db, QStringLiteral("UPDATE hy SET CardKind = '金卡', cardkindno = :g WHERE id = :i"), {{":g", s.gold}, {":i", s.member}});
        deleteSale(db, plain);
        QCOMPARE(scalar(db, QStringLiteral("SELECT cardkindno FROM hy WHERE id = :i"), {{":i", s.member}}).toLongLong(), s.gold);
        QCOMPARE(scalar(db, QStringLiteral("SELECT LeiJJF FROM hy WHERE id = :i"), {{":i", s.member}}).toLongLong(), 950000);
    }

private:
    // Owns the per-test database; reset in cleanup.
    std::unique_ptr<TestDatabase> m_t;
    // Ids of the member and the three products made in init.
    qint64 m_member = 0, m_goods = 0, m_service = 0, m_quick = 0;
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestReversals)
#include "tst_reversals.moc"
