#pragma once

#include "records/viewerquery.h"

#include <QDate>

namespace hy {

class Database;

// "会员消费统计": per member who paid a checkout in the period, the stored-value card's statement. One
// statement; each source (checkouts in and before the period, the money ledger in and before it, transfers
// in and before it) is summed per member in its own subquery before the join, so no sum multiplies another.
//
// - The period runs from the start day at 00:00:00 to before the day after the end day.
// - Balances are built from the money paid (sfmoney), so top-up bonuses stay out.
// - A card refund ("会员退卡") is money paid out: it lowers the balance figures by its sfmoney and is neither
//   a top-up nor a voucher credit.
// - A transfer moves its amount and vouchers from the payer's figures to the receiver's; it is no top-up.
// - The opening figures exist for members with a ledger row or a transfer before the start (empty
//   otherwise); the closing figures count a missing one as 0.
//
// Fields: id, MINGCHENG, CARDNO, BKRIQI, DIZHI, DIANHUA, QICHUYUE, QICHUDAIJINQ, ZONGXF, XIANJINXF,
// CHUZHIKAXF, XINYONGKAXF, DAIJINQUANXF, ZCHONGZHI, ZDAIJQ, QIMOYUE, QIMODAIJQ.
class MemberStatement {
public:
    // card (trimmed): only the member whose card number equals it, letter case ignored; empty: every member.
    static BuiltQuery query(const Database &db, const QDate &from, const QDate &to, const QString &card);
    static QString orderBy() { return QStringLiteral("CARDNO, id"); }
};

} // namespace hy
