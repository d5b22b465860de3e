// Two different operations on the same balance, points, uses or card at two counters at the same moment, each
// held between its check and its write until both stand there (on PostgreSQL; SQLite lets the second writer
// in only after the first committed). Whichever the engine lets through first, the other sees what it did.
#include "records/raceshop.h"
#include "support/points.h"
#include "support/counters.h"
#include "support/testdatabase.h"

#include <QtTest>

#include <functional>

using namespace hy;
using namespace hy::test;
using namespace hy::test::race;

namespace {

// Two different operations on the same balance, points, uses or card, one at each counter, both at their
// race points together (PostgreSQL). Which one the engine lets through first is its choice: each order has
// its sound outcome, and the figures after it are checked for the order that happened.
struct PairCase {
    const char *name;
    const char *first;  // the race point of the first operation (counter 0)
    const char *second; // and of the second (counter 1)
    std::function<void(Database &, Shop &)> setup;
    std::function<QString(Database &, const Shop &)> runFirst;
    std::function<QString(Database &, const Shop &)> runSecond;
    // The outcomes {first's, second's} that may follow: one per order, the same when both fit either way.
    QVector<QStringList> allowed;
    std::function<void(Database &, const Shop &, const QStringList &outcomes)> check;
};

const QString kNoPoints = QStringLiteral("该会员积分不足，不能兑换该商品");

void addReceiver(Database &db, Shop &shop)
{
    shop.receiver = addSaleMember(db, QStringLiteral("王二"), QStringLiteral("000000000000456"), QStringLiteral("银卡"), shop.s.silver, Money(),
                                  Money(), 0, QStringLiteral("13700000000"));
}

QString refundRun(Database &db, const Shop &shop)
{
    const CardRefundOutcome out = commitCardRefund(db, refundOf(shop));
    return out.ok() ? QString() : out.message;
}

QString transferRun(Database &db, const Shop &shop)
{
    const TransferOutcome out = commitTransfer(db, shop.transfer);
    return out.ok() ? QString() : out.message;
}

QString consumptionRun(Database &db, const Shop &shop)
{
    const ConsumptionOutcome out = commitConsumption(db, shop.consumption);
    return out.ok() ? QString() : out.message;
}

// The member's card refunded once, paying out what was typed against the balance shown.
void refundedOnce(Database &db, const Shop &shop, const char *balanceThen)
{
    Query t(db, QStringLiteral("SELECT KaNYE, SFKaNYE FROM HuiYTK WHERE HYid = :m"), {{":m", shop.s.member}});
    t.exec();
    QVERIFY(t.next());
    QCOMPARE(Money::fromDb(t.value(0)), yuan(balanceThen));
    QCOMPARE(Money::fromDb(t.value(1)), yuan("100"));
    QVERIFY(!t.next());
    QCOMPARE(memberOf(db, shop.s.member).sfyinchang, 3);
}

void notRefunded(Database &db, const Shop &shop)
{
    QCOMPARE(rows(db, "HuiYTK"), 0);
    QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hychongmoney WHERE shuoming = '会员退卡'")), 0);
    QVERIFY(memberOf(db, shop.s.member).sfyinchang != 3);
}

// The member's ticket with one shampoo on it, and its checkout in cash as the page loaded it.
void ticketWithItsCheckout(Database &db, Shop &shop)
{
    openTicketWithALine(db, shop);
    shop.ticketSale = ticketSaleOf(db, shop);
}

QString checkoutRun(Database &db, const Shop &shop)
{
    const SaleOutcome out = bookTicketSale(db, shop.ticketSale, CommissionSettings());
    return out.committed() ? QString() : out.message;
}

// A line of one more product for the ticket, as the picker writes it.
SaleLine lineOf(Database &db, qint64 product)
{
    SaleLine line = lineFromProduct(*loadProduct(db, product));
    line.quantity = test::q(1);
    line.amount = line.price;
    return line;
}

// The ticket sold once with the line its page showed, and closed.
void checkedOutOnce(Database &db, const Shop &shop)
{
    QCOMPARE(rows(db, "xs"), 1);
    QCOMPARE(rows(db, "xsc"), 1);
    QCOMPARE(rows(db, "tempxsc"), 0);
    QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(9.0));
    QCOMPARE(memberOf(db, shop.s.member).temppid, 0);
}

