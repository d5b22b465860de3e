#pragma once

#include "core/db.h"
#include "core/money.h"
#include "sales/countedgoods.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace hy {

// What the refund pays back for one held group (goods and unit price).
struct RefundGoods {
    qint64 goodsId = 0;
    Money unitPrice;
    Money refunded; // "实退金额"
};

struct CardRefundInput {
    qint64 memberId = 0;
    // "卡内余额：" as the window showed it: the stored-value part was typed against it, so a refund whose card
    // balance changed since (another counter moved or spent it) writes nothing.
    Money shownBalance;
    Money storedRefund; // "退还卡内余额："
    QVector<RefundGoods> goods;
    qint64 staffId = 0; // "经 办 人："
    QString staffName;
    QString remark;
    QDate date;
};

// The refund's figures as written: the goods part and the total are computed from the rows, never taken
// from a box.
struct CardRefundDone {
    MemberRecord member;
    Money goodsRefund; // SFCongCYE
    Money total;       // SFZongJE
    QVector<HeldGoods> held;
    QVector<Money> refunded; // per held group, in the order of held
};

struct CardRefundOutcome {
    enum class Status { Done, Refused, Failed } status = Status::Failed;
    DbError::Kind kind = DbError::Kind::Other; // of a refusal or failure
    QString message;                           // the refusal, or the failure's text for its kind ("退卡失败" for another)
    QString detail;
    CardRefundDone done;
    bool ok() const { return status == Status::Done; }
};

// "实退金额" and "退还卡内余额：" as typed: empty is 0; otherwise an amount of at least 0, kept to the cent. No
// value, with the refusal to show, for a figure beyond the money range (cardRefundTooLargeText), a negative
// one ("退还金额不能为负数") or text that is no amount ("请填写正确的退还金额").
struct RefundEntry {
    std::optional<Money> value;
    QString refusal;
};
RefundEntry refundAmount(const QString &text);
// A part or the total of a refund beyond the money range.
QString cardRefundTooLargeText();
// The card's balance is no longer the one the window showed.
QString cardBalanceChangedText();
// The goods refund shown in "总退还余额：": the sum of the rows plus the stored-value refund.
Money refundTotal(const QVector<RefundGoods> &goods, Money storedRefund);

// The refund in one transaction: the HuiYTK row, one "会员退卡" ledger row per held group (every group
// the member holds now, with its refunded amount by goods and price) with stock back for goods, the
// hychongmoney row, the card state 3 and the log row "会员卡操作". ye and DaiJQ stay. Refused, with nothing
// written, when the balance read inside the transaction is not input.shownBalance. Never throws.
CardRefundOutcome commitCardRefund(Database &db, const CardRefundInput &input);

// The refund list of the records window: refunds joined with their member and handling staff, in the
// parts a record list is built from (its output columns, its FROM, the refund day the range compares).
struct CardRefundRecordsQuery {
    QString select;
    QString from;
    QString dateColumn;
};
CardRefundRecordsQuery cardRefundRecordsQuery();

// The info window's goods: what the member held before the refund, by goods and price, with the amount
// the refund paid back for each.
struct RefundedGoods {
    HeldGoods held;
    Money refunded;
};
QVector<RefundedGoods> refundedGoods(const Database &db, qint64 memberId);

} // namespace hy
