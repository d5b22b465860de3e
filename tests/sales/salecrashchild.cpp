// The crash test's child: books member sales and top-ups on the shop of a program folder, in a loop, until
// it is killed. It says "ready" once the loop runs, and "sale <id>" or "top-up <id>" once each operation has
// committed. Every operation is one transaction; a sale records its line count in xs.KeHZDH so the parent
// can tell a whole sale from a torn one.
#include "core/datamodule.h"
#include "core/db.h"
#include "core/helpers.h"
#include "members/memberdesk.h"
#include "members/memberrules.h"
#include "sales/membersalelines.h"
#include "sales/productinfo.h"
#include "sales/salecommit.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

using namespace hy;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    Tdm module(QString::fromLocal8Bit(argv[1]));
    if (module.DataModuleCreate() != Tdm::StartResult::Ok)
        return 3;
    Database &db = module.db();
    AutoUpgradeCardKind = true;
    QRandomGenerator rng(quint32(QByteArray(argv[2]).toUInt()));

    QVector<ProductInfo> products;
    {
        Query q(db, QStringLiteral("SELECT id FROM sp ORDER BY id"));
        q.exec();
        while (q.next())
            products << *loadProduct(db, q.value(0).toLongLong());
    }
    QVector<qint64> members;
    {
        Query q(db, QStringLiteral("SELECT id FROM hy ORDER BY id"));
        q.exec();
        while (q.next())
            members << q.value(0).toLongLong();
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    // Short pauses inside the transaction widen the windows in which a kill lands mid-sale.
    const CommitStepHook pause = [&rng](CommitStep) {
        if (rng.bounded(3) == 0)
            QThread::usleep(rng.bounded(1500));
    };
    for (;;) {
        const qint64 memberId = members.at(int(rng.bounded(int(members.size()))));
        const int op = int(rng.bounded(4));
        if (op == 3) {
            const Money amount = Money::fromYuan(1 + rng.bounded(200));
            qint64 row = 0;
            runInTransaction(db, [&] {
                row = insertReturningId(db,
                                        QStringLiteral("INSERT INTO hychongmoney (hybianhao, riqi, sfmoney, czmoney, shuoming) "
                                                       "VALUES (:id, :d, :m, :m2, '充值')"),
                                        {{":id", memberId},
                                         {":d", db.toDb(QDateTime::currentDateTime())},
                                         {":m", amount.toDb()},
                                         {":m2", amount.toDb()}});
                pause(CommitStep::Member);
                exec(db, QStringLiteral("UPDATE hy SET ye = COALESCE(ye, 0) + :m WHERE id = :id"), {{":m", amount.toDb()}, {":id", memberId}});
            });
            std::printf("top-up %lld\n", row);
            std::fflush(stdout);
            continue;
        }
        const MemberRecord member = *memberById(db, memberId);
        SaleRequest r;
        r.customer = {member.id, member.cardno, member.mingcheng, member.dianhua, member.dizhi, member.area, member.bkriqi};
        r.draft.route = SaleRoute::MemberSale;
        r.draft.rules = CardKindRules::load(db, member.cardkindno, SaleRoute::MemberSale, 0);
        const int scans = 1 + int(rng.bounded(6));
        for (int i = 0; i < scans; ++i)
            r.draft.addScanned(products.at(int(rng.bounded(int(products.size())))));
        r.head.amount = *checkedLineTotal(r.draft);
        r.head.points = r.draft.totals().points;
        r.head.pointsRule = pointsRuleText(r.draft.rules);
        r.head.buyDate = r.head.openedAt = QDateTime::currentDateTime();
        r.head.billNo = QString::number(r.draft.lines.size());
        const Money due = r.head.amount;
        if (op == 0) {
            r.payment = jzmxMemberCard(due);
        } else if (op == 1) {
            r.payment = jzmxCash(due, due + Money::fromYuan(5));
        } else {
            MixedAmounts a;
            a.voucher = qMin(member.DaiJQ, Money::fromYuan(5));
            a.card = qMin(member.ye, due - a.voucher);
            a.cash = due - a.voucher - a.card;
            r.payment = jzmxMixed(due, a, QString());
        }
        // A card that cannot pay is refused inside the transaction: nothing is written then.
        const SaleOutcome out = bookSale(db, r, RouteProfile::memberSale(), pause);
        if (out.committed()) {
            std::printf("sale %lld\n", out.result.saleId);
            std::fflush(stdout);
        }
    }
}
