// The desk's short roads through the sale engine against the same rows written by hand, on a seeded shop:
// a quick checkout (the member's figures read inside the transaction, vouchers first) and a five-line
// customer return (negated head, checkout and lines, the card part credited, stock back). Prints the median
// time per booking of each and the ratios (target: at most 1.5).
//
//   hy_bench_routes <seeded database> [--bookings N per block] [--rounds N blocks] [--memory]
//
// The seeded file (bench/seed) is copied into a scratch program folder, so it is never changed. --memory
// keeps the copy on /dev/shm when it exists, so the disk's flush does not hide the engine's cost.
#include "../support/benchrun.h"
#include "../support/operationkey.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/points.h"
#include "members/memberdesk.h"
#include "sales/customerreturn.h"
#include "sales/productinfo.h"
#include "sales/quickcheckout.h"
#include "sales/salecommit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace hy;
using bench::median;

namespace {

// A member with a card kind, given a balance that never runs out, and five products of the shop (four goods
// and a service when the shop has them).
struct Shop {
    MemberRecord member;
    qint64 quickProduct = 0;
    QVector<ProductInfo> products;
};

Shop pick(Database &db)
{
    Shop s;
    const qint64 memberId = ScalarInteger(db, QStringLiteral("SELECT id FROM hy WHERE cardkindno <> 0 AND state = 0 ORDER BY id LIMIT 1"));
    exec(db, QStringLiteral("UPDATE hy SET ye = :y, DaiJQ = 0, jifen = 0 WHERE id = :id"),
         {{":y", Money::fromYuan(1000000000).toDb()}, {":id", memberId}});
    s.member = *memberById(db, memberId);
    const std::pair<QString, int> kinds[] = {{kStockedGoods, 4}, {kService, 1}};
    for (const auto &[kind, wanted] : kinds) {
        Query q(db, QStringLiteral("SELECT id FROM sp WHERE splx = :t AND xsjia > 0 ORDER BY id LIMIT :n"), {{":t", kind}, {":n", wanted}});
        q.exec();
        while (q.next())
            s.products << *loadProduct(db, q.value(0).toLongLong());
    }
    s.quickProduct = quickSaleProductId(db).value_or(0);
    if (s.quickProduct == 0)
        s.quickProduct = insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng, splx, xsjia, hyjia, danjia, shuliang) "
                                                              "VALUES ('快速消费', '服务项目', 0, 0, 0, 0)"));
    return s;
}

ReturnInput returnInput(Database &db, const Shop &shop)
{
    const MemberRecord &m = shop.member;
    ReturnInput in;
    in.customer = {m.id, m.cardno, m.mingcheng, m.dianhua, m.dizhi, m.area, m.bkriqi};
    in.draft.route = SaleRoute::Return;
    in.draft.rules = CardKindRules::load(db, m.cardkindno, SaleRoute::Return, 0);
    for (const ProductInfo &p : shop.products)
        addReturnScanned(in.draft, p);
    in.amount = in.draft.totals().amount;
    in.points = in.draft.pointsForBase(in.amount);
    in.buyDate = in.openedAt = QDateTime::currentDateTime();
    in.card = checkoutAmount(Money::fromUnits(in.amount.units() / 2));
    in.cash = in.amount - in.card;
    return in;
}

