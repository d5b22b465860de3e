/*
 * Tests that points move by exact decimal figures through grants, sales, returns and gift
 * redemptions, and come back exactly when those are deleted newest first. It checks that a change
 * pushing a stored total past the money range is refused with its own message and writes nothing.
 * It also checks how deleting a sale treats a card kind that sale raised. Each test runs on a
 * fresh database seeded by seedSaleShop, with admin as the current operator and
 * AutoUpgradeCardKind off unless the test turns it on. The snapshot helper, comparing every row of
 * the written tables, is the measure of "nothing written".
 */
#include "core/clock.h"
#include "core/points.h"
#include "core/session.h"
#include "members/memberrules.h"
#include "members/pointsgrant.h"
#include "members/topup.h"
#include "members/transfer.h"
#include "records/recordsfixture.h"
#include "records/reversals.h"
#include "sales/countedgoods.h"
#include "sales/customerreturn.h"
#include "sales/giftredemption.h"
#include "sales/payment.h"
#include "sales/purchase.h"
#include "sales/refusal.h"
#include "sales/stockmoves.h"
#include "support/salerequest.h"
#include "support/saleshop.h"
#include "support/testdatabase.h"

#include <QSqlRecord>
#include <QtTest>

#include <functional>

using namespace hy;
using namespace hy::test;

namespace hy {
// QCOMPARE finds this by argument lookup to print Points when a comparison fails; QTest frees the
// returned copy.
inline char *toString(const Points &p) { return qstrdup(p.toString().toUtf8().constData()); }
} // namespace hy

namespace {

// Points as the operator types them.
Points pts(const char *typed) { return *Points::parse(QString::fromLatin1(typed), 4, true); }

// The largest whole yuan below the money range: 99 999 999 999, in ten-thousandths.
constexpr qint64 kNearBound = (Money::kMaxYuan - 1) * Money::kScale;

// Every row of the tables the operations write, for "nothing written".
QStringList snapshot(const Database &db)
{
    // Every row of these tables as text, compared before and after a refused change.
    return tableRows(db, {"hy", "sp", "xs", "xsc", "xsjiezhang", "hychongmoney", "changehymoney", "addjf", "dhsp", "jh", "chongsp"});
}

qint64 lastId(const Database &db, const char *table)
{
    // The newest row's id; the table name is spliced into the SQL, so only literal names are
    // passed.
    return scalar(db, QStringLiteral("SELECT MAX(id) FROM %1").arg(QLatin1String(table))).toLongLong();
}

QString cardKindOf(const Database &db, qint64 member)
{
    return scalar(db, QStringLiteral("SELECT CardKind FROM hy WHERE id = :i"), {{":i", member}}).toString();
}

Points accumulatedOf(const Database &db, qint64 member)
{
    return Points::fromDb(scalar(db, QStringLiteral("SELECT LeiJJF FROM hy WHERE id = :i"), {{":i", member}}));
}

PointsGrantInput grantOf(const Database &db, qint64 member, const QString &typed)
{
    const MemberRecord m = *memberById(db, member);
    // A grant of the typed figure to the member as stored now, timed at Clock::now.
    return {m.id, m.cardno, m.mingcheng, QStringLiteral("活动赠送"), typed, Clock::now()};
}

GiftRedemption giftOf(const Database &db, qint64 member, qint64 gift, const QString &typed)
{
    const MemberRecord m = *memberById(db, member);
    // The gift's name is read from the product; the typed figure is its cost in points.
    return {m.id, m.cardno, m.mingcheng, gift, loadProduct(db, gift)->name, typed, Clock::now(), QString()};
}

// A member sale of the products, paid in cash, with the points the points box holds.
SaleRequest cashSale(Database &db, qint64 member, const QVector<QPair<qint64, int>> &items)
{
    SaleRequest r = saleOf(db, member, items);
    // Paid in full in cash, so only points, totals or stock can make the sale refuse.
    r.payment = jzmxCash(r.head.amount, r.head.amount);
    return r;
}

// A return of one product, refunded to the card, taking back the given points.
ReturnInput returnOf(Database &db, qint64 member, qint64 product, Points points)
{
    const MemberRecord m = *memberById(db, member);
    ReturnInput in;
    in.customer = {m.id, m.cardno, m.mingcheng, m.dianhua, m.dizhi, m.area, m.bkriqi};
    in.draft.route = SaleRoute::Return;
    in.draft.rules = CardKindRules::load(db, m.cardkindno, SaleRoute::Return, 0);
    addReturnScanned(in.draft, *loadProduct(db, product));
    in.amount = in.draft.totals().amount;
    in.points = points;
    in.description = QStringLiteral("质量问题");
    in.buyDate = in.openedAt = Clock::now();
    // The whole return is refunded to the card, which raises the stored balance.
    in.card = in.amount;
    return in;
}

} // namespace

