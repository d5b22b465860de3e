// A batch top-up of 1 000 members through the top-up rules (member read again and guarded, ledger row,
// balance change, one transaction per member) against the same two statements written by hand, one
// transaction per member too (target: at most 1.5 times the hand-written time). A second figure runs the
// batch with each member's bonus looked up from the rules.
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/session.h"
#include "members/topup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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
    for (qint64 id : ids) {
        runInTransaction(db, [&] {
            exec(db,
                 QStringLiteral("INSERT INTO hychongmoney (hybianhao, hycardno, cardkindno, riqi, sfmoney, czmoney, shuoming, bz, fkfangshi, "
                                "zyid, zytc, JingBR, DaiJQ) VALUES (:id, :card, 1, :riqi, :paid, :credited, :desc, '', :pay, 1, :c, 1, :v)"),
                 {{":id", id}, {":card", QString::number(id)}, {":riqi", db.toDb(in.date)}, {":paid", in.paid.toDb()},
                  {":credited", in.credited.toDb()}, {":desc", in.description}, {":pay", in.paymentKind},
                  {":c", in.commission.toDb()}, {":v", in.vouchers.toDb()}});
            exec(db, QStringLiteral("UPDATE hy SET ye = COALESCE(ye, 0) + :c, DaiJQ = COALESCE(DaiJQ, 0) + :v WHERE id = :id"),
                 {{":c", in.credited.toDb()}, {":v", in.vouchers.toDb()}, {":id", id}});
        });
    }
    return t.nsecsElapsed() / 1e6;
}

double throughRules(Database &db, const QVector<qint64> &ids, const BatchTopUpInput &in, int *done)
{
    QElapsedTimer t;
    t.start();
    const BatchTopUpResult r = batchTopUp(db, ids, in, Clock::today());
    *done = int(r.done.size());
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Tdm module(dir.path());
    QString error;
    if (module.DataModuleCreate(&error) != Tdm::StartResult::Ok || login(module.db(), QStringLiteral("admin"), QString()) != LoginResult::Ok) {
        std::fprintf(stderr, "database did not start: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = module.db();
    const qint64 kind = insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing) VALUES ('金卡')"));
    exec(db, QStringLiteral("INSERT INTO chongmoneygz (xiaxian, shangxian, zengsong, cardkindno) VALUES (:l, :u, :g, :k)"),
         {{":l", Money::fromYuan(500).toDb()}, {":u", Money::fromYuan(-1).toDb()}, {":g", Money::fromYuan(50).toDb()}, {":k", kind}});
    constexpr int kMembers = 1000;
    const QVector<qint64> handIds = addMembers(db, kMembers, 0, kind);
    const QVector<qint64> ruleIds = addMembers(db, kMembers, kMembers, kind);
    const QVector<qint64> bonusIds = addMembers(db, kMembers, 2 * kMembers, kind);

    BatchTopUpInput typed;
    typed.common = common();
    typed.vouchers = typed.common.vouchers;
    BatchTopUpInput ruled = typed;
    ruled.vouchers.reset();
    ruled.table = TopUpBonusTable::Fixed;

    // Alternate the runs in halves so the disk's warm-up does not favour either side.
    double hand = 0, rules = 0, bonus = 0;
    int done = 0, doneBonus = 0, n = 0;
    for (int half = 0; half < 2; ++half) {
        const int from = half * kMembers / 2;
        hand += byHand(db, handIds.mid(from, kMembers / 2), typed.common);
        rules += throughRules(db, ruleIds.mid(from, kMembers / 2), typed, &n);
        done += n;
        bonus += throughRules(db, bonusIds.mid(from, kMembers / 2), ruled, &n);
        doneBonus += n;
    }
    std::printf("batch top-up of %d members, one transaction each (%s)\n", kMembers, db.backend() == Backend::Sqlite ? "SQLite" : "PostgreSQL");
    std::printf("  written by hand:                 %9.1f ms\n", hand);
    std::printf("  through the rules:               %9.1f ms  (%d booked)  ratio %.2f (target <= 1.50)\n", rules, done, rules / hand);
    std::printf("  through the rules, rule bonus:   %9.1f ms  (%d booked)  ratio %.2f\n", bonus, doneBonus, bonus / hand);
    return done == kMembers && doneBonus == kMembers ? 0 : 1;
}
