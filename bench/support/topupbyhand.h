#pragma once
// The top-up rules' two statements written by hand, kept prepared as the rules keep theirs: the balance
// change returning the member (held to the money range, as the rules hold it), and the ledger row from what
// it returned. Inside the caller's transaction.

#include "core/db.h"
#include "core/storedtotals.h"
#include "members/memberdesk.h"
#include "members/topup.h"

namespace hy::bench {

inline void topUpStatementsByHand(Database &db, qint64 memberId, const TopUpInput &in)
{
    Query update(db,
                 QStringLiteral("UPDATE hy SET ye = COALESCE(ye, 0) + :credited, DaiJQ = COALESCE(DaiJQ, 0) + :vouchers WHERE id = :id AND ")
                     + staysInMoneyRange(QStringLiteral("ye"), QStringLiteral(":credited")) + QStringLiteral(" AND ")
                     + staysInMoneyRange(QStringLiteral("DaiJQ"), QStringLiteral(":vouchers")) + QStringLiteral(" RETURNING ") + memberColumnList(),
                 {{":credited", in.credited.toDb()}, {":vouchers", in.vouchers.toDb()}, {":id", memberId}}, Reuse::Prepared);
    update.exec();
    if (!update.next())
        throw DbError(QStringLiteral("by hand: the member's top-up leaves the range"));
    const MemberRecord m = memberFromQuery(update);
    update.raw().finish();
    insertReturningId(db,
                      QStringLiteral("INSERT INTO hychongmoney (hybianhao, hycardno, cardkindno, riqi, sfmoney, czmoney, shuoming, bz, fkfangshi, "
                                     "zyid, zytc, JingBR, DaiJQ) VALUES (:id, :card, :kind, :riqi, :paid, :credited, :desc, :remark, :pay, "
                                     ":staff, :commission, :handling, :vouchers)"),
                      {{":id", m.id},
                       {":card", m.cardno},
                       {":kind", m.cardkindno},
                       {":riqi", db.toDb(in.date)},
                       {":paid", in.paid.toDb()},
                       {":credited", in.credited.toDb()},
                       {":desc", in.description},
                       {":remark", in.remark},
                       {":pay", in.paymentKind},
                       {":staff", in.staffId},
                       {":commission", in.commission.toDb()},
                       {":handling", in.handlingStaffId},
                       {":vouchers", in.vouchers.toDb()}},
                      Reuse::Prepared);
}

} // namespace hy::bench
