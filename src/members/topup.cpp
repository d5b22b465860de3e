#include "members/topup.h"

#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/rounding.h"
#include "core/storedtotals.h"

#include <tuple>

namespace hy {

namespace {

const QString kFailed = QStringLiteral("充值失败");
const QString kPaidInvalid = QStringLiteral("实际交付应为大于0的金额，最多两位小数");
const QString kCreditedInvalid = QStringLiteral("充值金额应为大于0的金额，最多两位小数");
const QString kVouchersInvalid = QStringLiteral("赠送金额(代金券)应为不小于0的金额，最多两位小数");
const QString kPaidTooLarge = QStringLiteral("实际交付超出范围，请填写正确的实际交付金额");
const QString kCreditedTooLarge = QStringLiteral("充值金额超出范围，请填写正确的充值金额");
const QString kVouchersTooLarge = QStringLiteral("赠送金额(代金券)超出范围，请填写正确的赠送金额");

// A refusal found inside the transaction: rolls it back without a database error.
struct Refusal {
    QString message;
};

AmountEntry parseAmount(const QString &text, const QString &blank, const QString &invalid, const QString &tooLarge, bool zeroAllowed)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return zeroAllowed ? AmountEntry{Money(), {}} : AmountEntry{std::nullopt, blank};
    const TypedFigure typed = readTypedFigure(t, 2, false);
    if (typed.tooLarge)
        return {std::nullopt, tooLarge};
    if (!typed.value || (!zeroAllowed && typed.value->isZero()))
        return {std::nullopt, invalid};
    return {typed.value, {}};
}

bool hasTwoDecimalsAtMost(Money m) { return m.rounded(2, Rounding::Cut) == m; }

std::optional<QString> amountsRefusal(const TopUpInput &in)
{
    if (in.paid >= Money::fromUnits(Money::kMaxUnits))
        return kPaidTooLarge;
    if (in.paid <= Money() || !hasTwoDecimalsAtMost(in.paid))
        return kPaidInvalid;
    if (in.credited >= Money::fromUnits(Money::kMaxUnits))
        return kCreditedTooLarge;
    if (in.credited <= Money() || !hasTwoDecimalsAtMost(in.credited))
        return kCreditedInvalid;
    if (in.vouchers >= Money::fromUnits(Money::kMaxUnits))
        return kVouchersTooLarge;
    if (in.vouchers.isNegative() || !hasTwoDecimalsAtMost(in.vouchers))
        return kVouchersInvalid;
    if (in.commission.isNegative())
        return QStringLiteral("职员提成不能小于0");
    // The typed texts by the boxes' own rule, so the database never refuses them with its message.
    for (const auto &[caption, text, column] : {std::tuple{QStringLiteral("优惠说明"), in.description, QStringLiteral("shuoming")},
                                                std::tuple{QStringLiteral("备注说明"), in.remark, QStringLiteral("bz")}})
        if (QString why = textEntryRefusal(caption, text, QStringLiteral("hychongmoney"), column); !why.isEmpty())
            return why;
    return std::nullopt;
}

// The balance change and the ledger row of one member, inside the caller's transaction. The member is read
// by the update itself, which returns the row as it leaves it: its card state is checked on that (a refusal
// rolls the change back), and the receipt's figures come from it, also when another counter's sale changed
// the balance since the window opened. Only a bonus by the rule table, which depends on the card kind, reads
// the member before.
TopUpDone bookTopUp(Database &db, const TopUpInput &in, const QDate &today, const std::optional<TopUpBonusTable> &ruleBonus)
{
    TopUpDone done;
    done.input = in;
    if (ruleBonus) {
        const std::optional<MemberRecord> member = memberById(db, in.memberId);
        if (!member)
            throw Refusal{QStringLiteral("没有找到该会员")};
        const TopUpBonus bonus = GetTopUpBonus(db, in.paid, *ruleBonus, member->cardkindno);
        done.input.vouchers = bonusVoucher(bonus, in.paid);
        done.input.description = bonus.description;
    }
    const TopUpInput &b = done.input;
    racePoint(db, "top-up");
    // The balance and vouchers as they are now stay inside the range.
    Query update(db,
                 QStringLiteral("UPDATE hy SET ye = COALESCE(ye, 0) + :credited, DaiJQ = COALESCE(DaiJQ, 0) + :vouchers "
                                "WHERE id = :id AND ")
                     + staysInMoneyRange(QStringLiteral("ye"), QStringLiteral(":credited")) + QStringLiteral(" AND ")
                     + staysInMoneyRange(QStringLiteral("DaiJQ"), QStringLiteral(":vouchers")) + QStringLiteral(" RETURNING ")
                     + memberColumnList(),
                 {{":credited", b.credited.toDb()}, {":vouchers", b.vouchers.toDb()}, {":id", in.memberId}}, Reuse::Prepared);
    update.exec();
    if (!update.next()) {
        update.raw().finish();
        if (memberById(db, in.memberId))
            throw Refusal{topUpTotalTooLargeText()};
        throw Refusal{QStringLiteral("没有找到该会员")};
    }
    MemberRecord member = memberFromQuery(update);
    update.raw().finish();
    done.balanceAfter = member.ye;
    done.balanceBefore = done.balanceAfter - b.credited;
    done.vouchersAfter = member.DaiJQ;
    done.vouchersBefore = done.vouchersAfter - b.vouchers;
    // The member as it stood before the change, as the receipt and the message show it.
    member.ye = done.balanceBefore;
    member.DaiJQ = done.vouchersBefore;
    if (const auto refusal = cardStateRefusal(member, true, today))
        throw Refusal{*refusal};
    done.member = member;
    done.ledgerId = insertReturningId(
        db,
        QStringLiteral("INSERT INTO hychongmoney (hybianhao, hycardno, cardkindno, riqi, sfmoney, czmoney, shuoming, bz, fkfangshi, "
                       "zyid, zytc, JingBR, DaiJQ) VALUES (:id, :card, :kind, :riqi, :paid, :credited, :desc, :remark, :pay, "
                       ":staff, :commission, :handling, :vouchers)"),
        {{":id", member.id},
         {":card", member.cardno},
         {":kind", member.cardkindno},
         {":riqi", db.toDb(b.date)},
         {":paid", b.paid.toDb()},
         {":credited", b.credited.toDb()},
         {":desc", b.description},
         {":remark", b.remark},
         {":pay", b.paymentKind},
         {":staff", b.staffId},
         {":commission", b.commission.toDb()},
         {":handling", b.handlingStaffId},
         {":vouchers", b.vouchers.toDb()}},
        Reuse::Prepared);
    return done;
}

TopUpOutcome runOne(Database &db, const TopUpInput &in, const QDate &today, const std::optional<TopUpBonusTable> &ruleBonus)
{
    TopUpOutcome out;
    if (const auto refusal = amountsRefusal(in)) {
        out.status = TopUpOutcome::Status::Refused;
        out.kind = DbError::Kind::Refused;
        out.message = *refusal;
        return out;
    }
    try {
        runOperation(db, [&] { out.done = bookTopUp(db, in, today, ruleBonus); });
        out.status = TopUpOutcome::Status::Done;
    } catch (const Refusal &r) {
        out.status = TopUpOutcome::Status::Refused;
        out.kind = DbError::Kind::Refused;
        out.message = r.message;
    } catch (const DbError &e) {
        out.status = TopUpOutcome::Status::Failed;
        setFailure(out, e, kFailed);
    }
    return out;
}

} // namespace

