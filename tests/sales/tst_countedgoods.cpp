/*
 * Exercises the counted-uses sales flow against a seeded test database. It covers buying uses of a
 * goods at a price, holding them grouped by unit price, spending them through a ConsumptionDraft,
 * queueing text messages, building receipt values, and deleting purchases or consumption rows. The
 * Shop helper owns one TestDatabase plus the seeded ids, and wraps buyCountedUses and
 * commitConsumption with fixed inputs, so each test works on its own fresh rows. Results are
 * checked through the returned outcomes and by reading chongsp, chongspz, sp and sendSMS directly.
 * init pins the clock before every test so queued texts carry a known time.
 */
#include "core/clock.h"
#include "core/inistore.h"
#include "sales/countedgoods.h"
#include "support/saleshop.h"
#include "support/quantities.h"
#include "support/testdatabase.h"
#include "../members/dbfault.h"

#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

// The parse result is dereferenced unchecked, so every caller in this file passes a literal that
// parses as money, such as "300" or "0.01".
Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Reads the sp row's shuliang for one goods id. A missing row yields -999, so it shows up as an
// unequal comparison rather than as 0.
double stockOf(Database &db, qint64 goods)
{
    Query q(db, QStringLiteral("SELECT shuliang FROM sp WHERE id = :id"), {{":id", goods}});
    q.exec();
    return q.next() ? Quantity::fromDb(q.value(0)).toDouble() : -999;
}

