#pragma once

#include "core/db.h"
#include "core/money.h"
#include "core/quantity.h"
#include "core/smsqueue.h"
#include "members/memberdesk.h"
#include "sales/productinfo.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

namespace hy {

class IniStore;

// The kinds of counted-goods ledger rows (chongsp.shuoming).
inline const QString kCountedBought = QStringLiteral("会员充次");
inline const QString kCountedConsumed = QStringLiteral("会员消费预存商品");
inline const QString kCountedRefunded = QStringLiteral("会员退卡");

// Ledger quantities hold two decimals.
Quantity roundedQuantity(Quantity quantity);
// The shortest text of a quantity ("10", "0.06").
QString quantityText(Quantity quantity);

// What a member holds of one goods (at one unit price, or of all prices together).
struct HeldGoods {
    qint64 goodsId = 0;
    QString name;    // sp.mingcheng
    QString unit;    // danwei
    QString spec;    // guige
    QString barcode; // xinghao
    QString type;    // splx
    Money unitPrice; // danjia of the group (0 for the whole-goods view)
    Quantity remaining;
    bool isService() const { return type == kService; }
};

// The counted-goods ledger of the members (table chongsp): what each member still holds, by goods and unit
// price (the groups buying, consumption and the refund work on) or by goods alone (the stored-goods view).
class CountedGoodsLedger {
public:
    enum class Grouping {
        Buying,      // every row, by goods and unit price
        Consumption, // an empty price counts as 0, rows with a negative price left out
        Refund,      // the refund's own rows left out
    };

    explicit CountedGoodsLedger(const Database &db) : m_db(db) {}

    // The held groups (remaining above 0 after rounding), ordered by goods id and price; goodsId 0: all goods.
    QVector<HeldGoods> heldByPrice(qint64 memberId, Grouping grouping, qint64 goodsId = 0) const;
    // The stored-goods view: by goods only, refund rows left out.
    QVector<HeldGoods> heldByGoods(qint64 memberId) const;
    // The same as a list query for the shared grid (columns id, mingcheng, danwei, guige, xinghao, tempsl).
    static QString heldByGoodsSql(const Database &db);
    // The sum of every row of one goods of the member (the purchase-delete check).
    Quantity remainingOfGoods(qint64 memberId, qint64 goodsId) const;

private:
    const Database &m_db;
};

// The outcome every counted-goods operation gives the window.
struct CountedOutcome {
    enum class Status {
        Done,
        Refused, // a rule said no: message; nothing written
        Failed,  // a database failure: rolled back; message is the operation's failure text
    };
    Status status = Status::Failed;
    DbError::Kind kind = DbError::Kind::Other; // of a refusal or failure
    QString message;
    QString detail; // the database's own text of a failure
    bool ok() const { return status == Status::Done; }
};

// ---- buying uses ("会员充次") ----

// "    数量：": a number above 0 whose value to one decimal is not 0 ("0.04" no, "0.06" yes); kept with two
// decimals. nullopt: "请填写正确的充次数量".
std::optional<Quantity> parsePurchaseQuantity(const QString &text);
// "消费金额：" as the window shows its figures: text that is no number counts as 0; two decimals.
Money purchaseAmountOrZero(const QString &text);
// "消费金额：" before it is saved: empty when it may be (an empty box is 0), "消费金额超出范围，请填写正确的消费金额"
// for a figure beyond the money range, "请填写正确的消费金额" for a text that is no amount.
QString purchaseAmountRefusal(const QString &text);
// danjia = amount / quantity, to the cent (halves away from zero), exact.
Money countedUnitPrice(Money amount, Quantity quantity);
// "职员提成：" = amount × CountedTopUpCommission / 100, to the cent.
Money countedPurchaseCommission(Money amount, Rate percent);

struct CountedPurchaseInput {
    qint64 memberId = 0;
    qint64 goodsId = 0;
    Quantity quantity;
    Money amount;
    qint64 staffId = 0;         // zyid, "会籍顾问："
    qint64 handlingStaffId = 0; // JingBR, "经办人："
    QDate date;
    Quantity remainingBefore; // the uses the member held of the goods when it was picked ("[剩余次数]")
};

struct CountedPurchaseDone {
    qint64 rowId = 0;
    MemberRecord member;
    ProductInfo goods;
    CountedPurchaseInput input;
    Money unitPrice;
    Money commission;
    QString staffName;
};

struct CountedPurchaseOutcome : CountedOutcome {
    CountedPurchaseDone done;
};

// One transaction: the stock of goods that are not services lowered by the quantity (it may go below 0:
// the window asked), and the "会员充次" row. Never throws.
CountedPurchaseOutcome buyCountedUses(Database &db, const CountedPurchaseInput &input);

// The stock question before the purchase: stock goods whose stock is below the quantity.
bool purchaseExceedsStock(const ProductInfo &goods, Quantity quantity);

QHash<QString, QString> countedPurchaseReceiptVariables(const CountedPurchaseDone &done);
// cc / ccinfo to the member's phone. Throws DbError when the queue cannot be written.
SmsQueued queueCountedPurchaseMessage(Database &db, const IniStore &settings, const CountedPurchaseDone &done);

// ---- counted consumption ("会员计次消费") ----

// One line of a consumption: uses of one held group, with the line dialog's staff and commissions (the
// dialog applied the card-checkout factor; nothing applies it again).
struct ConsumptionLine {
    HeldGoods held; // the group the uses come off, its remaining before this consumption
    Quantity quantity;
    std::array<qint64, 3> staffIds{};
    std::array<Money, 3> commissions{};

