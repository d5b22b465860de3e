#include "members/transfer.h"

#include "core/dbfailure.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/storedtotals.h"
#include "members/memberguards.h"

namespace hy {

namespace {

const QString kNotEnoughMoney = QStringLiteral("会员卡内金额不足，不能进行相应的转入");
const QString kNotEnoughVouchers = QStringLiteral("会员代金券不足，不能进行相应的转入");

struct Refused {
    QString message;
};

// Moves money and vouchers on one member, only while the member holds what is taken (amount and vouchers
// negative for the payer); the balance and vouchers the change leaves. Nothing when the member holds too
// little: another counter spent it since the read.
std::optional<std::pair<Money, Money>> changeMember(Database &db, qint64 id, Money amount, Money vouchers)
{
    const bool taking = amount.isNegative() || vouchers.isNegative();
    // The receiver's totals as they are now stay inside the range.
    Query q(db,
            QStringLiteral("UPDATE hy SET ye = COALESCE(ye, 0) + :a, DaiJQ = COALESCE(DaiJQ, 0) + :v WHERE id = :id")
                + (taking ? QStringLiteral(" AND COALESCE(ye, 0) + :a >= 0 AND COALESCE(DaiJQ, 0) + :v >= 0")
                          : QStringLiteral(" AND ") + staysInMoneyRange(QStringLiteral("ye"), QStringLiteral(":a")) + QStringLiteral(" AND ")
                                + staysInMoneyRange(QStringLiteral("DaiJQ"), QStringLiteral(":v")))
                + QStringLiteral(" RETURNING ye, DaiJQ"),
            {{":a", amount.toDb()}, {":v", vouchers.toDb()}, {":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return std::pair{Money::fromDb(q.value(0)), Money::fromDb(q.value(1))};
}

} // namespace

QString transferTooLargeText() { return QStringLiteral("转账金额或代金券超出范围，请填写正确的金额"); }

Money typedTransferAmount(const QString &text)
{
    // A figure beyond the range stays beyond it, so the rule refuses it as too large rather than as 0.
    if (isBeyondMoneyRange(text))
        return Money::fromUnits(Money::kMaxUnits);
    return Money::parse(text.trimmed(), 4, true).value_or(Money()).rounded(2, Rounding::HalfAway);
}

QString transferRefusal(const TransferInput &in)
{
    // A transfer moves money from the payer to the receiver only: a negative one would take the receiver's
    // money without the receiver's password.
    if (!in.amount.inRange() || !in.vouchers.inRange() || !Money::checkedSum(in.receiver.balance, in.amount)
        || !Money::checkedSum(in.receiver.vouchers, in.vouchers))
        return transferTooLargeText();
    if (in.amount.isNegative() || in.vouchers.isNegative() || (in.amount.isZero() && in.vouchers.isZero()))
        return QStringLiteral("转账金额和代金券不能为负数，也不能都为0");
    if (in.amount > in.payer.balance)
        return kNotEnoughMoney;
    if (in.vouchers > in.payer.vouchers)
        return kNotEnoughVouchers;
    if (in.receiver.id != 0 && in.receiver.id == in.payer.id)
        return QStringLiteral("不能进行同卡转账");
    if (in.receiver.id == 0)
        return QStringLiteral("请输入正确的会员卡编号");
    return textEntryRefusal(QStringLiteral("备注"), in.remark, QStringLiteral("changehymoney"), QStringLiteral("bz"));
}

QString transferAmountWarning(Money amount, Money payerBalance) { return amount > payerBalance ? kNotEnoughMoney : QString(); }

QString transferVoucherWarning(Money vouchers, Money payerVouchers)
{
    return vouchers > payerVouchers ? QStringLiteral("会员卡内代金券不足，不能进行相应的转入") : QString();
}

TransferOutcome commitTransfer(Database &db, const TransferInput &input)
{
    TransferOutcome out;
    if (const QString refusal = transferRefusal(input); !refusal.isEmpty()) {
        out.status = TransferOutcome::Status::Refused;
        out.kind = DbError::Kind::Refused;
        out.message = refusal;
        return out;
    }
    try {
        runOperation(db, [&] {
            TransferDone d;
            d.input = input;
            // Both cards as they stand now, under the rule their windows checked: one stopped, refunded or
            // expired since takes or gives nothing.
            const QDate today = Clock::today();
            MemberRecord payer;
            MemberRecord receiver;
            if (const auto why = cardRefusalNow(db, input.payer.id, today, &payer))
                throw Refused{*why};
            if (const auto why = cardRefusalNow(db, input.receiver.id, today, &receiver))
                throw Refused{*why};
            d.input.payer.balance = payer.ye;
            d.input.payer.vouchers = payer.DaiJQ;
            d.input.receiver.balance = receiver.ye;
            d.input.receiver.vouchers = receiver.DaiJQ;
            // The payer's card may have paid something since the window opened.
            if (input.amount > payer.ye)
                throw Refused{kNotEnoughMoney};
            if (input.vouchers > payer.DaiJQ)
                throw Refused{kNotEnoughVouchers};
            racePoint(db, "transfer");
            d.rowId = insertReturningId(
                db,
                QStringLiteral("INSERT INTO changehymoney (fkhbh, fcardno, fjine, fDaiJQ, tkhbh, tcardno, tjine, tDaiJQ, jine, DaiJQ, bz, riqi) "
                               "VALUES (:f, :fc, :fj, :fd, :t, :tc, :tj, :td, :j, :d, :bz, :r)"),
                {{":f", input.payer.id},
                 {":fc", input.payer.cardno},
                 {":fj", payer.ye.toDb()},
                 {":fd", payer.DaiJQ.toDb()},
                 {":t", input.receiver.id},
                 {":tc", input.receiver.cardno},
                 {":tj", receiver.ye.toDb()},
                 {":td", receiver.DaiJQ.toDb()},
                 {":j", input.amount.toDb()},
                 {":d", input.vouchers.toDb()},
                 {":bz", input.remark},
                 {":r", db.toDb(input.date)}});
            // The payer first, taking only what is there: the check above still holds at the write.
            const auto payerAfter = changeMember(db, input.payer.id, -input.amount, -input.vouchers);
            if (!payerAfter)
                throw Refused{kNotEnoughMoney};
            const auto receiverAfter = changeMember(db, input.receiver.id, input.amount, input.vouchers);
            if (!receiverAfter) {
                // Not updated: the receiver's totals would leave the range, or the receiver is gone.
                if (ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy WHERE id = :id"), {{":id", input.receiver.id}}) == 1)
                    throw Refused{transferTooLargeText()};
                throw DbError::refused(QStringLiteral("转入的会员已在其他收银台删除，请核对后重新操作"));
            }
            d.payerBalanceAfter = payerAfter->first;
            d.receiverBalanceAfter = receiverAfter->first;
            out.done = d;
        });
        out.status = TransferOutcome::Status::Done;
    } catch (const Refused &r) {
        out.status = TransferOutcome::Status::Refused;
        out.kind = DbError::Kind::Refused;
        out.message = r.message;
    } catch (const DbError &e) {
        out.status = TransferOutcome::Status::Failed;
        setFailure(out, e, QStringLiteral("转账失败"));
    }
    return out;
}

int queueTransferMessages(Database &db, const IniStore &settings, const TransferDone &done)
{
    const TransferInput &in = done.input;
    const SmsValues values{{QStringLiteral("[转出会员姓名]"), in.payer.name},
                           {QStringLiteral("[转出会员卡号]"), in.payer.cardno},
                           {QStringLiteral("[转出前会员余额]"), smsMoneyText(in.payer.balance)},
                           {QStringLiteral("[转出后会员余额]"), smsMoneyText(done.payerBalanceAfter)},
                           {QStringLiteral("[转出金额]"), smsMoneyText(in.amount)},
                           {QStringLiteral("[转入会员姓名]"), in.receiver.name},
                           {QStringLiteral("[转入会员卡号]"), in.receiver.cardno},
                           {QStringLiteral("[转入前会员余额]"), smsMoneyText(in.receiver.balance)},
                           {QStringLiteral("[转入后会员余额]"), smsMoneyText(done.receiverBalanceAfter)},
                           {QStringLiteral("[时间]"), smsTimeText(Clock::now())}};
    if (QueueEventSms(db, settings, SmsEvent::Transfer, in.payer.phone, values) != SmsQueued::Queued)
        return 0;
    if (in.receiver.phone.size() <= 10)
        return 1;
    return QueueEventSms(db, settings, SmsEvent::Transfer, in.receiver.phone, values) == SmsQueued::Queued ? 2 : 1;
}

QString transferPickerSql(const Database &db, const QString &typed, Params *params)
{
    QString sql = QStringLiteral("SELECT id, cardno, mingcheng, cardkind, dianhua, dizhi, bkriqi, yxriqi, cardkindno, sfyinchang, ye, DaiJQ "
                                 "FROM hy WHERE COALESCE(cardkindno, 0) <> 0");
    const QString text = typed.trimmed();
    if (!text.isEmpty()) {
        sql += QStringLiteral(" AND (") + db.containsCondition(QStringLiteral("mingcheng"), QStringLiteral(":text")) + QStringLiteral(" OR ")
               + db.containsCondition(QStringLiteral("cardno"), QStringLiteral(":text")) + QStringLiteral(" OR ")
               + db.containsCondition(QStringLiteral("pinyin"), QStringLiteral(":text")) + u')';
        params->insert(QStringLiteral(":text"), Database::containsPattern(text));
    }
    return sql;
}

} // namespace hy
