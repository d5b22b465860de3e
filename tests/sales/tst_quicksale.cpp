/*
 * Qt Test cases for the quick-sale state that drives the quick-sale page, run without the page
 * itself. QuickSaleState searches customers, shows one, gives the line presets, keeps a draft of
 * lines and books it through the sale engine, and these tests check each step against the rows
 * written to xs, xsjiezhang, xsc and hy. Lines are added by a helper that copies the line dialog's
 * steps, so booking sees lines priced exactly as the page would price them. The clock is fixed and
 * automatic card-kind upgrade is off unless a test turns it on.
 */
#include "support/points.h"
#include "support/rates.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "members/memberdesk.h"
#include "members/memberrules.h"
#include "sales/pricing.h"
#include "sales/productinfo.h"
#include "sales/quicksalestate.h"
#include "support/saleshop.h"
#include "support/quantities.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

// Lets Jzmx values be used as a column of the data-driven rows test.
Q_DECLARE_METATYPE(hy::Jzmx)

namespace {

// Parses a decimal literal into Money, dereferencing the result, so only well-formed literals may
// be passed.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Copies the line dialog's steps: take the state's preset price and factors for the product,
// reprice the line with the draft's truncation setting, append it, then tell the state the lines
// changed so its amount and points are recomputed.
void addLine(QuickSaleState &s, Database &db, qint64 product, double quantity, bool doubleDiscount = false)
{
    const ProductInfo p = *loadProduct(db, product);
    SaleLine l = lineFromProduct(p);
    const LinePreset preset = s.presetFor(p);
    l.price = preset.price;
    l.quantity = test::q(quantity);
    l.memberFactor = preset.memberFactor;
    l.categoryFactor = preset.categoryFactor;
    l.doubleDiscount = doubleDiscount;
    repriceLine(l, s.draft().truncation);
    s.draft().lines << l;
    s.linesChanged();
}

MixedAmounts mixed(Money card, Money voucher, Money cash)
{
    MixedAmounts a;
    a.card = card;
    a.voucher = voucher;
    a.cash = cash;
    return a;
}

} // namespace

