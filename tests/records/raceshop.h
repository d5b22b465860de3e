#pragma once
// The shop the race tests start from, what a case adds to it, and each operation's input as its window would
// give it.
#include "core/clock.h"
#include "core/db.h"
#include "core/dbfailure.h"
#include "core/helpers.h"
#include "core/session.h"
#include "members/memberdesk.h"
#include "members/memberrules.h"
#include "members/pointsgrant.h"
#include "members/topup.h"
#include "members/transfer.h"
#include "records/reversals.h"
#include "sales/cardrefund.h"
#include "sales/countedgoods.h"
#include "sales/customerreturn.h"
#include "sales/giftredemption.h"
#include "sales/membersalelines.h"
#include "sales/payment.h"
#include "sales/productinfo.h"
#include "sales/purchase.h"
#include "sales/quickcheckout.h"
#include "sales/refusal.h"
#include "sales/salecommit.h"
#include "sales/ticketcheckout.h"
#include "sales/ticketstore.h"
#include "support/counters.h"
#include "support/quantities.h"
#include "support/saleshop.h"
#include "support/testdatabase.h"

#include <QMutex>
#include <QtTest>

#include <functional>

namespace hy::test::race {

inline Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

inline Money moneyOf(Database &db, const QString &sql, const Params &params = {})
{
    Query q(db, sql, params);
    q.exec();
    return q.next() ? Money::fromDb(q.value(0)) : Money();
}

inline qint64 rows(Database &db, const char *table)
{
    return ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table));
}

// The shop of the sale tests and what a case adds to it.
struct Shop {
    SaleShop s;
    qint64 receiver = 0;
    qint64 row = 0;      // a ledger row a case deletes, or the ticket's number
    QString voucher;     // a purchase voucher a case deletes
    qint64 otherRow = 0; // a second row of the same record, which the other counter deletes
    OpenTicket ticket;   // the ticket as the page loaded it
    // What the windows of a pair case read before both counters pressed 确定.
    TransferInput transfer;
    ConsumptionInput consumption;
    SaleRequest sale;
    TicketLine line;       // the ticket's line as the page showed it
    TicketSale ticketSale; // the ticket's checkout as the page loaded it
};

inline MemberRecord memberOf(Database &db, qint64 id) { return *memberById(db, id); }

inline TransferInput transferOf(Database &db, const Shop &shop, Money amount)
{
    const MemberRecord p = memberOf(db, shop.s.member);
    const MemberRecord r = memberOf(db, shop.receiver);
    TransferInput in;
    in.payer = {p.id, p.cardno, p.mingcheng, p.ye, p.DaiJQ, p.dianhua};
    in.receiver = {r.id, r.cardno, r.mingcheng, r.ye, r.DaiJQ, r.dianhua};
    in.amount = amount;
    in.date = Clock::today();
    return in;
}

inline CardRefundInput refundOf(const Shop &shop)
{
    CardRefundInput in;
    in.memberId = shop.s.member;
    in.shownBalance = yuan("100");
    in.storedRefund = yuan("100");
    in.staffId = shop.s.staff;
    in.staffName = QStringLiteral("王五");
    in.date = Clock::today();
    return in;
}

inline TopUpInput topUpOf(const Shop &shop)
{
    TopUpInput in;
    in.memberId = shop.s.member;
    in.paid = in.credited = yuan("50");
    in.paymentKind = QStringLiteral("现金付款");
    in.date = Clock::today();
    return in;
}

inline CountedPurchaseInput countedPurchaseOf(const Shop &shop, double uses, qint64 goods = 0)
{
    CountedPurchaseInput in;
    in.memberId = shop.s.member;
    in.goodsId = goods != 0 ? goods : shop.s.haircut;
    in.quantity = test::q(uses);
    in.amount = Money::fromYuan(30 * qint64(uses));
    in.staffId = in.handlingStaffId = shop.s.staff;
    in.date = Clock::today();
    return in;
}

