// A batch top-up of 1 000 members through the top-up rules (the balance change returning the member, whose
// card is checked on it, and the ledger row, one transaction per member) against the same two statements
// written by hand and kept prepared as the rules keep theirs (the range guards included), with the
// operation's key the runner writes, one transaction per member too (target: at
// most 1.5 times the hand-written time). A second figure runs the batch with each member's bonus looked up
// from the rules. The sides alternate in short blocks; the figures
// are min and median per top-up over the blocks.
//
//   bench_topup [--seeded <database>] [--memory] [--blocks N]
//
// --seeded: a copy of a seeded shop (100 000 members) instead of a fresh database; --memory: the database
// on /dev/shm, so the flush at each commit does not hide the engine's own cost (on disk it dominates both
// sides; report both).
#include "../support/benchshop.h"
#include "../support/operationkey.h"
#include "../support/topupbyhand.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/schema.h"
#include "core/session.h"
#include "members/topup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>

using namespace hy;

namespace {

QVector<qint64> addMembers(Database &db, int count, int offset, qint64 kind)
{
    QVector<qint64> ids;
    runInTransaction(db, [&] {
        for (int i = 0; i < count; ++i)
            ids << insertReturningId(db,
                                     QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkindno, ye, DaiJQ, sfyinchang, state) "
                                                    "VALUES (:n, :c, :k, :ye, 0, 0, 0)"),
                                     {{":n", QStringLiteral("会员%1").arg(offset + i)},
                                      {":c", QStringLiteral("%1").arg(100000 + offset + i)},
                                      {":k", kind},
                                      {":ye", Money::fromYuan(100).toDb()}});
    });
    return ids;
}

TopUpInput common()
{
    TopUpInput in;
    in.paid = Money::fromYuan(1000);
    in.credited = Money::fromYuan(1000);
    in.vouchers = Money::fromYuan(50);
    in.commission = Money::fromYuan(50);
    in.description = QStringLiteral("店庆");
    in.paymentKind = QStringLiteral("现金付款");
    in.staffId = 1;
    in.handlingStaffId = 1;
    in.date = Clock::today();
    return in;
}

double byHand(Database &db, const QVector<qint64> &ids, const TopUpInput &in)
{
    QElapsedTimer t;
    t.start();
    // The rules run each member under runOperation: the same transaction runner, with the operation's key.
    for (qint64 id : ids) {
        const QString key = newOperationKey();
        runInTransaction(db, [&] {
            bench::topUpStatementsByHand(db, id, in);
            bench::insertOperationKey(db, key);
        });
    }
    return t.nsecsElapsed() / 1e6;
}

double throughRules(Database &db, const QVector<qint64> &ids, const BatchTopUpInput &in, int *done)
{
    // The members as the window reads them when it opens, before its 确定.
    const QVector<BatchMember> members = batchMembers(db, ids);
    QElapsedTimer t;
    t.start();
    const BatchTopUpResult r = batchTopUp(db, members, in, Clock::today());
    *done = int(r.done.size());
    return t.nsecsElapsed() / 1e6;
}