    Quantity remainingAfter() const { return roundedQuantity(held.remaining - quantity); }
    Money amount() const;
};

// The lines of a consumption while the window is open, keyed by goods and unit price.
class ConsumptionDraft {
public:
    // A line dialog's result for a held group: a new line, or more uses on the line of the same group
    // (staff 1 to 3 replaced, commissions added). Returns the refusal text, empty when taken.
    QString add(const HeldGoods &held, Quantity quantity, const std::array<qint64, 3> &staffIds, const std::array<Money, 3> &commissions);
    void remove(int index);
    int indexOf(qint64 goodsId, Money unitPrice) const;

    const QVector<ConsumptionLine> &lines() const { return m_lines; }
    Quantity totalQuantity() const;
    Money totalAmount() const;

private:
    QVector<ConsumptionLine> m_lines;
};

inline QString consumptionQuantityRefusal() { return QStringLiteral("请填写正确的充次数量"); }
inline QString consumptionShortRefusal() { return QStringLiteral("会员剩余该商品数量不足，不能进行消费"); }

struct ConsumptionInput {
    qint64 memberId = 0;
    QVector<ConsumptionLine> lines;
    QString remark;
    QDate date;
    qint64 handlingStaffId = 0; // 0: nobody chosen, stored as -1
};

struct ConsumptionDone {
    qint64 headId = 0;
    MemberRecord member;
    ConsumptionInput input; // lines with the remaining uses as the ledger held them at the commit
};

struct ConsumptionOutcome : CountedOutcome {
    ConsumptionDone done;
};

// One transaction: the lines checked against the ledger as it is now, the head chongspz and one
// "会员消费预存商品" row per line carrying the head's id. No stock moves. Never throws.
ConsumptionOutcome commitConsumption(Database &db, const ConsumptionInput &input);

// The receipt "会员冲次消费": its variables and one row per line.
QHash<QString, QString> consumptionReceiptVariables(const ConsumptionDone &done, const QString &branchName);
QList<QHash<QString, QString>> consumptionReceiptRows(const QVector<ConsumptionLine> &lines);
// Per line: the low-uses copy (remaining at most the threshold, "请及时充值" after the time) and the plain
// message. Returns what was queued, in order. Throws DbError when the queue cannot be written.
QVector<SmsQueued> queueConsumptionMessages(Database &db, const IniStore &settings, const ConsumptionDone &done);

// ---- the record windows' deletes ----

inline QString countedDeleteShortRefusal() { return QStringLiteral("商品不足，不能进行删除"); }
inline QString countedDeleteFailedText() { return QStringLiteral("删除失败"); }

// A "会员充次" row: refused when the member's rows of the goods sum to less than its quantity; otherwise
// the stock of goods back and the row deleted, in one transaction.
CountedOutcome deleteCountedPurchase(Database &db, qint64 rowId);
// A "会员消费预存商品" row: its head's total lowered by the row's quantity, or the head deleted with its
// last row; no stock moves.
CountedOutcome deleteConsumptionRow(Database &db, qint64 rowId);

// The record windows' lists (SELECTs for the shared grid; the member id bound as :id, the kind as :k).
QString countedPurchaseRecordsSql();
QString consumptionRecordsSql();

} // namespace hy
