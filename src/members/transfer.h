#pragma once

#include "core/db.h"
#include "core/money.h"
#include "core/smsqueue.h"

#include <QDate>
#include <QString>

namespace hy {

class IniStore;

// One side of a balance transfer as the window shows it.
struct TransferSide {
    qint64 id = 0; // hy.id; 0: no member chosen
    QString cardno;
    QString name;
    Money balance;  // ye as shown
    Money vouchers; // DaiJQ as shown
    QString phone;
};

struct TransferInput {
    TransferSide payer;
    TransferSide receiver;
    Money amount;   // jine
    Money vouchers; // DaiJQ moved
    QString remark;
    QDate date;
};

struct TransferDone {
    qint64 rowId = 0;
    TransferInput input; // the sides' balances and vouchers as read inside the transaction
    Money payerBalanceAfter;
    Money receiverBalanceAfter;
};

struct TransferOutcome {
    enum class Status { Done, Refused, Failed } status = Status::Failed;
    DbError::Kind kind = DbError::Kind::Other; // of a refusal or failure
    QString message;                           // the refusal, or the failure's text for its kind ("转账失败" for another)
    QString detail;
    TransferDone done;
    bool ok() const { return status == Status::Done; }
};

// "确定"'s checks in their order against the balances shown; the refusal text, or empty.
// An amount or voucher figure beyond the money range, or one that would take the receiver beyond it.
QString transferTooLargeText();
// A typed transfer figure: rounded to cents, 0 when it is no number, beyond the range when it is too large.
Money typedTransferAmount(const QString &text);
QString transferRefusal(const TransferInput &input);
// The warnings on leaving the amount and voucher boxes (empty when none).
QString transferAmountWarning(Money amount, Money payerBalance);
QString transferVoucherWarning(Money vouchers, Money payerVouchers);

// One transaction: both members read afresh and the checks run again on what they hold now, the
// changehymoney row with those balances, ye and DaiJQ of both changed (empty counting as 0) and the new
// balances read back. Never throws.
TransferOutcome commitTransfer(Database &db, const TransferInput &input);

// zz / zzinfo to the payer's phone and, when the receiver's phone has more than 10 characters, the same
// text to it. Returns how many were queued. Throws DbError when the queue cannot be written.
int queueTransferMessages(Database &db, const IniStore &settings, const TransferDone &done);

// The receiver picker's list: members with a card whose name, card number or pinyin initials contain the
// typed text literally (every such member when it is empty). Binds :text when needed.
QString transferPickerSql(const Database &db, const QString &typed, Params *params);

} // namespace hy