inline ConsumptionInput consumptionOf(Database &db, const Shop &shop)
{
    ConsumptionInput in;
    in.memberId = shop.s.member;
    ConsumptionLine line;
    line.held = CountedGoodsLedger(db).heldByPrice(shop.s.member, CountedGoodsLedger::Grouping::Consumption).value(0);
    line.quantity = test::q(1);
    in.lines = {line};
    in.date = Clock::today();
    return in;
}

inline SaleRequest cardSaleOf(Database &db, const Shop &shop)
{
    const MemberRecord member = memberOf(db, shop.s.member);
    SaleRequest r;
    r.customer = {member.id, member.cardno, member.mingcheng, member.dianhua, member.dizhi, member.area, member.bkriqi};
    r.draft.route = SaleRoute::MemberSale;
    r.draft.rules = CardKindRules::load(db, member.cardkindno, SaleRoute::MemberSale, 0);
    r.draft.addScanned(*loadProduct(db, shop.s.shampoo));
    r.head.amount = *checkedLineTotal(r.draft);
    r.head.points = r.draft.totals().points;
    r.head.pointsRule = pointsRuleText(r.draft.rules);
    r.head.buyDate = r.head.openedAt = Clock::now();
    r.payment = jzmxMemberCard(r.head.amount);
    return r;
}

// One shampoo back from the member, its refund on the card, its points taken back.
inline ReturnInput returnOf(Database &db, const Shop &shop)
{
    const MemberRecord member = memberOf(db, shop.s.member);
    ReturnInput in;
    in.customer = {member.id, member.cardno, member.mingcheng, member.dianhua, member.dizhi, member.area, member.bkriqi};
    in.draft.route = SaleRoute::Return;
    in.draft.rules = CardKindRules::load(db, member.cardkindno, SaleRoute::Return, 0);
    addReturnScanned(in.draft, *loadProduct(db, shop.s.shampoo));
    in.amount = in.card = in.draft.totals().amount;
    in.points = in.draft.pointsForBase(in.amount);
    in.buyDate = in.openedAt = Clock::now();
    return in;
}

inline Quantity heldUses(Database &db, const Shop &shop)
{
    return test::quantityOf(db, QStringLiteral("SELECT COALESCE(SUM(shuliang), 0) FROM chongsp WHERE hybianhao = :m"), {{":m", shop.s.member}});
}

// Each consumption head's total is the sum of its rows.
inline void consumptionHeadsMatchTheirRows(Database &db)
{
    QCOMPARE(ScalarInteger(db,
                           QStringLiteral("SELECT COUNT(*) FROM chongspz z WHERE z.zsl <> "
                                          "(SELECT COALESCE(0 - SUM(c.shuliang), 0) FROM chongsp c WHERE c.pid = z.id AND c.shuoming = :k)"),
                           {{":k", kCountedConsumed}}),
             0);
}

inline PurchaseVoucher purchaseOf(Database &db, const Shop &shop)
{
    PurchaseVoucher v;
    v.lines = {*purchaseLine(*loadProduct(db, shop.s.shampoo), QStringLiteral("10"), QStringLiteral("5"))};
    v.date = Clock::today();
    v.staffId = shop.s.staff;
    v.staffName = QStringLiteral("王五");
    return v;
}

// A ticket of the member with one shampoo on it (its number in shop.row), and a second member.
inline void openTicketWithALine(Database &db, Shop &shop)
{
    shop.receiver = addSaleMember(db, QStringLiteral("王二"), QStringLiteral("000000000000456"), QStringLiteral("银卡"), shop.s.silver, Money(),
                                  Money(), 0, QStringLiteral("13700000000"));
    TicketStore store(db);
    shop.ticket = store.openTicket(shop.s.member);
    shop.row = shop.ticket.ticketNo;
    SaleLine line = lineFromProduct(*loadProduct(db, shop.s.shampoo));
    line.quantity = test::q(1);
    line.amount = line.price;
    store.writePickedLine(shop.ticket, 0, line);
    shop.line = store.lines(shop.row).first();
}

