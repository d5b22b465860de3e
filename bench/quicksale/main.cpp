// The quick sale on a seeded database: a five-line sale through QuickSaleState and the sale engine against
// the same rows written by hand in one transaction (target: at most 1.5 ×), and the customer search over
// the seeded members against the same SQL by hand (target: at most 2 ×).
//
//   hy_bench_quicksale <seeded database> [--rounds N]
#include "../seededcopy.h"
#include "../support/benchrun.h"

#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/points.h"
#include "sales/productinfo.h"
#include "sales/quicksalestate.h"

#include <QCoreApplication>
#include <QSqlRecord>

using namespace hy;

namespace {

// Holds the sale inputs, loaded once before any timing: the products of the first five ids and one
// member id.
struct Shop {
    QVector<ProductInfo> products;
    qint64 member = 0;
};

// The products are loaded before their shuliang is raised. The loaded ProductInfo values therefore
// keep the earlier shuliang, while the table gets a value large enough that every round's
// subtraction leaves it positive. The member is the lowest id with state 0, a non-zero card kind
// and sfyinchang 0 or NULL. Its balance ye is set to a billion yuan, because both the engine and
// the hand path pay from the card each round.
Shop prepare(Database &db)
{
    Shop s;
    Query g(db, QStringLiteral("SELECT id FROM sp ORDER BY id LIMIT 5"));
    g.exec();
    while (g.next())
        s.products << *loadProduct(db, g.value(0).toLongLong());
    exec(db, QStringLiteral("UPDATE sp SET shuliang = 10000000000000 WHERE id IN (SELECT id FROM sp ORDER BY id LIMIT 5)"));
    s.member = ScalarInteger(db, QStringLiteral("SELECT MIN(id) FROM hy WHERE state = 0 AND COALESCE(sfyinchang, 0) = 0 AND cardkindno <> 0"));
    exec(db, QStringLiteral("UPDATE hy SET ye = :y WHERE id = :id"), {{":y", Money::fromYuan(1000000000).toDb()}, {":id", s.member}});
    return s;
}

// Repeats the operator's steps outside the timing. It shows the member, then builds a line per
// product from the state's preset (price, member factor, category factor). It reprices each line
// with the draft's truncation before appending it. Finally it announces the changed lines once for
// all five.
void fill(QuickSaleState &state, const Shop &s)
{
    state.showCustomer(s.member);
    for (const ProductInfo &p : s.products) {
        SaleLine l = lineFromProduct(p);
        const LinePreset preset = state.presetFor(p);
        l.price = preset.price;
        l.memberFactor = preset.memberFactor;
        l.categoryFactor = preset.categoryFactor;
        // Recomputes the line from the price and factors just set. Without this the line would
        // keep the amount built by lineFromProduct.
        repriceLine(l, state.draft().truncation);
        state.draft().lines << l;
    }
    state.linesChanged();
}

// Writes the rows of one sale by hand inside a Transaction that commits only at the end. The steps
// are the head in xs, the member's points and balance, the settlement row in xsjiezhang, and one
// xsc row per line. Stock goes down only for lines that are not services. Every statement uses
// Reuse::Prepared, so repeated rounds reuse their prepared form.
void byHand(Database &db, const SaleRequest &r)
{
    Transaction tx(db);
    const qint64 xs = insertReturningId(
        db,
        QStringLiteral("INSERT INTO xs (hycardno, hymingcheng, hybianhao, state, cpbianhao, cpguige, cpxinghao, other1, other2, other3, other4, "
                       "jine, jifen, buyriqi, instalriqi, yhjine, zytc, KeHZDH, zyid, FaXPhoto, KeHPJ) VALUES (:c, :n, :h, :s, '', '', '', '', '', "
                       "'', '', :j, :p, :b, :i, 0, 0, '', 0, NULL, 0)"),
        {{":c", r.customer.cardno},
         {":n", r.customer.name},
         {":h", r.customer.id},
         {":s", r.head.pointsRule},
         {":j", r.head.amount.toDb()},
         {":p", r.head.points.toDb()},
         {":b", db.toDb(r.head.buyDate)},
         {":i", db.toDb(r.head.openedAt)}},
        Reuse::Prepared);
    // The points value is bound twice, as :p and :p2, so each placeholder name appears once in the
    // statement.
    exec(db, QStringLiteral("UPDATE hy SET jifen = jifen + :p, LeiJJF = LeiJJF + :p2, ye = ye - :y WHERE id = :id"),
         {{":p", r.head.points.toDb()}, {":p2", r.head.points.toDb()}, {":y", r.payment.chuzhika.toDb()}, {":id", r.customer.id}}, Reuse::Prepared);
    exec(db,
         QStringLiteral("INSERT INTO xsjiezhang (hybianhao, hycardno, xsid, yhkkh, jzlx, xfjine, gkzhifu, zhaoling, chuzhika, xianjine, "
                        "daijinequan, xinyongka, zdingyi1, zdingyi2, zdingyi3) VALUES (:h, :c, :x, '', :l, :f, :g, 0, :z, 0, 0, 0, 0, 0, 0)"),
         {{":h", r.customer.id},
          {":c", r.customer.cardno},
          {":x", xs},
          {":l", r.payment.jzlx},
          {":f", r.payment.xfjine.toDb()},
          {":g", r.payment.gkzhifu.toDb()},
          {":z", r.payment.chuzhika.toDb()}},
         Reuse::Prepared);
    for (const SaleLine &l : r.draft.lines) {
        exec(db,
             QStringLiteral("INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, Flzhekou, jine, DoubleZK, avgjia, zyid, zytc, zyid2, "
                            "zytc2, zyid3, zytc3) VALUES (:p, :s, :d, :q, :z, :f, :j, 0, :a, 0, 0, 0, 0, 0, 0)"),
             {{":p", xs},
              {":s", l.productId},
              {":d", l.price.toDb()},
              {":q", l.quantity.toDb()},
              {":z", l.memberFactor.toDb()},
              {":f", l.categoryFactor.toDb()},
              {":j", l.amount.toDb()},
              {":a", l.cost.toDb()}},
             Reuse::Prepared);
        // Service lines have no stock, so only goods subtract their quantity from sp.shuliang.
        if (!l.isService())
            exec(db, QStringLiteral("UPDATE sp SET shuliang = COALESCE(shuliang, 0) + :q WHERE id = :id"),
                 {{":q", (-l.quantity).toDb()}, {":id", l.productId}}, Reuse::Prepared);
    }
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Reads the seeded path and --rounds, which defaults to 40.
    const bench::SeededArgs given = bench::seededArgs(app.arguments(), "--rounds", 40);
    const QString seeded = given.seeded;
    const int rounds = given.count;
    bench::SeededCopy copy;
    // Exit code 2 means the seeded copy could not be opened. Exit code 1 below means a booked sale
    // failed.
    if (!copy.open(seeded, "hy_bench_quicksale"))
        return 2;
    Database &db = copy.db();
    const Shop shop = prepare(db);
    QuickSaleState state(db, 0, PrecisionSetting());

    // 1. The sale: the page's state is filled outside the timing, as the operator fills it.
    std::vector<double> engine, hand;
    QElapsedTimer t;
    // Each round times the engine and the hand path once each, and their order alternates. Engine
    // runs first when i + k is even: round 0 runs engine then hand, and round 1 runs hand then
    // engine. Neither path therefore always follows the other.
    for (int i = 0; i < rounds; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool byEngine = (i + k) % 2 == 0;
            fill(state, shop);
            // Pays the whole amount from the member card. The request is built before the timer
            // starts, so the hand path is timed without assembling it.
            const Jzmx pay = jzmxMemberCard(state.amount());
            const SaleRequest r = state.request(pay, {});
            t.start();
            if (byEngine) {
                if (!state.book(pay, {}).committed()) {
                    std::fprintf(stderr, "hy_bench_quicksale: the sale failed\n");
                    return 1;
                }
            } else {
                byHand(db, r);
            }
            (byEngine ? engine : hand).push_back(double(t.nsecsElapsed()) / 1e3);
        }
    }
    // The ratio is paired per round and checked against the 1.5 target.
    bench::report("five-line quick sale", bench::median(engine), bench::median(hand), bench::pairedRatio(engine, hand), 1.5);