// The quick checkout's rows with nothing but the statements: the split taken from what the desk knows.
void quickByHand(Database &db, const SaleRequest &r)
{
    const QString key = newOperationKey(); // made before the transaction, as the runner makes it
    Transaction tx(db);
    const qint64 xs = insertReturningId(
        db,
        QStringLiteral("INSERT INTO xs (hycardno, hymingcheng, hybianhao, state, cpbianhao, cpguige, cpxinghao, other1, other2, other3, other4, "
                       "jine, jifen, buyriqi, instalriqi, yhjine, zytc, KeHZDH, zyid, KeHPJ) VALUES (:c, :n, :h, '', '', '', '', '', '', '', '', "
                       ":j, :p, :b, :i, 0, 0, '', 0, 0)"),
        {{":c", r.customer.cardno},
         {":n", r.customer.name},
         {":h", r.customer.id},
         {":j", r.head.amount.toDb()},
         {":p", r.head.points.toDb()},
         {":b", db.toDb(r.head.buyDate)},
         {":i", db.toDb(r.head.openedAt)}},
        Reuse::Prepared);
    exec(db, QStringLiteral("UPDATE hy SET jifen = jifen + :p, LeiJJF = LeiJJF + :p2, ye = ye - :y, DaiJQ = DaiJQ - :d WHERE id = :id"),
         {{":p", r.head.points.toDb()},
          {":p2", r.head.points.toDb()},
          {":y", r.payment.chuzhika.toDb()},
          {":d", r.payment.daijinequan.toDb()},
          {":id", r.customer.id}},
         Reuse::Prepared);
    exec(db,
         QStringLiteral("INSERT INTO xsjiezhang (hybianhao, hycardno, xsid, jzlx, xfjine, gkzhifu, zhaoling, chuzhika, bcye, scye, daijinequan) "
                        "VALUES (:h, :c, :x, :l, :f, :g, 0, :z, 0, 0, :d)"),
         {{":h", r.customer.id},
          {":c", r.customer.cardno},
          {":x", xs},
          {":l", r.payment.jzlx},
          {":f", r.payment.xfjine.toDb()},
          {":g", r.payment.gkzhifu.toDb()},
          {":z", r.payment.chuzhika.toDb()},
          {":d", r.payment.daijinequan.toDb()}},
         Reuse::Prepared);
    const SaleLine &l = r.draft.lines.first();
    exec(db,
         QStringLiteral("INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, Flzhekou, avgjia) VALUES (:p, :s, :d, 10000, 10000, 10000, :a)"),
         {{":p", xs}, {":s", l.productId}, {":d", l.price.toDb()}, {":a", l.cost.toDb()}}, Reuse::Prepared);
    bench::insertOperationKey(db, key); // the runner's own insert, with the rows
    tx.commit();
}

// The return's rows by hand: negated figures, the card part credited, stock back for goods (kept prepared,
// as the engine keeps its statements).
void returnByHand(Database &db, const SaleRequest &r)
{
    const QString key = newOperationKey(); // made before the transaction, as the runner makes it
    Transaction tx(db);
    const qint64 xs = insertReturningId(
        db,
        QStringLiteral("INSERT INTO xs (hycardno, hymingcheng, hybianhao, state, cpbianhao, cpguige, cpxinghao, other1, other2, other3, other4, "
                       "jine, jifen, buyriqi, instalriqi, yhjine, zytc, zyid) VALUES (:c, :n, :h, :s, '', '', '', '退货', '', '', '', :j, :p, :b, "
                       ":i, 0, 0, 0)"),
        {{":c", r.customer.cardno},
         {":n", r.customer.name},
         {":h", r.customer.id},
         {":s", r.head.pointsRule},
         {":j", (-r.head.amount).toDb()},
         {":p", (-r.head.points).toDb()},
         {":b", db.toDb(r.head.buyDate)},
         {":i", db.toDb(r.head.openedAt)}},
        Reuse::Prepared);
    exec(db, QStringLiteral("UPDATE hy SET jifen = jifen - :p, ye = ye + :y WHERE id = :id"),
         {{":p", r.head.points.toDb()}, {":y", r.payment.chuzhika.toDb()}, {":id", r.customer.id}}, Reuse::Prepared);
    exec(db,
         QStringLiteral("INSERT INTO xsjiezhang (hybianhao, hycardno, xsid, yhkkh, jzlx, xfjine, gkzhifu, zhaoling, chuzhika, xianjine, "
                        "daijinequan, xinyongka, zdingyi1, zdingyi2, zdingyi3) VALUES (:h, :c, :x, '', :l, :f, :f2, 0, :z, :k, 0, 0, 0, 0, 0)"),
         {{":h", r.customer.id},
          {":c", r.customer.cardno},
          {":x", xs},
          {":l", r.payment.jzlx},
          {":f", (-r.payment.xfjine).toDb()},
          {":f2", (-r.payment.gkzhifu).toDb()},
          {":z", (-r.payment.chuzhika).toDb()},
          {":k", (-r.payment.xianjine).toDb()}},
         Reuse::Prepared);
    for (const SaleLine &l : r.draft.lines) {
        exec(db,
             QStringLiteral("INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, avgjia, zyid, zytc, zyid2, zytc2) "
                            "VALUES (:p, :s, :d, :q, :z, :a, 0, 0, 0, 0)"),
             {{":p", xs},
              {":s", l.productId},
              {":d", l.price.toDb()},
              {":q", (-l.quantity).toDb()},
              {":z", l.memberFactor.toDb()},
              {":a", l.cost.toDb()}},
             Reuse::Prepared);
        if (!l.isService())
            exec(db, QStringLiteral("UPDATE sp SET shuliang = COALESCE(shuliang, 0) + :q WHERE id = :id"),
                 {{":q", l.quantity.toDb()}, {":id", l.productId}}, Reuse::Prepared);
    }
    bench::insertOperationKey(db, key); // the runner's own insert, with the rows
    tx.commit();
}

