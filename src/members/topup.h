#pragma once

#include "core/db.h"
#include "core/smsqueue.h"
#include "core/money.h"
#include "members/memberdesk.h"
#include "members/memberrules.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

namespace hy {

class IniStore;

// What the operator typed for a top-up amount box, checked: an amount above 0 with at most two decimals.
struct AmountEntry {
    std::optional<Money> value;
    QString refusal; // the message when value is empty
};
// "实际交付：" ("请填写交付金额" when blank) and "充值金额：" ("请填写充值金额" when blank).
AmountEntry parsePaidAmount(const QString &text);
AmountEntry parseCreditedAmount(const QString &text);
// "赠送金额(代金券)：": blank is 0; otherwise an amount of at least 0 with at most two decimals.
AmountEntry parseVoucherAmount(const QString &text);

// The refusal of a top-up that would take the member's balance or vouchers beyond the money range.
inline QString topUpTotalTooLargeText() { return QStringLiteral("充值后会员余额超出范围，不能充值"); }

// The amount typed in "实际交付：" as the other boxes follow it while typing: text that is not a number counts as 0.
Money typedAmountOrZero(const QString &text);
// "职员提成：": the paid amount times the top-up commission rate (a percentage), to the cent.
Money topUpCommission(Money paid, Rate ratePercent);
// The voucher a rule bonus grants for the paid amount, written with two decimals like every ledger amount.
Money bonusVoucher(const TopUpBonus &bonus, Money paid);

// One top-up as the window hands it over. The member's card, card kind and balances are read again inside
// the transaction; nothing typed or shown earlier stands in for them.
struct TopUpInput {
    qint64 memberId = 0;
    Money paid;                 // sfmoney
    Money credited;             // czmoney, added to hy.ye
    Money vouchers;             // DaiJQ, added to hy.DaiJQ
    Money commission;           // zytc
    QString description;        // shuoming
    QString remark;             // bz
    QString paymentKind;        // fkfangshi: "现金付款" or "银行卡结账"
    qint64 staffId = 0;         // zyid, "会籍顾问：" (0: none chosen)
    qint64 handlingStaffId = 0; // JingBR, "经办人："
    QDate date;                 // riqi
};

// A committed top-up: the member as it stood inside the transaction, before the change.
struct TopUpDone {
    qint64 ledgerId = 0;
    MemberRecord member;
    TopUpInput input;
    Money balanceBefore;
    Money balanceAfter;
    Money vouchersBefore;
    Money vouchersAfter;
};

struct TopUpOutcome {
    enum class Status {
        Done,
        Refused, // the member or the amounts do not allow it: message says why; nothing written
        Failed,  // a database failure: rolled back; message the text for its kind ("充值失败" for another)
    };
    Status status = Status::Failed;
    DbError::Kind kind = DbError::Kind::Other; // of a refusal or failure
    QString message;
    QString detail; // the database's own text of a failure
    TopUpDone done;
    bool ok() const { return status == Status::Done; }
};

// One top-up in one transaction: the member row read again and its card-state guards tested there, one
// hychongmoney row, and hy.ye / hy.DaiJQ raised by exactly the ledger's amounts. Never throws. With ruleBonus
// the vouchers and the description are the bonus the rules of that table give for the amount paid and the
// member's card kind, looked up inside the transaction; without it the input's vouchers are booked.
TopUpOutcome commitTopUp(Database &db, const TopUpInput &input, const QDate &today, const std::optional<TopUpBonusTable> &ruleBonus = std::nullopt);

// The batch top-up: the same amounts for every member. With vouchers left empty each member gets the bonus
// of the rules of the given table for the member's own card kind (and its description); typed vouchers go
// to every member as they are, with the typed description.
struct BatchTopUpInput {
    TopUpInput common; // memberId unused
    std::optional<Money> vouchers;
    TopUpBonusTable table = TopUpBonusTable::Fixed;
};
// One member of a batch as the operator selected it: named by what was read when the batch was opened (a
// failure line never depends on reading the member again from a server that is away), with the key its
// top-up is booked under on every press of the window.
struct BatchMember {
    qint64 id = 0;
    QString cardno;
    QString name;
    QString operationKey;
    bool commitUnknown = false; // its last commit was left unknown: its key is asked before it is tried again
};
// The members as selected, each read once and given its key.
QVector<BatchMember> batchMembers(Database &db, const QVector<qint64> &memberIds);

struct BatchTopUpResult {
    QVector<TopUpDone> done;
    // Members whose earlier unknown commit was found saved by its key: not booked again.
    QVector<BatchMember> foundBooked;
    struct Failure {
        BatchMember member; // commitUnknown set when this commit was left unknown
        DbError::Kind kind = DbError::Kind::Other;
        QString message; // the text for its kind (the refusal's own; "充值失败" for another)
        QString detail;  // the database's own text
    };
    QVector<Failure> failed;
    int unknownCount() const;
    // Each member not simply topped up, named with its outcome, and how many were topped up, not topped up,
    // and cannot be known; "充值失败" first when any failed. Empty when every member was topped up now.
    QString reportText() const;
};
// One transaction per member, in the given order, under the member's key; a failure keeps the members already
// done and the batch goes on with the next. A member whose earlier commit was left unknown is first looked up
// by its key: found, it is not booked again; not found, it is booked under the same key; still unknown, it
// fails so again and is not booked. progress(index, count, outcome) runs after each member (after its
// commit when it succeeded; a member not booked now passes an outcome that is not ok), so the caller prints
// and queues messages member by member.
BatchTopUpResult batchTopUp(Database &db, const QVector<BatchMember> &members, const BatchTopUpInput &input, const QDate &today,
                            const std::function<void(int index, int count, const TopUpOutcome &outcome)> &progress = {});

// The receipt "会员充值" of a committed top-up: the variables of its template.
QHash<QString, QString> topUpReceiptVariables(const TopUpDone &done, const QString &staffName);

// The member's top-up message (SMSInfo/cz, template SMSInfo/czinfo), queued after the commit when switched on
// and the member has a phone. Throws DbError when the queue cannot be written.
SmsQueued queueTopUpMessage(Database &db, const IniStore &settings, const TopUpDone &done);

} // namespace hy
