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
    Money paid;       // sfmoney
    Money credited;   // czmoney, added to hy.ye
    Money vouchers;   // DaiJQ, added to hy.DaiJQ
    Money commission; // zytc
    QString description; // shuoming
    QString remark;      // bz
    QString paymentKind; // fkfangshi: "现金付款" or "银行卡结账"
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
TopUpOutcome commitTopUp(Database &db, const TopUpInput &input, const QDate &today,
                         const std::optional<TopUpBonusTable> &ruleBonus = std::nullopt);

// The batch top-up: the same amounts for every member. With vouchers left empty each member gets the bonus
// of the rules of the given table for the member's own card kind (and its description); typed vouchers go
// to every member as they are, with the typed description.
struct BatchTopUpInput {
    TopUpInput common; // memberId unused
    std::optional<Money> vouchers;
    TopUpBonusTable table = TopUpBonusTable::Fixed;
};
struct BatchTopUpResult {
    QVector<TopUpDone> done;
    struct Failure {
        qint64 memberId = 0;
        QString cardno;
        QString name;
        QString message;
    };
    QVector<Failure> failed;
    // "充值失败" with the members that failed and why, and how many were topped up.
    QString failureText() const;
};
// One transaction per member, in the given order; a failure keeps the members already done and the batch
// goes on with the next. progress(index, count, outcome) runs after each member (after its commit when it
// succeeded), so the caller prints and queues messages member by member.
BatchTopUpResult batchTopUp(Database &db, const QVector<qint64> &memberIds, const BatchTopUpInput &input, const QDate &today,
                            const std::function<void(int index, int count, const TopUpOutcome &outcome)> &progress = {});

// The receipt "会员充值" of a committed top-up: the variables of its template.
QHash<QString, QString> topUpReceiptVariables(const TopUpDone &done, const QString &staffName);

// The member's top-up message (SMSInfo/cz, template SMSInfo/czinfo), queued after the commit when switched on
// and the member has a phone. Throws DbError when the queue cannot be written.
SmsQueued queueTopUpMessage(Database &db, const IniStore &settings, const TopUpDone &done);

} // namespace hy