AmountEntry parsePaidAmount(const QString &text)
{
    return parseAmount(text, QStringLiteral("请填写交付金额"), kPaidInvalid, kPaidTooLarge, false);
}

AmountEntry parseCreditedAmount(const QString &text)
{
    return parseAmount(text, QStringLiteral("请填写充值金额"), kCreditedInvalid, kCreditedTooLarge, false);
}

AmountEntry parseVoucherAmount(const QString &text)
{
    return parseAmount(text, {}, kVouchersInvalid, kVouchersTooLarge, true);
}

Money typedAmountOrZero(const QString &text) { return Money::parse(text.trimmed()).value_or(Money()); }

Money topUpCommission(Money paid, Rate ratePercent) { return ExactProduct(paid).timesPercent(ratePercent).roundedOrBound(2); }

Money bonusVoucher(const TopUpBonus &bonus, Money paid) { return bonus.voucherFor(paid); }

TopUpOutcome commitTopUp(Database &db, const TopUpInput &input, const QDate &today, const std::optional<TopUpBonusTable> &ruleBonus)
{
    return runOne(db, input, today, ruleBonus);
}

QString BatchTopUpResult::failureText() const
{
    QString text = kFailed;
    for (const Failure &f : failed)
        text += u'\n' + f.cardno + u' ' + f.name + QStringLiteral("：") + f.message;
    text += QStringLiteral("\n已充值%1位会员，未充值%2位会员").arg(done.size()).arg(failed.size());
    return text;
}