QVector<PairCase> pairCases()
{
    const QString changed = cardBalanceChangedText();
    return {
        {"whole balance transferred while it is refunded",
         "transfer",
         "card refund",
         [](Database &db, Shop &shop) {
             addReceiver(db, shop);
             shop.transfer = transferOf(db, shop, yuan("100"));
         },
         transferRun,
         refundRun,
         {{QString(), changed}, {kRefunded, QString()}},
         [](Database &db, const Shop &shop, const QStringList &out) {
             if (out[0].isEmpty()) {
                 QCOMPARE(memberOf(db, shop.s.member).ye, Money());
                 QCOMPARE(memberOf(db, shop.receiver).ye, yuan("100"));
                 notRefunded(db, shop);
             } else {
                 refundedOnce(db, shop, "100");
                 QCOMPARE(memberOf(db, shop.s.member).ye, yuan("100"));
                 QCOMPARE(memberOf(db, shop.receiver).ye, Money());
                 QCOMPARE(rows(db, "changehymoney"), 0);
             }
         }},
        {"card sale while the card is refunded",
         "sale",
         "card refund",
         [](Database &db, Shop &shop) { shop.sale = cardSaleOf(db, shop); },
         [](Database &db, const Shop &shop) {
             const SaleOutcome out = bookSale(db, shop.sale, RouteProfile::memberSale());
             return out.committed() ? QString() : out.message;
         },
         refundRun,
         {{QString(), changed}, {kRefunded, QString()}},
         [](Database &db, const Shop &shop, const QStringList &out) {
             if (out[0].isEmpty()) {
                 QCOMPARE(memberOf(db, shop.s.member).ye, yuan("50"));
                 QCOMPARE(rows(db, "xs"), 1);
                 QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(9.0));
                 notRefunded(db, shop);
             } else {
                 refundedOnce(db, shop, "100");
                 QCOMPARE(memberOf(db, shop.s.member).ye, yuan("100"));
                 QCOMPARE(rows(db, "xs") + rows(db, "xsjiezhang") + rows(db, "xsc"), 0);
                 QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(10.0));
             }
         }},
        {"top-up while the card is refunded",
         "top-up",
         "card refund",
         {},
         [](Database &db, const Shop &shop) {
             const TopUpOutcome out = commitTopUp(db, topUpOf(shop), Clock::today());
             return out.ok() ? QString() : out.message;
         },
         refundRun,
         {{QString(), changed}, {kRefunded, QString()}},
         [](Database &db, const Shop &shop, const QStringList &out) {
             if (out[0].isEmpty()) {
                 QCOMPARE(memberOf(db, shop.s.member).ye, yuan("150"));
                 QCOMPARE(moneyOf(db, QStringLiteral("SELECT SUM(czmoney) FROM hychongmoney")), yuan("50"));
                 notRefunded(db, shop);
             } else {
                 refundedOnce(db, shop, "100");
                 QCOMPARE(memberOf(db, shop.s.member).ye, yuan("100"));
                 QCOMPARE(rows(db, "hychongmoney"), 1); // the refund's own row
             }
         }},
        // the counted-goods part is taken as typed for what the member holds when the refund is written
        {"last counted use while the card is refunded",
         "counted consumption",
         "card refund",
         [](Database &db, Shop &shop) {
             QVERIFY(buyCountedUses(db, countedPurchaseOf(shop, 1)).ok());
             shop.consumption = consumptionOf(db, shop);
         },
         consumptionRun,
         refundRun,
         {{QString(), QString()}, {kRefunded, QString()}},
         [](Database &db, const Shop &shop, const QStringList &out) {
             refundedOnce(db, shop, "100");
             QCOMPARE(heldUses(db, shop), Quantity());
             const qint64 refundedUses = ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM chongsp WHERE shuoming = '会员退卡'"));
             if (out[0].isEmpty()) {
                 QCOMPARE(rows(db, "chongspz"), 1);
                 QCOMPARE(refundedUses, 0);
             } else {
                 QCOMPARE(rows(db, "chongspz"), 0);
                 QCOMPARE(refundedUses, 1);
             }
         }},
        // a top-up delete may take the balance below 0; a transfer takes only what is there when it writes
        {"top-up deleted while the whole balance is transferred",
         "top-up delete",
         "transfer",
         [](Database &db, Shop &shop) {
             addReceiver(db, shop);
             shop.row = commitTopUp(db, topUpOf(shop), Clock::today()).done.ledgerId;
             shop.transfer = transferOf(db, shop, yuan("150"));
         },
         [](Database &db, const Shop &shop) { return deleted([&] { deleteTopUp(db, shop.row); }); },
         transferRun,
         {{QString(), kNoMoney}, {QString(), QString()}},
         [](Database &db, const Shop &shop, const QStringList &out) {
             QCOMPARE(rows(db, "hychongmoney"), 0);
             if (out[1].isEmpty()) {
                 QCOMPARE(memberOf(db, shop.s.member).ye, yuan("-50"));
                 QCOMPARE(memberOf(db, shop.receiver).ye, yuan("150"));
                 QCOMPARE(rows(db, "changehymoney"), 1);
             } else {
                 QCOMPARE(memberOf(db, shop.s.member).ye, yuan("100"));
                 QCOMPARE(memberOf(db, shop.receiver).ye, Money());
                 QCOMPARE(rows(db, "changehymoney"), 0);
             }
         }},
        // both fit in either order: neither update is lost
        {"top-up while the whole balance is transferred",
         "top-up",
         "transfer",
         [](Database &db, Shop &shop) {
             addReceiver(db, shop);
             shop.transfer = transferOf(db, shop, yuan("100"));
         },
         [](Database &db, const Shop &shop) {
             const TopUpOutcome out = commitTopUp(db, topUpOf(shop), Clock::today());
             return out.ok() ? QString() : out.message;
         },
         transferRun,
         {{QString(), QString()}},
         [](Database &db, const Shop &shop, const QStringList &) {
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("50"));
             QCOMPARE(memberOf(db, shop.receiver).ye, yuan("100"));
         }},
        {"sale deleted while the balance it left is transferred",
         "sale delete",
         "transfer",
         [](Database &db, Shop &shop) {
             addReceiver(db, shop);
             shop.row = bookSale(db, cardSaleOf(db, shop), RouteProfile::memberSale()).result.saleId;
             shop.transfer = transferOf(db, shop, yuan("50"));
         },
         [](Database &db, const Shop &shop) { return deleted([&] { deleteSale(db, shop.row); }); },
         transferRun,
         {{QString(), QString()}},
         [](Database &db, const Shop &shop, const QStringList &) {
             QCOMPARE(memberOf(db, shop.s.member).ye, yuan("50"));
             QCOMPARE(memberOf(db, shop.receiver).ye, yuan("50"));
             QCOMPARE(rows(db, "xs"), 0);
             QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(10.0));
         }},
        {"last counted use while its purchase is deleted",
         "counted consumption",
         "counted purchase delete",
         [](Database &db, Shop &shop) {
             QVERIFY(buyCountedUses(db, countedPurchaseOf(shop, 1)).ok());
             shop.row = ScalarInteger(db, QStringLiteral("SELECT MAX(id) FROM chongsp"));
             shop.consumption = consumptionOf(db, shop);
         },
         consumptionRun,
         [](Database &db, const Shop &shop) {
             const CountedOutcome out = deleteCountedPurchase(db, shop.row);
             return out.ok() ? QString() : out.message;
         },
         {{QString(), countedDeleteShortRefusal()}, {consumptionShortRefusal(), QString()}},
         [](Database &db, const Shop &shop, const QStringList &out) {
             QCOMPARE(heldUses(db, shop), Quantity());
             consumptionHeadsMatchTheirRows(db);
             if (out[0].isEmpty()) {
                 QCOMPARE(rows(db, "chongspz"), 1);
                 QCOMPARE(rows(db, "chongsp"), 2);
             } else {
                 QCOMPARE(rows(db, "chongspz"), 0);
                 QCOMPARE(rows(db, "chongsp"), 0);
             }
         }},
        // a ticket's checkout and a line added to it: the checkout sells only the lines its page showed, and
        // a line never lands on a ticket that was checked out
        {"line added while the ticket is checked out",
         "sale",
         "ticket line",
         ticketWithItsCheckout,
         checkoutRun,
         [](Database &db, const Shop &shop) {
             return ticketEdited([&] { TicketStore(db).writePickedLine(shop.ticket, 0, lineOf(db, shop.s.conditioner)); });
         },
         {{QString(), kTicketChangedElsewhere}, {kTicketChangedElsewhere, QString()}},
         [](Database &db, const Shop &shop, const QStringList &out) {
             if (out[0].isEmpty()) {
                 checkedOutOnce(db, shop);
             } else {
                 QCOMPARE(rows(db, "xs"), 0);
                 QCOMPARE(rows(db, "tempxsc"), 2);
                 QCOMPARE(memberOf(db, shop.s.member).temppid, shop.row);
             }
         }},
        {"line deleted while the ticket is checked out",
         "sale",
         "ticket line",
         ticketWithItsCheckout,
         checkoutRun,
         [](Database &db, const Shop &shop) { return ticketEdited([&] { TicketStore(db).deleteLine(shop.ticket, shop.line.id, shop.line.line); }); },
         {{QString(), kTicketChangedElsewhere}, {kTicketChangedElsewhere, QString()}},
         [](Database &db, const Shop &shop, const QStringList &out) {
             if (out[0].isEmpty()) {
                 checkedOutOnce(db, shop);
             } else {
                 QCOMPARE(rows(db, "xs"), 0);
                 QCOMPARE(rows(db, "tempxsc"), 0);
                 QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(10.0));
                 QCOMPARE(memberOf(db, shop.s.member).temppid, shop.row);
             }
         }},
        // a ticket handed over while its line is changed from the page of its former customer: a change made
        // first goes along with the ticket; after the hand-over the page's ticket is no longer that one
        {"line changed while the ticket is handed over",
         "ticket hand-over",
         "ticket line",
         openTicketWithALine,
         [](Database &db, const Shop &shop) {
             return ticketEdited([&] { TicketStore(db).handOver(shop.ticket, shop.receiver, CommissionSettings(), 0); });
         },
         [](Database &db, const Shop &shop) {
             return ticketEdited([&] { TicketStore(db).updateLine(shop.ticket, shop.line.id, shop.line.line, lineWithQuantity(shop, 2)); });
         },
         {{QString(), kTicketChangedElsewhere}, {QString(), QString()}},
         [](Database &db, const Shop &shop, const QStringList &out) {
             QCOMPARE(memberOf(db, shop.receiver).temppid, shop.row);
             QCOMPARE(memberOf(db, shop.s.member).temppid, 0);
             const QVector<TicketLine> lines = TicketStore(db).lines(shop.row);
             QCOMPARE(lines.size(), 1);
             QCOMPARE(lines[0].line.quantity, test::q(out[1].isEmpty() ? 2.0 : 1.0));
         }},
        // a grant delete may take the points below 0; a gift takes only points that are there when it writes
        {"gift while the points grant is deleted",
         "gift redemption",
         "grant delete",
         [](Database &db, Shop &shop) {
             const MemberRecord m = memberOf(db, shop.s.member);
             QVERIFY(grantPoints(db, {m.id, m.cardno, m.mingcheng, QStringLiteral("活动"), QStringLiteral("80"), Clock::now()}));
             shop.row = ScalarInteger(db, QStringLiteral("SELECT MAX(id) FROM addjf"));
         },
         [](Database &db, const Shop &shop) {
             GiftRedemption r;
             r.memberId = shop.s.member;
             r.productId = shop.s.shampoo;
             r.productName = QStringLiteral("洗发水");
             r.pointsText = QStringLiteral("80");
             r.date = Clock::now();
             return redeemGift(db, r);
         },
         [](Database &db, const Shop &shop) { return deleted([&] { deleteGrant(db, shop.row); }); },
         {{QString(), QString()}, {kNoPoints, QString()}},
         [](Database &db, const Shop &shop, const QStringList &out) {
             QCOMPARE(rows(db, "addjf"), 0);
             if (out[0].isEmpty()) {
                 QCOMPARE(memberOf(db, shop.s.member).jifen, test::pt("-80"));
                 QCOMPARE(rows(db, "dhsp"), 1);
                 QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(9.0));
             } else {
                 QCOMPARE(memberOf(db, shop.s.member).jifen, test::pt("0"));
                 QCOMPARE(rows(db, "dhsp"), 0);
                 QCOMPARE(test::stockOf(db, shop.s.shampoo), test::q(10.0));
             }
         }},
    };
}

} // namespace

class TestRacePairs : public QObject {
    Q_OBJECT
private slots:
    void init() { beginRaceCase(); }
    void cleanup() { endRaceCase(); }

    void twoOperationsAtOnce_data()
    {
        QTest::addColumn<int>("index");
        const QVector<PairCase> cases = pairCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << i;
    }
    void twoOperationsAtOnce()
    {
        QFETCH(int, index);
        const PairCase c = pairCases().at(index);
        TestDatabase t;
        const Shop shop = seededShop(t, c.setup);
        QStringList outcomes;
        runTwoCounters(
            t, {QString::fromLatin1(c.first), QString::fromLatin1(c.second)},
            [&](int side, Database &db) { return side == 0 ? c.runFirst(db, shop) : c.runSecond(db, shop); }, &outcomes);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(c.allowed.contains(outcomes), qPrintable(outcomes.join(QStringLiteral(" | "))));
        c.check(t.db(), shop, outcomes);
    }
};

QTEST_GUILESS_MAIN(TestRacePairs)
#include "tst_racepairs.moc"
