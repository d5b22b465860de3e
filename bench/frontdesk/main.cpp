// The front desk on a seeded database: loading 300 open tickets, loading a 30-line ticket, and checking out
// a 10-line ticket (the sale through the engine with the ticket closed in the same transaction), each
// against the same SQL written by hand. Target: at most 1.5 × by hand.
//
//   hy_bench_frontdesk <seeded database> [--rounds N]
#include "../seededcopy.h"
#include "../support/operationkey.h"

#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/points.h"
#include "sales/productinfo.h"
#include "sales/ticketcheckout.h"
#include "sales/ticketstore.h"

#include <QCoreApplication>

#include <algorithm>
#include <tuple>

using namespace hy;

namespace {

// The ids the benchmark works on: up to 30 stocked goods for ticket lines, the member whose
// tickets are checked out, and the staff member credited on each line.
struct Shop {
    QVector<qint64> goods;
    qint64 member = 0;
    qint64 staff = 0;
};

// Marks the first 300 qualifying members as holding open tickets for the list benchmark. Keeps the
// 301st unmarked as the checkout member and gives it a large balance, so repeated card payments
// keep going through.
Shop prepare(Database &db)
{
    Shop s;
    // Same filter, order and limit as the stock update below, so both pick the same goods.
    Query g(db, QStringLiteral("SELECT id FROM sp WHERE splx = :k ORDER BY id LIMIT 30"), {{":k", kStockedGoods}});
    g.exec();
    while (g.next())
        s.goods << g.value(0).toLongLong();
    s.staff = ScalarInteger(db, QStringLiteral("SELECT MIN(id) FROM zy"));
    // A very large stock, so every checkout subtracting 2 per line never runs these goods down
    // during the run.
    exec(db, QStringLiteral("UPDATE sp SET shuliang = 10000000000000 WHERE id IN (SELECT id FROM sp WHERE splx = :k ORDER BY id LIMIT 30)"),
         {{":k", kStockedGoods}});
    // 300 open tickets on members that can hold one.
    Transaction tx(db);
    // LIMIT 301 gives 300 members to mark plus one more to check out on. Only members in state 0
    // that are not sfyinchang and not past their yxriqi date as of today qualify.
    Query m(db,
            QStringLiteral("SELECT id FROM hy WHERE state = 0 AND COALESCE(sfyinchang, 0) = 0 AND (yxriqi IS NULL OR ")
                + db.dayText(QStringLiteral("yxriqi")) + QStringLiteral(" >= :today) ORDER BY id LIMIT 301"),
            {{":today", Clock::today().toString(QStringLiteral("yyyy-MM-dd"))}});
    m.exec();
    QVector<qint64> ids;
    while (m.next())
        ids << m.value(0).toLongLong();
    // The loop stops at whichever is smaller, 300 or the number of members found.
    for (int i = 0; i < 300 && i < ids.size(); ++i)
        exec(db, QStringLiteral("UPDATE hy SET state = 1, temppid = :t WHERE id = :id"), {{":t", NextRowId(db)}, {":id", ids[i]}});
    s.member = ids.value(300);
    // The commit covers only the 300 markings; the balance update below runs on its own.
    tx.commit();
    // NULLIF/COALESCE turns a card kind of 0 or NULL into 1 and leaves any other kind as it is, so
    // rulesFor gets a real card kind.
    exec(db, QStringLiteral("UPDATE hy SET ye = :y, cardkindno = COALESCE(NULLIF(cardkindno, 0), 1) WHERE id = :id"),
         {{":y", Money::fromYuan(1000000000).toDb()}, {":id", s.member}});
    return s;
}

// Builds one line from the stored product at quantity 2, priced by times(). For example, a price
// of 15 gives an amount of 30. A 3-yuan technician commission is added for the staff member.
SaleLine lineOf(Database &db, qint64 product, qint64 staff)
{
    SaleLine l = lineFromProduct(*loadProduct(db, product));
    l.quantity = Quantity::fromWhole(2);
    l.amount = times(l.price, l.quantity);
    l.staff[Technician] = {staff, QStringLiteral("技师"), Money::fromYuan(3)};
    return l;
}

// A ticket of n lines on the member; returns its number.
qint64 openTicketOf(Database &db, const Shop &s, int lines)
{
    TicketStore store(db);
    const OpenTicket t = store.openTicket(s.member);
    for (int i = 0; i < lines; ++i)
        store.writePickedLine(t, 0, lineOf(db, s.goods[i % s.goods.size()], s.staff));
    return t.ticketNo;
}

// Builds the sale the same way the front desk does. The member is read fresh, the draft rules come
// from the member's card kind, and the lines and their ids are copied from the stored ticket so
// the sale pays exactly what is on file.
TicketSale saleOf(Database &db, const Shop &s, qint64 ticket)
{
    TicketStore store(db);
    const MemberRecord m = *memberById(db, s.member);
    TicketSale sale;
    sale.ticketNo = ticket;
    sale.ticketCardNo = m.cardno;
    sale.customer = {m.id, m.cardno, m.mingcheng, m.dianhua, m.dizhi, m.area, m.bkriqi};
    sale.draft = SaleDraft::begin(SaleRoute::FrontDesk, store.rulesFor(m.cardkindno, 0), 0, PrecisionSetting(), CommissionSettings());
    for (const TicketLine &l : store.lines(ticket)) {
        sale.draft.lines << l.line;
        sale.lineIds << l.id;
    }
    // receivable starts at zero and is summed from the line amounts below. The ticket's advance is
    // read from the store, and charged() derives the amount to pay from these figures.
    TicketAmounts a{Money(), Money(), store.advance(ticket)};
    for (const SaleLine &l : sale.draft.lines)
        a.receivable += l.amount;
    sale.head.amount = a.charged();
    sale.head.points = ticketCheckoutPoints(sale.draft, a.charged());
    sale.head.pointsRule = pointsRuleText(sale.draft.rules);
    sale.head.buyDate = Clock::now();
    // The whole charged amount goes on the member card; xfjine records the receivable total.
    sale.payment = jzmxMemberCard(a.charged());
    sale.payment.xfjine = a.receivable;
    return sale;
}

// The checkout's rows with nothing but the statements, kept prepared where the engine keeps its own.
void checkoutByHand(Database &db, const TicketSale &s)
{
    const QString key = newOperationKey(); // made before the transaction, as the runner makes it
    Transaction tx(db);
    // The returned sale id links the payment row and every line row inserted below.
    const qint64 xs =
        insertReturningId(db,
                          QStringLiteral(
                              "INSERT INTO xs (hycardno, hymingcheng, hybianhao, state, cpbianhao, jine, jifen, buyriqi, yhjine, zytc, KeHZDH, zyid, "
                              "FaXPhoto, KeHPJ) VALUES (:c, :n, :h, :s, '', :j, :p, :b, 0, 0, '', 0, NULL, 0)"),
                          {{":c", s.customer.cardno},
                           {":n", s.customer.name},
                           {":h", s.customer.id},
                           {":s", s.head.pointsRule},
                           {":j", s.head.amount.toDb()},
                           {":p", s.head.points.toDb()},
                           {":b", db.toDb(s.head.buyDate)}},
                          Reuse::Prepared);
    // Raises the member's points and lowers the balance by the card part of the payment.
    exec(db, QStringLiteral("UPDATE hy SET jifen = jifen + :p, ye = ye - :y, DaiJQ = DaiJQ - 0 WHERE id = :id"),
         {{":p", s.head.points.toDb()}, {":y", s.payment.chuzhika.toDb()}, {":id", s.customer.id}}, Reuse::Prepared);
    exec(db,
         QStringLiteral("INSERT INTO xsjiezhang (hybianhao, hycardno, xsid, yhkkh, jzlx, xfjine, gkzhifu, zhaoling, chuzhika, xianjine, "
                        "daijinequan, xinyongka, zdingyi1, zdingyi2, zdingyi3, YuFJinE) VALUES (:h, :c, :x, '', :l, :f, :g, 0, :z, 0, 0, 0, 0, 0, "
                        "0, 0)"),
         {{":h", s.customer.id},
          {":c", s.customer.cardno},
          {":x", xs},
          {":l", s.payment.jzlx},
          {":f", s.payment.xfjine.toDb()},
          {":g", s.payment.gkzhifu.toDb()},
          {":z", s.payment.chuzhika.toDb()}},
         Reuse::Prepared);
    // Each paid line gets an xsc row and a stock decrement. Only the first staff slot's id and
    // commission are written.
    for (const SaleLine &l : s.draft.lines) {
        exec(db,
             QStringLiteral("INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, Flzhekou, jine, DoubleZK, avgjia, zyid, zytc, zyid2, "
                            "zytc2, zyid3, zytc3) VALUES (:p, :s, :d, :q, :z, :f, :j, 0, :a, :t, :tc, 0, 0, 0, 0)"),
             {{":p", xs},
              {":s", l.productId},
              {":d", l.price.toDb()},
              {":q", l.quantity.toDb()},
              {":z", l.memberFactor.toDb()},
              {":f", l.categoryFactor.toDb()},
              {":j", l.amount.toDb()},
              {":a", l.cost.toDb()},
              {":t", l.staff[0].id},
              {":tc", l.staff[0].commission.toDb()}},
             Reuse::Prepared);
        // Adds the negated quantity. COALESCE makes a NULL stock count as 0, so 2 sold from NULL
        // leaves -2.
        exec(db, QStringLiteral("UPDATE sp SET shuliang = COALESCE(shuliang, 0) + :q WHERE id = :id"),
             {{":q", (-l.quantity).toDb()}, {":id", l.productId}}, Reuse::Prepared);
    }
    // The ticket still open on its member, its lines still the ones paid, and only those deleted.
    exec(db, QStringLiteral("UPDATE hy SET state = CASE WHEN state = 2 THEN 2 ELSE 0 END, temppid = 0 WHERE id = :id AND temppid = :t"),
         {{":id", s.customer.id}, {":t", s.ticketNo}});
    // Reads the ticket's current lines to compare with what was paid. Any line changed, added or
    // removed since saleOf makes the ticket differ.
    Query lines(db, QStringLiteral("SELECT id, spbianhao, shuliang, jine FROM tempxsc WHERE pid = :t ORDER BY id"), {{":t", s.ticketNo}},
                Reuse::Prepared);
    lines.exec();
    using Figures = std::tuple<qint64, qint64, qint64, qint64>; // line, goods, quantity, amount
    QVector<Figures> now, paid;
    while (lines.next())
        now.append({lines.value(0).toLongLong(), lines.value(1).toLongLong(), lines.value(2).toLongLong(), lines.value(3).toLongLong()});
    // Tuples compare member by member, line id first. Sorting the paid figures therefore matches
    // ORDER BY id on the query side.
    for (int i = 0; i < s.draft.lines.size(); ++i) {
        const SaleLine &l = s.draft.lines[i];
        paid.append({s.lineIds.value(i), l.productId, l.quantity.units(), l.amount.units()});
    }
    std::sort(paid.begin(), paid.end());
    // qFatal ends the process, so a checkout by hand never commits against a changed ticket.
    if (now != paid)
        qFatal("hy_bench_frontdesk: the ticket changed under the checkout by hand");
    // Deletes only the paid line ids; the pid condition keeps each delete within this ticket.
    for (const qint64 id : s.lineIds)
        exec(db, QStringLiteral("DELETE FROM tempxsc WHERE id = :id AND pid = :t"), {{":id", id}, {":t", s.ticketNo}}, Reuse::Prepared);
    exec(db, QStringLiteral("DELETE FROM TempXS WHERE PID = :t"), {{":t", s.ticketNo}});
    bench::insertOperationKey(db, key); // the runner's own insert, with the rows
    tx.commit();
}

} // namespace