BatchTopUpResult batchTopUp(Database &db, const QVector<qint64> &memberIds, const BatchTopUpInput &input, const QDate &today,
                            const std::function<void(int, int, const TopUpOutcome &)> &progress)
{
    BatchTopUpResult result;
    std::optional<TopUpBonusTable> ruleBonus;
    TopUpInput in = input.common;
    if (input.vouchers)
        in.vouchers = *input.vouchers;
    else
        ruleBonus = input.table;
    for (int i = 0; i < memberIds.size(); ++i) {
        in.memberId = memberIds[i];
        const TopUpOutcome out = runOne(db, in, today, ruleBonus);
        if (out.ok()) {
            result.done.append(out.done);
        } else {
            BatchTopUpResult::Failure f;
            f.memberId = memberIds[i];
            f.message = out.message;
            try {
                if (const auto m = memberById(db, memberIds[i])) {
                    f.cardno = m->cardno;
                    f.name = m->mingcheng;
                }
            } catch (const DbError &) {
                // the failure itself is what the operator needs to see
            }
            result.failed.append(f);
        }
        if (progress)
            progress(i, int(memberIds.size()), out);
    }
    return result;
}

QHash<QString, QString> topUpReceiptVariables(const TopUpDone &done, const QString &staffName)
{
    const MemberRecord &m = done.member;
    const TopUpInput &in = done.input;
    return {
        {QStringLiteral("会员卡号"), m.cardno},
        {QStringLiteral("会员名称"), m.mingcheng},
        {QStringLiteral("会员地址"), m.dizhi},
        {QStringLiteral("电话"), m.dianhua},
        {QStringLiteral("办卡日期"), QString()},
        {QStringLiteral("描述"), m.area},
        {QStringLiteral("充值日期"), in.date.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("实际交付"), in.paid.toString(2)},
        {QStringLiteral("充值金额"), in.credited.toString(2)},
        {QStringLiteral("优惠说明"), in.description},
        {QStringLiteral("备注说明"), in.remark},
        {QStringLiteral("付款方式"), in.paymentKind},
        {QStringLiteral("会籍顾问"), staffName},
        {QStringLiteral("职员提成"), in.commission.toString(2)},
        {QStringLiteral("代金券余额"), in.vouchers.toString(2)},
        {QStringLiteral("充值前余额"), done.balanceBefore.toString(2)},
        {QStringLiteral("充值后余额"), done.balanceAfter.toString(2)},
    };
}

SmsQueued queueTopUpMessage(Database &db, const IniStore &settings, const TopUpDone &done)
{
    return QueueEventSms(db, settings, SmsEvent::TopUp, done.member.dianhua,
                         {{QStringLiteral("[会员姓名]"), done.member.mingcheng},
                          {QStringLiteral("[会员卡号]"), done.member.cardno},
                          {QStringLiteral("[实际交付]"), smsMoneyText(done.input.paid)},
                          {QStringLiteral("[充值金额]"), smsMoneyText(done.input.credited)},
                          {QStringLiteral("[充值前余额]"), smsMoneyText(done.balanceBefore)},
                          {QStringLiteral("[充值后余额]"), smsMoneyText(done.balanceAfter)},
                          {QStringLiteral("[时间]"), smsTimeText(Clock::now())}});
}

} // namespace hy
