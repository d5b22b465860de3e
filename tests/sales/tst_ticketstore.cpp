/*
 * Exercises the front-desk ticket store: which open tickets are listed, literal customer search
 * and its refusals, opening, handing over, cancelling and closing tickets, and the checkout that
 * books a ticket through bookTicketSale. Most tests build their own test::TestDatabase, seed rows
 * through helpers such as addCustomer, seedSaleShop and addTemporaryCustomer, drive TicketStore,
 * then read the tables back with plain SQL. init pins the clock so that date filters and stored
 * dates repeat from run to run. Injected faults (failOn triggers, step callbacks, a second counter
 * changing the lines) check that each multi-row operation either completes whole or leaves every
 * row as it was.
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
#include "sales/productinfo.h"
#include "sales/refusal.h"
#include "sales/ticketcheckout.h"
#include "sales/ticketstore.h"
#include "support/quantities.h"
#include "support/saleshop.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

namespace {

// Dereferences the parsed optional without a check, so callers pass only well-formed amount
// literals such as "45.555" or "-0.01".
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Row counts and single-value reads go through ScalarInteger; the empty default lets most queries
// omit parameters.
qint64 count(Database &db, const QString &sql, const Params &p = {}) { return ScalarInteger(db, sql, p); }

// A row of hy for the list fixture.
qint64 addCustomer(Database &db, const QString &name, int state, qint64 ticket, const QVariant &stopped, const QVariant &validUntil,
                   const QString &sex)
{
    // The card number is "C-" plus the name, and card kind and balance are both 0. ticket lands in
    // temppid, stopped in sfyinchang, validUntil in yxriqi and sex in personsex. A null QVariant
    // leaves its column NULL. The new row's id is returned.
    return insertReturningId(
        db,
        QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkindno, ye, state, temppid, sfyinchang, yxriqi, personsex) "
                       "VALUES (:n, :c, 0, 0, :s, :t, :f, :y, :x)"),
        {{":n", name}, {":c", QStringLiteral("C-") + name}, {":s", state}, {":t", ticket}, {":f", stopped}, {":y", validUntil}, {":x", sex}});
}

// topUpPercent turns into the card-checkout factor: the tests pair 10 with a factor of 0.9 and 100
// with a factor of 0.
CommissionSettings factorSettings(double topUpPercent)
{
    CommissionSettings s;
    s.mode = 2; // price × quantity × rate (SaleCommission: × discount)
    s.cardCheckout = QStringLiteral("1");
    s.topUpPercent = test::rate(topUpPercent);
    return s;
}

// Builds the line from the stored product, which is dereferenced unchecked, and sets amount to
// price × quantity. With the shampoo priced at 50 and quantity 2 the amount is 100. Only the
// Technician slot is filled; staff 0 with a zero commission stands for a line with no staff.
SaleLine lineOf(Database &db, qint64 product, double quantity, qint64 staff, Money commission)
{
    SaleLine l = lineFromProduct(*loadProduct(db, product));
    l.quantity = test::q(quantity);
    l.amount = times(l.price, test::q(quantity));
    l.staff[Technician] = {staff, QStringLiteral("王五"), commission};
    return l;
}

struct TicketFixture {
    test::SaleShop shop;
    OpenTicket ticket;
};

} // namespace

// The front desk's tickets: the list, opening and closing, temporary customers, lines, the hand-over, and
// the checkout through the sale engine with its commissions and the ticket closed in the same transaction.
class TestTicketStore : public QObject {
    Q_OBJECT
private slots:
    // Every test sees the same today, so the day offsets in listFilter and the stored buy dates
    // are repeatable. Card-kind upgrades are off unless a test turns them on.
    void init()
    {
        Clock::setFixed(QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
        AutoUpgradeCardKind = false;
    }
    // Undoes the pin from init so that each test starts from what init sets.
    void cleanup() { Clock::setFixed(QDateTime()); }

    // An open ticket is listed only for a row whose state is nonzero and whose temppid is nonzero,
    // whose sfyinchang is neither 2 nor 3, and whose yxriqi is not before today. A NULL sfyinchang
    // or yxriqi does not exclude a row.
    void listFilter()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const QDate today = Clock::today();
        // Dates pass through db.toDb so that yxriqi is stored the way the store itself writes
        // dates.
        auto day = [&](int offset) { return db.toDb(today.addDays(offset)); };
        const QVariant none;
        // These two rows never appear: one has state 0, the other has ticket number 0.
        addCustomer(db, QStringLiteral("无单"), 0, 0, 0, none, QStringLiteral("男"));
        addCustomer(db, QStringLiteral("零号单"), 1, 0, 0, none, QStringLiteral("男"));
        addCustomer(db, QStringLiteral("会员男"), 1, 30, none, none, QStringLiteral("男"));
        addCustomer(db, QStringLiteral("临时女"), 2, 10, 0, none, QStringLiteral("女"));
        // Both rows hold open tickets 40 and 41, but sfyinchang 2 and 3 keep them out of the list.
        addCustomer(db, QStringLiteral("暂停"), 1, 40, 2, none, QStringLiteral("男"));
        addCustomer(db, QStringLiteral("退卡"), 1, 41, 3, none, QStringLiteral("女"));
        // Expired yesterday, so ticket 50 is dropped. Expiry today and tomorrow both stay listed.
        addCustomer(db, QStringLiteral("昨天到期"), 1, 50, 0, day(-1), QStringLiteral("男"));
        addCustomer(db, QStringLiteral("今天到期"), 1, 20, 0, day(0), QStringLiteral("女"));
        // The sex 其他 matches neither filter, so this row shows only in the unfiltered list.
        addCustomer(db, QStringLiteral("明天到期"), 1, 60, 0, day(1), QStringLiteral("其他"));
        // the zero date of earlier versions never expires, so its ticket stays in the list
        addCustomer(db, QStringLiteral("零日期"), 1, 70, 0, db.toDb(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), QStringLiteral("男"));
        TicketStore store(db);
        // Collects names in the order openTickets returns them, so the comparisons below also
        // check the sort.
        auto names = [&](const QString &sex) {
            QStringList n;
            for (const OpenTicket &o : store.openTickets(sex, today))
                n << o.name;
            return n;
        };
        // Ordered by ticket number; a card expiring today keeps its ticket listed.
        QCOMPARE(names(QString()), QStringList({"临时女", "今天到期", "会员男", "明天到期", "零日期"}));
        QCOMPARE(names(QStringLiteral("男")), QStringList({"会员男", "零日期"}));
        QCOMPARE(names(QStringLiteral("女")), QStringList({"临时女", "今天到期"}));
        const OpenTicket first = store.openTickets(QString(), today).first();
        // The texts of the lowest ticket: the card number, the two zero columns inserted by
        // addCustomer (the money one shown with two decimals), the row id, state 2, ticket 10 and
        // sex.
        QCOMPARE(first.texts(), QStringList({"C-临时女", "0", "0.00", QString::number(first.customerId), "2", "10", "女"}));
    }

    // "%" and "_" must match themselves rather than act as LIKE wildcards, so "50%" skips 百分500
    // and "a_b" skips axb. A quote must not break the query. Names are trimmed before matching,
    // but the phone is matched as typed, so "139 " finds nothing while "1390" finds the 13900
    // number.
    void searchIsLiteral_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("percent") << "50%" << QStringList({"百分50%"});
        QTest::newRow("underscore") << "a_b" << QStringList({"a_b"});
        QTest::newRow("quote") << "O'N" << QStringList({"O'Neil"});
        QTest::newRow("trimmed name") << "  O'N " << QStringList({"O'Neil"});
        QTest::newRow("phone as typed") << "139 " << QStringList();
        QTest::newRow("phone") << "1390" << QStringList({"a_b"});
    }
    void searchIsLiteral()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        test::TestDatabase t;
        Database &db = t.db();
        for (const char *n : {"百分50%", "百分500", "a_b", "axb", "O'Neil"})
            addCustomer(db, QString::fromUtf8(n), 0, 0, 0, QVariant(), QStringLiteral("男"));
        // Only a_b gets a phone, so each phone row has a single possible hit.
        exec(db, QStringLiteral("UPDATE hy SET dianhua = '13900' WHERE mingcheng = 'a_b'"));
        // Open tickets are not found again.
        addCustomer(db, QStringLiteral("O'Neil2"), 1, 5, 0, QVariant(), QStringLiteral("男"));
        QStringList names;
        for (const MemberRecord &r : TicketStore(db).search(typed))
            names << r.mingcheng;
        QCOMPARE(names, found);
    }

    // A record with no yxriqi, or one expiring today, is accepted; one expiring yesterday is
    // refused. The expired date stays set while sfyinchang changes, so the returned-card and
    // paused messages take precedence over the expiry message.
    void searchRefusals()
    {
        MemberRecord r;
        const QDate today(2024, 5, 10);
        QVERIFY(!TicketStore::searchRefusal(r, today));
        r.yxriqi = today;
        QVERIFY(!TicketStore::searchRefusal(r, today));
        r.yxriqi = today.addDays(-1);
        QCOMPARE(*TicketStore::searchRefusal(r, today), QStringLiteral("该会员卡已过有效期，不能进行操作"));
        r.sfyinchang = 3;
        QCOMPARE(*TicketStore::searchRefusal(r, today), QStringLiteral("该会员已退卡，不能进行操作"));
        r.sfyinchang = 2;
        QCOMPARE(*TicketStore::searchRefusal(r, today), QStringLiteral("该会员卡已经暂停使用"));
    }

    void ticketLifecycle()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        TicketStore store(db);
        // Opening sets state 1 and writes the new ticket number into the member's temppid.
        const OpenTicket member = store.openTicket(s.member);
        QCOMPARE(member.state, 1);
        QVERIFY(member.ticketNo > 0);
        QCOMPARE(memberById(db, s.member)->temppid, member.ticketNo);
        // A second opening of the same member is refused.
        QVERIFY_THROWS_EXCEPTION(Refusal, store.openTicket(s.member));

        // The caller reserves the number itself; it becomes both the temporary customer's temppid
        // and its ticket number.
        const qint64 number = NextRowId(db);
        // The phone " 137 " is stored trimmed, and the 50 advance is recorded against the ticket
        // number, where advance() reads it back.
        const qint64 temp = store.addTemporaryCustomer({QStringLiteral("临时客户7"), QStringLiteral("女"), QStringLiteral(" 137 "), m("50")}, number);
        const MemberRecord tr = *memberById(db, temp);
        QCOMPARE(tr.state, 2);
        QCOMPARE(tr.temppid, number);
        QCOMPARE(tr.cardkind, QStringLiteral("非会员散客"));
        QCOMPARE(tr.dianhua, QStringLiteral("137"));
        QCOMPARE(store.advance(number), m("50"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = :c"), {{":c", QStringLiteral("增加临时会员：临时客户7")}}), 1);
        // A temporary customer's ticket opens on its own number.
        QCOMPARE(store.openTicket(temp).ticketNo, number);

        // Lines: written, edited (apprentice kept), deleted.
        SaleLine l = lineOf(db, s.shampoo, 2, s.staff, m("5"));
        l.staff[Apprentice] = {s.staff, QStringLiteral("王五"), m("3")};
        const qint64 lineId = store.writePickedLine(member, 0, l);
        QCOMPARE(store.lines(member.ticketNo).size(), 1);
        SaleLine edited = l;
        edited.price = m("45.555");
        edited.memberFactor = test::rate("0.855");
        edited.staff[Apprentice] = {};
        edited.doubleDiscount = true;
        // updateLine gets both the line as loaded and the edit. The stored price is rounded to two
        // places (45.555 to 45.56) and the factor to two (0.855 to 0.86). The apprentice
        // commission of 3 survives although the edit cleared it, and the product name comes back
        // from the stored line.
        store.updateLine(member, lineId, l, edited);
        const SaleLine back = store.lines(member.ticketNo).first().line;
        QCOMPARE(back.price, m("45.56"));
        QCOMPARE(back.memberFactor, test::rate("0.86"));
        QVERIFY(back.doubleDiscount);
        QCOMPARE(back.staff[Apprentice].commission, m("3"));
        QCOMPARE(back.name, QStringLiteral("洗发水"));
        store.deleteLine(member, lineId, back);
        QVERIFY(store.lines(member.ticketNo).isEmpty());

        // Closing: the member goes back to state 0; the temporary customer keeps 2 and its advance row.
        store.closeTicket(s.member);
        store.closeTicket(temp);
        QCOMPARE(memberById(db, s.member)->state, 0);
        QCOMPARE(memberById(db, s.member)->temppid, 0);
        QCOMPARE(memberById(db, temp)->state, 2);
        QCOMPARE(memberById(db, temp)->temppid, 0);
        QCOMPARE(store.advance(number), m("50"));
        // With both tickets closed, the list filter drops both customers.
        QVERIFY(store.openTickets(QString(), Clock::today()).isEmpty());
    }

    // Each row makes one of the inserts inside addTemporaryCustomer fail.
    void temporaryCustomerAllOrNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("advance") << "TempXS";
        QTest::newRow("log") << "record";
    }
    // Whichever insert fails, the customer row is not left behind either, so all three writes
    // share one transaction.
    void temporaryCustomerAllOrNothing()
    {
        QFETCH(QString, table);
        test::TestDatabase t;
        Database &db = t.db();
        test::failOn(db, table, QStringLiteral("INSERT"));
        const qint64 before = count(db, QStringLiteral("SELECT COUNT(*) FROM hy"));
        // The ticket number 99 is only a placeholder here; the call must throw before anything is
        // kept.
        QVERIFY_THROWS_EXCEPTION(DbError, TicketStore(db).addTemporaryCustomer({QStringLiteral("临时客户1"), QStringLiteral("男"), {}, m("50")}, 99));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM hy")), before);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM TempXS")), 0);
    }

    void handOver()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        // 金卡 gives 0.8 on goods and 0.9 on services; the conditioner refuses discounts.
        exec(db, QStringLiteral("UPDATE hycard SET spdz = 9000, spdz_jkc = 8000 WHERE id = :id"), {{":id", s.gold}});
        // notzk 1 on the conditioner keeps its member factor at one after the hand-over.
        exec(db, QStringLiteral("UPDATE sp SET notzk = 1 WHERE id = :id"), {{":id", s.conditioner}});
        const qint64 gold =
            test::addSaleMember(db, QStringLiteral("王金"), QStringLiteral("G1"), QStringLiteral("金卡"), s.gold, Money(), Money(), 0, {});
        TicketStore store(db);
        const qint64 number = NextRowId(db);
        const qint64 temp = store.addTemporaryCustomer({QStringLiteral("临时客户9"), QStringLiteral("男"), {}, m("50")}, number);
        const OpenTicket ticket = store.openTicket(temp);
        // The commission of 99 written here is replaced when the hand-over reprices the lines.
        store.writePickedLine(ticket, 0, lineOf(db, s.shampoo, 2, s.staff, m("99")));
        store.writePickedLine(ticket, 0, lineOf(db, s.haircut, 1, s.staff, m("99")));
        store.writePickedLine(ticket, 0, lineOf(db, s.conditioner, 1, 0, m("0")));
        const CommissionSettings settings = factorSettings(10);

        // A fault after the new owner was set leaves both customers and the lines as before.
        QVERIFY_THROWS_EXCEPTION(DbError, store.handOver(ticket, gold, settings, 0, [](TicketStep st) {
            if (st == TicketStep::LineRepriced)
                throw DbError(QStringLiteral("injected"));
        }));
        QCOMPARE(memberById(db, gold)->temppid, 0);
        QCOMPARE(memberById(db, temp)->temppid, number);
        // The first line still has factor one, so no repriced line was kept.
        QCOMPARE(store.lines(number).first().line.memberFactor, Rate::one());

        // Returns the gold card kind's rules. Gold takes over the ticket number with state 1; the
        // temporary customer loses it but keeps state 2.
        const CardKindRules rules = store.handOver(ticket, gold, settings, 0);
        QCOMPARE(rules.StockDiscount, test::rate("0.8"));
        QCOMPARE(memberById(db, gold)->temppid, number);
        QCOMPARE(memberById(db, gold)->state, 1);
        QCOMPARE(memberById(db, temp)->temppid, 0);
        QCOMPARE(memberById(db, temp)->state, 2);
        const QVector<TicketLine> lines = store.lines(number);
        QCOMPARE(lines[0].line.memberFactor, test::rate("0.8"));
        QCOMPARE(lines[1].line.memberFactor, test::rate("0.9"));
        // The conditioner refuses discounts, so its factor stays one while goods get 0.8 and
        // services 0.9.
        QCOMPARE(lines[2].line.memberFactor, Rate::one());
        // Amounts stay; commissions: price × quantity × factor × rate, then the card-checkout factor 0.9.
        QCOMPARE(lines[0].line.amount, m("100"));
        QCOMPARE(lines[0].line.staff[Technician].commission, m("3.6"));  // 50 × 2 × 0.8 × 0.05 × 0.9
        QCOMPARE(lines[1].line.staff[Technician].commission, m("2.43")); // 30 × 0.9 × 0.1 × 0.9
        // The advance stays with the ticket.
        QCOMPARE(store.advance(number), m("50"));
    }

    // charged() is receivable − discount − prepaid, 300 − 20 − 50 = 230. Mode 0 divides the charge
    // by PointsPerYuan with rounding down (230 / 10 = 23). Mode 1 uses each line amount against
    // its categoryStandard (150 / 10 = 15, twice = 30), ignoring the discount and the advance.
    void amountsAndPoints_data()
    {
        QTest::addColumn<int>("pointsMode");
        QTest::addColumn<double>("points");
        // 应收 300 (two lines of 150), 优惠 20, 预付 50 → 实收 230.
        QTest::newRow("by card kind: 230 / 10, down") << 0 << 23.0;
        QTest::newRow("by category: 150 / 10 twice") << 1 << 30.0;
    }
    void amountsAndPoints()
    {
        QFETCH(int, pointsMode);
        QFETCH(double, points);
        const TicketAmounts a{m("300"), m("20"), m("50")};
        QCOMPARE(a.charged(), m("230"));
        CardKindRules rules;
        rules.PointsPerYuan = test::rate("10");
        rules.PointsRounding = 1;
        SaleDraft d = SaleDraft::begin(SaleRoute::FrontDesk, rules, pointsMode, PrecisionSetting(), CommissionSettings());
        for (int i = 0; i < 2; ++i) {
            SaleLine l;
            l.productId = 1 + i;
            l.amount = m("150");
            l.categoryStandard = m("10");
            l.categoryRule = 1;
            d.lines << l;
        }
        QCOMPARE(ticketCheckoutPoints(d, a.charged()), test::pt(points));
        // With an empty PointsPerYuan, mode 0 yields no points; mode 1 is not checked against it.
        rules.PointsPerYuan = Rate();
        d.rules = rules;
        if (pointsMode == 0)
            QCOMPARE(ticketCheckoutPoints(d, a.charged()), Points());
        QVERIFY(ticketCardRefusal(m("230")) == std::nullopt);
        // A negative charge is refused for stored-value card checkout, even by one cent; 230
        // passes.
        QCOMPARE(*ticketCardRefusal(m("-0.01")), QStringLiteral("实收金额小于0，不能进行储值卡结账"));
    }

    // The stored commission of 9 is the card-payment value. Paid in cash, the factor 0.9 is taken
    // back out: 9 ÷ 0.9 = 10. The card number " 0 " applies no factor, so both routes give 9. A
    // factor of 0 cannot be divided out, so the cash value is computed afresh.
    void commissionsFollowThePaymentOnce_data()
    {
        QTest::addColumn<double>("topUp");
        QTest::addColumn<QString>("cardno");
        QTest::addColumn<Money>("byCard");
        QTest::addColumn<Money>("byCash");
        // Stored 9: the member-card value of a base of 10 with a factor of 0.9.
        QTest::newRow("factor 0.9") << 10.0 << "G1" << m("9") << m("10");
        QTest::newRow("card number 0: no factor") << 10.0 << " 0 " << m("9") << m("9");
        // Factor 0: the cash commission is computed again (mode 2: 50 × 2 × 0.05).
        QTest::newRow("factor 0") << 100.0 << "G1" << m("9") << m("5");
    }
    void commissionsFollowThePaymentOnce()
    {
        QFETCH(double, topUp);
        QFETCH(QString, cardno);
        QFETCH(Money, byCard);
        QFETCH(Money, byCash);
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        const SaleLine l = lineOf(db, s.shampoo, 2, s.staff, m("9"));
        const CommissionSettings settings = factorSettings(topUp);
        // Asking again and again (card → cash → card, a cancelled checkout reopened) gives the same figures.
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(ticketSlotCommission(db, settings, cardno, l, Technician, true), byCard);
            QCOMPARE(ticketSlotCommission(db, settings, cardno, l, Technician, false), byCash);
        }
    }

    void checkoutRows_data()
    {
        QTest::addColumn<bool>("byCard");
        QTest::newRow("member card") << true;
        QTest::newRow("cash") << false;
    }
    void checkoutRows()
    {
        QFETCH(bool, byCard);
        // Turned on here so that keeping the silver card kind after booking shows the front-desk
        // route itself does not upgrade.
        AutoUpgradeCardKind = true; // the front desk never upgrades
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        // A balance of 500 covers the card payment; after the card route it reads 500 − 105 = 395.
        exec(db, QStringLiteral("UPDATE hy SET ye = :y WHERE id = :id"), {{":y", m("500").toDb()}, {":id", s.member}});
        TicketStore store(db);
        const OpenTicket ticket = store.openTicket(s.member);
        SaleLine goods = lineOf(db, s.shampoo, 2, s.staff, m("9"));
        goods.categoryFactor = test::rate("0.9");
        goods.doubleDiscount = true;
        // Amount 90 is the 100 of two shampoos at 50 after the category factor 0.9.
        goods.amount = m("90");
        store.writePickedLine(ticket, 0, goods);
        store.writePickedLine(ticket, 0, lineOf(db, s.haircut, 1, 0, Money()));
        // Records an advance of 10 for the ticket directly, the same row advance() reads.
        exec(db, QStringLiteral("INSERT INTO TempXS (PID, YuFJinE) VALUES (:p, :y)"), {{":p", ticket.ticketNo}, {":y", m("10").toDb()}});
        const CommissionSettings settings = factorSettings(10);

        TicketSale sale;
        sale.ticketNo = ticket.ticketNo;
        sale.ticketCardNo = ticket.cardno;
        const MemberRecord mr = *memberById(db, s.member);
        sale.customer = {mr.id, mr.cardno, mr.mingcheng, mr.dianhua, mr.dizhi, mr.area, mr.bkriqi};
        sale.draft = SaleDraft::begin(SaleRoute::FrontDesk, store.rulesFor(mr.cardkindno, 0), 0, PrecisionSetting(), settings);
        for (const TicketLine &tl : store.lines(ticket.ticketNo)) {
            sale.draft.lines << tl.line;
            sale.lineIds << tl.id;
        }
        // Receivable 120 is the 90 goods line plus the 30 haircut; less 5 discount and 10 prepaid,
        // 105 is charged.
        const TicketAmounts a{m("120"), m("5"), store.advance(ticket.ticketNo)};
        sale.head.amount = a.charged(); // 105
        sale.head.points = ticketCheckoutPoints(sale.draft, a.charged());
        sale.head.pointsRule = pointsRuleText(sale.draft.rules);
        sale.head.buyDate = Clock::now();
        // Cash tenders 200 against the 105 charged.
        sale.payment = byCard ? jzmxMemberCard(a.charged()) : jzmxCash(a.charged(), m("200"));
        sale.payment.xfjine = a.receivable;
        sale.payment.YuFJinE = a.prepaid;
        const SaleOutcome out = bookTicketSale(db, sale, settings);
        QVERIFY2(out.committed(), qPrintable(out.message + out.detail));

        Query xs(db, QStringLiteral("SELECT jine, yhjine, jifen, instalriqi FROM xs"));
        xs.exec();
        QVERIFY(xs.next());
        QCOMPARE(Money::fromDb(xs.value(0)), m("105"));
        // yhjine holds the whole gap between receivable and charged, 120 − 105 = 15, so it
        // includes the advance.
        QCOMPARE(Money::fromDb(xs.value(1)), m("15"));
        QCOMPARE(Points::fromDb(xs.value(2)).toDouble(), 10.0);
        QVERIFY(xs.value(3).isNull());
        Query c(db, QStringLiteral("SELECT xfjine, gkzhifu, chuzhika, YuFJinE, bcye, scye FROM xsjiezhang"));
        c.exec();
        QVERIFY(c.next());
        QCOMPARE(Money::fromDb(c.value(0)), m("120"));
        QCOMPARE(Money::fromDb(c.value(1)), m("105"));
        // The stored-value column carries the charge only when the card pays.
        QCOMPARE(Money::fromDb(c.value(2)), byCard ? m("105") : Money());
        QCOMPARE(Money::fromDb(c.value(3)), m("10"));
        // bcye and scye stay NULL on both routes.
        QVERIFY(c.value(4).isNull() && c.value(5).isNull());
        Query l(db, QStringLiteral("SELECT spbianhao, jine, Flzhekou, DoubleZK, zytc FROM xsc ORDER BY id"));
        l.exec();
        QVERIFY(l.next());
        QCOMPARE(Money::fromDb(l.value(1)), m("90"));
        QCOMPARE(Rate::fromDb(l.value(2)).toDouble(), 0.9);
        QCOMPARE(l.value(3).toInt(), 1);
        // The commission written to the sale line follows the payment: 9 by card, 9 ÷ 0.9 = 10 in
        // cash.
        QCOMPARE(Money::fromDb(l.value(4)), byCard ? m("9") : m("10"));
        QVERIFY(l.next());
        QVERIFY(!l.next());
        const MemberRecord after = *memberById(db, s.member);
        QCOMPARE(after.ye, byCard ? m("395") : m("500"));
        QCOMPARE(after.jifen, test::pt("10"));
        QCOMPARE(after.LeiJJF, test::pt("95")); // no accumulated points, so no upgrade either
        QCOMPARE(after.cardkindno, s.silver);
        QCOMPARE(after.state, 0);
        QCOMPARE(after.temppid, 0);
        // Shampoo stock drops from 10 to 8 for the two sold.
        QCOMPARE(test::stockOf(db, s.shampoo), test::q("8"));
        // The ticket's lines and its advance row are gone after the same booking.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM tempxsc")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM TempXS")), 0);

        // The same ticket again: it is closed, nothing more is booked, and the operator reads why.
        const SaleOutcome again = bookTicketSale(db, sale, settings);
        QVERIFY(!again.committed());
        QCOMPARE(again.message, QStringLiteral("该消费单已在其他收银台更改，请核对后重新操作"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM xs")), 1);
    }

    // Another counter changed the ticket after this page loaded it: the checkout sells nothing, says so, and
    // the ticket keeps every line; unchanged, it sells and deletes exactly the lines it loaded.
    void checkoutSellsOnlyTheLinesSeen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a line added") << "add";
        QTest::newRow("a line deleted") << "delete";
        QTest::newRow("a line changed") << "quantity";
        QTest::newRow("nothing") << "";
    }
    // lineIds is captured before the other counter acts, and the booking compares the ticket
    // against it.
    void checkoutSellsOnlyTheLinesSeen()
    {
        QFETCH(QString, change);
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        TicketStore store(db);
        const OpenTicket ticket = store.openTicket(s.member);
        const SaleLine firstLine = lineOf(db, s.shampoo, 1, 0, Money());
        const qint64 first = store.writePickedLine(ticket, 0, firstLine);
        store.writePickedLine(ticket, 0, lineOf(db, s.haircut, 1, 0, Money()));
        TicketSale sale;
        sale.ticketNo = ticket.ticketNo;
        const MemberRecord mr = *memberById(db, s.member);
        sale.customer = {mr.id, mr.cardno, mr.mingcheng, mr.dianhua, mr.dizhi, mr.area, mr.bkriqi};
        sale.draft = SaleDraft::begin(SaleRoute::FrontDesk, store.rulesFor(mr.cardkindno, 0), 0, PrecisionSetting(), CommissionSettings());
        for (const TicketLine &tl : store.lines(ticket.ticketNo)) {
            sale.draft.lines << tl.line;
            sale.lineIds << tl.id;
        }
        sale.head.amount = m("80");
        sale.head.buyDate = Clock::now();
        sale.payment = jzmxCash(m("80"), m("80"));
        sale.payment.xfjine = m("80");
        // The other counter, after this page loaded the ticket.
        if (change == u"add")
            store.writePickedLine(ticket, 0, lineOf(db, s.conditioner, 1, 0, Money()));
        else if (change == u"delete")
            store.deleteLine(ticket, first, firstLine);
        else if (change == u"quantity")
            store.updateLine(ticket, first, firstLine, lineOf(db, s.shampoo, 3, 0, Money()));
        // Counted after the other counter's change, so an equal count afterwards shows the refused
        // checkout deleted no line.
        const qint64 linesBefore = count(db, QStringLiteral("SELECT COUNT(*) FROM tempxsc"));
        const SaleOutcome out = bookTicketSale(db, sale, CommissionSettings());
        // The unchanged ticket books both loaded lines and leaves no ticket lines behind.
        if (change.isEmpty()) {
            QVERIFY2(out.committed(), qPrintable(out.message + out.detail));
            QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM xsc")), 2);
            QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM tempxsc")), 0);
            return;
        }
        QVERIFY(!out.committed());
        QCOMPARE(out.message, kTicketChangedElsewhere);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM xs")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM tempxsc")), linesBefore);
        QCOMPARE(memberById(db, s.member)->temppid, ticket.ticketNo);
        // Stock is still the seeded 10, so no sale line was booked.
        QCOMPARE(test::stockOf(db, s.shampoo), test::q("10"));
    }

    // Hand-over and "取消结账" from a page that still shows a ticket another counter checked out, or one that
    // gained a line there: refused, nothing changes.
    void handOverAndCancelOfATicketChangedElsewhere()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        const qint64 other = test::addSaleMember(db, QStringLiteral("王二"), QStringLiteral("000000000000456"), QStringLiteral("银卡"), s.silver,
                                                 Money(), Money(), 0, QStringLiteral("13700000000"));
        TicketStore store(db);
        const OpenTicket ticket = store.openTicket(s.member);
        // Checked out elsewhere: the ticket is closed on its customer.
        store.closeTicket(s.member);
        try {
            // The page's stale OpenTicket is refused with kTicketChangedElsewhere, and the other
            // member is left untouched.
            store.handOver(ticket, other, CommissionSettings(), 0);
            QFAIL("a closed ticket was handed over");
        } catch (const Refusal &r) {
            QCOMPARE(r.message(), kTicketChangedElsewhere);
        }
        QCOMPARE(memberById(db, other)->temppid, 0);
        QCOMPARE(memberById(db, other)->state, 0);

        const OpenTicket again = store.openTicket(s.member);
        store.writePickedLine(again, 0, lineOf(db, s.haircut, 1, 0, Money()));
        try {
            // Cancelling is refused while the ticket holds a line; the member keeps the ticket
            // number.
            store.cancelTicket(again);
            QFAIL("a ticket with a line was cancelled");
        } catch (const Refusal &r) {
            QCOMPARE(r.message(), kTicketChangedElsewhere);
        }
        QCOMPARE(memberById(db, s.member)->temppid, again.ticketNo);
        // With the line rows removed the ticket is empty, so the same cancel now clears temppid.
        exec(db, QStringLiteral("DELETE FROM tempxsc"));
        store.cancelTicket(again);
        QCOMPARE(memberById(db, s.member)->temppid, 0);
    }

    void checkoutFailureKeepsTheTicket()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        TicketStore store(db);
        const qint64 number = NextRowId(db);
        const qint64 temp = store.addTemporaryCustomer({QStringLiteral("临时客户3"), QStringLiteral("男"), {}, m("50")}, number);
        store.writePickedLine(store.openTicket(temp), 0, lineOf(db, s.conditioner, 1, 0, Money()));
        // Inserts into xsc fail from here on, so the booking fails after its head rows.
        test::failOn(db, QStringLiteral("xsc"), QStringLiteral("INSERT"));
        TicketSale sale;
        sale.ticketNo = number;
        sale.customer.id = temp;
        sale.draft = SaleDraft::begin(SaleRoute::FrontDesk, CardKindRules(), 0, PrecisionSetting(), CommissionSettings());
        // Only the single conditioner line is loaded, with its id, just as the page would send it.
        sale.draft.lines << store.lines(number).first().line;
        sale.lineIds << store.lines(number).first().id;
        // The advance is larger than the bill: 19.5 − 50 is paid back as change.
        const TicketAmounts a{m("19.5"), Money(), m("50")};
        sale.head.amount = a.charged();
        // Tendering nothing against −30.5 leaves zhaoling at 30.5, which the next check confirms.
        sale.payment = jzmxCash(a.charged(), Money());
        sale.payment.xfjine = a.receivable;
        sale.payment.YuFJinE = a.prepaid;
        QCOMPARE(sale.payment.zhaoling, m("30.5"));
        const SaleOutcome out = bookTicketSale(db, sale, CommissionSettings());
        // The failed booking keeps nothing: no xs row, the customer still on the ticket, its line
        // and its 50 advance intact.
        QCOMPARE(out.message, QStringLiteral("添加失败"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM xs")), 0);
        QCOMPARE(memberById(db, temp)->temppid, number);
        QCOMPARE(store.lines(number).size(), 1);
        QCOMPARE(store.advance(number), m("50"));

        // Without the fault the negative charge is booked as change.
        exec(db, db.backend() == Backend::Postgres ? QStringLiteral("DROP TRIGGER fail_xsc_insert ON xsc")
                                                   : QStringLiteral("DROP TRIGGER fail_xsc_insert"));
        QVERIFY(bookTicketSale(db, sale, CommissionSettings()).committed());
        // The retry books the negative charge, and xsjiezhang keeps 30.5 as change.
        QCOMPARE(Money::fromDb(ScalarInteger(db, QStringLiteral("SELECT zhaoling FROM xsjiezhang"))), m("30.5"));
    }
};

// Runs the slots in a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestTicketStore)
#include "tst_ticketstore.moc"