    // 2. The search: digits of a phone, a pinyin fragment and a name character, each over every member.
    const qint64 members = ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy"));
    const QStringList texts{QStringLiteral("1380"), QStringLiteral("zh"), QStringLiteral("王")};
    for (const QString &text : texts) {
        const QString p = QStringLiteral(":p");
        // The same :p placeholder appears in all four contains conditions. One binding of the
        // contains pattern therefore serves every column.
        const QString sql =
            QStringLiteral("SELECT id, cardno, mingcheng, pinyin FROM hy WHERE (") + db.containsCondition(QStringLiteral("mingcheng"), p)
            + QStringLiteral(" OR ") + db.containsCondition(QStringLiteral("cardno"), p) + QStringLiteral(" OR ")
            + db.containsCondition(QStringLiteral("pinyin"), p) + QStringLiteral(" OR ") + db.containsCondition(QStringLiteral("dianhua"), p)
            + QStringLiteral(") AND state <> 2 AND COALESCE(sfyinchang, 0) NOT IN (2, 3) ORDER BY id");
        int found = 0;
        // With the default 40 rounds this alternates 40 / 4 + 1 = 11 times. The hand side copies
        // every column of every row into rows, so both sides materialise their results. found
        // comes from the engine's search.
        const auto r = bench::alternate(
            rounds / 4 + 1, [&] { found = int(state.search(text).size()); },
            [&] {
                Query q(db, sql, {{p, Database::containsPattern(text)}});
                q.exec();
                QVector<QVariantList> rows;
                const int columns = q.raw().record().count();
                while (q.next()) {
                    QVariantList row;
                    for (int c = 0; c < columns; ++c)
                        row << q.value(c);
                    rows << row;
                }
            });
        bench::report(qPrintable(QStringLiteral("search \"%1\" over %2 members (%3 found)").arg(text).arg(members).arg(found)), r, 2.0);
    }
    return 0;
}
