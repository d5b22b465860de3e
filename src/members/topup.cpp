/*
 * Validates, books and reports member top-ups, either one at a time or as a batch. The parse
 * functions turn each box's text into an amount or a refusal text. commitTopUp and batchTopUp both
 * go through runOne, which checks the amounts before any transaction and then runs bookTopUp
 * inside one. A Refusal thrown there rolls the transaction back and becomes a refused outcome,
 * while a DbError becomes a failed one. Each batch member carries an operation key, so a member
 * whose commit was left unknown is checked against its key before being booked again.
 */
#include "members/topup.h"

#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/rounding.h"
#include "core/storedtotals.h"

#include <algorithm>
#include <tuple>

namespace hy {

namespace {

// kFailed is the text of a database failure and the first line of a batch report that has
// failures.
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

// The checks run in this order. An empty box is zero when zeroAllowed and the blank text
// otherwise. A figure beyond the range gets tooLarge before any other test. No number, or zero
// when zero is not allowed, gets invalid. Example: "" in the voucher box is accepted as 0, while
// "0" in the paid box returns kPaidInvalid.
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

// Cutting to two decimals leaves the value unchanged only when it has at most two decimals.
// Example: 12.30 passes, while 12.345 cuts to 12.34 and fails.
bool hasTwoDecimalsAtMost(Money m) { return m.rounded(2, Rounding::Cut) == m; }

// Checks the values themselves, whatever text they came from. Paid and credited must be above 0
// and vouchers at least 0. Each must stay below kMaxUnits units and have at most two decimals,
// with the range test first for each. The first refusal found is returned.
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
    // With a rule table, the vouchers and description typed are replaced by the table's bonus for
    // the paid amount and the member's card kind. That is why only this branch reads the member
    // before the update.
    if (ruleBonus) {
        const std::optional<MemberRecord> member = memberById(db, in.memberId);
        if (!member)
            throw Refusal{QStringLiteral("没有找到该会员")};
        const TopUpBonus bonus = GetTopUpBonus(db, in.paid, *ruleBonus, member->cardkindno);
        done.input.vouchers = bonusVoucher(bonus, in.paid);
        done.input.description = bonus.description;
    }
    // b refers to done.input, so the update and the ledger row use the bonus vouchers whenever a
    // rule applied.
    const TopUpInput &b = done.input;
    racePoint(db, "top-up");
    // The balance and vouchers as they are now stay inside the range.
    Query update(db,
                 QStringLiteral("UPDATE hy SET ye = COALESCE(ye, 0) + :credited, DaiJQ = COALESCE(DaiJQ, 0) + :vouchers "
                                "WHERE id = :id AND ")
                     + staysInMoneyRange(QStringLiteral("ye"), QStringLiteral(":credited")) + QStringLiteral(" AND ")
                     + staysInMoneyRange(QStringLiteral("DaiJQ"), QStringLiteral(":vouchers")) + QStringLiteral(" RETURNING ") + memberColumnList(),
                 {{":credited", b.credited.toDb()}, {":vouchers", b.vouchers.toDb()}, {":id", in.memberId}}, Reuse::Prepared);
    update.exec();
    // No returned row means either a total would leave the range or the member is gone. Reading
    // the member again tells the two apart for the refusal text.
    if (!update.next()) {
        update.raw().finish();
        if (memberById(db, in.memberId))
            throw Refusal{topUpTotalTooLargeText()};
        throw Refusal{QStringLiteral("没有找到该会员")};
    }
    MemberRecord member = memberFromQuery(update);
    update.raw().finish();
    // The before-values are derived from the row as the update left it. Example: a balance of 150
    // after crediting 100 gives 50 before, even if another counter changed the balance since the
    // window opened.
    done.balanceAfter = member.ye;
    done.balanceBefore = done.balanceAfter - b.credited;
    done.vouchersAfter = member.DaiJQ;
    done.vouchersBefore = done.vouchersAfter - b.vouchers;
    // The member as it stood before the change, as the receipt and the message show it.
    member.ye = done.balanceBefore;
    member.DaiJQ = done.vouchersBefore;
    // The card state is judged on the member as it stood before the top-up. A refusal thrown here
    // rolls back the balance change already made.
    if (const auto refusal = cardStateRefusal(member, true, today))
        throw Refusal{*refusal};
    done.member = member;
    // The ledger row takes the id, card number and card kind from the returned row, and the paid,
    // credited and voucher amounts as booked.
    done.ledgerId =
        insertReturningId(db,
                          QStringLiteral(
                              "INSERT INTO hychongmoney (hybianhao, hycardno, cardkindno, riqi, sfmoney, czmoney, shuoming, bz, fkfangshi, "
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

TopUpOutcome runOne(Database &db, const TopUpInput &in, const QDate &today, const std::optional<TopUpBonusTable> &ruleBonus,
                    const QString &operationKey = {})
{
    TopUpOutcome out;
    // Amounts are checked before any transaction opens, so a refusal here touches nothing.
    if (const auto refusal = amountsRefusal(in)) {
        out.status = TopUpOutcome::Status::Refused;
        out.kind = DbError::Kind::Refused;
        out.message = *refusal;
        return out;
    }
    try {
        const auto work = [&] { out.done = bookTopUp(db, in, today, ruleBonus); };
        // With a key, the work runs through runOperationWithKey. batchTopUp later passes that same
        // key to operationLanded.
        if (operationKey.isEmpty())
            runOperation(db, work);
        else
            runOperationWithKey(db, operationKey, work);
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

AmountEntry parsePaidAmount(const QString &text) { return parseAmount(text, QStringLiteral("请填写交付金额"), kPaidInvalid, kPaidTooLarge, false); }

AmountEntry parseCreditedAmount(const QString &text)
{
    return parseAmount(text, QStringLiteral("请填写充值金额"), kCreditedInvalid, kCreditedTooLarge, false);
}

// The voucher box may be left blank, which reads as 0, so it has no blank-box text.
AmountEntry parseVoucherAmount(const QString &text) { return parseAmount(text, {}, kVouchersInvalid, kVouchersTooLarge, true); }

Money typedAmountOrZero(const QString &text) { return Money::parse(text.trimmed()).value_or(Money()); }

Money topUpCommission(Money paid, Rate ratePercent) { return ExactProduct(paid).timesPercent(ratePercent).roundedOrBound(2); }

Money bonusVoucher(const TopUpBonus &bonus, Money paid) { return bonus.voucherFor(paid); }

TopUpOutcome commitTopUp(Database &db, const TopUpInput &input, const QDate &today, const std::optional<TopUpBonusTable> &ruleBonus)
{
    return runOne(db, input, today, ruleBonus);
}

// Each member gets a fresh operation key here. A member that is not found keeps an empty card
// number and name, and the report then names it by id.
QVector<BatchMember> batchMembers(Database &db, const QVector<qint64> &memberIds)
{
    QVector<BatchMember> members;
    for (qint64 id : memberIds) {
        BatchMember m;
        m.id = id;
        m.operationKey = newOperationKey();
        if (const auto record = memberById(db, id)) {
            m.cardno = record->cardno;
            m.name = record->mingcheng;
        }
        members.append(m);
    }
    return members;
}

int BatchTopUpResult::unknownCount() const
{
    return int(std::count_if(failed.cbegin(), failed.cend(), [](const Failure &f) { return f.kind == DbError::Kind::CommitUnknown; }));
}

QString BatchTopUpResult::reportText() const
{
    if (failed.isEmpty() && foundBooked.isEmpty())
        return {};
    QStringList lines;
    if (!failed.isEmpty())
        lines << kFailed;
    auto named = [](const BatchMember &m) {
        return m.cardno.isEmpty() && m.name.isEmpty() ? QStringLiteral("会员%1").arg(m.id) : m.cardno + u' ' + m.name;
    };
    for (const Failure &f : failed)
        lines << named(f.member) + QStringLiteral("：") + f.message;
    for (const BatchMember &m : foundBooked)
        lines << named(m) + QStringLiteral("：上次的充值已保存，没有再次充值");
    const int unknown = unknownCount();
    // The booked count adds members done now and those found booked earlier. The not-booked count
    // leaves out the unknown ones, which get their own clause. Example: 3 done, 1 found and 2
    // failed (1 of them unknown) gives "已充值4位会员，未充值1位会员" followed by an unknown count of 1.
    QString counts = QStringLiteral("已充值%1位会员，未充值%2位会员").arg(done.size() + foundBooked.size()).arg(failed.size() - unknown);
    if (unknown > 0)
        counts += QStringLiteral("，%1位会员无法确认是否已充值，请查看其充值记录").arg(unknown);
    lines << counts;
    return lines.join(u'\n');
}

BatchTopUpResult batchTopUp(Database &db, const QVector<BatchMember> &members, const BatchTopUpInput &input, const QDate &today,
                            const std::function<void(int, int, const TopUpOutcome &)> &progress)
{
    BatchTopUpResult result;
    std::optional<TopUpBonusTable> ruleBonus;
    TopUpInput in = input.common;
    // A fixed voucher amount applies to every member and leaves the rule table unused. Without
    // one, each member's bonus comes from the table inside bookTopUp.
    if (input.vouchers)
        in.vouchers = *input.vouchers;
    else
        ruleBonus = input.table;
    const int count = int(members.size());
    auto fail = [&](const BatchMember &member, const TopUpOutcome &out) {
        BatchTopUpResult::Failure f;
        f.member = member;
        // The failure's copy of the member is marked when its commit is unknown. A later run given
        // this copy checks its key before booking it again.
        f.member.commitUnknown = out.kind == DbError::Kind::CommitUnknown;
        f.kind = out.kind;
        f.message = out.message;
        f.detail = out.detail;
        result.failed.append(f);
    };
    for (int i = 0; i < count; ++i) {
        const BatchMember &member = members[i];
        TopUpOutcome out;
        // A member perhaps booked already is never booked again before its key says it was not.
        const OperationLanded earlier = member.commitUnknown ? operationLanded(db, member.operationKey) : OperationLanded::NotCommitted;
        if (earlier == OperationLanded::Committed) {
            out.status = TopUpOutcome::Status::Refused;
            result.foundBooked.append(member);
            result.foundBooked.last().commitUnknown = false;
        } else if (earlier == OperationLanded::Unknown) {
            out.status = TopUpOutcome::Status::Failed;
            out.kind = DbError::Kind::CommitUnknown;
            out.message = Database::kCommitUnknownText;
            fail(member, out);
        } else {
            // in is shared by the whole batch, and only its member id changes from one member to
            // the next.
            in.memberId = member.id;
            out = runOne(db, in, today, ruleBonus, member.operationKey);
            if (out.ok())
                result.done.append(out.done);
            else
                fail(member, out);
        }
        // progress gets the zero-based index, the count and the outcome for every member,
        // including those found booked or still unknown.
        if (progress)
            progress(i, count, out);
    }
    return result;
}

// The member fields show the member as it stood before the top-up, as bookTopUp left them. 办卡日期 is
// always empty, and 代金券余额 takes this top-up's vouchers (in.vouchers), not vouchersAfter.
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

// The message goes to the member's stored phone. [时间] is the clock at the moment of queueing, not
// the top-up's date field.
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
