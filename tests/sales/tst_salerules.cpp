/*
 * Checks sale-side rules against a fresh test database for each test: card-kind rules, product and
 * category loading, barcode lookup with draft line merging, and staff commission look-ups. Each
 * slot inserts its own rows with raw SQL, loads them back through the sales code and compares the
 * results with values worked out by hand. Nothing is shared between slots, so they can run in any
 * order.
 */
#include "support/rates.h"
#include "support/testdatabase.h"
#include "support/quantities.h"

#include "core/db.h"
#include "sales/cardkindrules.h"
#include "sales/commission.h"
#include "sales/productinfo.h"
#include "sales/saledraft.h"

#include <QtTest>

using namespace hy;

// The card-kind rules and the commission look-ups on a real database.
class TestSaleRules : public QObject {
    Q_OBJECT
private slots:
    // Loads one card kind under several routes and points modes, then checks the built-in defaults
    // used when no card kind is given.
    void cardKindRules()
    {
        // A new TestDatabase per slot keeps rows inserted here from reaching the other slots.
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 kind = insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing, jifen, jifencz, spdz, spdz_jkc, spdzoption) "
                                                                 "VALUES ('金卡', 100000, 0, 0, 8000, 0)"));
        const CardKindRules r = CardKindRules::load(db, kind, SaleRoute::MemberSale, 0);
        QCOMPARE(r.PointsPerYuan, test::rate("10"));
        QCOMPARE(r.PointsRounding, 0);
        QCOMPARE(r.ServiceDiscount, Rate::one()); // a stored 0 means no discount
        QCOMPARE(r.StockDiscount, test::rate("0.8"));
        QCOMPARE(r.PriceOption, 0);
        // Points by category: the member sale keeps no card-kind points rule; the other routes keep it.
        const CardKindRules mode1 = CardKindRules::load(db, kind, SaleRoute::MemberSale, 1);
        QCOMPARE(mode1.PointsPerYuan, Rate());
        QCOMPARE(mode1.PointsRounding, 0);
        QCOMPARE(mode1.StockDiscount, test::rate("0.8"));
        QCOMPARE(CardKindRules::load(db, kind, SaleRoute::FrontDesk, 1).PointsPerYuan, test::rate("10"));
        // No card kind.
        const CardKindRules none = CardKindRules::load(db, 0, SaleRoute::MemberSale, 0);
        // Without a card kind, the member sale falls back to -1 markers instead of failing.
        QCOMPARE(none.PointsPerYuan, test::rate("-1"));
        QCOMPARE(none.PointsRounding, 1);
        QCOMPARE(none.PriceOption, -1);
        // The -1 goes straight into the rule text, so the text shows the marker itself.
        QCOMPARE(pointsRuleText(none), QStringLiteral("消费-1元积一分不满消费金额不积分"));
        // The same missing card kind gives an empty rate and rounding 0 on the quick checkout
        // route, not the -1 defaults.
        const CardKindRules quick = CardKindRules::load(db, 0, SaleRoute::QuickCheckout, 0);
        QCOMPARE(quick.PointsPerYuan, Rate());
        QCOMPARE(quick.PointsRounding, 0);
    }

    // Loads a product whose points and discount settings come from its category.
    void productWithCategory()
    {
        test::TestDatabase t;
        Database &db = t.db();
        exec(db,
             QStringLiteral(
                 "INSERT INTO spfl (keyid, parentid, CataName, zk, isjf, jifenbiaozhun, jifenguize) VALUES ('S1', '', '护理', 9000, 0, :std, 2)"),
             {{":std", Money::fromYuan(100).toDb()}});
        const qint64 id =
            insertReturningId(db,
                              QStringLiteral("INSERT INTO sp (mingcheng, splx, xsjia, hyjia, danjia, spfl, isjf, notzk) "
                                             "VALUES ('面膜', '计库存商品', :p, :h, :c, 'S1', 2, 0)"),
                              {{":p", Money::fromYuan(50).toDb()}, {":h", Money::fromYuan(40).toDb()}, {":c", Money::fromYuan(20).toDb()}});
        const auto p = loadProduct(db, id);
        QVERIFY(p);
        QCOMPARE(p->price, Money::fromYuan(50));
        QCOMPARE(p->categoryFactor(), test::rate("0.9"));
        QCOMPARE(p->categoryStandard, Money::fromYuan(100));
        QCOMPARE(p->categoryRule, 2);
        QVERIFY(!p->earnsPoints()); // follows its category, which earns none
        // An id that was never inserted gives an empty result, not a default product.
        QVERIFY(!loadProduct(db, id + 100));
    }

    // Barcode matching, merging of repeated scans in a draft, and when the card-checkout factor is
    // applied.
    void barcodeScans()
    {
        test::TestDatabase t;
        Database &db = t.db();
        exec(db, QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName, zk) VALUES ('S1', '', '洗护', 9000)"));
        const qint64 first = insertReturningId(db,
                                               QStringLiteral("INSERT INTO sp (mingcheng, xinghao, splx, xsjia, spfl, notzk) "
                                                              "VALUES ('洗发水', 'AB1', '计库存商品', :p, 'S1', 0)"),
                                               {{":p", Money::fromYuan(10).toDb()}});
        // Matching ignores case: "ab1" finds the product stored as 'AB1'.
        QCOMPARE(productByBarcode(db, QStringLiteral("ab1"), BarcodeMatch::ExactlyOne)->id, first);
        insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng, xinghao, splx) VALUES ('护发素', 'ab1', '计库存商品')"));
        // A second product with the same code in other case makes the match ambiguous.
        QVERIFY(!productByBarcode(db, QStringLiteral("AB1"), BarcodeMatch::ExactlyOne)); // shared by two products
        // First returns the product inserted earlier.
        QCOMPARE(productByBarcode(db, QStringLiteral("AB1"), BarcodeMatch::First)->id, first);
        // A prefix of a code does not match.
        QVERIFY(!productByBarcode(db, QStringLiteral("AB"), BarcodeMatch::First));

        CommissionSettings settings;
        SaleDraft draft = SaleDraft::begin(SaleRoute::MemberSale, CardKindRules::load(db, 0, SaleRoute::MemberSale, 0), 0, {}, settings);
        const ProductInfo p = *loadProduct(db, first);
        // Three scans of one product merge into a single line of quantity 3. The amount is 3 × 10
        // yuan × the category's 0.9 = 27.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(draft.addScanned(p), 0);
        QCOMPARE(draft.lines.size(), 1);
        QCOMPARE(draft.lines[0].quantity, test::q(3.0));
        QCOMPARE(draft.lines[0].amount, Money::fromYuan(27));

        // A 20 percent top-up gives the factor 1 − 20/100 = 0.8.
        settings.cardCheckout = QStringLiteral("1");
        settings.countedTopUpPercent = test::rate("20");
        const SaleDraft counted = SaleDraft::begin(SaleRoute::CountedGoods, {}, 0, {}, settings);
        QVERIFY(counted.factorApplies);
        QCOMPARE(counted.cardCheckoutFactor, test::rate("0.8"));
        // The factor is set only on the counted-goods route, even with the same settings.
        QVERIFY(!SaleDraft::begin(SaleRoute::MemberSale, {}, 0, {}, settings).factorApplies);
    }

    // Commission look-ups by staff id and product id given as strings, under sale commission mode
    // 2.
    void commissionLookups()
    {
        test::TestDatabase t;
        Database &db = t.db();
        t.module().SaleCommissionMode = 2;
        const qint64 staff = insertReturningId(db, QStringLiteral("INSERT INTO zy (mingcheng, ticheng, zyfwtc) VALUES ('张三', 500, 1000)"));
        const qint64 goods = insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng, splx, jztc) VALUES ('洗发水', '计库存商品', :b)"),
                                               {{":b", Money::fromYuan(10).toDb()}});
        const qint64 service = insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng, splx) VALUES ('剪发', '服务项目')"));
        CommissionValues v;
        v.price = Money::fromYuan(100);
        v.quantity = test::q(2);
        v.amount = Money::fromYuan(200);
        const QString s = QString::number(staff);
        // Amounts are passed in already computed: price 100, quantity 2, amount 200.
        QCOMPARE(LineCommission(db, s, QString::number(goods), Technician, v), Money::fromYuan(10));
        // The expected 20 matches the amount 200 at the staff member's stored 1000 read as 10
        // percent.
        QCOMPARE(LineCommission(db, s, QString::number(service), Assistant, v), Money::fromYuan(20));
        // An unknown staff id or product id gives zero rather than an error.
        QCOMPARE(LineCommission(db, QStringLiteral("999"), QString::number(goods), Technician, v), Money());
        QCOMPARE(LineCommission(db, s, QStringLiteral("999"), Technician, v), Money());
        QCOMPARE(SaleCommission(db, s, QString::number(goods), Technician, Money::fromYuan(100), test::q(2), test::rate("0.8")), Money::fromYuan(8));
        // The apprentice amount is read from xtsz at each computation; nobody chosen earns nothing.
        QCOMPARE(LineCommission(db, s, QString::number(goods), Apprentice, v), Money());
        exec(db, QStringLiteral("INSERT INTO xtsz (szname, szvalue) VALUES ('小工提成', '5.5')"));
        // The apprentice gets the fixed 5.5 from the setting, whatever the line amounts are.
        QCOMPARE(LineCommission(db, s, QString::number(goods), Apprentice, v), *Money::parse(u"5.5"));
        // Staff id "0" and an empty staff id both mean nobody was chosen.
        QCOMPARE(LineCommission(db, QStringLiteral("0"), QString::number(goods), Apprentice, v), Money());
        QCOMPARE(LineCommission(db, QString(), QString::number(goods), Technician, v), Money());
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp. The generated
// main runs every private slot.
QTEST_MAIN(TestSaleRules)
#include "tst_salerules.moc"