// A ticket edit's outcome: done, or the refusal the page shows.
inline QString ticketEdited(const std::function<void()> &edit)
{
    try {
        edit();
        return QString();
    } catch (const Refusal &r) {
        return r.message();
    }
}

// The ticket's line as the page showed it, with another quantity.
inline SaleLine lineWithQuantity(const Shop &shop, double quantity)
{
    SaleLine l = shop.line.line;
    l.quantity = test::q(quantity);
    l.amount = Money::fromYuan(50 * qint64(quantity));
    return l;
}

// The checkout of the member's ticket as the page loaded it, in cash.
inline TicketSale ticketSaleOf(Database &db, const Shop &shop)
{
    TicketStore store(db);
    const MemberRecord member = memberOf(db, shop.s.member);
    TicketSale sale;
    sale.ticketNo = shop.row;
    sale.customer = {member.id, member.cardno, member.mingcheng, member.dianhua, member.dizhi, member.area, member.bkriqi};
    sale.draft = SaleDraft::begin(SaleRoute::FrontDesk, store.rulesFor(member.cardkindno, 0), 0, PrecisionSetting(), CommissionSettings());
    for (const TicketLine &l : store.lines(shop.row)) {
        sale.draft.lines << l.line;
        sale.lineIds << l.id;
    }
    sale.head.amount = Money::fromYuan(50);
    sale.head.buyDate = Clock::now();
    sale.payment = jzmxCash(sale.head.amount, sale.head.amount);
    sale.payment.xfjine = sale.head.amount;
    return sale;
}

// What a failure that is not a refusal reads as here: the operation said no without a text of its own.
inline const QString kFailed = QStringLiteral("failed");

// A record delete's outcome: done, or what the operator reads of its failure.
inline QString deleted(const std::function<void()> &remove)
{
    try {
        remove();
        return QString();
    } catch (const DbError &e) {
        return dbFailureText(e, kFailed);
    }
}

// What the later of two deletes of one record reads.
inline const QString kDeletedElsewhere = QStringLiteral("该记录已在其他收银台删除，请刷新后核对");

inline const QString kNoMoney = QStringLiteral("会员卡内金额不足，不能进行相应的转入");
inline const QString kRefunded = QStringLiteral("该会员已退卡，不能进行操作");

// The moment every race case runs at; cleanup clears it and the race point's hook a case set.
inline void beginRaceCase() { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 0))); }
inline void endRaceCase()
{
    Clock::setFixed({});
    setRacePointHook({});
}

// The shop of the sale tests in t, with what the case adds to it.
inline Shop seededShop(TestDatabase &t, const std::function<void(Database &, Shop &)> &setup)
{
    Shop shop;
    shop.s = seedSaleShop(t.db());
    if (setup)
        setup(t.db(), shop);
    return shop;
}

// Two counters, each on its own connection to t's database, run(side, its connection) at once, each held at
// its race point (one of racePoints) until both stand there (PostgreSQL). Each side's outcome lands at its
// index. The test fails when a counter's work threw, or when on PostgreSQL they did not meet there.
inline void runTwoCounters(TestDatabase &t, const QStringList &racePoints, const std::function<QString(int side, Database &)> &run,
                           QStringList *outcomes)
{
    *outcomes = {QString(), QString()};
    QMutex lock;
    RaceBarrier barrier(2, racePoints);
    const QStringList errors = runCounters(2, t.module().DatabasePath, false, [&](int side, Database &db) {
        const QString outcome = run(side, db);
        QMutexLocker l(&lock);
        (*outcomes)[side] = outcome;
    });
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    if (t.backend() == Backend::Postgres)
        QVERIFY2(barrier.metAll(), "the counters did not stand between check and write together");
}

} // namespace hy::test::race