struct Figures {
    double engine = 0, hand = 0;
    double paired = 0; // the median of the block pairs' ratios
};

// Short blocks in alternating order, so a busy moment of the machine or the growing tables weigh on both
// sides alike.
Figures measure(int bookings, int rounds, const std::function<void()> &engine, const std::function<void()> &hand)
{
    for (int i = 0; i < 20; ++i) {
        engine();
        hand();
    }
    std::vector<double> e, h;
    QElapsedTimer t;
    auto block = [&](const std::function<void()> &f, std::vector<double> &into) {
        t.start();
        for (int i = 0; i < bookings; ++i)
            f();
        into.push_back(double(t.nsecsElapsed()) / 1e3 / bookings);
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            block(engine, e);
            block(hand, h);
        } else {
            block(hand, h);
            block(engine, e);
        }
    }
    return {median(e), median(h), bench::pairedRatio(e, h)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int bookings = 10;
    int rounds = 40;
    bool memory = false;
    QString seeded;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--bookings" && i + 1 < args.size())
            bookings = args[++i].toInt();
        else if (args[i] == u"--rounds" && i + 1 < args.size())
            rounds = args[++i].toInt();
        else if (args[i] == u"--memory")
            memory = true;
        else
            seeded = args[i];
    }
    if (seeded.isEmpty() || !QFile::exists(seeded)) {
        std::fprintf(stderr, "usage: hy_bench_routes <seeded database> [--bookings N] [--rounds N] [--memory]\n");
        return 2;
    }
    const QString folder = memory && QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(folder + QStringLiteral("/hy_bench_routes_XXXXXX"));
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    if (!QFile::copy(seeded, dir.filePath(QStringLiteral("data/dizozivivovi.db")))) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(seeded));
        return 1;
    }
    Tdm module(dir.path());
    QString error;
    if (module.DataModuleCreate(&error) != Tdm::StartResult::Ok) {
        std::fprintf(stderr, "database did not start: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = module.db();
    const Shop shop = pick(db);
    if (shop.products.size() < 5) {
        std::fprintf(stderr, "the seeded shop has fewer than five products with a price\n");
        return 1;
    }
    const SaleRequest quick = quickCheckoutRequest(db, shop.member, shop.quickProduct, Money::fromYuan(88));
    const SaleRequest back = returnRequest(returnInput(db, shop));
    const Figures q = measure(
        bookings, rounds, [&] { commitSale(db, quick, RouteProfile::quickCheckout()); }, [&] { quickByHand(db, quick); });
    const Figures r = measure(
        bookings, rounds, [&] { commitSale(db, back, RouteProfile::customerReturn()); }, [&] { returnByHand(db, back); });
    const qint64 members = ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy"));
    const qint64 sales = ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM xs"));
    std::printf("seeded shop: %lld members, %lld sales; %d blocks of %d bookings each%s\n", qlonglong(members), qlonglong(sales), rounds, bookings,
                memory ? " (database in memory)" : "");
    std::printf("quick checkout      engine %9.1f us   by hand %9.1f us   paired ratio %5.2f (target <= 1.5) %s\n", q.engine, q.hand, q.paired,
                q.paired <= 1.5 ? "met" : "NOT met");
    std::printf("five-line return    engine %9.1f us   by hand %9.1f us   paired ratio %5.2f (target <= 1.5) %s\n", r.engine, r.hand, r.paired,
                r.paired <= 1.5 ? "met" : "NOT met");
    return 0;
}
