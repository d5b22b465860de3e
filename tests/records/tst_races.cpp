// Two counters on one database doing the same thing to the same member at the same moment: each operation
// that reads, checks and writes is held at the point between its check and its write until both counters
// stand there (on PostgreSQL; SQLite lets the second writer in only after the first committed), and exactly
// the sound outcome follows. Afterwards the figures equal their ledgers.
#include "core/dbfailure.h"
#include "core/points.h"
#include "members/memberimport.h"
#include "platform/sheet/sheetreader.h"
#include "sales/goodsimport.h"
#include "records/raceshop.h"
#include "support/points.h"
#include "support/counters.h"
#include "support/testdatabase.h"

#include <QProcess>
#include <QtTest>

#include <functional>

using namespace hy;
using namespace hy::test;
using namespace hy::test::race;

namespace {

struct RaceCase {
    const char *operation; // its race point
    std::function<void(Database &, Shop &)> setup;
    // One counter's run: empty when it was done, else its refusal.
    std::function<QString(Database &, const Shop &, int side)> run;
    QStringList outcomes; // of both counters, sorted
    std::function<void(Database &, const Shop &)> check;
};

QVector<RaceCase> raceCases()
{
    return {
        // 1: the payer's whole balance, twice
        {"transfer",
         [](Database &db, Shop &shop) {
             shop.receiver = addSaleMember(db, QStringLiteral("王二"), QStringLiteral("000000000000456"), QStringLiteral("银卡"), shop.s.silver,
                                           Money(), Money(), 0, QStringLiteral("13700000000"));
         },
         [](Database &db, const Shop &shop, int) {
             const TransferOutcome out = commitTransfer(db, transferOf(db, shop, yuan("100")));
             return out.ok() ? QString() : out.message;
         },
         {QString(), kNoMoney},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).ye, Money());
             QCOMPARE(memberOf(db, shop.receiver).ye, yuan("100"));
             QCOMPARE(rows(db, "changehymoney"), 1);
         }},
        // 2: one card refunded at two counters
        {"card refund",
         {},
         [](Database &db, const Shop &shop, int) {
             const CardRefundOutcome out = commitCardRefund(db, refundOf(shop));
             return out.ok() ? QString() : out.message;
         },
         {QString(), kRefunded},
         [](Database &db, const Shop &) {
             QCOMPARE(rows(db, "HuiYTK"), 1);
             QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hychongmoney WHERE shuoming = '会员退卡'")), 1);
         }},
        // 3: the member's last use, twice
        {"counted consumption",
         [](Database &db, Shop &shop) { QVERIFY(buyCountedUses(db, countedPurchaseOf(shop, 1)).ok()); },
         [](Database &db, const Shop &shop, int) {
             const ConsumptionOutcome out = commitConsumption(db, consumptionOf(db, shop));
             return out.ok() ? QString() : out.message;
         },
         {QString(), consumptionShortRefusal()},
         [](Database &db, const Shop &shop) {
             QCOMPARE(heldUses(db, shop), Quantity());
             QCOMPARE(rows(db, "chongspz"), 1);
         }},
        // both fit: two counted purchases of one member
        {"counted purchase",
         {},
         [](Database &db, const Shop &shop, int) {
             const CountedPurchaseOutcome out = buyCountedUses(db, countedPurchaseOf(shop, 2));
             return out.ok() ? QString() : out.message;
         },
         {QString(), QString()},
         [](Database &db, const Shop &shop) { QCOMPARE(heldUses(db, shop), test::q(4)); }},
        // both fit: points granted twice
        {"points grant",
         {},
         [](Database &db, const Shop &shop, int) {
             const MemberRecord m = memberOf(db, shop.s.member);
             PointsGrantInput in{m.id, m.cardno, m.mingcheng, QStringLiteral("活动"), QStringLiteral("10"), Clock::now()};
             QString detail;
             return grantPoints(db, in, &detail) ? QString() : detail;
         },
         {QString(), QString()},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).jifen, test::pt("20"));
             QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT SUM(jifen) FROM addjf")), 200000); // 20 points
         }},
        // both fit: two top-ups of one member
        {"top-up",
         {},
         [](Database &db, const Shop &shop, int) {
             const TopUpOutcome out = commitTopUp(db, topUpOf(shop), Clock::today());
             return out.ok() ? QString() : out.message + out.detail;
         },
         {QString(), QString()},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("200"));
             QCOMPARE(moneyOf(db, QStringLiteral("SELECT SUM(czmoney) FROM hychongmoney")), yuan("100"));
         }},
        // a member sale paid on the card, with a balance for one of them
        {"sale",
         [](Database &db, Shop &shop) {
             exec(db, QStringLiteral("UPDATE hy SET ye = :y WHERE id = :id"), {{":y", yuan("60").toDb()}, {":id", shop.s.member}});
         },
         [](Database &db, const Shop &shop, int) {
             const SaleOutcome out = bookSale(db, cardSaleOf(db, shop), RouteProfile::memberSale());
             return out.committed() ? QString() : out.message;
         },
         {QString(), QStringLiteral("卡内剩余金额不足，请选择联合结账")},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("10"));
             QCOMPARE(rows(db, "xs"), 1);
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(9.0));
         }},
        // a gift for the points of one of them
        {"gift redemption",
         [](Database &db, Shop &shop) {
             exec(db, QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :id"), {{":id", shop.s.member}});
         },
         [](Database &db, const Shop &shop, int) {
             GiftRedemption r;
             r.memberId = shop.s.member;
             r.productId = shop.s.shampoo;
             r.productName = QStringLiteral("洗发水");
             r.pointsText = QStringLiteral("80");
             r.date = Clock::now();
             return redeemGift(db, r);
         },
         {QString(), QStringLiteral("该会员积分不足，不能兑换该商品")},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).jifen, test::pt("20"));
             QCOMPARE(rows(db, "dhsp"), 1);
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(9.0));
         }},
        // both fit: two purchases of one product
        {"purchase",
         {},
         [](Database &db, const Shop &shop, int) {
             savePurchase(db, purchaseOf(db, shop));
             return QString();
         },
         {QString(), QString()},
         [](Database &db, const Shop &shop) {
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(20.0));
             QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(DISTINCT bianhao) FROM jh")), 2);
         }},
        // one purchase voucher deleted at two counters: its stock comes off once; the later delete finds no
        // lines left and changes nothing
        {"purchase delete",
         [](Database &db, Shop &shop) {
             setCurrentOperator(Tlog{1, QStringLiteral("admin"), QStringLiteral("a"), QString()});
             shop.voucher = savePurchase(db, purchaseOf(db, shop));
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(15.0));
         },
         [](Database &db, const Shop &shop, int) {
             deleteVoucher(db, shop.voucher);
             return QString();
         },
         {QString(), QString()},
         [](Database &db, const Shop &shop) {
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(10.0));
             QCOMPARE(rows(db, "jh"), 0);
         }},
        // one top-up record deleted at two counters: its money comes off once
        {"top-up delete",
         [](Database &db, Shop &shop) { shop.row = commitTopUp(db, topUpOf(shop), Clock::today()).done.ledgerId; },
         [](Database &db, const Shop &shop, int) { return deleted([&] { deleteTopUp(db, shop.row); }); },
         {QString(), kDeletedElsewhere},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("100"));
             QCOMPARE(rows(db, "hychongmoney"), 0);
         }},
        // a quick checkout on the card, with a balance for one of them
        {"sale",
         [](Database &db, Shop &shop) {
             exec(db, QStringLiteral("UPDATE hy SET ye = :y, DaiJQ = 0 WHERE id = :id"), {{":y", yuan("100").toDb()}, {":id", shop.s.member}});
             addSaleProduct(db, QStringLiteral("快速消费"), QStringLiteral("9999"), QStringLiteral("服务项目"), Money(), 0, shop.s.category);
         },
         [](Database &db, const Shop &shop, int) {
             return bookQuickCheckout(db, memberOf(db, shop.s.member), yuan("60")).committed() ? QString() : kFailed;
         },
         {QString(), kFailed},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("40"));
             QCOMPARE(rows(db, "xs"), 1);
         }},
        // both fit: two purchase returns of one product
        {"purchase",
         {},
         [](Database &db, const Shop &shop, int) {
             PurchaseVoucher v = purchaseOf(db, shop);
             v.kind = kPurchaseReturn;
             savePurchase(db, v);
             return QString();
         },
         {QString(), QString()},
         [](Database &db, const Shop &shop) { QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(0.0)); }},
        // one sale deleted at two counters: its money and stock come back once
        {"sale delete",
         [](Database &db, Shop &shop) {
             shop.row = bookSale(db, cardSaleOf(db, shop), RouteProfile::memberSale()).result.saleId;
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("50"));
         },
         [](Database &db, const Shop &shop, int) { return deleted([&] { deleteSale(db, shop.row); }); },
         {QString(), kDeletedElsewhere},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("100"));
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(10.0));
             QCOMPARE(rows(db, "xs"), 0);
         }},
        // one points grant deleted at two counters: its points come off once
        {"grant delete",
         [](Database &db, Shop &shop) {
             const MemberRecord m = memberOf(db, shop.s.member);
             QVERIFY(grantPoints(db, {m.id, m.cardno, m.mingcheng, QStringLiteral("活动"), QStringLiteral("10"), Clock::now()}));
             shop.row = ScalarInteger(db, QStringLiteral("SELECT MAX(id) FROM addjf"));
         },
         [](Database &db, const Shop &shop, int) { return deleted([&] { deleteGrant(db, shop.row); }); },
         {QString(), kDeletedElsewhere},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).jifen, test::pt("0"));
             QCOMPARE(rows(db, "addjf"), 0);
         }},
        // one front-desk ticket checked out at two counters: sold once
        {"sale",
         openTicketWithALine,
         [](Database &db, const Shop &shop, int) {
             const SaleOutcome out = bookTicketSale(db, ticketSaleOf(db, shop), CommissionSettings());
             return out.committed() ? QString() : out.message;
         },
         {QString(), QStringLiteral("该消费单已在其他收银台更改，请核对后重新操作")},
         [](Database &db, const Shop &shop) {
             QCOMPARE(rows(db, "xs"), 1);
             QCOMPARE(rows(db, "tempxsc"), 0);
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(9.0));
         }},
        // one ticket handed to two members at two counters: it goes to one of them
        {"ticket hand-over",
         openTicketWithALine,
         [](Database &db, const Shop &shop, int side) {
             try {
                 TicketStore(db).handOver(shop.ticket, side == 0 ? shop.receiver : shop.s.noCard, CommissionSettings(), 0);
                 return QString();
             } catch (const Refusal &r) {
                 return r.message();
             }
         },
         {QString(), kTicketChangedElsewhere},
         [](Database &db, const Shop &shop) {
             const qint64 ticket = shop.row;
             QCOMPARE(memberOf(db, shop.s.member).temppid, 0);
             QCOMPARE(int(memberOf(db, shop.receiver).temppid == ticket) + int(memberOf(db, shop.s.noCard).temppid == ticket), 1);
         }},
        // one line of a ticket changed at two counters, each from what its page showed: one change stands
        {"ticket line",
         openTicketWithALine,
         [](Database &db, const Shop &shop, int side) {
             return ticketEdited([&] { TicketStore(db).updateLine(shop.ticket, shop.line.id, shop.line.line, lineWithQuantity(shop, side + 2)); });
         },
         {QString(), kTicketChangedElsewhere},
         [](Database &db, const Shop &shop) {
             const QVector<TicketLine> lines = TicketStore(db).lines(shop.row);
             QCOMPARE(lines.size(), 1);
             const bool two = lines[0].line.quantity == test::q(2.0);
             QVERIFY(two || lines[0].line.quantity == test::q(3.0));
             QCOMPARE(lines[0].line.amount, two ? yuan("100") : yuan("150"));
         }},
        // one member's ticket opened at two counters: one ticket
        {"ticket open",
         {},
         [](Database &db, const Shop &shop, int) { return ticketEdited([&] { TicketStore(db).openTicket(shop.s.member); }); },
         {QString(), QStringLiteral("请选择没有在消费的会员")},
         [](Database &db, const Shop &shop) {
             const MemberRecord m = memberOf(db, shop.s.member);
             QCOMPARE(m.state, 1);
             QVERIFY(m.temppid != 0);
             QCOMPARE(TicketStore(db).openTickets(QString(), Clock::today()).size(), 1);
         }},
        // one empty ticket cancelled at two counters
        {"ticket cancel",
         [](Database &db, Shop &shop) {
             shop.receiver = addSaleMember(db, QStringLiteral("王二"), QStringLiteral("000000000000456"), QStringLiteral("银卡"), shop.s.silver,
                                           Money(), Money(), 0, QStringLiteral("13700000000"));
             shop.ticket = TicketStore(db).openTicket(shop.s.member);
             shop.row = shop.ticket.ticketNo;
         },
         [](Database &db, const Shop &shop, int) {
             try {
                 TicketStore(db).cancelTicket(shop.ticket);
                 return QString();
             } catch (const Refusal &r) {
                 return r.message();
             }
         },
         {QString(), kTicketChangedElsewhere},
         [](Database &db, const Shop &shop) { QCOMPARE(memberOf(db, shop.s.member).temppid, 0); }},
        // a customer return taking back points the member holds for one of them (the sale engine's point)
        {"sale",
         [](Database &db, Shop &shop) {
             // One and a half returns' worth: enough for one of them.
             const Points points = returnOf(db, shop).points;
             QVERIFY(points > Points());
             const Points held = points + Points::fromUnits(points.units() / 2);
             exec(db, QStringLiteral("UPDATE hy SET jifen = :p WHERE id = :id"), {{":p", held.toDb()}, {":id", shop.s.member}});
         },
         [](Database &db, const Shop &shop, int) {
             const SaleOutcome out = bookReturn(db, returnOf(db, shop));
             return out.committed() ? QString() : out.message;
         },
         {QString(), returnPointsShortText()},
         [](Database &db, const Shop &shop) {
             const ReturnInput in = returnOf(db, shop);
             QCOMPARE(memberOf(db, shop.s.member).jifen, Points::fromUnits(in.points.units() / 2));
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("100") + in.amount);
             QCOMPARE(moneyOf(db, QStringLiteral("SELECT SUM(chuzhika) FROM xsjiezhang")), Money() - in.amount);
             QCOMPARE(rows(db, "xs"), 1);
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(11.0));
         }},
        // one counted purchase of goods deleted at two counters: its uses and its stock come back once
        {"counted purchase delete",
         [](Database &db, Shop &shop) {
             QVERIFY(buyCountedUses(db, countedPurchaseOf(shop, 2, shop.s.shampoo)).ok());
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(8.0));
             shop.row = ScalarInteger(db, QStringLiteral("SELECT MAX(id) FROM chongsp"));
         },
         [](Database &db, const Shop &shop, int) {
             const CountedOutcome out = deleteCountedPurchase(db, shop.row);
             return out.ok() ? QString() : out.message;
         },
         {QString(), kDeletedElsewhere},
         [](Database &db, const Shop &shop) {
             QCOMPARE(rows(db, "chongsp"), 0);
             QCOMPARE(heldUses(db, shop), test::q(0.0));
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(10.0));
         }},
        // one counted consumption row deleted at two counters: its use comes back once
        {"consumption delete",
         [](Database &db, Shop &shop) {
             QVERIFY(buyCountedUses(db, countedPurchaseOf(shop, 2)).ok());
             const ConsumptionOutcome used = commitConsumption(db, consumptionOf(db, shop));
             QVERIFY(used.ok());
             shop.row = ScalarInteger(db, QStringLiteral("SELECT MAX(id) FROM chongsp WHERE pid = :h"), {{":h", used.done.headId}});
         },
         [](Database &db, const Shop &shop, int) {
             const CountedOutcome out = deleteConsumptionRow(db, shop.row);
             return out.ok() ? QString() : out.message;
         },
         {QString(), kDeletedElsewhere},
         [](Database &db, const Shop &shop) {
             QCOMPARE(heldUses(db, shop), test::q(2.0));
             QCOMPARE(rows(db, "chongspz"), 0);
             consumptionHeadsMatchTheirRows(db);
         }},
        // both fit: the two rows of one consumption (two price groups) deleted at two counters; the head's
        // total loses both, so the head goes
        {"consumption delete",
         [](Database &db, Shop &shop) {
             CountedPurchaseInput dearer = countedPurchaseOf(shop, 1);
             dearer.amount = yuan("40");
             QVERIFY(buyCountedUses(db, countedPurchaseOf(shop, 1)).ok());
             QVERIFY(buyCountedUses(db, dearer).ok());
             ConsumptionInput in = consumptionOf(db, shop);
             const QVector<HeldGoods> groups = CountedGoodsLedger(db).heldByPrice(shop.s.member, CountedGoodsLedger::Grouping::Consumption);
             QCOMPARE(groups.size(), 2);
             in.lines[0].held = groups[0];
             in.lines << in.lines[0];
             in.lines[1].held = groups[1];
             const ConsumptionOutcome used = commitConsumption(db, in);
             QVERIFY(used.ok());
             Query ids(db, QStringLiteral("SELECT id FROM chongsp WHERE pid = :h ORDER BY id"), {{":h", used.done.headId}});
             ids.exec();
             QVERIFY(ids.next());
             shop.row = ids.value(0).toLongLong();
             QVERIFY(ids.next());
             shop.otherRow = ids.value(0).toLongLong();
         },
         [](Database &db, const Shop &shop, int side) {
             const CountedOutcome out = deleteConsumptionRow(db, side == 0 ? shop.row : shop.otherRow);
             return out.ok() ? QString() : out.message;
         },
         {QString(), QString()},
         [](Database &db, const Shop &shop) {
             QCOMPARE(heldUses(db, shop), test::q(2.0));
             QCOMPARE(rows(db, "chongspz"), 0);
             consumptionHeadsMatchTheirRows(db);
         }},
        // one checkout bill deleted at two counters: its money and stock come back once, logged once
        {"bill delete",
         [](Database &db, Shop &shop) {
             const qint64 sale = bookSale(db, cardSaleOf(db, shop), RouteProfile::memberSale()).result.saleId;
             shop.row = ScalarInteger(db, QStringLiteral("SELECT id FROM xsjiezhang WHERE xsid = :s"), {{":s", sale}});
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("50"));
         },
         [](Database &db, const Shop &shop, int) { return deleted([&] { deleteBill(db, shop.row); }); },
         {QString(), kDeletedElsewhere},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("100"));
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(10.0));
             QCOMPARE(rows(db, "xs") + rows(db, "xsc") + rows(db, "xsjiezhang"), 0);
             QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE leixing = '会员结账单'")), 1);
         }},
        // one gift redemption deleted at two counters: its points and the gift come back once
        {"redemption delete",
         [](Database &db, Shop &shop) {
             exec(db, QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :id"), {{":id", shop.s.member}}); // 100 points
             GiftRedemption r;
             r.memberId = shop.s.member;
             r.productId = shop.s.shampoo;
             r.productName = QStringLiteral("洗发水");
             r.pointsText = QStringLiteral("80");
             r.date = Clock::now();
             QCOMPARE(redeemGift(db, r), QString());
             shop.row = ScalarInteger(db, QStringLiteral("SELECT MAX(id) FROM dhsp"));
         },
         [](Database &db, const Shop &shop, int) { return deleted([&] { deleteRedemption(db, shop.row); }); },
         {QString(), kDeletedElsewhere},
         [](Database &db, const Shop &shop) {
             QCOMPARE(memberOf(db, shop.s.member).jifen, test::pt("100"));
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(10.0));
             QCOMPARE(rows(db, "dhsp"), 0);
         }},
        // A sheet import of the same two cards at two counters: one imports both, the other, run again by the
        // runner after the collision (or after the first on SQLite), finds them taken and imports none.
        {"member import",
         {},
         [](Database &db, const Shop &shop, int) {
             QVector<ImportField> fields;
             for (const QString &name : memberImportFieldNames())
                 fields << ImportField{name, name};
             const TableSheet sheet(QVector<QStringList>{{"n", "c", "y"}, {"甲", "M01", "5"}, {"乙", "M02", "5"}});
             const ImportReport r =
                 importMembers(db, sheet, ImportMapping(fields, {"mingcheng", "cardno", "ye"}), shop.s.gold, QStringLiteral("金卡"));
             return QString::number(r.imported);
         },
         {QStringLiteral("0"), QStringLiteral("2")},
         [](Database &db, const Shop &) {
             QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy WHERE cardno IN ('M01', 'M02')")), 2);
             QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content LIKE '导入会员%'")), 2);
         }},
        // The same for goods by their barcodes.
        {"goods import",
         {},
         [](Database &db, const Shop &shop, int) {
             QVector<ImportField> fields;
             for (const QString &name : goodsImportFieldNames())
                 fields << ImportField{name, name};
             const TableSheet sheet(QVector<QStringList>{{"n", "b"}, {"梳子", "7701"}, {"发夹", "7702"}});
             const ImportReport r = importGoods(db, sheet, ImportMapping(fields, {"mingcheng", "xinghao"}), shop.s.category, QStringLiteral("洗护"));
             return QString::number(r.imported);
         },
         {QStringLiteral("0"), QStringLiteral("2")},
         [](Database &db, const Shop &) {
             QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM sp WHERE xinghao IN ('7701', '7702')")), 2);
         }},
    };
}

} // namespace