// The quick sale without its page: the customer search, the presets of its line dialog, and what its
// route writes through the sale engine.
class TestQuickSale : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Automatic card-kind upgrade is a global; it is reset here because rows turns it on.
        AutoUpgradeCardKind = false;
        Clock::setFixed(QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
    }
    void cleanup() { Clock::setFixed(QDateTime()); }

    void search()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // Inserts a member with the given state, sfyinchang and validity date; temppid is filled
        // only for state 1, the member held on an open front-desk ticket.
        auto add = [&](const char *name, int state, const QVariant &stopped, const QVariant &validUntil) {
            exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, state, sfyinchang, yxriqi, temppid) VALUES (:n, :c, :s, :f, :y, :t)"),
                 {{":n", QString::fromUtf8(name)},
                  {":c", QStringLiteral("Q") + QString::fromUtf8(name)},
                  {":s", state},
                  {":f", stopped},
                  {":y", validUntil},
                  {":t", state == 1 ? 7 : 0}});
        };
        add("客甲", 0, QVariant(), QVariant());
        add("客乙", 2, 0, QVariant());
        add("客丙", 0, 2, QVariant());
        add("客丁", 0, 3, QVariant());
        add("客戊", 1, 0, QVariant());                 // on an open front-desk ticket
        add("客己", 0, 0, db.toDb(QDate(2024, 1, 1))); // expired: found all the same
        QuickSaleState s(db, 0, PrecisionSetting());
        QStringList names;
        for (const CustomerHit &r : s.search(QStringLiteral("客")))
            names << r.name;
        // State 2 and sfyinchang values 2 and 3 are left out, while state 1 and an expired
        // validity date are kept.
        QCOMPARE(names, QStringList({"客甲", "客戊", "客己"}));
        // The text as typed: a trailing blank finds nothing; "%" and "_" are themselves.
        QVERIFY(s.search(QStringLiteral("客甲 ")).isEmpty());
        QVERIFY(s.search(QStringLiteral("%")).isEmpty());
        QVERIFY(s.search(QStringLiteral("客_")).isEmpty());
        // Three characters or more go through the desk's trigram index, with the same members.
        QVERIFY(s.searchQuery(QStringLiteral("Q客己")).indexed);
        QCOMPARE(s.search(QStringLiteral("Q客己")).size(), 1);
        // The indexed path applies the same exclusions: 客丙 is still left out.
        QVERIFY(s.search(QStringLiteral("Q客丙")).isEmpty());
    }

    void presets_data()
    {
        QTest::addColumn<bool>("noDiscount");
        QTest::addColumn<int>("priceOption");
        QTest::addColumn<double>("categoryDiscount");
        QTest::addColumn<Money>("price");
        QTest::addColumn<double>("member");
        QTest::addColumn<double>("category");
        // 50.00 (member price 40.00), card kind 0.9 on goods.
        QTest::newRow("option 0, no category discount") << false << 0 << 0.0 << m("50") << 0.9 << 1.0;
        QTest::newRow("option 0 with a category discount") << false << 0 << 0.8 << m("50") << 0.9 << 0.8;
        // With option 1 and no category discount, the member price replaces the card discount, so
        // both factors are 1.
        QTest::newRow("option 1, no category discount: member price") << false << 1 << 1.0 << m("40") << 1.0 << 1.0;
        // With option 1 and a category discount, the normal price is kept with the category factor
        // and no member factor.
        QTest::newRow("option 1 with a category discount") << false << 1 << 0.8 << m("50") << 1.0 << 0.8;
        // noDiscount drops the card factor but still applies the category discount.
        QTest::newRow("no discount still takes the category") << true << 0 << 0.8 << m("50") << 1.0 << 0.8;
    }
    void presets()
    {
        QFETCH(bool, noDiscount);
        QFETCH(int, priceOption);
        QFETCH(double, categoryDiscount);
        QFETCH(Money, price);
        QFETCH(double, member);
        QFETCH(double, category);
        test::TestDatabase t;
        Database &db = t.db();
        // A card kind whose discount option comes from the row; the other columns are fixed for
        // every row.
        const qint64 kind = insertReturningId(db,
                                              QStringLiteral("INSERT INTO hycard (kaleixing, jifen, jifencz, spdz, spdz_jkc, spdzoption) "
                                                             "VALUES ('卡', 100000, 1, 9500, 9000, :o)"),
                                              {{":o", priceOption}});
        const qint64 id = test::addSaleMember(db, QStringLiteral("张三"), QStringLiteral("A1"), QStringLiteral("卡"), kind, Money(), Money(), 0, {});
        QuickSaleState s(db, 0, PrecisionSetting());
        QVERIFY(s.showCustomer(id));
        ProductInfo p;
        p.id = 1;
        p.type = kStockedGoods;
        p.price = m("50");
        p.memberPrice = m("40");
        p.noDiscount = noDiscount;
        p.categoryDiscount = test::rate(categoryDiscount);
        const LinePreset preset = s.presetFor(p);
        QCOMPARE(preset.price, price);
        QCOMPARE(preset.memberFactor, test::rate(member));
        QCOMPARE(preset.categoryFactor, test::rate(category));
    }

    void rows_data()
    {
        QTest::addColumn<Jzmx>("payment");
        QTest::addColumn<Money>("balance");
        QTest::addColumn<Money>("vouchers");
        // Two shampoos (100.00) and a haircut (30.00): 130.00, 13 points at 10 yuan a point.
        QTest::newRow("card") << jzmxMemberCard(m("130")) << m("70") << m("20");
        QTest::newRow("cash") << jzmxCash(m("130"), m("200")) << m("200") << m("20");
        QTest::newRow("mixed") << jzmxMixed(m("130"), mixed(m("100"), m("20"), m("10")), QString()) << m("100") << m("0");
    }
    void rows()
    {
        QFETCH(Jzmx, payment);
        QFETCH(Money, balance);
        QFETCH(Money, vouchers);
        AutoUpgradeCardKind = true;
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop shop = test::seedSaleShop(db);
        // Balance is set to 200, stored as yuan × 10000, so every payment kind can cover 130.
        exec(db, QStringLiteral("UPDATE hy SET ye = 200 * 10000 WHERE id = :id"), {{":id", shop.member}});
        QuickSaleState s(db, 0, PrecisionSetting());
        QVERIFY(s.showCustomer(shop.member));
        addLine(s, db, shop.shampoo, 2, true);
        addLine(s, db, shop.haircut, 1);
        QCOMPARE(s.amount(), m("130"));
        QCOMPARE(s.points(), test::pt("13"));
        SaleRequest booked;
        // The booking details, description, B1, staff and 1, are checked below as xs columns
        // cpbianhao, KeHZDH, zyid and KeHPJ.
        const SaleOutcome out = s.book(payment, {QStringLiteral("描述"), QStringLiteral("B1"), shop.staff, 1}, &booked);
        QVERIFY2(out.committed(), qPrintable(out.message + out.detail));
        // The page is empty at once.
        QVERIFY(!s.hasCustomer());
        QVERIFY(s.draft().lines.isEmpty());

        Query xs(db, QStringLiteral("SELECT jine, jifen, yhjine, cpbianhao, KeHZDH, zyid, KeHPJ, instalriqi FROM xs"));
        xs.exec();
        QVERIFY(xs.next());
        QCOMPARE(Money::fromDb(xs.value(0)), m("130"));
        QCOMPARE(xs.value(1).toLongLong(), 130000); // 13 points
        QCOMPARE(Money::fromDb(xs.value(2)), Money());
        QCOMPARE(xs.value(3).toString(), QStringLiteral("描述"));
        QCOMPARE(xs.value(4).toString(), QStringLiteral("B1"));
        QCOMPARE(xs.value(5).toLongLong(), shop.staff);
        QCOMPARE(xs.value(6).toInt(), 1);
        QVERIFY(!xs.value(7).isNull());
        Query c(db, QStringLiteral("SELECT jzlx, xfjine, gkzhifu, chuzhika, daijinequan, xianjine, bcye, scye FROM xsjiezhang"));
        c.exec();
        QVERIFY(c.next());
        QCOMPARE(c.value(0).toString(), payment.jzlx);
        QCOMPARE(Money::fromDb(c.value(1)), m("130"));
        QCOMPARE(Money::fromDb(c.value(3)), payment.chuzhika);
        QCOMPARE(Money::fromDb(c.value(4)), payment.daijinequan);
        QVERIFY(c.value(6).isNull() && c.value(7).isNull()); // fifteen columns: no balances before and after
        Query l(db, QStringLiteral("SELECT spbianhao, jine, DoubleZK, Flzhekou FROM xsc ORDER BY id"));
        l.exec();
        QVERIFY(l.next());
        QCOMPARE(Money::fromDb(l.value(1)), m("100"));
        // DoubleZK is 1 only for the shampoo line, added with doubleDiscount.
        QCOMPARE(l.value(2).toInt(), 1);
        QVERIFY(l.next());
        QCOMPARE(Money::fromDb(l.value(1)), m("30"));
        QCOMPARE(l.value(2).toInt(), 0);
        const MemberRecord after = *memberById(db, shop.member);
        QCOMPARE(after.ye, balance);
        QCOMPARE(after.DaiJQ, vouchers);
        QCOMPARE(after.jifen, test::pt("13"));
        QCOMPARE(after.LeiJJF, test::pt("108"));
        QCOMPARE(after.cardkindno, shop.gold); // 108 accumulated points reach 金卡
        // Stock moves for the goods only.
        QCOMPARE(test::stockOf(db, shop.shampoo), test::q("8"));
        QCOMPARE(test::stockOf(db, shop.haircut), test::q("0"));
    }

    void amountTypedBelowTheLines()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop shop = test::seedSaleShop(db);
        QuickSaleState s(db, 0, PrecisionSetting());
        QVERIFY(s.showCustomer(shop.member));
        addLine(s, db, shop.shampoo, 2);
        // The amount is typed below the line total of 100, so the 11.2 difference is stored as the
        // discount amount.
        s.setAmount(m("88.8"));
        // Points still come from the lines, not from the typed amount.
        QCOMPARE(s.points(), test::pt("10")); // the lines' points
        const SaleOutcome out = s.book(jzmxMemberCard(m("88.8")), {});
        QVERIFY2(out.committed(), qPrintable(out.message));
        QCOMPARE(Money::fromDb(ScalarInteger(db, QStringLiteral("SELECT jine FROM xs"))), m("88.8"));
        QCOMPARE(Money::fromDb(ScalarInteger(db, QStringLiteral("SELECT yhjine FROM xs"))), m("11.2"));
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT jifen FROM xs")), 100000); // 10 points
        // The card pays the typed 88.8, leaving 100 - 88.8 = 11.2.
        QCOMPARE(memberById(db, shop.member)->ye, m("11.2"));
    }

    void balanceLoweredElsewhere()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop shop = test::seedSaleShop(db);
        QuickSaleState s(db, 0, PrecisionSetting());
        QVERIFY(s.showCustomer(shop.member));
        addLine(s, db, shop.shampoo, 1);
        // The state holds the balance read when the customer was shown.
        QCOMPARE(s.customer().ye, m("100"));
        // Another counter takes 80 from the card meanwhile.
        exec(db, QStringLiteral("UPDATE hy SET ye = 20 * 10000 WHERE id = :id"), {{":id", shop.member}});
        // Booking re-reads the balance, so the 20 left after the other counter's change refuses a
        // 50 card payment.
        const SaleOutcome out = s.book(jzmxMemberCard(m("50")), {});
        QCOMPARE(out.message, QStringLiteral("卡内剩余金额不足，请选择联合结账"));
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM xs")), 0);
        // The refused booking writes no sale, keeps the draft and refreshes the shown balance to
        // 20.
        QCOMPARE(s.draft().lines.size(), 1);
        QCOMPARE(s.customer().ye, m("20"));
    }

    void spendingTotal()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop shop = test::seedSaleShop(db);
        QuickSaleState s(db, 0, PrecisionSetting());
        QVERIFY(s.showCustomer(shop.member));
        // With no spending yet the text is empty.
        QCOMPARE(s.spendingText(), QString());
        exec(db, QStringLiteral("INSERT INTO xs (hybianhao, jine) VALUES (:id, 12 * 10000)"), {{":id", shop.member}});
        exec(db, QStringLiteral("INSERT INTO chongsp (hybianhao, shuoming, jine) VALUES (:id, '会员消费预存商品', 3 * 10000)"),
             {{":id", shop.member}});
        // This row is a top-up with another description, so it is not counted.
        exec(db, QStringLiteral("INSERT INTO chongsp (hybianhao, shuoming, jine) VALUES (:id, '会员充次', 100 * 10000)"), {{":id", shop.member}});
        QVERIFY(s.showCustomer(shop.member));
        // The sale of 12 plus the 3 of stored-goods spending gives 15.00; the 100 top-up is left
        // out.
        QCOMPARE(s.spendingText(), QStringLiteral("15.00"));
        QCOMPARE(s.cardStateText(), QStringLiteral("正常"));
        // Showing no customer clears the card state text.
        QVERIFY(s.showCustomer(std::nullopt));
        QCOMPARE(s.cardStateText(), QString());
    }
};

QTEST_GUILESS_MAIN(TestQuickSale)
#include "tst_quicksale.moc"
