/*
 * Exercises the short sale routes (customer returns, the quick checkout and gift redemption)
 * against a shop seeded in a fresh test database in each slot. The helpers read back what the
 * routes wrote: a member's balance, vouchers, points and card kind, a product's stock, and table
 * row counts. returnOf builds a complete ReturnInput from scanned products, and the slots then
 * change single figures to reach each refusal or outcome. The pure functions (refund split, quick
 * split, refusals) are checked on their own, and the booking functions through the tables.
 * test::failOn makes one table write fail, to show that a failed booking leaves no rows and no
 * changed figures.
 */
#include "../members/dbfault.h"
#include "support/points.h"
#include "support/rates.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/points.h"
#include "members/memberdesk.h"
#include "members/memberrules.h"
#include "sales/customerreturn.h"
#include "sales/giftredemption.h"
#include "sales/productinfo.h"
#include "sales/quickcheckout.h"
#include "support/quantities.h"
#include "support/saleshop.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

namespace {

// Parses a decimal text to Money and dereferences the result, so every amount in the tables reads
// as written, e.g. "40.5" or "-0.01".
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Points are doubles so they compare directly with the double columns of the data tables; kind is
// the member's CardKind text, used to see whether a card kind was upgraded.
struct MemberFigures {
    Money ye, vouchers;
    double points = 0, accumulated = 0;
    QString kind;
};

// One query for all five member figures; next() is not tested, so the id must name an existing
// member.
MemberFigures figures(Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT ye, DaiJQ, jifen, LeiJJF, CardKind FROM hy WHERE id = :id"), {{":id", id}});
    q.exec();
    q.next();
    return {Money::fromDb(q.value(0)), Money::fromDb(q.value(1)), Points::fromDb(q.value(2)).toDouble(), Points::fromDb(q.value(3)).toDouble(),
            q.value(4).toString()};
}

// Stock as a double so slots can compare with plain numbers such as 12.0.
double stockOf(Database &db, qint64 product) { return test::stockOf(db, product).toDouble(); }

// The table name is concatenated into the SQL; only fixed literal names are passed.
qint64 rows(Database &db, const char *table) { return ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)); }

// A return of the given products for the fixture's member, refunded as the split says.
ReturnInput returnOf(Database &db, qint64 memberId, const QVector<QPair<qint64, int>> &items)
{
    // A member who holds the points a return takes back.
    exec(db, QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :id"), {{":id", memberId}}); // 100 points
    // The member row is dereferenced, so memberId must exist; its fields fill the return's
    // customer block.
    const MemberRecord member = *memberById(db, memberId);
    ReturnInput in;
    in.customer = {member.id, member.cardno, member.mingcheng, member.dianhua, member.dizhi, member.area, member.bkriqi};
    in.draft.route = SaleRoute::Return;
    // Rules are loaded for the return route, so addReturnScanned prices lines by the card kind's
    // return rules, as returnLinePrices shows.
    in.draft.rules = CardKindRules::load(db, member.cardkindno, SaleRoute::Return, 0);
    // Each product is scanned count times; repeated scans of one product merge into one line with
    // the summed quantity (returnLinePrices: two scans, one line of 2).
    for (const auto &[product, count] : items) {
        const ProductInfo p = *loadProduct(db, product);
        for (int i = 0; i < count; ++i)
            addReturnScanned(in.draft, p);
    }
    // Amount and points start at what the lines give; slots overwrite them to test the bounds in
    // bookReturn.
    in.amount = in.draft.totals().amount;
    in.points = in.draft.pointsForBase(in.amount);
    in.description = QStringLiteral("质量问题");
    in.buyDate = in.openedAt = Clock::now();
    // The whole refund goes to cash by default, so card + cash matches the amount before any slot
    // changes the split.
    in.cash = in.amount;
    return in;
}

qint64 addQuickProduct(Database &db)
{
    // The product named 快速消费 is what quickCheckoutRefusal looks for; it is a service with no price
    // and no stock, so a quick checkout never moves stock.
    return test::addSaleProduct(db, QStringLiteral("快速消费"), QString(), QStringLiteral("服务项目"), Money(), 0, QStringLiteral("S1"));
}

} // namespace

// Customer returns, the quick checkout and the gift redemption: the short roads from the member desk.
class TestSaleRoutes : public QObject {
    Q_OBJECT
private slots:
    // AutoUpgradeCardKind is a global flag that some slots switch on; resetting it before every
    // slot keeps one slot's setting from reaching the next.
    void init() { AutoUpgradeCardKind = false; }