class TestRaces : public QObject {
    Q_OBJECT
private slots:
    void init() { beginRaceCase(); }
    void cleanup() { endRaceCase(); }

    void twoCountersAtOnce_data()
    {
        QTest::addColumn<int>("index");
        const QVector<RaceCase> cases = raceCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].operation) << i;
    }
    void twoCountersAtOnce()
    {
        QFETCH(int, index);
        const RaceCase c = raceCases().at(index);
        TestDatabase t;
        const Shop shop = seededShop(t, c.setup);
        QStringList outcomes;
        runTwoCounters(
            t, {QString::fromLatin1(c.operation)}, [&](int side, Database &db) { return c.run(db, shop, side); }, &outcomes);
        if (QTest::currentTestFailed())
            return;
        outcomes.sort();
        QCOMPARE(outcomes, c.outcomes);
        c.check(t.db(), shop);
    }

    // A card whose state changed at another counter after the window opened: the operation, checking again
    // inside its transaction, refuses with the window's own text and writes nothing.
    void cardChangedSinceTheWindowOpened_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("onReceiver");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal");
        const QString refunded = QStringLiteral("UPDATE hy SET sfyinchang = 3 WHERE id = :id");
        const QString stopped = QStringLiteral("UPDATE hy SET sfyinchang = 2 WHERE id = :id");
        const QString expired = QStringLiteral("UPDATE hy SET yxriqi = '2026-12-15 00:00:00' WHERE id = :id");
        const QString stoppedText = QStringLiteral("该会员卡暂停使用，不能进行操作");
        const QString expiredText = QStringLiteral("该会员卡已过有效期，不能进行操作");
        QTest::newRow("transfer out of a refunded card") << "transfer" << false << refunded << kRefunded;
        QTest::newRow("transfer to a stopped card") << "transfer" << true << stopped << stoppedText;
        QTest::newRow("transfer to a refunded card") << "transfer" << true << refunded << kRefunded;
        QTest::newRow("transfer to an expired card") << "transfer" << true << expired << expiredText;
        QTest::newRow("points to a refunded card") << "points" << false << refunded << kRefunded;
        QTest::newRow("top-up of a stopped card") << "top-up" << false << stopped << stoppedText;
        QTest::newRow("counted use of a refunded card") << "consumption" << false << refunded << kRefunded;
        QTest::newRow("counted purchase on an expired card") << "counted purchase" << false << expired << expiredText;
        QTest::newRow("refund of a stopped card") << "refund" << false << stopped << stoppedText;
    }
    void cardChangedSinceTheWindowOpened()
    {
        QFETCH(QString, operation);
        QFETCH(bool, onReceiver);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        TestDatabase t;
        Database &db = t.db();
        Shop shop;
        shop.s = seedSaleShop(db);
        shop.receiver = addSaleMember(db, QStringLiteral("王二"), QStringLiteral("000000000000456"), QStringLiteral("银卡"), shop.s.silver, Money(),
                                      Money(), 0, QStringLiteral("13700000000"));
        QVERIFY(buyCountedUses(db, countedPurchaseOf(shop, 1)).ok());
        // What the window read when it opened, before the other counter's change.
        const TransferInput transfer = transferOf(db, shop, yuan("10"));
        const ConsumptionInput consumption = consumptionOf(db, shop);
        const qint64 ledgerRows = rows(db, "hychongmoney") + rows(db, "chongsp") + rows(db, "addjf") + rows(db, "changehymoney");
        exec(db, change, {{":id", onReceiver ? shop.receiver : shop.s.member}});
        QString message;
        if (operation == u"transfer") {
            message = commitTransfer(db, transfer).message;
        } else if (operation == u"points") {
            const MemberRecord m = memberOf(db, shop.s.member);
            QVERIFY(!grantPoints(db, {m.id, m.cardno, m.mingcheng, QStringLiteral("活动"), QStringLiteral("10"), Clock::now()}, nullptr, &message));
        } else if (operation == u"top-up") {
            message = commitTopUp(db, topUpOf(shop), Clock::today()).message;
        } else if (operation == u"consumption") {
            message = commitConsumption(db, consumption).message;
        } else if (operation == u"counted purchase") {
            message = buyCountedUses(db, countedPurchaseOf(shop, 1)).message;
        } else {
            message = commitCardRefund(db, refundOf(shop)).message;
        }
        QCOMPARE(message, refusal);
        QCOMPARE(rows(db, "hychongmoney") + rows(db, "chongsp") + rows(db, "addjf") + rows(db, "changehymoney"), ledgerRows);
        QCOMPARE(memberOf(db, shop.s.member).ye, yuan("100"));
        QCOMPARE(memberOf(db, shop.receiver).ye, Money());
        QCOMPARE(memberOf(db, shop.s.member).jifen, test::pt("0"));
    }

    // The server ends the counter's session (a restart, an administrator, a network blip): the next lookup
    // opens the connection again and works, and an operation whose connection went before its commit is
    // run again on the new one and booked exactly once.
    void lostConnectionIsOpenedAgain()
    {
        TestDatabase t;
        if (t.backend() != Backend::Postgres)
            QSKIP("a server connection");
        Database &db = t.db();
        Shop shop;
        shop.s = seedSaleShop(db);
        Database admin(QStringLiteral("admin"));
        QString error;
        QVERIFY2(openLocation(admin, t.module().DatabasePath, false, &error), qPrintable(error));
        // Ends the session and waits until it is gone.
        auto endSession = [&](const Database &counter) {
            Query pid(counter, QStringLiteral("SELECT pg_backend_pid()"));
            pid.exec();
            QVERIFY(pid.next());
            exec(admin, QStringLiteral("SELECT pg_terminate_backend(CAST(:p AS INTEGER), 10000)"), {{":p", pid.value(0).toLongLong()}});
        };
        endSession(db);
        QCOMPARE(memberOf(db, shop.s.member).mingcheng, QStringLiteral("张三"));

        // Ended while the top-up stands between its check and its write.
        bool ended = false;
        setRacePointHook([&](const Database &on, const char *operation) {
            if (&on != &db || ended || QLatin1String(operation) != QLatin1String("top-up"))
                return;
            ended = true;
            endSession(on);
        });
        const TopUpOutcome out = commitTopUp(db, topUpOf(shop), Clock::today());
        setRacePointHook({});
        QVERIFY(ended);
        QVERIFY2(out.ok(), qPrintable(out.message + out.detail));
        QCOMPARE(rows(db, "hychongmoney"), 1);
        QCOMPARE(memberOf(db, shop.s.member).ye, yuan("150"));
    }

    // The server restarted while the counter runs (HY_TEST_PGRESTART names the command that restarts the
    // test server; a shared run does not restart it under other tests): the next lookup and top-up work.
    void serverRestartIsSurvived()
    {
        TestDatabase t;
        const QString restart = qEnvironmentVariable("HY_TEST_PGRESTART");
        if (t.backend() != Backend::Postgres || restart.isEmpty())
            QSKIP("set HY_TEST_PGRESTART to restart the test server");
        Database &db = t.db();
        Shop shop;
        shop.s = seedSaleShop(db);
        QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), restart}), 0);
        QCOMPARE(memberOf(db, shop.s.member).mingcheng, QStringLiteral("张三"));
        QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), restart}), 0);
        const TopUpOutcome out = commitTopUp(db, topUpOf(shop), Clock::today());
        QVERIFY2(out.ok(), qPrintable(out.message + out.detail));
        QCOMPARE(memberOf(db, shop.s.member).ye, yuan("150"));
    }

    // No server at all: the operator reads that the server cannot be reached, never the driver's words.
    void unreachableServerIsSaidInChinese()
    {
        TestDatabase t;
        if (t.backend() != Backend::Postgres)
            QSKIP("a server connection");
        Database &db = t.db();
        Database admin(QStringLiteral("admin"));
        QString error;
        QVERIFY2(admin.openPostgres(TestDatabase::serverAddress(QStringLiteral("postgres")), QString(), &error), qPrintable(error));
        // The database is taken away under the counter, so every reconnect fails.
        Query pid(db, QStringLiteral("SELECT pg_backend_pid(), current_database()"));
        pid.exec();
        QVERIFY(pid.next());
        const qint64 id = pid.value(0).toLongLong();
        const QString name = u'"' + pid.value(1).toString() + u'"';
        exec(admin, QStringLiteral("ALTER DATABASE ") + name + QStringLiteral(" ALLOW_CONNECTIONS false"));
        exec(admin, QStringLiteral("SELECT pg_terminate_backend(CAST(:p AS INTEGER), 10000)"), {{":p", id}});
        try {
            runInTransaction(db, [&] { exec(db, QStringLiteral("UPDATE hy SET jifen = 1")); });
            QFAIL("written without a server");
        } catch (const DbError &e) {
            QVERIFY(e.connectionLost());
            QCOMPARE(e.message(), Database::kServerUnreachableText);
        }
        exec(admin, QStringLiteral("ALTER DATABASE ") + name + QStringLiteral(" ALLOW_CONNECTIONS true"));
        // Back: the next operation works.
        runInTransaction(db, [&] { exec(db, QStringLiteral("UPDATE hy SET jifen = 1")); });
    }
};

QTEST_GUILESS_MAIN(TestRaces)
#include "tst_races.moc"
