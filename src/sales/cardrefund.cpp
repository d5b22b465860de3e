/*
 * Checks and commits a member card refund. refundAmount parses each typed figure and refundTotal
 * sums them for display. commitCardRefund repeats the input checks, then in one operation rereads
 * the card, writes the refund, ledger, stock and money rows, and marks the card refunded. A
 * Refusal thrown inside the operation comes back as a Refused outcome and a database error as
 * Failed. refundedGoods and cardRefundRecordsQuery read the written rows back for the info and
 * records windows.
 */
#include "sales/cardrefund.h"

#include "core/dbfailure.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "members/memberguards.h"
#include "sales/refusal.h"
#include "sales/stockmoves.h"

namespace hy {

namespace {

// A held group is matched to the typed rows by goods id and unit price. A group the screen did not
// list refunds 0, and when rows are duplicated only the first one counts.
Money refundedFor(const QVector<RefundGoods> &goods, const HeldGoods &held)
{
    for (const RefundGoods &g : goods)
        if (g.goodsId == held.goodsId && g.unitPrice == held.unitPrice)
            return g.refunded;
    return Money();
}

} // namespace

QString cardRefundTooLargeText() { return QStringLiteral("退还金额超出范围，请填写正确的退还金额"); }

QString cardBalanceChangedText() { return QStringLiteral("会员卡余额已在其他收银台变动，请核对后重新操作"); }

RefundEntry refundAmount(const QString &text)
{
    // Blank text is a valid zero and carries no refusal.
    if (text.trimmed().isEmpty())
        return {Money(), {}};
    const TypedFigure typed = readTypedFigure(text, 4, true);
    if (typed.tooLarge)
        return {std::nullopt, cardRefundTooLargeText()};
    if (!typed.value)
        return {std::nullopt, QStringLiteral("请填写正确的退还金额")};
    if (typed.value->isNegative())
        return {std::nullopt, QStringLiteral("退还金额不能为负数")};
    // Rounds half away from zero to cents before the range check, so 12.345 becomes 12.35. A value
    // that only leaves the range after rounding is still refused.
    const Money cents = typed.value->rounded(2, Rounding::HalfAway);
    if (!cents.inRange())
        return {std::nullopt, cardRefundTooLargeText()};
    return {cents, {}};
}

Money refundTotal(const QVector<RefundGoods> &goods, Money storedRefund)
{
    // Plain addition with no range check; commitCardRefund does its own checked sum before
    // writing.
    Money sum = storedRefund;
    for (const RefundGoods &g : goods)
        sum += g.refunded;
    return sum;
}

CardRefundOutcome commitCardRefund(Database &db, const CardRefundInput &in)
{
    CardRefundOutcome out;
    auto refuse = [&](const QString &m) {
        out.status = CardRefundOutcome::Status::Refused;
        out.kind = DbError::Kind::Refused;
        out.message = m;
        return out;
    };
    // These checks run before any transaction, so a refusal here touches nothing in the database.
    if (!in.staffId)
        return refuse(QStringLiteral("请选择经办人！"));
    if (in.storedRefund.isNegative())
        return refuse(QStringLiteral("退还金额不能为负数"));
    for (const RefundGoods &g : in.goods)
        if (g.refunded.isNegative())
            return refuse(QStringLiteral("退还金额不能为负数"));
    // Each part and the total the refund row stores stay in the money range.
    std::optional<Money> total = in.storedRefund.inRange() ? std::optional<Money>(in.storedRefund) : std::nullopt;
    // Once a checked sum overflows, total stays empty for the remaining rows, and a stored part
    // out of range never starts it. Either way the refund is refused.
    for (const RefundGoods &g : in.goods)
        if (total)
            total = Money::checkedSum(*total, g.refunded);
    if (!total)
        return refuse(cardRefundTooLargeText());
    // The remark is checked against HuiYTK.BZ, the column it is written to; a non-empty reason
    // refuses.
    if (const QString why = textEntryRefusal(QStringLiteral("备注"), in.remark, QStringLiteral("HuiYTK"), QStringLiteral("BZ")); !why.isEmpty())
        return refuse(why);
    // runOperation runs the lambda as the single transaction. A Refusal from any step, including
    // the late state-3 update, discards everything already written in it.
    try {
        runOperation(db, [&] {
            CardRefundDone d;
            // The card as it stands now, under the rule the window checked: a card is refunded once, also when
            // two counters try at the same moment, and one stopped or expired since is not refunded.
            MemberRecord now;
            if (const auto why = cardRefusalNow(db, in.memberId, Clock::today(), &now))
                throw Refusal(*why);
            // The stored-value part was typed against the balance on the screen; the counted-goods part is
            // taken as typed for what the member holds now.
            if (now.ye != in.shownBalance)
                throw Refusal(cardBalanceChangedText());
            // Every row below uses the record read inside the transaction, so card number, kind,
            // balance and DaiJQ are the current values, not those the window had.
            const MemberRecord *member = &now;
            d.member = now;
            // Held groups are read now rather than taken from the input. Every group the member
            // holds gets a ledger row, with 0 refunded when the screen had no row for it.
            d.held = CountedGoodsLedger(db).heldByPrice(in.memberId, CountedGoodsLedger::Grouping::Refund);
            racePoint(db, "card refund");
            for (const HeldGoods &h : d.held) {
                d.refunded << refundedFor(in.goods, h);
                d.goodsRefund += d.refunded.last();
            }
            // The total is rebuilt from the amounts matched here, so a typed row for a group no
            // longer held adds nothing. It can therefore differ from the sum checked before the
            // transaction.
            d.total = d.goodsRefund + in.storedRefund;
            // KaNYE records the balance as it stands. The balance itself is not changed by this
            // refund.
            exec(db,
                 QStringLiteral("INSERT INTO HuiYTK (HYid, KaNYE, SFKaNYE, SFCongCYE, SFZongJE, JingBR, TuiKRQ, BZ, BZ1) "
                                "VALUES (:m, :k, :s, :c, :z, :jb, :d, :bz, '')"),
                 {{":m", member->id},
                  {":k", member->ye.toDb()},
                  {":s", in.storedRefund.toDb()},
                  {":c", d.goodsRefund.toDb()},
                  {":z", d.total.toDb()},
                  {":jb", in.staffId},
                  {":d", db.toDb(in.date)},
                  {":bz", in.remark}});
            for (int i = 0; i < d.held.size(); ++i) {
                const HeldGoods &h = d.held[i];
                // Each group's ledger row stores its remaining quantity negated, taking it out of
                // the member's holdings. Goods other than services (kcbd 1) also have that
                // quantity put back into stock.
                exec(db,
                     QStringLiteral("INSERT INTO chongsp (hybianhao, shuoming, spbianhao, shuliang, riqi, jine, danjia, JingBR, kcbd) "
                                    "VALUES (:m, :k, :g, :q, :d, :j, :p, :jb, :kcbd)"),
                     {{":m", member->id},
                      {":k", kCountedRefunded},
                      {":g", h.goodsId},
                      {":q", (-h.remaining).toDb()},
                      {":d", db.toDb(in.date)},
                      {":j", d.refunded[i].toDb()},
                      {":p", h.unitPrice.toDb()},
                      {":jb", in.staffId},
                      {":kcbd", h.isService() ? 0 : 1}});
                if (!h.isService())
                    moveStock(db, h.goodsId, h.remaining);
            }
            // The money row pairs the stored-value refund with the unchanged balance, and repeats
            // the current DaiJQ.
            exec(db,
                 QStringLiteral("INSERT INTO hychongmoney (hybianhao, hycardno, cardkindno, riqi, sfmoney, czmoney, shuoming, bz, JingBR, DaiJQ) "
                                "VALUES (:m, :c, :k, :d, :s, :cz, :sm, :bz, :jb, :dj)"),
                 {{":m", member->id},
                  {":c", member->cardno},
                  {":k", member->cardkindno},
                  {":d", db.toDb(in.date)},
                  {":s", in.storedRefund.toDb()},
                  {":cz", member->ye.toDb()},
                  {":sm", kCountedRefunded},
                  {":bz", kCountedRefunded},
                  {":jb", in.staffId},
                  {":dj", member->DaiJQ.toDb()}});
            // The conditional update changes exactly one row only while the card is not yet in
            // state 3. A second counter reaching this point sees 0 rows, and its refusal rolls
            // back everything it wrote above.
            if (exec(db, QStringLiteral("UPDATE hy SET sfyinchang = 3 WHERE id = :id AND COALESCE(sfyinchang, 0) <> 3"), {{":id", member->id}}) != 1)
                throw Refusal(QStringLiteral("该会员已退卡，不能进行操作"));
            WriteOperationLog(db, QStringLiteral("会员卡操作"),
                              QString::number(in.staffId) + u' ' + in.staffName + QStringLiteral("给会员:") + member->cardno + QStringLiteral("  ")
                                  + member->mingcheng + QStringLiteral("办理退卡"));
            out.done = d;
        });
        out.status = CardRefundOutcome::Status::Done;
    } catch (const Refusal &r) {
        out.status = CardRefundOutcome::Status::Refused;
        out.kind = DbError::Kind::Refused;
        out.message = r.message();
    } catch (const DbError &e) {
        out.status = CardRefundOutcome::Status::Failed;
        setFailure(out, e, QStringLiteral("退卡失败"));
    }
    return out;
}

CardRefundRecordsQuery cardRefundRecordsQuery()
{
    // The LEFT JOINs keep refunds whose member or staff row no longer exists, with empty names.
    return {QStringLiteral("t.id, h.cardno, h.mingcheng, t.SFKaNYE AS sfkanye, t.SFCongCYE AS sfcongcye, t.SFZongJE AS sfzongje, "
                           "t.TuiKRQ AS tuikrq, z.mingcheng AS zyxm, t.BZ AS bz, t.HYid AS hyid"),
            QStringLiteral("HuiYTK t LEFT JOIN hy h ON h.id = t.HYid LEFT JOIN zy z ON z.id = t.JingBR"), QStringLiteral("t.TuiKRQ")};
}

QVector<RefundedGoods> refundedGoods(const Database &db, qint64 memberId)
{
    QVector<RefundedGoods> out;
    // The inner query groups the member's ledger rows by goods and price, with a NULL price read
    // as 0, and keeps groups whose quantity sums above 0. It leaves out the refund rows, so held
    // is the quantity before the refund. The correlated subquery sums the refund rows' amounts for
    // the same goods and price.
    Query q(db,
            QStringLiteral("SELECT g.spbianhao, g.price, g.held, s.mingcheng, s.danwei, s.guige, s.xinghao, s.splx, "
                           "(SELECT SUM(r.jine) FROM chongsp r WHERE r.hybianhao = :m AND r.spbianhao = g.spbianhao AND r.shuoming = :k "
                           "AND COALESCE(r.danjia, 0) = g.price) FROM "
                           "(SELECT spbianhao, COALESCE(danjia, 0) AS price, %1 AS held FROM chongsp WHERE hybianhao = :m "
                           "AND COALESCE(shuoming, '') <> :k GROUP BY spbianhao, COALESCE(danjia, 0) HAVING %1 > 0) g "
                           "LEFT JOIN sp s ON s.id = g.spbianhao ORDER BY g.spbianhao, g.price")
                .arg(QStringLiteral("COALESCE(SUM(shuliang), 0)")),
            {{":m", memberId}, {":k", kCountedRefunded}});
    q.exec();
    while (q.next()) {
        RefundedGoods r;
        r.held.goodsId = q.value(0).toLongLong();
        r.held.unitPrice = Money::fromDb(q.value(1));
        r.held.remaining = Quantity::fromDb(q.value(2));
        r.held.name = q.value(3).toString();
        r.held.unit = q.value(4).toString();
        r.held.spec = q.value(5).toString();
        r.held.barcode = q.value(6).toString();
        r.held.type = q.value(7).toString();
        r.refunded = Money::fromDb(q.value(8));
        out << r;
    }
    return out;
}

} // namespace hy