    // Card kind 10 yuan per point, rounding up: a return of 95 takes 10 points back. The refund split
    // decides the checkout kind and how far the balance rises; points accumulated, vouchers and the card
    // kind stay.
    void returnIsStoredAsANegativeSale_data()
    {
        // Each row splits the 95 refund between card and cash; the split alone decides the
        // checkout kind stored in jzlx.
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("kind");
        QTest::newRow("split 60/35") << "60"
                                     << "35"
                                     << "联合结账";
        QTest::newRow("all cash") << "0"
                                  << "95"
                                  << "现金结账";
        QTest::newRow("all to the card") << "95"
                                         << "0"
                                         << "会员卡结账";
    }
    // Two shampoos give a 100 refund, lowered to 95; the head keeps the difference as yhjine and
    // the checkout stores every figure negated.
    void returnIsStoredAsANegativeSale()
    {
        QFETCH(QString, card);
        QFETCH(QString, cash);
        QFETCH(QString, kind);
        // On here to show that a return leaves the card kind as it was even when upgrading is
        // enabled.
        AutoUpgradeCardKind = true;
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // jifencz 0 rounds points up (quickCheckoutPoints, row "up"), so 95 yuan at 10 yuan per
        // point gives 9.5, booked as 10.
        exec(t.db(), QStringLiteral("UPDATE hycard SET jifencz = 0 WHERE id = :k"), {{":k", s.silver}});
        ReturnInput in = returnOf(t.db(), s.member, {{s.shampoo, 2}});
        QCOMPARE(in.amount, m("100"));
        in.amount = m("95");
        // Points are recomputed after lowering the amount; keeping those for 100 would take back a
        // figure the lines no longer earn.
        in.points = in.draft.pointsForBase(in.amount);
        QCOMPARE(in.points, test::pt("10"));
        in.card = m(card.toLatin1());
        in.cash = m(cash.toLatin1());
        const MemberFigures before = figures(t.db(), s.member);
        const SaleOutcome out = bookReturn(t.db(), in);
        QVERIFY2(out.committed(), qPrintable(out.message));

        Query x(t.db(), QStringLiteral("SELECT jine, jifen, other1, cpbianhao, yhjine, zyid, state FROM xs"));
        x.exec();
        QVERIFY(x.next());
        // The head is stored as a negative sale: amount and points negated, other1 marks it 退货,
        // and cpbianhao carries the return's description.
        QCOMPARE(Money::fromDb(x.value(0)), m("-95"));
        QCOMPARE(Points::fromDb(x.value(1)).toDouble(), -10.0);
        QCOMPARE(x.value(2).toString(), QStringLiteral("退货"));
        QCOMPARE(x.value(3).toString(), QStringLiteral("质量问题"));
        // yhjine is the lines' 100 less the refunded 95.
        QCOMPARE(Money::fromDb(x.value(4)), m("5"));
        QCOMPARE(x.value(5).toLongLong(), 0);
        // state holds the text of the card kind's points rule the return was counted by.
        QCOMPARE(x.value(6).toString(), QStringLiteral("消费10元积一分不满消费金额积一分"));
        Query c(t.db(), QStringLiteral("SELECT jzlx, xfjine, gkzhifu, chuzhika, xianjine, zhaoling, bcye FROM xsjiezhang"));
        c.exec();
        QVERIFY(c.next());
        QCOMPARE(c.value(0).toString(), kind);
        QCOMPARE(Money::fromDb(c.value(1)), m("-95"));
        QCOMPARE(Money::fromDb(c.value(2)), m("-95"));
        // The card and cash parts are stored negated; for the 60/35 row that is -60 in chuzhika
        // and -35 in xianjine.
        QCOMPARE(Money::fromDb(c.value(3)), -m(card.toLatin1()));
        QCOMPARE(Money::fromDb(c.value(4)), -m(cash.toLatin1()));
        QCOMPARE(Money::fromDb(c.value(5)), Money());
        QVERIFY(c.value(6).isNull()); // the return writes 15 columns, no balances
        const MemberFigures after = figures(t.db(), s.member);
        // Only the card part goes back onto the balance; the cash part leaves it unchanged, e.g.
        // 60 for the 60/35 row and nothing for all cash.
        QCOMPARE(after.ye, before.ye + m(card.toLatin1()));
        // The 10 points are taken from the current points while accumulated points stay, so a
        // return never lowers the total toward a card kind.
        QCOMPARE(after.points, before.points - 10);
        QCOMPARE(after.accumulated, before.accumulated);
        QCOMPARE(after.vouchers, before.vouchers);
        QCOMPARE(after.kind, before.kind);
    }

