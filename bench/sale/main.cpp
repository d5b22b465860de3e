// A five-line member sale paid by member card, booked through the sale engine (checks, the member row read
// inside the transaction, head, checkout, lines and stock) and, side by side, the same rows written by hand in
// one transaction: the same statements (the member update with its whole guard and read-back, the stock's
// range guard, the operation key), every value bound as the engine binds it. Prints both medians per sale and their ratio (target: at most 1.5).
//
//   hy_bench_sale [--sales N per block] [--rounds N blocks] [--memory]
//
// The database is a fresh one in a scratch program folder, made by the program's own data-module start.
// --memory keeps the file on /dev/shm when it exists, so the disk's flush does not hide the engine's cost.
#include "../support/benchrun.h"
#include "../support/operationkey.h"
#include "../support/salebyhand.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "core/points.h"
#include "members/memberdesk.h"
#include "sales/membersalelines.h"
#include "sales/productinfo.h"
#include "sales/salecommit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace hy;
using bench::median;

namespace {

struct Shop {
    qint64 member = 0;
    QVector<ProductInfo> products;
};

Shop seed(Database &db)
{
    Shop s;
    const qint64 kind = insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing, jifen, jifencz, spdz, spdz_jkc, spdzoption, JFXX, JFSX) "
                                                             "VALUES ('银卡', 100000, 1, 10000, 10000, 0, 0, -10000)"));
    exec(db, QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName, zk, isjf) VALUES ('S1', '0', '洗护', 10000, 1)"));
    for (int i = 0; i < 5; ++i) {
        const qint64 id =
            insertReturningId(db,
                              QStringLiteral("INSERT INTO sp (mingcheng, xinghao, splx, xsjia, hyjia, danjia, shuliang, isjf, notzk, spfl) "
                                             "VALUES (:n, :b, :t, :p, :p, :c, 10000000000, 1, 0, 'S1')"),
                              {{":n", QStringLiteral("商品%1").arg(i)},
                               {":b", QStringLiteral("69%1").arg(i)},
                               {":t", i == 4 ? QStringLiteral("服务项目") : QStringLiteral("计库存商品")},
                               {":p", Money::fromYuan(10 + i).toDb()},
                               {":c", Money::fromYuan(5).toDb()}});
        s.products << *loadProduct(db, id);
    }
    s.member = insertReturningId(db,
                                 QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkind, cardkindno, ye, DaiJQ, jifen, LeiJJF, state) "
                                                "VALUES ('张三', 'B0001', '银卡', :k, :ye, 0, 0, 0, 0)"),
                                 {{":k", kind}, {":ye", Money::fromYuan(100000000).toDb()}});
    return s;
}

SaleRequest request(Database &db, const Shop &shop)
{
    const MemberRecord m = *memberById(db, shop.member);
    SaleRequest r;
    r.customer = {m.id, m.cardno, m.mingcheng, m.dianhua, m.dizhi, m.area, m.bkriqi};
    r.draft.route = SaleRoute::MemberSale;
    r.draft.rules = CardKindRules::load(db, m.cardkindno, SaleRoute::MemberSale, 0);
    for (const ProductInfo &p : shop.products)
        r.draft.addScanned(p);
    r.head.amount = *checkedLineTotal(r.draft);
    r.head.points = r.draft.totals().points;
    r.head.pointsRule = pointsRuleText(r.draft.rules);
    r.head.buyDate = r.head.openedAt = QDateTime::currentDateTime();
    r.payment = jzmxMemberCard(r.head.amount);
    return r;
}

// The engine's statements by hand in one transaction, with the operation's key the runner writes (without
// it only for the figure of what the key costs).
void byHand(Database &db, const SaleRequest &r, bool withKey = true)
{
    const QString key = withKey ? newOperationKey() : QString();
    Transaction tx(db);
    bench::saleStatementsByHand(db, r);
    if (withKey)
        bench::insertOperationKey(db, key);
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int sales = 10;  // per block
    int rounds = 60; // blocks of each kind, alternating which goes first
    bool memory = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--sales" && i + 1 < args.size())
            sales = args[++i].toInt();
        else if (args[i] == u"--rounds" && i + 1 < args.size())
            rounds = args[++i].toInt();
        else if (args[i] == u"--memory")
            memory = true;
    }
    const QString folder = memory && QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(folder + QStringLiteral("/hy_bench_sale_XXXXXX"));
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    Tdm module(dir.path());
    QString error;
    if (module.DataModuleCreate(&error) != Tdm::StartResult::Ok) {
        std::fprintf(stderr, "database did not start: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = module.db();
    const Shop shop = seed(db);
    const SaleRequest r = request(db, shop);
    // Warm up both (statement caches, file growth).
    for (int i = 0; i < 20; ++i) {
        commitSale(db, r, RouteProfile::memberSale());
        byHand(db, r);
    }
    std::vector<double> engine, hand, keyless;
    QElapsedTimer t;
    auto engineBlock = [&] {
        t.start();
        for (int i = 0; i < sales; ++i)
            commitSale(db, r, RouteProfile::memberSale());
        engine.push_back(double(t.nsecsElapsed()) / 1e3 / sales);
    };
    auto handBlock = [&] {
        t.start();
        for (int i = 0; i < sales; ++i)
            byHand(db, r);
        hand.push_back(double(t.nsecsElapsed()) / 1e3 / sales);
    };
    auto keylessBlock = [&] {
        t.start();
        for (int i = 0; i < sales; ++i)
            byHand(db, r, false);
        keyless.push_back(double(t.nsecsElapsed()) / 1e3 / sales);
    };
    // Short blocks in alternating order, so a busy moment of the machine or the growing tables weigh on
    // both sides alike.
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            engineBlock();
            handBlock();
            keylessBlock();
        } else {
            keylessBlock();
            handBlock();
            engineBlock();
        }
    }
    const double e = median(engine);
    const double h = median(hand);
    std::printf("five-line member sale, %d blocks of %d sales each%s\n", rounds, sales, memory ? " (database in memory)" : "");
    std::printf("  sale engine:  %9.1f us per sale\n", e);
    std::printf("  by hand:      %9.1f us per sale\n", h);
    const double paired = bench::pairedRatio(engine, hand);
    std::printf("  paired ratio: %9.2f (median of the %d block pairs' ratios; target <= 1.2) %s\n", paired, rounds,
                paired <= 1.2 ? "met" : "NOT met");
    // What the runner's once-only guarantee costs a booking: the same hand side without the key's insert.
    std::printf("  by hand without the operation key: %.1f us per sale; the key's share of the hand side: %.2f (paired)\n", median(keyless),
                bench::pairedRatio(hand, keyless));
    return 0;
}
