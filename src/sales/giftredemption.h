#pragma once

#include "core/dbfailure.h"
#include "core/points.h"

#include <QDateTime>
#include <QString>

namespace hy {

class Database;

// Gift redemption for points (Txs_zp_frm): one dhsp row, the member's points lowered, one unit of a stocked
// gift off the stock, in one transaction.
struct GiftRedemption {
    qint64 memberId = 0; // hy.id (hybianhao)
    QString cardno;
    QString memberName;
    qint64 productId = 0; // sp.id (spbianhao)
    QString productName;
    QString pointsText; // 消费积分 as typed
    QDateTime date;     // riqi
    QString note;       // bz
};

// Checks "确定" in its order before anything is written: no gift "请选择赠送的商品"; points that are not a
// number or below 0 "消费积分不能为负数，请填写正确的消费积分"; points above the member's as shown
// "该会员积分不足，不能兑换该商品". Empty when the redemption may be booked.
QString giftRedemptionRefusal(const GiftRedemption &r, Points pointsShown);

// Books it. The member's points are lowered only while they still cover the points used, and exactly one
// member row (and for goods one product row) must change; otherwise everything is rolled back. Returns an
// empty text, or what the operator reads: a refusal ("该会员积分不足，不能兑换该商品"), or the failure's text for
// its kind ("添加失败" for another); *failure tells the kind.
QString redeemGift(Database &db, const GiftRedemption &r, SaveFailure *failure = nullptr);

} // namespace hy
