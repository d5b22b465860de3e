// The member sale (one stocked line, paid on the card) and the top-up through the program's rules and their
// serializable transaction guard on PostgreSQL, against the same statements by hand (kept prepared, as the
// engine keeps its own, inside a serializable BEGIN and COMMIT with the runner's own reads and key), at one counter and at two counters
// working at once on different members (no conflicts). Sides alternate block by block; each figure is the
// median of per-block ratios (target: at most 1.5), with the medians per operation.
//
//   hy_bench_counters [--blocks N] [--ops N per block and counter]
//
// Needs the test server of scripts/pg-test-server (HY_TEST_PGHOST, HY_TEST_PGPORT) or HY_BENCH_PGURL.
#include "../support/benchshop.h"
#include "../support/operationkey.h"
#include "../support/salebyhand.h"
#include "../support/topupbyhand.h"

#include "core/clock.h"
#include "core/points.h"
#include "members/memberdesk.h"
#include "members/topup.h"
#include "sales/membersalelines.h"
#include "sales/payment.h"
#include "sales/productinfo.h"
#include "sales/salecommit.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace hy;

namespace {

struct Data {
    qint64 kind = 0;
    QVector<qint64> products; // one per counter: two counters selling one product change one stock row
    QVector<qint64> members;  // one per counter
};

// A counter: its own thread and connection, running one job at a time.
class Counter {
public:
    Counter(int index, const QString &url)
    {
        m_thread.reset(QThread::create([this, index, url] {
            Database db(QStringLiteral("bench_counter_%1").arg(index));
            QString error;
            if (!db.openPostgres(url, &error))
                std::fprintf(stderr, "counter %d: %s\n", index, qPrintable(error));
            for (;;) {
                m_start.acquire();
                if (!m_job)
                    return;
                try {
                    m_job(db);
                } catch (const std::exception &e) {
                    std::fprintf(stderr, "counter %d: %s\n", index, e.what());
                }
                m_done.release();
            }
        }));
        m_thread->start();
    }
    ~Counter()
    {
        m_job = nullptr;
        m_start.release();
        m_thread->wait();
    }
    void start(std::function<void(Database &)> job)
    {
        m_job = std::move(job);
        m_start.release();
    }
    void wait() { m_done.acquire(); }

private:
    std::unique_ptr<QThread> m_thread;
    std::function<void(Database &)> m_job;
    QSemaphore m_start;
    QSemaphore m_done;
};

SaleRequest saleOf(Database &db, qint64 product, qint64 member)
{
    const MemberRecord m = *memberById(db, member);
    SaleRequest r;
    r.customer = {m.id, m.cardno, m.mingcheng, m.dianhua, m.dizhi, m.area, m.bkriqi};
    r.draft.route = SaleRoute::MemberSale;
    r.draft.rules = CardKindRules::load(db, m.cardkindno, SaleRoute::MemberSale, 0);
    r.draft.addScanned(*loadProduct(db, product));
    r.head.amount = *checkedLineTotal(r.draft);
    r.head.points = r.draft.totals().points;
    r.head.pointsRule = pointsRuleText(r.draft.rules);
    r.head.buyDate = r.head.openedAt = Clock::now();
    r.payment = jzmxMemberCard(r.head.amount);
    return r;
}

TopUpInput topUpOf(qint64 member)
{
    TopUpInput in;
    in.memberId = member;
    in.paid = in.credited = Money::fromYuan(100);
    in.paymentKind = QStringLiteral("现金付款");
    in.staffId = in.handlingStaffId = 1;
    in.date = Clock::today();
    return in;
}

// A transaction by hand as the runner opens one on PostgreSQL: a serializable BEGIN, then the transaction's
// id and the restore mark in one statement (the runner reads both at every begin), the statements, the
// operation's key (made once, before the first try), COMMIT. A serialization failure rolls it back and runs
// it again, as the guard does, so both sides book the same rows.
void byHandTransaction(Database &db, const std::function<void()> &statements)
{
    const QString key = newOperationKey();
    for (int attempt = 1;; ++attempt) {
        exec(db, QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE"));
        try {
            Query begun(db, QStringLiteral("SELECT txid_current(), (SELECT COALESCE(MAX(value), 0) FROM ") + Database::kServerMarksTable
                                + QStringLiteral(" WHERE name = 'restore')"));
            begun.exec();
            begun.next();
            statements();
            bench::insertOperationKey(db, key);
            exec(db, QStringLiteral("COMMIT"));
            return;
        } catch (const DbError &e) {
            exec(db, QStringLiteral("ROLLBACK"));
            if (!e.retryable() || attempt >= 10)
                throw;
        }
    }
}

// The sale engine's statements by hand (bench/support/salebyhand.h).
void saleByHand(Database &db, const SaleRequest &r)
{
    byHandTransaction(db, [&] { bench::saleStatementsByHand(db, r); });
}

void topUpByHand(Database &db, const TopUpInput &in)
{
    byHandTransaction(db, [&] { bench::topUpStatementsByHand(db, in.memberId, in); });
}

using Op = std::function<void(Database &, const Data &, qint64 member, const SaleRequest &)>;

// One block: `ops` operations per counter, the counters at once; wall time per operation and counter, in us.
double block(std::vector<std::unique_ptr<Counter>> &counters, int count, const Data &data, const std::vector<SaleRequest> &sales, const Op &op,
             int ops)
{
    QElapsedTimer t;
    t.start();
    for (int c = 0; c < count; ++c)
        counters[size_t(c)]->start([&, c](Database &db) {
            for (int i = 0; i < ops; ++i)
                op(db, data, data.members[c], sales[size_t(c)]);
        });
    for (int c = 0; c < count; ++c)
        counters[size_t(c)]->wait();
    return t.nsecsElapsed() / 1e3 / ops;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int blocks = 30;
    int ops = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--blocks" && i + 1 < args.size())
            blocks = qMax(2, args[++i].toInt());
        else if (args[i] == u"--ops" && i + 1 < args.size())
            ops = qMax(1, args[++i].toInt());
    }
    const auto server = bench::serverDatabase();
    if (!server) {
        std::fprintf(stderr, "no PostgreSQL server (start scripts/pg-test-server)\n");
        return 1;
    }
    QString error;
    auto shop = bench::Shop::start(server->url, &error);
    if (!shop) {
        std::fprintf(stderr, "database did not start: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = shop->db();
    Data data;
    data.kind = insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing, jifen, jifencz, spdz, spdz_jkc, spdzoption, JFXX, JFSX) "
                                                     "VALUES ('银卡', 100000, 1, 10000, 10000, 0, 0, -10000)"));
    exec(db, QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName, zk, isjf) VALUES ('S1', '0', '洗护', 10000, 1)"));
    // A shop's worth of goods and members between the two counters' own, so their rows lie on pages of their own
    // as in a shop (on a handful of rows every read locks the whole table for the serializable check, and any two
    // counters collide).
    for (int c = 0; c < 2; ++c) {
        data.products << insertReturningId(db,
                                           QStringLiteral("INSERT INTO sp (mingcheng, xinghao, splx, xsjia, hyjia, danjia, shuliang, isjf, "
                                                          "notzk, spfl) VALUES (:n, :b, '计库存商品', :p, :p, :c, 1000000000000, 1, 0, 'S1')"),
                                           {{":n", QStringLiteral("洗发水%1").arg(c)},
                                            {":b", QStringLiteral("690%1").arg(c)},
                                            {":p", Money::fromYuan(10).toDb()},
                                            {":c", Money::fromYuan(5).toDb()}});
        exec(db,
             QStringLiteral("INSERT INTO sp (mingcheng, xinghao, splx, xsjia, hyjia, danjia, shuliang, isjf, notzk, spfl) "
                            "SELECT 'g' || g, 'X' || g, '计库存商品', 100000, 100000, 50000, 10000000, 1, 0, 'S1' FROM generate_series(1, 2000) g"));
    }
    for (int c = 0; c < 2; ++c) {
        data.members << insertReturningId(db,
                                          QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkind, cardkindno, ye, DaiJQ, jifen, LeiJJF, "
                                                         "state, sfyinchang) VALUES (:n, :c, '银卡', :k, :ye, 0, 0, 0, 0, 0)"),
                                          {{":n", QStringLiteral("会员%1").arg(c)},
                                           {":c", QStringLiteral("B%1").arg(c)},
                                           {":k", data.kind},
                                           {":ye", Money::fromYuan(100000000).toDb()}});
        exec(db,
             QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkind, cardkindno, ye, DaiJQ, jifen, LeiJJF, state, sfyinchang) "
                            "SELECT 'm' || g, CAST(:p AS TEXT) || g, '银卡', :k, 0, 0, 0, 0, 0, 0 FROM generate_series(1, 20000) g"),
             {{":p", QStringLiteral("S%1-").arg(c)}, {":k", data.kind}});
    }
    exec(db, QStringLiteral("ANALYZE"));
    std::vector<SaleRequest> sales;
    for (int c = 0; c < 2; ++c)
        sales.push_back(saleOf(db, data.products[c], data.members[c]));
    std::vector<std::unique_ptr<Counter>> counters;
    for (int c = 0; c < 2; ++c)
        counters.push_back(std::make_unique<Counter>(c, server->url));

    const Op saleRules = [](Database &d, const Data &, qint64, const SaleRequest &r) {
        if (!bookSale(d, r, RouteProfile::memberSale()).committed())
            throw DbError(QStringLiteral("sale not booked"));
    };
    const Op saleHand = [](Database &d, const Data &, qint64, const SaleRequest &r) { saleByHand(d, r); };
    const Op topUpRules = [](Database &d, const Data &, qint64 member, const SaleRequest &) {
        if (!commitTopUp(d, topUpOf(member), Clock::today()).ok())
            throw DbError(QStringLiteral("top-up not booked"));
    };
    const Op topUpHand = [](Database &d, const Data &, qint64 member, const SaleRequest &) { topUpByHand(d, topUpOf(member)); };

    struct Row {
        const char *name;
        const Op *rules;
        const Op *hand;
        int counters;
    };
    const Row rows[] = {{"member sale, one counter", &saleRules, &saleHand, 1},
                        {"member sale, two counters", &saleRules, &saleHand, 2},
                        {"top-up, one counter", &topUpRules, &topUpHand, 1},
                        {"top-up, two counters", &topUpRules, &topUpHand, 2}};
    std::printf("PostgreSQL, serializable guard against the same statements by hand (kept prepared), %d blocks of %d per counter\n", blocks, ops);
    bool ok = true;
    for (const Row &row : rows) {
        // Warm both sides (plans and kept statements) before timing.
        block(counters, row.counters, data, sales, *row.rules, 3);
        block(counters, row.counters, data, sales, *row.hand, 3);
        std::vector<double> rules, hand, ratios;
        for (int b = 0; b < blocks; ++b) {
            double r = 0, h = 0;
            if (b % 2 == 0) {
                r = block(counters, row.counters, data, sales, *row.rules, ops);
                h = block(counters, row.counters, data, sales, *row.hand, ops);
            } else {
                h = block(counters, row.counters, data, sales, *row.hand, ops);
                r = block(counters, row.counters, data, sales, *row.rules, ops);
            }
            rules.push_back(r);
            hand.push_back(h);
            ratios.push_back(r / h);
        }
        const double ratio = bench::median(ratios);
        ok = ok && ratio <= 1.5;
        std::printf("  %-28s by hand med %7.0f us  rules med %7.0f us  paired ratio %.2f (target <= 1.50) %s\n", row.name, bench::median(hand),
                    bench::median(rules), ratio, ratio <= 1.5 ? "ok" : "OVER");
    }
    return ok ? 0 : 1;
}
