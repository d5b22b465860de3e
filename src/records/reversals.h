#pragma once

#include "core/db.h"

#include <QString>

namespace hy {

// The deletes of the record viewers: each gives back exactly what its record took and removes the record,
// in one transaction with every statement checked. A DbError means nothing changed. The member is found by
// the id the record carries; a member that is gone is skipped and the record still goes.

// A sale or a return ("会员消费查看"): the member (xs.hybianhao) gets jifen − xs.jifen and ye + chuzhika,
// a sale's vouchers DaiJQ + daijinequan (a return never took vouchers); goods stock + each line's quantity
// (a return's negative quantity leaves stock again); services and the quick checkout's "快速消费" never
// moved stock and stay. Checkout, lines and head are deleted. The accumulated points the sale added go
// (LeiJJF − xs.LeiJJF); a card kind the sale raised goes back to the kind before while the member still
// holds the kind it gave (with the automatic upgrade on, to the kind the remaining accumulated points reach
// from there); a kind changed since stays, or with the automatic upgrade on follows the remaining points.
void deleteSale(Database &db, qint64 saleId);

// A checkout bill ("会员结账单"): the sale delete above for the bill's sale, the member found by
// xsjiezhang.hybianhao, plus the log row "删除账单，会员名称：" + name + ";会员卡号：" + card in the same
// transaction. A bill without its head still gives the balance and vouchers back and goes.
void deleteBill(Database &db, qint64 billId);
// "删除账单，会员名称：张三;会员卡号：0001"
QString billDeleteLogText(const QString &name, const QString &cardno);

// A top-up ("会员充值查询"): ye − czmoney, DaiJQ − the row's DaiJQ (a balance may go below 0); the row goes.
void deleteTopUp(Database &db, qint64 rowId);

// A gift redemption ("兑换积分查看"): jifen + xhjifen; stock + 1 only for goods (a service never moved).
void deleteRedemption(Database &db, qint64 rowId);

// A points grant ("赠送积分查看"): jifen − the row's jifen (may go below 0).
void deleteGrant(Database &db, qint64 rowId);

// The name of the quick checkout's own product, which keeps no stock.
inline QString quickCheckoutProductName() { return QStringLiteral("快速消费"); }

} // namespace hy