// Members the top-up accepts: a card kind, not stopped or refunded, not expired, not a temporary customer.
QVector<qint64> seededMembers(Database &db, int count)
{
    Query q(db,
            QStringLiteral("SELECT id FROM hy WHERE cardkindno <> 0 AND COALESCE(sfyinchang, 0) NOT IN (2, 3) AND state <> 2 "
                           "AND (yxriqi IS NULL OR yxriqi >= :today) ORDER BY id LIMIT :n"),
            {{":today", db.toDb(Clock::today().addDays(1))}, {":n", count}});
    q.exec();
    QVector<qint64> ids;
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString seeded;
    bool memory = false;
    int blocks = 20;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--seeded" && i + 1 < args.size())
            seeded = QFileInfo(args[++i]).absoluteFilePath();
        else if (args[i] == u"--memory")
            memory = true;
        else if (args[i] == u"--blocks" && i + 1 < args.size())
            blocks = qMax(2, args[++i].toInt());
    }
    const QString folder = memory && QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(folder + QStringLiteral("/hy_bench_topup_XXXXXX"));
    QString location;
    if (!seeded.isEmpty()) {
        location = dir.filePath(QStringLiteral("shop.db"));
        if (!QFile::copy(seeded, location)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(seeded));
            return 1;
        }
    } else {
        // A new shop's database, made as the program makes it on a first start.
        location = dir.filePath(QStringLiteral("fresh.db"));
        Database make(QStringLiteral("bench_make"));
        QString error;
        if (!make.openSqlite(location, true, &error)) {
            std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(location), qPrintable(error));
            return 1;
        }
        schema::createInstalledDatabase(make);
    }
    QString error;
    auto shop = bench::Shop::start(location, &error);
    if (!shop) {
        std::fprintf(stderr, "database did not start: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = shop->db();
    constexpr int kMembers = 1000;
    QVector<qint64> handIds, ruleIds, bonusIds;
    qint64 kind = 0;
    if (seeded.isEmpty()) {
        kind = insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing) VALUES ('金卡')"));
        handIds = addMembers(db, kMembers, 0, kind);
        ruleIds = addMembers(db, kMembers, kMembers, kind);
        bonusIds = addMembers(db, kMembers, 2 * kMembers, kind);
    } else {
        const QVector<qint64> ids = seededMembers(db, 3 * kMembers);
        if (ids.size() < 3 * kMembers) {
            std::fprintf(stderr, "the seeded shop has too few members for a top-up\n");
            return 1;
        }
        handIds = ids.mid(0, kMembers);
        ruleIds = ids.mid(kMembers, kMembers);
        bonusIds = ids.mid(2 * kMembers, kMembers);
        Query k(db, QStringLiteral("SELECT MIN(id) FROM hycard"));
        k.exec();
        k.next();
        kind = k.value(0).toLongLong();
    }
    exec(db, QStringLiteral("INSERT INTO chongmoneygz (xiaxian, shangxian, zengsong, cardkindno) VALUES (:l, :u, :g, :k)"),
         {{":l", Money::fromYuan(500).toDb()}, {":u", Money::fromYuan(-1).toDb()}, {":g", Money::fromYuan(50).toDb()}, {":k", kind}});

    BatchTopUpInput typed;
    typed.common = common();
    typed.vouchers = typed.common.vouchers;
    BatchTopUpInput ruled = typed;
    ruled.vouchers.reset();
    ruled.table = TopUpBonusTable::Fixed;

    // Short blocks, the order of the sides turning each block, so the disk's warm-up and a busy moment of the
    // machine weigh on every side alike.
    std::vector<double> hand, rules, bonus;
    int done = 0, doneBonus = 0, n = 0;
    const int per = kMembers / blocks;
    for (int b = 0; b < blocks; ++b) {
        const int from = b * per;
        auto handBlock = [&] { hand.push_back(byHand(db, handIds.mid(from, per), typed.common) * 1000.0 / per); };
        auto ruleBlock = [&] {
            rules.push_back(throughRules(db, ruleIds.mid(from, per), typed, &n) * 1000.0 / per);
            done += n;
        };
        auto bonusBlock = [&] {
            bonus.push_back(throughRules(db, bonusIds.mid(from, per), ruled, &n) * 1000.0 / per);
            doneBonus += n;
        };
        if (b % 2 == 0) {
            handBlock();
            ruleBlock();
            bonusBlock();
        } else {
            bonusBlock();
            ruleBlock();
            handBlock();
        }
    }
    // Paired: each block's rules time over the same block's by-hand time, the median of those.
    std::vector<double> rulePairs, bonusPairs;
    for (size_t i = 0; i < hand.size(); ++i) {
        rulePairs.push_back(rules[i] / hand[i]);
        bonusPairs.push_back(bonus[i] / hand[i]);
    }
    const bench::Figures h = bench::summarise(hand);
    const bench::Figures r = bench::summarise(rules);
    const bench::Figures g = bench::summarise(bonus);
    std::printf("batch top-up of %d members, one transaction each, %d alternated blocks (%s, %s, %s)\n", blocks * per, blocks,
                db.backend() == Backend::Sqlite ? "SQLite" : "PostgreSQL", seeded.isEmpty() ? "fresh database" : "seeded shop",
                memory ? "in memory" : "on disk");
    std::printf("  written by hand:                 min %8.1f med %8.1f us per top-up\n", h.minMs, h.medianMs);
    std::printf("  through the rules:               min %8.1f med %8.1f us  (%d booked)  paired ratio %.2f (target <= 1.50)\n", r.minMs, r.medianMs,
                done, bench::median(rulePairs));
    std::printf("  through the rules, rule bonus:   min %8.1f med %8.1f us  (%d booked)  paired ratio %.2f\n", g.minMs, g.medianMs, doneBonus,
                bench::median(bonusPairs));
    return done == blocks * per && doneBonus == blocks * per ? 0 : 1;
}