    // Goods come back on stock with their quantity stored negative; a service changes no stock.
    void returnedGoodsGoBackOnStock()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // Two shampoos and one haircut: a stocked product and a service in one return.
        const ReturnInput in = returnOf(t.db(), s.member, {{s.shampoo, 2}, {s.haircut, 1}});
        QVERIFY(bookReturn(t.db(), in).committed());
        Query l(t.db(), QStringLiteral("SELECT spbianhao, shuliang, danjia, zhekou, jine FROM xsc ORDER BY id"));
        l.exec();
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toLongLong(), s.shampoo);
        // Quantities are stored negative, so summing xsc.shuliang over sales and returns gives
        // what left the stock.
        QCOMPARE(Quantity::fromDb(l.value(1)), test::q("-2"));
        QCOMPARE(Money::fromDb(l.value(2)), m("50"));
        QCOMPARE(Rate::fromDb(l.value(3)).toDouble(), 1.0);
        QVERIFY(l.value(4).isNull()); // only the member sale writes the line amount
        QVERIFY(l.next());
        QCOMPARE(Quantity::fromDb(l.value(1)), test::q("-1"));
        // Shampoo goes from the seeded 10 back up to 12; the haircut, a service, stays at 0.
        QCOMPARE(stockOf(t.db(), s.shampoo), 12.0);
        QCOMPARE(stockOf(t.db(), s.haircut), 0.0);
    }

    void refundSplit_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<bool>("accepted");
        // A split is accepted only when card + cash equals a non-zero total and neither part goes
        // below zero: 120 and -20 sum to 100 yet are refused.
        QTest::newRow("60 and 40") << "100"
                                   << "60"
                                   << "40" << true;
        QTest::newRow("all cash") << "100"
                                  << "0"
                                  << "100" << true;
        QTest::newRow("all to the card") << "100"
                                         << "100"
                                         << "0" << true;
        QTest::newRow("card and cash both the total") << "100"
                                                      << "100"
                                                      << "100" << false;
        QTest::newRow("card above the total") << "100"
                                              << "120"
                                              << "-20" << false;
        QTest::newRow("short") << "100"
                               << "50"
                               << "40" << false;
        // A total of zero is refused even though 0 + 0 matches it.
        QTest::newRow("nothing to refund") << "0"
                                           << "0"
                                           << "0" << false;
    }
    void refundSplit()
    {
        QFETCH(QString, total);
        QFETCH(QString, card);
        QFETCH(QString, cash);
        QFETCH(bool, accepted);
        // An empty optional means accepted; every refusal carries the same message.
        const auto refusal = refundSplitRefusal(m(total.toLatin1()), m(card.toLatin1()), m(cash.toLatin1()));
        QCOMPARE(!refusal.has_value(), accepted);
        if (refusal)
            QCOMPARE(*refusal, QStringLiteral("退款金额与总退款不符，请重新填写"));
    }

    void refusedReturnStoresNothing()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // No products: refused before the split is checked.
        ReturnInput in = returnOf(t.db(), s.member, {});
        QCOMPARE(bookReturn(t.db(), in).message, QStringLiteral("请添加退货商品"));
        in = returnOf(t.db(), s.member, {{s.shampoo, 1}});
        // One shampoo is 50 and returnOf put all 50 in cash, so a card part of 50 makes the parts
        // 100 against a total of 50.
        in.card = m("50");
        QCOMPARE(bookReturn(t.db(), in).message, QStringLiteral("退款金额与总退款不符，请重新填写"));
        // A failing line leaves nothing: no head, no checkout, the balance and the stock as they were.
        in.card = m("20");
        in.cash = m("30");
        // The line insert fails after the head is written, so the checks below show the head,
        // checkout, balance and stock rolled back together.
        test::failOn(t.db(), QStringLiteral("xsc"), QStringLiteral("INSERT"));
        const SaleOutcome out = bookReturn(t.db(), in);
        QCOMPARE(out.message, QStringLiteral("添加失败"));
        QCOMPARE(rows(t.db(), "xs"), 0);
        QCOMPARE(rows(t.db(), "xsjiezhang"), 0);
        QCOMPARE(figures(t.db(), s.member).ye, m("100"));
        QCOMPARE(stockOf(t.db(), s.shampoo), 10.0);
    }

    // A return gives back at most what its lines are worth: the refund their amount, the points what that
    // amount earns and what the member holds.
    void returnFiguresAreBoundedByTheLines_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<double>("points");
        QTest::addColumn<double>("memberPoints");
        QTest::addColumn<QString>("message");
        // One shampoo is 50 and earns 5 points. Refused: a refund above 50, points above 5 or
        // below 0, or more points than the member holds; the whole line or less is accepted.
        QTest::newRow("refund above the line") << "5000" << 5.0 << 100.0 << "退款金额不能超过退货商品的金额";
        QTest::newRow("points above the line's") << "50" << 1e6 << 100.0 << "减去积分不能超过退货商品的积分";
        QTest::newRow("negative points") << "50" << -5.0 << 100.0 << "减去积分不能超过退货商品的积分";
        QTest::newRow("member below 0") << "50" << 5.0 << 3.0 << "会员积分不足，不能减去这么多积分";
        QTest::newRow("the whole line") << "50" << 5.0 << 5.0 << "";
        QTest::newRow("less than the line") << "40.5" << 4.0 << 100.0 << "";
    }
    void returnFiguresAreBoundedByTheLines()
    {
        QFETCH(QString, amount);
        QFETCH(double, points);
        QFETCH(double, memberPoints);
        QFETCH(QString, message);
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        ReturnInput in = returnOf(t.db(), s.member, {{s.shampoo, 1}});
        // Set after returnOf, which gave the member 100 points, so memberPoints is what bookReturn
        // checks against.
        exec(t.db(), QStringLiteral("UPDATE hy SET jifen = :p WHERE id = :id"), {{":p", Points::fromDouble(memberPoints).toDb()}, {":id", s.member}});
        // All of the refund goes to the card, so on success the balance rises by the whole amount.
        in.amount = in.card = m(amount.toLatin1());
        in.cash = Money();
        in.points = test::pt(points);
        const SaleOutcome out = bookReturn(t.db(), in);
        QCOMPARE(out.message, message);
        QCOMPARE(out.committed(), message.isEmpty());
        QCOMPARE(figures(t.db(), s.member).ye, message.isEmpty() ? m("100") + in.amount : m("100"));
        QCOMPARE(figures(t.db(), s.member).points, message.isEmpty() ? memberPoints - points : memberPoints);
        QCOMPARE(rows(t.db(), "xs"), message.isEmpty() ? 1 : 0);
    }

    // The return price follows the card kind's points rule; the discount the product's kind.
    void returnLinePrices_data()
    {
        QTest::addColumn<double>("perYuan");
        QTest::addColumn<bool>("notzk");
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("amount"); // two at the price and the discount
        // Two units each: a points rule above 0 takes the member price, 40 × 2 × 0.8 = 64; rule 0
        // the list price, 50 × 2 × 0.8 = 80; no card kind 50 × 2 at 1.0; a no-discount product 40
        // × 2 at 1.0.
        QTest::newRow("points rule: member price") << 10.0 << false << "40" << 0.8 << "64";
        QTest::newRow("rule 0: non-member price") << 0.0 << false << "50" << 0.8 << "80";
        QTest::newRow("no card kind") << -1.0 << false << "50" << 1.0 << "100";
        QTest::newRow("no discount product") << 10.0 << true << "40" << 1.0 << "80";
    }
    void returnLinePrices()
    {
        QFETCH(double, perYuan);
        QFETCH(bool, notzk);
        QFETCH(QString, price);
        QFETCH(double, discount);
        QFETCH(QString, amount);
        ProductInfo p;
        p.id = 1;
        p.type = kStockedGoods;
        p.price = m("50");
        p.memberPrice = m("40");
        p.noDiscount = notzk;
        // A category discount is set so the rows show it never enters a return line.
        p.categoryDiscount = test::rate("0.5"); // never part of the list line
        CardKindRules r;
        r.PointsPerYuan = test::rate(perYuan);
        // For the "no card kind" row StockDiscount keeps its default, which gives the factor 1.0.
        if (perYuan >= 0)
            r.StockDiscount = test::rate("0.8");
        SaleDraft d;
        d.route = SaleRoute::Return;
        d.rules = r;
        addReturnScanned(d, p);
        addReturnScanned(d, p);
        QCOMPARE(d.lines.size(), 1);
        QCOMPARE(d.lines[0].price, m(price.toLatin1()));
        QCOMPARE(d.lines[0].memberFactor, test::rate(discount));
        QCOMPARE(d.lines[0].quantity, test::q(2.0));
        QCOMPARE(d.lines[0].amount, m(amount.toLatin1()));
    }

    void detailShowsTheReturnWithPositiveFigures()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        ReturnInput in = returnOf(t.db(), s.member, {{s.shampoo, 2}, {s.conditioner, 1}});
        // Points set by hand to 11, which the detail must read back as they were booked.
        in.points = test::pt("11");
        const SaleOutcome out = bookReturn(t.db(), in);
        QVERIFY(out.committed());
        const ReturnDetail d = *loadReturnDetail(t.db(), out.result.saleId);
        // Two shampoos at 50 and one conditioner at 19.50 give 119.5; the detail turns the stored
        // negative figures back to positive.
        QCOMPARE(d.amount, m("119.5"));
        QCOMPARE(d.points, test::pt("11"));
        QCOMPARE(d.description, QStringLiteral("质量问题"));
        QCOMPARE(d.cardno, QStringLiteral("000000000000123"));
        QCOMPARE(d.lines.size(), 2);
        QCOMPARE(d.lines[0].name, QStringLiteral("洗发水"));
        QCOMPARE(d.lines[0].quantity, test::q(2.0));
        QCOMPARE(d.lines[0].amount, m("100"));
        QCOMPARE(d.linesTotal(), m("119.5"));
        // An id with no stored sale gives an empty result.
        QVERIFY(!loadReturnDetail(t.db(), out.result.saleId + 1));
    }

    // The dialog's figures: vouchers first, then the balance.
    void quickCheckoutSplit_data()
    {
        QTest::addColumn<QString>("vouchers");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("vouchersAfter");
        QTest::addColumn<QString>("balanceAfter");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("voucherPart");
        QTest::addColumn<bool>("refused");
        // Vouchers pay first and the balance the rest: 15 from 20 vouchers leaves 5 and the
        // balance at 100; 50 uses all 20 vouchers and 30 from the balance, leaving 70.
        QTest::newRow("vouchers cover it") << "20"
                                           << "100"
                                           << "15"
                                           << "5"
                                           << "100"
                                           << "0"
                                           << "15" << false;
        QTest::newRow("vouchers then balance") << "20"
                                               << "100"
                                               << "50"
                                               << "0"
                                               << "70"
                                               << "30"
                                               << "20" << false;
        QTest::newRow("exactly the vouchers") << "20"
                                              << "100"
                                              << "20.00"
                                              << "0"
                                              << "100"
                                              << "0"
                                              << "20" << false;
        // With no vouchers and 10 on the card, 10.01 still gets a split, leaving the balance at
        // -0.01, and the refusal is reported apart from it.
        QTest::newRow("a cent short") << "0"
                                      << "10"
                                      << "10.01"
                                      << "0"
                                      << "-0.01"
                                      << "10.01"
                                      << "0" << true;
    }
    void quickCheckoutSplit()
    {
        QFETCH(QString, vouchers);
        QFETCH(QString, balance);
        QFETCH(QString, amount);
        QFETCH(QString, vouchersAfter);
        QFETCH(QString, balanceAfter);
        QFETCH(QString, card);
        QFETCH(QString, voucherPart);
        QFETCH(bool, refused);
        const Money a = m(amount.toLatin1()), b = m(balance.toLatin1()), v = m(vouchers.toLatin1());
        // Qualified with hy:: because the slot of the same name would otherwise hide the free
        // function.
        const QuickSplit split = hy::quickCheckoutSplit(a, b, v);
        QCOMPARE(split.vouchersAfter, m(vouchersAfter.toLatin1()));
        QCOMPARE(split.balanceAfter, m(balanceAfter.toLatin1()));
        QCOMPARE(split.chuzhika, m(card.toLatin1()));
        QCOMPARE(split.daijinequan, m(voucherPart.toLatin1()));
        QCOMPARE(quickCheckoutAmountRefusal(a, b, v).has_value(), refused);
        if (refused)
            QCOMPARE(*quickCheckoutAmountRefusal(a, b, v), QStringLiteral("会员卡余额小于消费金额。"));
    }

    void quickCheckoutChecks()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        const QDate today = Clock::today();
        MemberRecord member = *memberById(t.db(), s.member);
        // Checks run in order: a member first, then the 快速消费 product, then the card's state.
        QCOMPARE(quickCheckoutRefusal(t.db(), nullptr, today), QStringLiteral("请先选择会员后进行此操作。"));
        QCOMPARE(quickCheckoutRefusal(t.db(), &member, today), QStringLiteral("请在商品设置中增加名称为【快速消费】的商品。"));
        addQuickProduct(t.db());
        QCOMPARE(quickCheckoutRefusal(t.db(), &member, today), std::nullopt);
        member.yxriqi = today;
        // A card valid until today is still accepted; only a date before today counts as expired.
        QCOMPARE(quickCheckoutRefusal(t.db(), &member, today), std::nullopt);
        member.yxriqi = today.addDays(-1);
        QCOMPARE(quickCheckoutRefusal(t.db(), &member, today), QStringLiteral("该会员卡已过有效期，不能进行操作"));
        // The expired date is still set, yet the returned-card message wins, so sfyinchang is
        // checked before the validity date.
        member.sfyinchang = 3;
        QCOMPARE(quickCheckoutRefusal(t.db(), &member, today), QStringLiteral("该会员已退卡，不能进行操作"));
        member.sfyinchang = 2;
        QCOMPARE(quickCheckoutRefusal(t.db(), &member, today), QStringLiteral("该会员卡暂停使用，不能进行操作"));
    }

    // The quick checkout's sale: 11 checkout columns, one line of the product at the amount, no stock, the
    // accumulated points raised and the card kind upgraded when that is on.
    void quickCheckoutCommit()
    {
        AutoUpgradeCardKind = true;
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        const qint64 quick = addQuickProduct(t.db());
        const MemberRecord member = *memberById(t.db(), s.member);
        // The member has 100 on the card and 20 in vouchers, so 95 takes all 20 vouchers and 75
        // from the balance.
        const SaleOutcome out = bookQuickCheckout(t.db(), member, m("95"));
        QVERIFY2(out.committed(), qPrintable(out.message));
        Query x(t.db(), QStringLiteral("SELECT jine, jifen, yhjine, state, other1, KeHPJ FROM xs"));
        x.exec();
        QVERIFY(x.next());
        QCOMPARE(Money::fromDb(x.value(0)), m("95"));
        QCOMPARE(Points::fromDb(x.value(1)).toDouble(), 9.0); // 10 yuan per point, rounded down
        QCOMPARE(Money::fromDb(x.value(2)), Money());
        // A quick checkout books no points rule text, unlike the return's state.
        QCOMPARE(x.value(3).toString(), QString());
        Query c(t.db(),
                QStringLiteral("SELECT hycardno, jzlx, xfjine, gkzhifu, zhaoling, chuzhika, daijinequan, scye, bcye, xianjine FROM xsjiezhang"));
        c.exec();
        QVERIFY(c.next());
        QCOMPARE(c.value(0).toString(), QStringLiteral("000000000000123"));
        QCOMPARE(c.value(1).toString(), QStringLiteral("会员卡结账"));
        QCOMPARE(Money::fromDb(c.value(2)), m("95"));
        QCOMPARE(Money::fromDb(c.value(3)), m("95"));
        QCOMPARE(Money::fromDb(c.value(4)), Money());
        QCOMPARE(Money::fromDb(c.value(5)), m("75"));
        QCOMPARE(Money::fromDb(c.value(6)), m("20"));
        // scye is the balance before (100) and bcye after (100 − 75 = 25).
        QCOMPARE(Money::fromDb(c.value(7)), m("100"));
        QCOMPARE(Money::fromDb(c.value(8)), m("25"));
        QVERIFY(c.value(9).isNull());
        Query l(t.db(), QStringLiteral("SELECT spbianhao, danjia, shuliang, zhekou, Flzhekou, avgjia, jine, zyid FROM xsc"));
        l.exec();
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toLongLong(), quick);
        // The one line carries the whole amount as its price and average price at quantity 1 and
        // factors 1.00, with no line amount or staff.
        QCOMPARE(Money::fromDb(l.value(1)), m("95"));
        QCOMPARE(Quantity::fromDb(l.value(2)), test::q("1"));
        QCOMPARE(Rate::fromDb(l.value(3)).toDouble(), 1.0);
        QCOMPARE(Rate::fromDb(l.value(4)).toDouble(), 1.0);
        QCOMPARE(Money::fromDb(l.value(5)), m("95"));
        QVERIFY(l.value(6).isNull());
        QVERIFY(l.value(7).isNull());
        QVERIFY(!l.next());
        const MemberFigures after = figures(t.db(), s.member);
        QCOMPARE(after.ye, m("25"));
        QCOMPARE(after.vouchers, Money());
        QCOMPARE(after.points, 9.0);
        // Accumulated points rise by the 9 earned, and with upgrading on the card kind moves to
        // 金卡.
        QCOMPARE(after.accumulated, 104.0);
        QCOMPARE(after.kind, QStringLiteral("金卡"));
        QCOMPARE(stockOf(t.db(), quick), 0.0);
    }

    // The desk loaded the member before another screen charged the card: the quick checkout splits and
    // checks on the figures as they are now.
    void quickCheckoutUsesTheFreshBalance_data()
    {
        QTest::addColumn<QString>("ye");
        QTest::addColumn<QString>("vouchers");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("yeAfter");
        QTest::addColumn<QString>("vouchersAfter");
        // The desk still shows 100 and 20. Balance cut to 10: 20 + 10 is below 50, so refused;
        // vouchers cut to 5: 5 then 10 from the balance; 40 and 20: 20 then 30, leaving 10;
        // vouchers raised to 50 cover all of 50.
        QTest::newRow("balance lowered meanwhile") << "10"
                                                   << "20"
                                                   << "50"
                                                   << "会员卡余额小于消费金额。"
                                                   << "10"
                                                   << "20";
        QTest::newRow("vouchers lowered meanwhile") << "100"
                                                    << "5"
                                                    << "15"
                                                    << ""
                                                    << "90"
                                                    << "0";
        QTest::newRow("balance still covers it") << "40"
                                                 << "20"
                                                 << "50"
                                                 << ""
                                                 << "10"
                                                 << "0";
        QTest::newRow("vouchers raised meanwhile: vouchers first") << "100"
                                                                   << "50"
                                                                   << "50"
                                                                   << ""
                                                                   << "100"
                                                                   << "0";
    }
    void quickCheckoutUsesTheFreshBalance()
    {
        QFETCH(QString, ye);
        QFETCH(QString, vouchers);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        QFETCH(QString, yeAfter);
        QFETCH(QString, vouchersAfter);
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        addQuickProduct(t.db());
        // Taken before the update, so the desk's figures are the stale ones and bookQuickCheckout
        // must read the row again.
        const MemberRecord desk = *memberById(t.db(), s.member); // 100 and 20 as the desk shows them
        exec(t.db(), QStringLiteral("UPDATE hy SET ye = :y, DaiJQ = :d WHERE id = :id"),
             {{":y", m(ye.toLatin1()).toDb()}, {":d", m(vouchers.toLatin1()).toDb()}, {":id", s.member}});
        const SaleOutcome out = bookQuickCheckout(t.db(), desk, m(amount.toLatin1()));
        QCOMPARE(out.message, message);
        QCOMPARE(out.committed(), message.isEmpty());
        QCOMPARE(rows(t.db(), "xs"), message.isEmpty() ? 1 : 0);
        const MemberFigures after = figures(t.db(), s.member);
        QCOMPARE(after.ye, m(yeAfter.toLatin1()));
        QCOMPARE(after.vouchers, m(vouchersAfter.toLatin1()));
    }

    void quickCheckoutPoints_data()
    {
        QTest::addColumn<int>("rounding");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<double>("points");
        // jifencz codes as the rows show: 1 rounds down (9.5 → 9), 0 rounds up (→ 10), 2 keeps two
        // decimals with halves to even (0.025 → 0.02), 5 leaves the points unrounded (9.55).
        QTest::newRow("down") << 1 << "95" << 9.0;
        QTest::newRow("up") << 0 << "95" << 10.0;
        QTest::newRow("two decimals") << 2 << "95" << 9.5;
        QTest::newRow("two decimals, halves to even") << 2 << "0.25" << 0.02;
        QTest::newRow("unrounded") << 5 << "95.5" << 9.55;
    }
    void quickCheckoutPoints()
    {
        QFETCH(int, rounding);
        QFETCH(QString, amount);
        QFETCH(double, points);
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        exec(t.db(), QStringLiteral("UPDATE hycard SET jifencz = :r WHERE id = :k"), {{":r", rounding}, {":k", s.silver}});
        QCOMPARE(hy::quickCheckoutPoints(t.db(), s.silver, m(amount.toLatin1())), test::pt(points));
        // Card kind id 0 names no card kind and earns no points.
        QCOMPARE(hy::quickCheckoutPoints(t.db(), 0, m(amount.toLatin1())), Points());
    }

    // Points equal to the balance leave 0; 0 points move only the stock; a service moves nothing on stock.
    void redemption_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("points");
        QTest::addColumn<double>("pointsAfter");
        QTest::addColumn<double>("stockAfter");
        // The member holds 30 points; a stocked gift takes one off the shampoo's 10 even when it
        // costs no points, and a service gift leaves stock at 0.
        QTest::newRow("all the points") << false << "30" << 0.0 << 9.0;
        QTest::newRow("no points") << false << "0" << 30.0 << 9.0;
        QTest::newRow("a service") << true << "12.5" << 17.5 << 0.0;
    }
    void redemption()
    {
        QFETCH(bool, service);
        QFETCH(QString, points);
        QFETCH(double, pointsAfter);
        QFETCH(double, stockAfter);
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // 300000 and 950000 are 30 and 95 points in ten-thousandths.
        exec(t.db(), QStringLiteral("UPDATE hy SET jifen = 300000, LeiJJF = 950000 WHERE id = :id"), {{":id", s.member}});
        GiftRedemption r{s.member,
                         QStringLiteral("000000000000123"),
                         QStringLiteral("张三"),
                         service ? s.haircut : s.shampoo,
                         service ? QStringLiteral("剪发") : QStringLiteral("洗发水"),
                         points,
                         Clock::now(),
                         QStringLiteral("生日")};
        QCOMPARE(giftRedemptionRefusal(r, test::pt("30")), QString());
        QCOMPARE(redeemGift(t.db(), r), QString());
        const MemberFigures after = figures(t.db(), s.member);
        QCOMPARE(after.points, pointsAfter);
        // A redemption spends current points only; the accumulated 95 stays.
        QCOMPARE(after.accumulated, 95.0);
        QCOMPARE(stockOf(t.db(), r.productId), stockAfter);
        Query d(t.db(), QStringLiteral("SELECT hycardno, hymingcheng, hybianhao, xhjifen, bz, spbianhao, spmingcheng FROM dhsp"));
        d.exec();
        QVERIFY(d.next());
        QCOMPARE(d.value(0).toString(), r.cardno);
        QCOMPARE(d.value(2).toLongLong(), s.member);
        // xhjifen records the points spent: 30 minus what the member keeps.
        QCOMPARE(Points::fromDb(d.value(3)).toDouble(), 30.0 - pointsAfter);
        QCOMPARE(d.value(4).toString(), QStringLiteral("生日"));
        QCOMPARE(d.value(5).toLongLong(), r.productId);
        QCOMPARE(d.value(6).toString(), r.productName);
    }

    void redemptionRefusals()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        exec(t.db(), QStringLiteral("UPDATE hy SET jifen = 300000 WHERE id = :id"), {{":id", s.member}});
        // Product id 0 means nothing chosen, which is refused first.
        GiftRedemption r{s.member, QStringLiteral("000000000000123"), QStringLiteral("张三"), 0, QString(), QStringLiteral("10"), Clock::now(),
                         QString()};
        QCOMPARE(giftRedemptionRefusal(r, test::pt("30")), QStringLiteral("请选择赠送的商品"));
        r.productId = s.shampoo;
        r.productName = QStringLiteral("洗发水");
        // Negative, non-numeric and empty texts all get the same refusal.
        for (const char *bad : {"-1", "abc", ""}) {
            r.pointsText = QString::fromLatin1(bad);
            QCOMPARE(giftRedemptionRefusal(r, test::pt("30")), QStringLiteral("消费积分不能为负数，请填写正确的消费积分"));
        }
        // One point above the 30 shown is refused.
        r.pointsText = QStringLiteral("31");
        QCOMPARE(giftRedemptionRefusal(r, test::pt("30")), QStringLiteral("该会员积分不足，不能兑换该商品"));
        // The points shown, summed in memory from 0.7 and 0.1, are exactly a gift's 0.8 (in binary floating
        // point 0.7999999999999999, which would refuse it); a ten-thousandth more is refused.
        const Points shown = test::pt("0.7") + test::pt("0.1");
        r.pointsText = QStringLiteral("0.8");
        QCOMPARE(giftRedemptionRefusal(r, shown), QString());
        r.pointsText = QStringLiteral("0.8001");
        QCOMPARE(giftRedemptionRefusal(r, shown), QStringLiteral("该会员积分不足，不能兑换该商品"));

        // The points were lowered after the window showed them: nothing is booked.
        r.pointsText = QStringLiteral("20");
        QCOMPARE(giftRedemptionRefusal(r, test::pt("30")), QString());
        // The points drop to 15 after the window's check passed; redeemGift checks them again
        // against the stored row.
        exec(t.db(), QStringLiteral("UPDATE hy SET jifen = 150000 WHERE id = :id"), {{":id", s.member}});
        QCOMPARE(redeemGift(t.db(), r), QStringLiteral("该会员积分不足，不能兑换该商品"));
        QCOMPARE(rows(t.db(), "dhsp"), 0);
        QCOMPARE(figures(t.db(), s.member).points, 15.0);

        // A failing stock update leaves neither the record nor the points changed.
        test::failOn(t.db(), QStringLiteral("sp"), QStringLiteral("UPDATE"));
        r.pointsText = QStringLiteral("10");
        QCOMPARE(redeemGift(t.db(), r), QStringLiteral("添加失败"));
        QCOMPARE(rows(t.db(), "dhsp"), 0);
        QCOMPARE(figures(t.db(), s.member).points, 15.0);
        QCOMPARE(stockOf(t.db(), s.shampoo), 10.0);

        // Ids that name nobody are refused before anything is written.
        r.memberId = 0;
        // With memberId 0 no member row is found, and redeemGift returns the same failure message
        // as a failed write.
        QCOMPARE(redeemGift(t.db(), r), QStringLiteral("添加失败"));
    }
};

QTEST_MAIN(TestSaleRoutes)
#include "tst_saleroutes.moc"