// Returns every queued text in id order, so a test can compare the whole queue, including its
// order or its emptiness, with one QStringList.
QStringList queuedTexts(Database &db)
{
    Query q(db, QStringLiteral("SELECT info FROM sendSMS ORDER BY id"));
    q.exec();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

class TestCountedGoods : public QObject {
    Q_OBJECT

    struct Shop {
        TestDatabase t;
        SaleShop s;
        // Each Shop builds and seeds a fresh TestDatabase before any call, so tests never share
        // rows or ids.
        Shop() { s = seedSaleShop(t.db()); }
        Database &db() { return t.db(); }

        // Fills every field buyCountedUses checks: the seeded member, the seeded staff as both
        // consultant and handler, and a fixed date. remainingBefore defaults to empty and is
        // passed only when the message needs the earlier count, as in
        // pickedGoodsWithUsesLeftAndTheMessage, where 4 held plus 10 bought gives 14.
        CountedPurchaseOutcome buy(qint64 goods, double quantity, const char *amount, Quantity remainingBefore = {})
        {
            CountedPurchaseInput in;
            in.memberId = s.member;
            in.goodsId = goods;
            in.quantity = test::q(quantity);
            in.amount = yuan(amount);
            in.staffId = s.staff;
            in.handlingStaffId = s.staff;
            in.date = QDate(2026, 12, 16);
            in.remainingBefore = remainingBefore;
            return buyCountedUses(db(), in);
        }
        // Defaults to the Consumption grouping, the one drafts are built from; tests pass Buying
        // to see the purchase-side grouping.
        QVector<HeldGoods> held(CountedGoodsLedger::Grouping g = CountedGoodsLedger::Grouping::Consumption)
        {
            return CountedGoodsLedger(db()).heldByPrice(s.member, g);
        }
        // Commits the draft's lines with a fixed remark and date. handling defaults to 0, which
        // the consumption rows store as JingBR -1 (see twoLineConsumption).
        ConsumptionOutcome consume(const ConsumptionDraft &draft, qint64 handling = 0)
        {
            ConsumptionInput in;
            in.memberId = s.member;
            in.lines = draft.lines();
            in.remark = QStringLiteral("周一");
            in.date = QDate(2026, 12, 17);
            in.handlingStaffId = handling;
            return commitConsumption(db(), in);
        }
    };

private slots:
    // The fixed clock makes the [时间] placeholder in queued texts expand to a known value; cleanup
    // passes an empty value so the fixed time does not outlive the test.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 30))); }
    void cleanup() { Clock::setFixed({}); }

    void buyingAServiceNeverHeld()
    {
        Shop shop;
        Database &db = shop.db();
        // Sets the counted top-up commission so zytc can be checked: 10 whole units of
        // Rate::kScale on 300 paid gives 30.
        shop.t.module().CountedTopUpCommission = Rate::fromUnits(10 * Rate::kScale);
        // Before any purchase the member holds nothing of this goods, so the single group found
        // later comes only from this purchase.
        QVERIFY(CountedGoodsLedger(db).heldByPrice(shop.s.member, CountedGoodsLedger::Grouping::Buying, shop.s.haircut).isEmpty());
        const double stock = stockOf(db, shop.s.haircut);
        const auto out = shop.buy(shop.s.haircut, 10, "300");
        QVERIFY2(out.ok(), qPrintable(out.message + out.detail));
        Query q(db, QStringLiteral("SELECT shuoming, shuliang, jine, danjia, zyid, zytc, JingBR, pid, hybianhao, spbianhao FROM chongsp"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), kCountedBought);
        QCOMPARE(Quantity::fromDb(q.value(1)), test::q(10));
        QCOMPARE(Money::fromDb(q.value(2)), yuan("300"));
        // danjia is the derived unit price: 300 paid for 10 uses is 30 per use.
        QCOMPARE(Money::fromDb(q.value(3)), yuan("30"));
        QCOMPARE(q.value(4).toLongLong(), shop.s.staff);
        QCOMPARE(Money::fromDb(q.value(5)), yuan("30")); // 10 % of the amount
        QCOMPARE(q.value(6).toLongLong(), shop.s.staff);
        // pid stays null on a purchase row, while consumption rows carry their chongspz head id
        // there.
        QVERIFY(q.value(7).isNull());
        QCOMPARE(q.value(8).toLongLong(), shop.s.member);
        QCOMPARE(q.value(9).toLongLong(), shop.s.haircut);
        QVERIFY(!q.next());
        // Buying uses of the haircut leaves its shuliang as it was, unlike the shampoo purchases
        // further down, which draw it down.
        QCOMPARE(stockOf(db, shop.s.haircut), stock);
        const auto held = shop.held(CountedGoodsLedger::Grouping::Buying);
        QCOMPARE(held.size(), 1);
        QCOMPARE(held[0].remaining, test::q(10.0));
        QCOMPARE(held[0].unitPrice, yuan("30"));
        QCOMPARE(held[0].name, QStringLiteral("剪发"));
    }

    void purchaseQuantity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("stored");
        // A quantity is refused when it fails to parse or rounds to zero at one decimal (0.04).
        // Accepted quantities keep two decimals, so 1.255 is stored as 1.26.
        QTest::newRow("zero") << "0" << false << 0.0;
        QTest::newRow("0.04 is 0 to one decimal") << "0.04" << false << 0.0;
        QTest::newRow("0.06") << "0.06" << true << 0.06;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("negative") << "-5" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("ten") << "10" << true << 10.0;
        QTest::newRow("two decimals kept") << "1.255" << true << 1.26;
    }
    void purchaseQuantity()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(double, stored);
        // stored is compared only when a quantity was taken; refused rows just check that the
        // optional is empty.
        const auto q = parsePurchaseQuantity(text);
        QCOMPARE(bool(q), taken);
        if (q)
            QCOMPARE(*q, test::q(stored));
    }

    void unitPriceIsExact_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("price");
        // The price is the amount divided by the quantity, rounded to two decimals half away from
        // zero. 300 / 7 = 42.857 gives 42.86, 0.01 / 2 = 0.005 gives 0.01, 1 / 0.06 = 16.666 gives
        // 16.67, and a zero amount gives 0.00.
        QTest::newRow("300 / 10") << "300" << 10.0 << "30.00";
        QTest::newRow("300 / 7") << "300" << 7.0 << "42.86";
        QTest::newRow("0.01 / 2 half away") << "0.01" << 2.0 << "0.01";
        QTest::newRow("1 / 0.06") << "1" << 0.06 << "16.67";
        QTest::newRow("nothing paid") << "0" << 3.0 << "0.00";
    }
    void unitPriceIsExact()
    {
        QFETCH(QString, amount);
        QFETCH(double, quantity);
        QFETCH(QString, price);
        QCOMPARE(countedUnitPrice(*Money::parse(amount), test::q(quantity)).toString(2), price);
    }

    void pickedGoodsWithUsesLeftAndTheMessage()
    {
        Shop shop;
        Database &db = shop.db();
        IniStore &ini = shop.t.module().settings();
        QVERIFY(shop.buy(shop.s.haircut, 4, "120").ok());
        // With the Buying grouping and a goods id, only the haircut's groups come back; the 4 uses
        // bought for 120 form one group at 30.
        const auto held = CountedGoodsLedger(db).heldByPrice(shop.s.member, CountedGoodsLedger::Grouping::Buying, shop.s.haircut);
        QCOMPARE(held.size(), 1);
        QCOMPARE(held[0].remaining, test::q(4.0));
        // Turns on the purchase message and sets its template. Each bracketed placeholder is
        // filled from the outcome, and the remaining count is remainingBefore plus the new uses, 4
        // + 10 = 14.
        ini.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("cc"), true);
        ini.writeString(QStringLiteral("SMSInfo"), QStringLiteral("ccinfo"),
                        QStringLiteral("[会员姓名]充[商品名称][充次]次[充次金额]元,剩[剩余次数]次 [时间]"));
        const auto out = shop.buy(shop.s.haircut, 10, "300", held[0].remaining);
        QVERIFY(out.ok());
        QCOMPARE(queueCountedPurchaseMessage(db, ini, out.done), SmsQueued::Queued);
        QCOMPARE(queuedTexts(db), QStringList{QStringLiteral("张三充剪发10次300元,剩14次 2026-12-16 09:30:00")});
        // Receipt variables come from the same outcome; the amount prints with two decimals and
        // the date without a time.
        const auto receipt = countedPurchaseReceiptVariables(out.done);
        QCOMPARE(receipt.value(QStringLiteral("冲次商品")), QStringLiteral("剪发"));
        QCOMPARE(receipt.value(QStringLiteral("数量")), QStringLiteral("10"));
        QCOMPARE(receipt.value(QStringLiteral("金额")), QStringLiteral("300.00"));
        QCOMPARE(receipt.value(QStringLiteral("经办人")), QStringLiteral("王五"));
        QCOMPARE(receipt.value(QStringLiteral("冲次日期")), QStringLiteral("2026-12-16"));
    }

    void stockGoodsMayGoBelowZero()
    {
        Shop shop;
        Database &db = shop.db();
        // Sets shampoo shuliang to 3 so the stock check can be tried at, above and below that
        // level.
        exec(db, QStringLiteral("UPDATE sp SET shuliang = :q WHERE id = :id"), {{":q", test::q(3).toDb()}, {":id", shop.s.shampoo}});
        const auto goods = loadProduct(db, shop.s.shampoo);
        // 5 against 3 exceeds and 3 against 3 does not; the haircut is not reported as exceeding
        // even at 5.
        QVERIFY(purchaseExceedsStock(*goods, test::q(5)));
        QVERIFY(!purchaseExceedsStock(*goods, test::q(3)));
        QVERIFY(!purchaseExceedsStock(*loadProduct(db, shop.s.haircut), test::q(5)));
        // Exceeding stock does not stop the purchase: the 5 are booked and shuliang goes from 3 to
        // 3 - 5 = -2.
        QVERIFY(shop.buy(shop.s.shampoo, 5, "250").ok());
        QCOMPARE(stockOf(db, shop.s.shampoo), -2.0);
    }

    void purchaseRefusalsAndFailure()
    {
        Shop shop;
        Database &db = shop.db();
        // The input starts with no goods and no amount. Refusals come in a fixed order: goods
        // first, then handling staff, then consultant. Each step sets the field just refused, so
        // the next refusal shows.
        CountedPurchaseInput in;
        in.memberId = shop.s.member;
        in.quantity = test::q(1);
        in.staffId = in.handlingStaffId = shop.s.staff;
        auto out = buyCountedUses(db, in);
        QCOMPARE(out.message, QStringLiteral("请选择充次的商品"));
        in.goodsId = shop.s.shampoo;
        in.handlingStaffId = 0;
        out = buyCountedUses(db, in);
        QCOMPARE(out.status, CountedOutcome::Status::Refused);
        QCOMPARE(out.message, QStringLiteral("请选择经办人！"));
        in.handlingStaffId = shop.s.staff;
        in.staffId = 0;
        out = buyCountedUses(db, in);
        QCOMPARE(out.status, CountedOutcome::Status::Refused);
        QCOMPARE(out.message, QStringLiteral("请选择会籍顾问"));
        in.staffId = shop.s.staff;
        // Makes chongsp inserts fail, so the purchase gets past every check and reports Failed
        // rather than Refused.
        failOn(db, QStringLiteral("chongsp"), QStringLiteral("INSERT"));
        out = buyCountedUses(db, in);
        QCOMPARE(out.status, CountedOutcome::Status::Failed);
        QCOMPARE(out.message, QStringLiteral("添加失败"));
        QCOMPARE(stockOf(db, shop.s.shampoo), 10.0); // the stock change rolled back with the row
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM chongsp")), 0);
    }

    void usesComeOffTheChosenPriceGroup()
    {
        Shop shop;
        // 300 for 10 and 250 for 10 give unit prices of 30 and 25, so one goods is held as two
        // price groups, with 25 listed first here.
        QVERIFY(shop.buy(shop.s.haircut, 10, "300").ok());
        QVERIFY(shop.buy(shop.s.haircut, 10, "250").ok());
        auto held = shop.held();
        QCOMPARE(held.size(), 2);
        QCOMPARE(held[0].unitPrice, yuan("25"));
        QCOMPARE(held[1].unitPrice, yuan("30"));
        ConsumptionDraft draft;
        // Empty staff and commission arrays put no staff on the line; an empty returned string
        // means the line was accepted.
        QVERIFY(draft.add(held[1], test::q(3), {}, {}).isEmpty());
        QVERIFY(draft.add(held[0], test::q(2), {}, {}).isEmpty());
        QCOMPARE(draft.lines().size(), 2); // one goods, two groups: two lines
        QVERIFY(shop.consume(draft).ok());
        held = shop.held();
        QCOMPARE(held.size(), 2);
        // Each group loses only its own uses: 10 - 2 = 8 at 25 and 10 - 3 = 7 at 30.
        QCOMPARE(held[0].remaining, test::q(8.0));
        QCOMPARE(held[1].remaining, test::q(7.0));
        // the stored-goods view puts both prices together
        const auto byGoods = CountedGoodsLedger(shop.db()).heldByGoods(shop.s.member);
        QCOMPARE(byGoods.size(), 1);
        // 8 + 7 = 15 across both price groups.
        QCOMPARE(byGoods[0].remaining, test::q(15.0));
    }

    void tenthsLeaveNothingHeld()
    {
        Shop shop;
        // Both purchases derive the same unit price, so their quantities add into one group, 0.1 +
        // 0.2 = 0.3.
        QVERIFY(shop.buy(shop.s.haircut, 0.1, "1").ok());
        QVERIFY(shop.buy(shop.s.haircut, 0.2, "2").ok());
        auto held = shop.held();
        QCOMPARE(held.size(), 1); // both at 10 yuan
        QCOMPARE(held[0].remaining, test::q(0.3));
        ConsumptionDraft draft;
        QVERIFY(draft.add(held[0], test::q(0.3), {}, {}).isEmpty());
        // Consuming exactly 0.3 must leave zero rather than a small remainder, so no group, no
        // goods entry and a zero remainingOfGoods are expected.
        QVERIFY(shop.consume(draft).ok());
        QVERIFY(shop.held().isEmpty());
        QVERIFY(CountedGoodsLedger(shop.db()).heldByGoods(shop.s.member).isEmpty());
        QCOMPARE(CountedGoodsLedger(shop.db()).remainingOfGoods(shop.s.member, shop.s.haircut), Quantity());
    }

    void draftLines()
    {
        // A HeldGoods built by hand, 3 uses at 30, lets ConsumptionDraft be checked without a
        // database.
        HeldGoods held;
        held.goodsId = 7;
        held.unitPrice = yuan("30");
        held.remaining = test::q(3);
        ConsumptionDraft draft;
        // Zero and negative quantities get the quantity refusal; 4 against 3 held gets the
        // shortage refusal.
        QCOMPARE(draft.add(held, test::q(0), {}, {}), consumptionQuantityRefusal());
        QCOMPARE(draft.add(held, test::q(-1), {}, {}), consumptionQuantityRefusal());
        QCOMPARE(draft.add(held, test::q(4), {}, {}), consumptionShortRefusal());
        QVERIFY(draft.add(held, test::q(2), {1, 2, 0}, {yuan("9"), yuan("4"), Money()}).isEmpty());
        // A second add for the same held group merges into its line, so 2 + 2 = 4 against 3 held
        // is refused and the line keeps both its quantity and its staff.
        QCOMPARE(draft.add(held, test::q(2), {3, 4, 5}, {yuan("1"), yuan("1"), yuan("1")}), consumptionShortRefusal());
        QCOMPARE(draft.lines().size(), 1);
        QCOMPARE(draft.lines()[0].quantity, test::q(2.0)); // the line kept its 2
        QCOMPARE(draft.lines()[0].staffIds[0], qint64(1));
        // One more use makes 3, which takes all 3 held; the amount is 3 x 30 = 90.
        QVERIFY(draft.add(held, test::q(1), {3, 4, 5}, {yuan("9"), yuan("4"), yuan("2")}).isEmpty());
        const ConsumptionLine &l = draft.lines()[0];
        QCOMPARE(l.quantity, test::q(3.0));
        QCOMPARE(l.remainingAfter(), Quantity());
        QCOMPARE(l.amount(), yuan("90"));
        // staff replaced by the later dialog, commissions added
        QVERIFY((l.staffIds == std::array<qint64, 3>{3, 4, 5}));
        // Commissions add up slot by slot across both adds: 9 + 9 = 18, 4 + 4 = 8, 0 + 2 = 2.
        QCOMPARE(l.commissions[0], yuan("18"));
        QCOMPARE(l.commissions[1], yuan("8"));
        QCOMPARE(l.commissions[2], yuan("2"));
        // Removing by index drops the whole merged line.
        draft.remove(0);
        QVERIFY(draft.lines().isEmpty());
    }

    void twoLineConsumption()
    {
        Shop shop;
        Database &db = shop.db();
        // Unit prices are 150 / 5 = 30 for the haircut and 200 / 4 = 50 for the shampoo; held[0]
        // is the shampoo group here, as the rows read below show.
        QVERIFY(shop.buy(shop.s.haircut, 5, "150").ok());
        QVERIFY(shop.buy(shop.s.shampoo, 4, "200").ok());
        // Shampoo shuliang is read after its purchase, so the final check shows that consumption
        // does not move stock again.
        const double stock = stockOf(db, shop.s.shampoo);
        const auto held = shop.held();
        ConsumptionDraft draft;
        QVERIFY(draft.add(held[0], test::q(2), {shop.s.staff, 0, 0}, {yuan("9"), Money(), Money()}).isEmpty());
        QVERIFY(draft.add(held[1], test::q(1), {}, {}).isEmpty());
        QCOMPARE(draft.totalQuantity(), test::q(3.0));
        // 2 shampoo uses at 50 plus 1 haircut use at 30 make 3 uses and 130.
        QCOMPARE(draft.totalAmount(), yuan("130"));
        const auto out = shop.consume(draft);
        QVERIFY2(out.ok(), qPrintable(out.message + out.detail));
        // One commit writes exactly one chongspz head, holding the remark and the total quantity
        // zsl.
        Query head(db, QStringLiteral("SELECT id, bz, zsl FROM chongspz"));
        head.exec();
        QVERIFY(head.next());
        QCOMPARE(head.value(0).toLongLong(), out.done.headId);
        QCOMPARE(head.value(1).toString(), QStringLiteral("周一"));
        QCOMPARE(Quantity::fromDb(head.value(2)), test::q(3));
        QVERIFY(!head.next());
        Query rows(db,
                   QStringLiteral("SELECT spbianhao, shuliang, jine, danjia, pid, JingBR, zyid, zytc FROM chongsp WHERE shuoming = :k ORDER BY id"),
                   {{":k", kCountedConsumed}});
        rows.exec();
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toLongLong(), shop.s.shampoo);
        // Consumption rows store a negative quantity, jine as quantity times unit price (2 x 50 =
        // 100), the line's staff and commission, and the head id in pid.
        QCOMPARE(Quantity::fromDb(rows.value(1)), test::q(-2));
        QCOMPARE(Money::fromDb(rows.value(2)), yuan("100"));
        QCOMPARE(Money::fromDb(rows.value(3)), yuan("50"));
        QCOMPARE(rows.value(4).toLongLong(), out.done.headId);
        QCOMPARE(rows.value(5).toLongLong(), qint64(-1)); // nobody handling
        QCOMPARE(rows.value(6).toLongLong(), shop.s.staff);
        QCOMPARE(Money::fromDb(rows.value(7)), yuan("9"));
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toLongLong(), shop.s.haircut);
        QCOMPARE(Quantity::fromDb(rows.value(1)), test::q(-1));
        QCOMPARE(rows.value(4).toLongLong(), out.done.headId);
        QVERIFY(!rows.next());
        QCOMPARE(stockOf(db, shop.s.shampoo), stock);
        // Receipt rows follow the draft's line order: the shampoo has 4 - 2 = 2 uses left, and the
        // haircut line totals 1 x 30.
        const auto receiptRows = consumptionReceiptRows(out.done.input.lines);
        QCOMPARE(receiptRows[0].value(QStringLiteral("剩余次数")), QStringLiteral("2"));
        QCOMPARE(receiptRows[1].value(QStringLiteral("合价")), QStringLiteral("30.00"));
        QCOMPARE(consumptionReceiptVariables(out.done, QStringLiteral("总店")).value(QStringLiteral("消费日期")), QStringLiteral("2026-12-17"));
    }

    void emptyConsumptionAndStaleScreen()
    {
        Shop shop;
        Database &db = shop.db();
        // An empty draft still commits, writing a head with zsl 0 and no chongsp rows.
        QVERIFY(shop.consume(ConsumptionDraft()).ok());
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM chongspz WHERE zsl = 0")), 1);
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM chongsp")), 0);

        // the uses shown were taken by another counter meanwhile: nothing is booked
        QVERIFY(shop.buy(shop.s.haircut, 3, "90").ok());
        // Both drafts are built from the same snapshot of 3 uses. Once the first takes 2, the
        // second's 2 exceed the remaining 1, and the commit refuses it.
        const auto held = shop.held();
        ConsumptionDraft first, second;
        QVERIFY(first.add(held[0], test::q(2), {}, {}).isEmpty());
        QVERIFY(second.add(held[0], test::q(2), {}, {}).isEmpty());
        QVERIFY(shop.consume(first).ok());
        const auto out = shop.consume(second);
        QCOMPARE(out.status, CountedOutcome::Status::Refused);
        QCOMPARE(out.message, consumptionShortRefusal());
        // The refused commit added no head: the two heads are the empty commit's and the first
        // draft's.
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM chongspz")), 2);

        // From here every chongsp insert fails, so a one-line commit must fail as a whole.
        failOn(db, QStringLiteral("chongsp"), QStringLiteral("INSERT"));
        ConsumptionDraft third;
        QVERIFY(third.add(shop.held()[0], test::q(1), {}, {}).isEmpty());
        const auto failed = shop.consume(third);
        QCOMPARE(failed.status, CountedOutcome::Status::Failed);
        QCOMPARE(failed.message, QStringLiteral("添加失败"));
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM chongspz")), 2); // the head rolled back too
    }

    void lowUsesMessages_data()
    {
        QTest::addColumn<bool>("lowOn");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QStringList>("texts");
        // With 3 uses bought and 2 consumed, 1 is left, below the threshold of 2. When the
        // low-uses switch is on, its copy with the extra text is queued before the plain one. With
        // no phone number, nothing is queued.
        const QString plain = QStringLiteral("剪发用2次剩1次2026-12-16 09:30:00");
        QTest::newRow("both switches") << true << "13800000000" << QStringList{QStringLiteral("剪发用2次剩1次2026-12-16 09:30:00请及时充值"), plain};
        QTest::newRow("low-uses copy off") << false << "13800000000" << QStringList{plain};
        QTest::newRow("no phone") << true << "" << QStringList{};
    }
    void lowUsesMessages()
    {
        QFETCH(bool, lowOn);
        QFETCH(QString, phone);
        QFETCH(QStringList, texts);
        Shop shop;
        Database &db = shop.db();
        IniStore &ini = shop.t.module().settings();
        // Overwrites the member's dianhua with the row's phone, which is empty in the no-phone
        // case.
        exec(db, QStringLiteral("UPDATE hy SET dianhua = :p WHERE id = :id"), {{":p", phone}, {":id", shop.s.member}});
        ini.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("chongcxf"), true);
        ini.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("chongcSPZD"), lowOn);
        // chongcSPZDinfo holds the threshold 2 as text, and chongcxfinfo the template every
        // consumption message uses.
        ini.writeString(QStringLiteral("SMSInfo"), QStringLiteral("chongcSPZDinfo"), QStringLiteral("2"));
        ini.writeString(QStringLiteral("SMSInfo"), QStringLiteral("chongcxfinfo"), QStringLiteral("[商品名称]用[消费次数]次剩[剩余次数]次[时间]"));
        QVERIFY(shop.buy(shop.s.haircut, 3, "90").ok());
        ConsumptionDraft draft;
        QVERIFY(draft.add(shop.held()[0], test::q(2), {}, {}).isEmpty());
        const auto out = shop.consume(draft);
        QVERIFY(out.ok());
        queueConsumptionMessages(db, ini, out.done);
        QCOMPARE(queuedTexts(db), texts);
    }

    void purchaseDeletes()
    {
        Shop shop;
        Database &db = shop.db();
        QVERIFY(shop.buy(shop.s.haircut, 10, "300").ok());
        // MAX(id), read through countRows, takes the row just inserted as the purchase to delete
        // later.
        const qint64 bought = countRows(db, QStringLiteral("SELECT MAX(id) FROM chongsp"));
        ConsumptionDraft draft;
        QVERIFY(draft.add(shop.held()[0], test::q(6), {}, {}).isEmpty());
        QVERIFY(shop.consume(draft).ok());
        // After 6 of the 10 are consumed, only 4 remain, fewer than the 10 this purchase added, so
        // its delete is refused and the row stays.
        auto out = deleteCountedPurchase(db, bought);
        QCOMPARE(out.status, CountedOutcome::Status::Refused);
        QCOMPARE(out.message, QStringLiteral("商品不足，不能进行删除"));
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM chongsp WHERE id = :id"), {{":id", bought}}), 1);

        QVERIFY(shop.buy(shop.s.shampoo, 4, "200").ok());
        // The seeded shampoo stock is 10. Buying 4 uses takes it to 6, and deleting that purchase
        // gives the 4 back.
        QCOMPARE(stockOf(db, shop.s.shampoo), 6.0);
        const qint64 goods = countRows(db, QStringLiteral("SELECT MAX(id) FROM chongsp"));
        out = deleteCountedPurchase(db, goods);
        QVERIFY2(out.ok(), qPrintable(out.message + out.detail));
        QCOMPARE(stockOf(db, shop.s.shampoo), 10.0);
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM chongsp WHERE id = :id"), {{":id", goods}}), 0);

        // a failing delete rolls the stock back and says so
        QVERIFY(shop.buy(shop.s.shampoo, 4, "200").ok());
        const qint64 again = countRows(db, QStringLiteral("SELECT MAX(id) FROM chongsp"));
        // With chongsp deletes failing, the stock returned in the same step is undone, so shuliang
        // stays at 6.
        failOn(db, QStringLiteral("chongsp"), QStringLiteral("DELETE"));
        out = deleteCountedPurchase(db, again);
        QCOMPARE(out.status, CountedOutcome::Status::Failed);
        QCOMPARE(out.message, QStringLiteral("删除失败"));
        QCOMPARE(stockOf(db, shop.s.shampoo), 6.0);
    }

    // 5 uses at 30 and 5 at 20, the 30 group consumed: that purchase can no longer be deleted, though the
    // goods as a whole still hold 5 (the 20 group's, which its own delete may take).
    void purchaseDeleteChecksItsPriceGroup()
    {
        Shop shop;
        Database &db = shop.db();
        // 150 for 5 and 100 for 5 give groups at 30 and 20; held[1] is the 30 group.
        QVERIFY(shop.buy(shop.s.haircut, 5, "150").ok());
        const qint64 at30 = countRows(db, QStringLiteral("SELECT MAX(id) FROM chongsp"));
        QVERIFY(shop.buy(shop.s.haircut, 5, "100").ok());
        const qint64 at20 = countRows(db, QStringLiteral("SELECT MAX(id) FROM chongsp"));
        const auto held = shop.held();
        QCOMPARE(held.size(), 2);
        QCOMPARE(held[1].unitPrice, yuan("30"));
        ConsumptionDraft draft;
        QVERIFY(draft.add(held[1], test::q(5), {}, {}).isEmpty());
        QVERIFY(shop.consume(draft).ok());
        auto out = deleteCountedPurchase(db, at30);
        QCOMPARE(out.status, CountedOutcome::Status::Refused);
        QCOMPARE(out.message, QStringLiteral("商品不足，不能进行删除"));
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM chongsp WHERE id = :id"), {{":id", at30}}), 1);
        // The 20 group still holds its full 5, so that delete succeeds and nothing is held
        // afterwards.
        out = deleteCountedPurchase(db, at20);
        QVERIFY2(out.ok(), qPrintable(out.message + out.detail));
        QVERIFY(shop.held().isEmpty());
    }

    void consumptionRowDeletes()
    {
        Shop shop;
        Database &db = shop.db();
        QVERIFY(shop.buy(shop.s.haircut, 10, "300").ok());
        QVERIFY(shop.buy(shop.s.shampoo, 4, "200").ok());
        const double stock = stockOf(db, shop.s.shampoo);
        ConsumptionDraft draft;
        const auto held = shop.held();
        QVERIFY(draft.add(held[0], test::q(2), {}, {}).isEmpty());
        QVERIFY(draft.add(held[1], test::q(3), {}, {}).isEmpty());
        // The head's zsl is 2 + 3 = 5; its rows are read back by pid in id order.
        const qint64 head = shop.consume(draft).done.headId;
        Query rows(db, QStringLiteral("SELECT id FROM chongsp WHERE pid = :p ORDER BY id"), {{":p", head}});
        rows.exec();
        QVERIFY(rows.next());
        const qint64 first = rows.value(0).toLongLong();
        QVERIFY(rows.next());
        const qint64 second = rows.value(0).toLongLong();
        // Deleting one row lowers zsl by that row's 2 uses, 5 - 2 = 3. Deleting the last row
        // removes the head as well.
        QVERIFY(deleteConsumptionRow(db, first).ok());
        Query zsl(db, QStringLiteral("SELECT zsl FROM chongspz WHERE id = :id"), {{":id", head}});
        zsl.exec();
        QVERIFY(zsl.next());
        QCOMPARE(Quantity::fromDb(zsl.value(0)), test::q(3));
        QVERIFY(deleteConsumptionRow(db, second).ok());
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM chongspz WHERE id = :id"), {{":id", head}}), 0);
        // Neither delete moves shampoo shuliang, and the uses come back, so held[0] is at its
        // bought 4 again.
        QCOMPARE(stockOf(db, shop.s.shampoo), stock);
        QCOMPARE(shop.held()[0].remaining, test::q(4.0));
    }
};

QTEST_GUILESS_MAIN(TestCountedGoods)
#include "tst_countedgoods.moc"