// Points are the shop's second currency: every move of them is exact, and every delete takes back exactly what
// its operation gave.
class TestPoints : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The flag is global, so it is set here and again in cleanup to keep one test's setting
        // out of the next.
        AutoUpgradeCardKind = false;
        m_t = std::make_unique<TestDatabase>();
        m_shop = seedSaleShop(m_t->db());
        setCurrentOperator(Tlog{1, QStringLiteral("admin"), QStringLiteral("a"), QString()});
        // A gift of goods with stock.
        m_gift = addSaleProduct(m_t->db(), QStringLiteral("毛巾"), QStringLiteral("7701"), QStringLiteral("计库存商品"), Money::fromYuan(5), 10,
                                m_shop.category);
    }
    void cleanup()
    {
        AutoUpgradeCardKind = false;
        m_t.reset();
    }

    // Grants, sales, returns and gifts move the member's points by exactly their decimal figures, and their
    // deletes, last first, bring the points back to where they started, to the ten-thousandth.
    void roundTripsAreExact_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("steps"); // G grant, S sale's points, R return's points, D gift's cost
        QTest::addColumn<QString>("after");
        // Traced: 0 + 0.7 + 0.1 − 0.8 = 0; 0.3 + 0.35 − 0.15 − 0.2 = 0.3; 10 + 0.3 + 0.7 − 10.9 =
        // 0.1; 0.0001 + 12.3456 + 0.0002 − 0.0001 − 12.3458 = 0.
        QTest::newRow("0.7 + 0.1 spent on a gift of 0.8") << "0" << QStringList{"G0.7", "G0.1", "D0.8"} << "0";
        QTest::newRow("sale, return and a deduction") << "0.3" << QStringList{"S0.35", "R0.15", "G-0.2"} << "0.3";
        QTest::newRow("tenths over many grants") << "10" << QStringList{"G0.1", "G0.1", "G0.1", "S0.7", "D10.9"} << "0.1";
        QTest::newRow("ten-thousandths") << "0.0001" << QStringList{"G12.3456", "S0.0002", "R0.0001", "D12.3458"} << "0";
    }
    void roundTripsAreExact()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, steps);
        QFETCH(QString, after);
        Database &db = m_t->db();
        const qint64 member = m_shop.member;
        // The start is written straight into the member row, and the gift's cost is set to 0.8
        // points.
        exec(db, QStringLiteral("UPDATE hy SET jifen = :j WHERE id = :i"), {{":j", pts(start.toLatin1()).toDb()}, {":i", member}});
        exec(db, QStringLiteral("UPDATE sp SET xhjifen = :x WHERE id = :i"), {{":x", pts("0.8").toDb()}, {":i", m_gift}});
        QVector<std::function<void()>> undo;
        for (const QString &step : steps) {
            const QString figure = step.mid(1);
            // The first letter picks the operation and the rest is its figure, so "G-0.2" grants
            // −0.2.
            switch (step.at(0).unicode()) {
            case u'G': {
                QString detail;
                QVERIFY2(grantPoints(db, grantOf(db, member, figure), &detail), qPrintable(detail));
                // The row the grant just wrote, kept for its delete.
                const qint64 row = lastId(db, "addjf");
                // Each undo captures its row id by value; db outlives the loop.
                undo << [&db, row] { deleteGrant(db, row); };
                break;
            }
            case u'S': {
                SaleRequest r = cashSale(db, member, {{m_shop.shampoo, 1}});
                // The typed figure replaces the points the sale would otherwise work out.
                r.head.points = *Points::parse(figure, 4, true); // typed into the points box
                const SaleOutcome out = bookSale(db, r, RouteProfile::memberSale());
                QVERIFY2(out.committed(), qPrintable(out.message));
                const qint64 sale = out.result.saleId;
                undo << [&db, sale] { deleteSale(db, sale); };
                break;
            }
            case u'R': {
                const SaleOutcome out = bookReturn(db, returnOf(db, member, m_shop.shampoo, *Points::parse(figure, 4, true)));
                QVERIFY2(out.committed(), qPrintable(out.message));
                const qint64 sale = out.result.saleId;
                undo << [&db, sale] { deleteSale(db, sale); };
                break;
            }
            case u'D': {
                const GiftRedemption r = giftOf(db, member, m_gift, figure);
                // Both the window's check and the booking must accept.
                QCOMPARE(giftRedemptionRefusal(r, exactPointsOf(db, member)), QString());
                QCOMPARE(redeemGift(db, r), QString());
                const qint64 row = lastId(db, "dhsp");
                undo << [&db, row] { deleteRedemption(db, row); };
                break;
            }
            }
        }
        QCOMPARE(exactPointsOf(db, member), pts(after.toLatin1()));
        // takeLast runs the newest operation's delete first.
        while (!undo.isEmpty())
            undo.takeLast()();
        QCOMPARE(exactPointsOf(db, member), pts(start.toLatin1()));
        // Accumulated points are back at 95 after the deletes.
        QCOMPARE(accumulatedOf(db, member), pts("95"));
        // Every delete removed its own row.
        QCOMPARE(rows(db, QStringLiteral("addjf")) + rows(db, QStringLiteral("dhsp")) + rows(db, QStringLiteral("xs")), 0);
    }

    // A member who holds exactly a gift's cost may redeem it, down to 0; a ten-thousandth more is refused.
    void giftCostingExactlyTheMembersPoints()
    {
        Database &db = m_t->db();
        const qint64 member = m_shop.member;
        // 0.8 reached in two grants, 0.7 + 0.1.
        QVERIFY(grantPoints(db, grantOf(db, member, QStringLiteral("0.7"))));
        QVERIFY(grantPoints(db, grantOf(db, member, QStringLiteral("0.1"))));
        QCOMPARE(exactPointsOf(db, member), pts("0.8"));

        const GiftRedemption tooMuch = giftOf(db, member, m_gift, QStringLiteral("0.8001"));
        // One ten-thousandth over is refused both by the check and by redeemGift itself, which
        // writes no row.
        QCOMPARE(giftRedemptionRefusal(tooMuch, exactPointsOf(db, member)), QStringLiteral("该会员积分不足，不能兑换该商品"));
        QCOMPARE(redeemGift(db, tooMuch), QStringLiteral("该会员积分不足，不能兑换该商品"));
        QCOMPARE(rows(db, QStringLiteral("dhsp")), 0);

        const GiftRedemption exact = giftOf(db, member, m_gift, QStringLiteral("0.8"));
        QCOMPARE(giftRedemptionRefusal(exact, exactPointsOf(db, member)), QString());
        QCOMPARE(redeemGift(db, exact), QString());
        QCOMPARE(exactPointsOf(db, member), Points());
        // 0.8 points stored as 8000 ten-thousandths.
        QCOMPARE(scalar(db, QStringLiteral("SELECT xhjifen FROM dhsp")).toLongLong(), 8000);
        // Stock drops from 10 to 9.
        QCOMPARE(stockOf(db, m_gift), test::q(9.0));
    }

    // A change that would take a stored balance, vouchers, stock or points beyond the money range is refused
    // inside its transaction, on the figures as they are then (the window showed 0), and writes nothing.
    void storedTotalsStayInTheRange_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("top-up onto a full balance") << "top-up" << topUpTotalTooLargeText();
        QTest::newRow("top-up onto full vouchers") << "top-up vouchers" << topUpTotalTooLargeText();
        QTest::newRow("points grant onto full points") << "grant" << pointsGrantTooLargeText();
        QTest::newRow("deduction below the range") << "deduction" << pointsGrantTooLargeText();
        QTest::newRow("sale onto full points") << "sale points" << saleTotalsTooLargeText();
        QTest::newRow("sale onto full accumulated points") << "sale accumulated" << saleTotalsTooLargeText();
        QTest::newRow("return onto a full balance") << "return" << saleTotalsTooLargeText();
        QTest::newRow("sale of goods at the low stock bound") << "sale stock" << stockBeyondRangeText();
        QTest::newRow("transfer onto a full balance") << "transfer" << transferTooLargeText();
        QTest::newRow("purchase onto full stock") << "purchase" << stockBeyondRangeText();
        QTest::newRow("counted goods at the low stock bound") << "counted goods" << stockBeyondRangeText();
        QTest::newRow("gift at the low stock bound") << "gift" << stockBeyondRangeText();
    }
    void storedTotalsStayInTheRange()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        Database &db = m_t->db();
        const qint64 member = m_shop.member;
        // Just inside the top of the range, or its negative for the low bound, in the units the
        // tables hold.
        const QVariant full = qlonglong(kNearBound);
        const QVariant low = qlonglong(-kNearBound);
        const QString setMember = QStringLiteral("UPDATE hy SET %1 = :v WHERE id = :i");
        const QString setStock = QStringLiteral("UPDATE sp SET shuliang = :v WHERE id = :i");
        // Each operation gets the one stored figure it would push over: the member's balance,
        // vouchers, points or accumulated points, or a product's stock. The figure is set high for
        // operations that add and low for those that take away.
        if (operation == u"top-up" || operation == u"return" || operation == u"transfer")
            exec(db, setMember.arg(u"ye"), {{":v", full}, {":i", member}});
        else if (operation == u"top-up vouchers")
            exec(db, setMember.arg(u"DaiJQ"), {{":v", full}, {":i", member}});
        else if (operation == u"grant" || operation == u"sale points")
            exec(db, setMember.arg(u"jifen"), {{":v", full}, {":i", member}});
        else if (operation == u"deduction")
            exec(db, setMember.arg(u"jifen"), {{":v", low}, {":i", member}});
        else if (operation == u"sale accumulated")
            exec(db, setMember.arg(u"LeiJJF"), {{":v", full}, {":i", member}});
        else if (operation == u"purchase")
            exec(db, setStock, {{":v", full}, {":i", m_shop.shampoo}});
        else if (operation == u"sale stock" || operation == u"counted goods")
            exec(db, setStock, {{":v", low}, {":i", m_shop.shampoo}});
        else if (operation == u"gift")
            exec(db, setStock, {{":v", low}, {":i", m_gift}});
        // With 100 points held, taking back 5 cannot be what refuses the return, so the full
        // balance is the cause.
        if (operation == u"return") // the return takes back points the member holds
            exec(db, setMember.arg(u"jifen"), {{":v", pts("100").toDb()}, {":i", member}});
        const QStringList before = snapshot(db);

        QString shown;
        if (operation.startsWith(u"top-up")) {
            TopUpInput in;
            in.memberId = member;
            in.paid = in.credited = Money::fromYuan(1);
            in.vouchers = operation == u"top-up vouchers" ? Money::fromYuan(1) : Money();
            in.paymentKind = QStringLiteral("现金付款");
            in.date = Clock::today();
            // A 1-yuan top-up, with 1 yuan of vouchers in the voucher case, onto a figure already
            // at the bound.
            const TopUpOutcome out = commitTopUp(db, in, Clock::today());
            QCOMPARE(out.status, TopUpOutcome::Status::Refused);
            shown = out.message;
        } else if (operation == u"grant" || operation == u"deduction") {
            QString refusal;
            // A grant of 1 onto full points, or −1 below the low bound; the refusal comes back
            // through the last argument.
            QVERIFY(!grantPoints(db, grantOf(db, member, operation == u"grant" ? QStringLiteral("1") : QStringLiteral("-1")), nullptr, &refusal));
            shown = refusal;
        } else if (operation.startsWith(u"sale")) {
            SaleRequest r = cashSale(db, member, {{m_shop.shampoo, 1}});
            // Five points on a one-item sale: the points or accumulated points at the bound refuse
            // it, and for "sale stock" the unit taken from stock at the low bound does.
            r.head.points = pts("5");
            const SaleOutcome out = bookSale(db, r, RouteProfile::memberSale());
            QCOMPARE(out.status, SaleOutcome::Status::Refused);
            shown = out.message;
        } else if (operation == u"return") {
            const SaleOutcome out = bookReturn(db, returnOf(db, member, m_shop.shampoo, pts("5")));
            QCOMPARE(out.status, SaleOutcome::Status::Refused);
            shown = out.message;
        } else if (operation == u"transfer") {
            // The payer is added after the first snapshot, so this branch compares against its own
            // snapshot and returns early.
            const qint64 payer = addSaleMember(db, QStringLiteral("王二"), QStringLiteral("000000000000456"), QStringLiteral("银卡"), m_shop.silver,
                                               Money::fromYuan(100), Money(), 0, QString());
            const QStringList withPayer = snapshot(db);
            TransferInput in;
            in.payer = {payer, QStringLiteral("000000000000456"), QStringLiteral("王二"), Money::fromYuan(100), Money(), QString()};
            // The receiver as the window showed it, balance 0; the refusal must come from the
            // stored full balance.
            in.receiver = {member, QStringLiteral("000000000000123"), QStringLiteral("张三"), Money(), Money(), QString()}; // as shown
            in.amount = Money::fromYuan(10);
            in.date = Clock::today();
            const TransferOutcome out = commitTransfer(db, in);
            QCOMPARE(out.status, TransferOutcome::Status::Refused);
            QCOMPARE(out.message, message);
            QCOMPARE(snapshot(db), withPayer);
            return;
        } else if (operation == u"purchase") {
            PurchaseVoucher v;
            v.date = Clock::today();
            v.staffName = QStringLiteral("王五");
            v.kind = kPurchase;
            // Buys more of a product whose stock already sits at the top of the range.
            v.lines = {*purchaseLine(*loadProduct(db, m_shop.shampoo), QStringLiteral("8"), QStringLiteral("1"))};
            try {
                savePurchase(db, v);
                // Reaching here means no Refusal was thrown.
                QFAIL("the purchase was saved");
            } catch (const Refusal &r) {
                shown = r.message();
            }
        } else if (operation == u"counted goods") {
            const CountedPurchaseOutcome out =
                buyCountedUses(db, {member, m_shop.shampoo, test::q(1.0), Money::fromYuan(10), m_shop.staff, m_shop.staff, Clock::today(), {}});
            QVERIFY(!out.ok());
            shown = out.message;
        } else if (operation == u"gift") {
            // A gift costing 0 points, so only its stock at the low bound can refuse it.
            shown = redeemGift(db, giftOf(db, member, m_gift, QStringLiteral("0")));
        }
        QCOMPARE(shown, message);
        // No table changed.
        QCOMPARE(snapshot(db), before);
    }

    // Sale A raises 银卡 to 金卡 (95 + 10 accumulated points); the operator then gives the member 钻石卡 by
    // hand. Deleting A leaves the hand-set kind, with the automatic upgrade off and on (钻石卡 runs to 5000,
    // which the remaining 95 points do not reach).
    void deleteAfterTheKindWasChangedByHand_data()
    {
        QTest::addColumn<bool>("autoUpgradeAtDelete");
        QTest::newRow("automatic upgrade off") << false;
        QTest::newRow("automatic upgrade on") << true;
    }
    void deleteAfterTheKindWasChangedByHand()
    {
        QFETCH(bool, autoUpgradeAtDelete);
        Database &db = m_t->db();
        const qint64 member = m_shop.member;
        const qint64 diamond = insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing, jifen, jifencz, spdz, spdz_jkc, spdzoption, "
                                                                    "JFXX, JFSX) VALUES ('钻石卡', 10000, 1, 10000, 10000, 0, 2000000, 50000000)"));
        AutoUpgradeCardKind = true;
        const SaleOutcome a = bookSale(db, cashSale(db, member, {{m_shop.shampoo, 2}}), RouteProfile::memberSale());
        QVERIFY2(a.committed(), qPrintable(a.message));
        // With the flag on, two shampoos lift 95 accumulated points into 金卡.
        QVERIFY(a.result.cardKindChanged);
        QCOMPARE(cardKindOf(db, member), QStringLiteral("金卡"));
        // Set by hand straight in the member row, kind name and number together.
        exec(db, QStringLiteral("UPDATE hy SET CardKind = '钻石卡', cardkindno = :k WHERE id = :i"), {{":k", diamond}, {":i", member}});

        AutoUpgradeCardKind = autoUpgradeAtDelete;
        // Deleting A must neither move the kind back to 银卡 nor apply an upgrade.
        deleteSale(db, a.result.saleId);
        QCOMPARE(cardKindOf(db, member), QStringLiteral("钻石卡"));
        QCOMPARE(scalar(db, QStringLiteral("SELECT cardkindno FROM hy WHERE id = :i"), {{":i", member}}).toLongLong(), diamond);
        // A's points come off, back to 95.
        QCOMPARE(accumulatedOf(db, member), pts("95"));
    }

    // Sale A raises 银卡 to 金卡; sale B, at 金卡 (150 yuan, 5 yuan per point), adds 30 points. Deleting A
    // leaves 95 + 30 = 125 accumulated points, which 金卡 (from 101) holds: the member stays on 金卡. Without
    // B the delete takes the raise back to 银卡.
    void deleteAfterALaterSale_data()
    {
        QTest::addColumn<bool>("laterSale");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("accumulated");
        QTest::newRow("a later sale at 金卡") << true << QStringLiteral("金卡") << "125";
        QTest::newRow("no later sale") << false << QStringLiteral("银卡") << "95";
    }
    void deleteAfterALaterSale()
    {
        QFETCH(bool, laterSale);
        QFETCH(QString, kind);
        QFETCH(QString, accumulated);
        Database &db = m_t->db();
        const qint64 member = m_shop.member;
        AutoUpgradeCardKind = true;
        const SaleOutcome a = bookSale(db, cashSale(db, member, {{m_shop.shampoo, 2}}), RouteProfile::memberSale());
        QVERIFY2(a.committed(), qPrintable(a.message));
        QVERIFY(a.result.cardKindChanged);
        if (laterSale) {
            const SaleOutcome b = bookSale(db, cashSale(db, member, {{m_shop.shampoo, 3}}), RouteProfile::memberSale());
            QVERIFY2(b.committed(), qPrintable(b.message));
            QVERIFY(!b.result.cardKindChanged);
            // 95 + 10 from A + 30 from B = 135; deleting A then leaves 125.
            QCOMPARE(accumulatedOf(db, member), pts("135"));
        }
        deleteSale(db, a.result.saleId);
        QCOMPARE(cardKindOf(db, member), kind);
        QCOMPARE(scalar(db, QStringLiteral("SELECT cardkindno FROM hy WHERE id = :i"), {{":i", member}}).toLongLong(),
                 kind == u"金卡" ? m_shop.gold : m_shop.silver);
        QCOMPARE(accumulatedOf(db, member), pts(accumulated.toLatin1()));
    }

private:
    std::unique_ptr<TestDatabase> m_t;
    SaleShop m_shop;
    qint64 m_gift = 0;
};

// Runs the tests under a core application, with no GUI.
QTEST_GUILESS_MAIN(TestPoints)
#include "tst_points.moc"