// The benchmark runs on a copy of the seeded database, so the given file stays as it is.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Rounds default to 30 unless --rounds is given.
    const bench::SeededArgs given = bench::seededArgs(app.arguments(), "--rounds", 30);
    const QString seeded = given.seeded;
    const int rounds = given.count;
    bench::SeededCopy copy;
    // Exit code 2 means the copy could not be opened; 1 means a checkout failed.
    if (!copy.open(seeded, "hy_bench_frontdesk"))
        return 2;
    Database &db = copy.db();
    const Shop shop = prepare(db);
    TicketStore store(db);
    const QDate today = Clock::today();

    // 1. The ticket list.
    const QString listSql = QStringLiteral("SELECT id, mingcheng, cardno, cardkindno, ye, state, temppid, personsex FROM hy "
                                           "WHERE COALESCE(state, 0) <> 0 AND COALESCE(temppid, 0) <> 0 AND COALESCE(sfyinchang, 0) NOT IN (2, 3) "
                                           "AND (yxriqi IS NULL OR ")
                            + db.dayText(QStringLiteral("yxriqi")) + QStringLiteral(" >= :today) ORDER BY temppid, id");
    // Counts the listed tickets once, only to label the report.
    const int listed = int(store.openTickets(QString(), today).size());
    // Runs the store's list and the hand-written query for the given number of rounds, alternating
    // between them.
    const auto list = bench::alternate(
        rounds, [&] { store.openTickets(QString(), today); },
        [&] {
            Query q(db, listSql, {{":today", today.toString(QStringLiteral("yyyy-MM-dd"))}});
            q.exec();
            QVector<QVariantList> rows;
            while (q.next()) {
                QVariantList r;
                // Reads all 8 selected columns so the hand side does the same fetching work as the
                // store.
                for (int c = 0; c < 8; ++c)
                    r << q.value(c);
                rows << r;
            }
        });
    bench::report(qPrintable(QStringLiteral("open tickets listed (%1)").arg(listed)), list, 1.5);

    // 2. A 30-line ticket.
    const qint64 big = openTicketOf(db, shop, 30);
    const QString linesSql =
        QStringLiteral("SELECT t.id, t.spbianhao, t.danjia, t.shuliang, t.zhekou, t.Flzhekou, t.DoubleZK, t.jine, t.avgjia, "
                       "t.zyid, t.zytc, t.zyxm, t.zyid2, t.zytc2, t.zyxm2, t.zyid3, t.zytc3, t.zyxm3, "
                       "sp.mingcheng, sp.danwei, sp.guige, sp.splx, sp.jztc, sp.isjf, f.isjf, f.jifenbiaozhun, f.jifenguize "
                       "FROM tempxsc t LEFT JOIN sp ON sp.id = t.spbianhao LEFT JOIN spfl f ON f.keyid = sp.spfl WHERE t.pid = :p ORDER BY t.id");
    // A single ticket loads quickly, so four times as many rounds are run.
    const auto lines = bench::alternate(
        rounds * 4, [&] { store.lines(big); },
        [&] {
            Query q(db, linesSql, {{":p", big}});
            q.exec();
            QVector<QVariantList> rows;
            while (q.next()) {
                QVariantList r;
                // 27 is the number of columns selected in linesSql.
                for (int c = 0; c < 27; ++c)
                    r << q.value(c);
                rows << r;
            }
        });
    bench::report("a 30-line ticket loaded", lines, 1.5);
    // Closes the big ticket and removes its lines, so the member is free for the checkout tickets.
    store.closeTicket(shop.member);
    exec(db, QStringLiteral("DELETE FROM tempxsc WHERE pid = :p"), {{":p", big}});

    // 3. A 10-line ticket checked out; the ticket is opened and filled outside the timing.
    std::vector<double> engine, hand;
    QElapsedTimer t;
    // Each round times one checkout per side, and the side that goes first alternates. Round 0
    // runs engine then hand, round 1 hand then engine.
    for (int i = 0; i < rounds; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool byEngine = (i + k) % 2 == 0;
            // The ticket is opened and the sale built before t.start(), so only the booking is
            // timed.
            const TicketSale sale = saleOf(db, shop, openTicketOf(db, shop, 10));
            t.start();
            if (byEngine) {
                // If the engine's checkout does not commit, the run stops with exit code 1.
                if (!bookTicketSale(db, sale, CommissionSettings()).committed()) {
                    std::fprintf(stderr, "hy_bench_frontdesk: the checkout failed\n");
                    return 1;
                }
            } else {
                checkoutByHand(db, sale);
            }
            (byEngine ? engine : hand).push_back(double(t.nsecsElapsed()) / 1e3);
        }
    }
    // Reports both medians and the median of the per-pair ratios against the 1.5 target.
    bench::report("a 10-line ticket checked out", bench::median(engine), bench::median(hand), bench::pairedRatio(engine, hand), 1.5);
    return 0;
}
