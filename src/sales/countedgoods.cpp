/*
 * Members buy uses of goods, spend them, and delete either kind of record, all kept as chongsp
 * rows. A purchase adds a positive shuliang row marked kCountedBought, and a consumption adds one
 * chongspz head plus negative kCountedConsumed rows pointing to it through pid, so summing
 * shuliang per member, goods and price gives what is still held. The ledger queries build those
 * sums, and ConsumptionDraft collects lines for commitConsumption. Each write checks its input,
 * then inside runOperation reads the card and holdings again, turns Refusal and DbError into an
 * outcome status, and hands back a Done record for receipts and text messages.
 */
#include "sales/countedgoods.h"

#include "core/dbfailure.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "members/memberguards.h"
#include "sales/commission.h"
#include "sales/numbers.h"
#include "sales/refusal.h"
#include "sales/stockmoves.h"

#include <cmath>

namespace hy {

namespace {

// Failure message shared by buyCountedUses and commitConsumption when a DbError ends the
// operation.
const QString kAddFailed = QStringLiteral("添加失败");

// The sum of a group's quantities, in units.
QString heldExpr(const Database &) { return QStringLiteral("COALESCE(SUM(shuliang), 0)"); }

// Columns must come in this order: goods id, price, held sum, then sp's mingcheng, danwei, guige,
// xinghao and splx (column 6 fills barcode). With withPrice false the unit price stays 0, for
// queries that put a literal 0 in column 1.
HeldGoods heldFromQuery(const Query &q, bool withPrice)
{
    HeldGoods h;
    h.goodsId = q.value(0).toLongLong();
    h.unitPrice = withPrice ? Money::fromDb(q.value(1)) : Money();
    h.remaining = Quantity::fromDb(q.value(2));
    h.name = q.value(3).toString();
    h.unit = q.value(4).toString();
    h.spec = q.value(5).toString();
    h.barcode = q.value(6).toString();
    h.type = q.value(7).toString();
    return h;
}

// Shared by every outcome type here: each has status, kind and message, so one template serves
// purchase, consumption and delete results.
template <typename Outcome>
void refuse(Outcome &out, const QString &message)
{
    out.status = CountedOutcome::Status::Refused;
    out.kind = DbError::Kind::Refused;
    out.message = message;
}

// setFailure stores the DbError beside the message, so the caller gets both the shown text and the
// error's details.
template <typename Outcome>
void fail(Outcome &out, const QString &message, const DbError &e)
{
    out.status = CountedOutcome::Status::Failed;
    setFailure(out, e, message);
}

// Staff id 0 means nobody, and gives an empty name without a query.
QString staffNameOf(const Database &db, qint64 id)
{
    return id ? ScalarText(db, QStringLiteral("SELECT mingcheng FROM zy WHERE id = :id"), {{":id", id}}) : QString();
}

// Fixed ISO form for receipts, whatever the locale.
QString dateText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// What the member holds now of the lines' groups (consumption grouping), by (goods, price units).
QHash<QPair<qint64, qint64>, Quantity> heldNow(const Database &db, qint64 memberId, const QVector<ConsumptionLine> &lines)
{
    // The key is (goods id, price in units), the same key commitConsumption builds from each line.
    // With no lines it returns at once, so no empty IN () list is ever sent. Each line gets its
    // own placeholder (:g0, :g1, …), and a goods id that appears twice is just listed twice.
    // Negative-price rows are left out, as in heldByPrice's consumption grouping. There is no
    // HAVING filter, so a group can come back at 0, and a missing group reads as 0 through
    // QHash::value.
    QHash<QPair<qint64, qint64>, Quantity> out;
    if (lines.isEmpty())
        return out;
    QStringList names;
    Params params{{":m", memberId}};
    for (int i = 0; i < lines.size(); ++i) {
        names << QStringLiteral(":g%1").arg(i);
        params.insert(names.last(), lines[i].held.goodsId);
    }
    Query q(db,
            QStringLiteral("SELECT spbianhao, COALESCE(danjia, 0), %1 FROM chongsp WHERE hybianhao = :m AND spbianhao IN (%2) "
                           "AND COALESCE(danjia, 0) >= 0 GROUP BY spbianhao, COALESCE(danjia, 0)")
                .arg(heldExpr(db), names.join(QStringLiteral(", "))),
            params);
    q.exec();
    while (q.next())
        out.insert({q.value(0).toLongLong(), Money::fromDb(q.value(1)).units()}, Quantity::fromDb(q.value(2)));
    return out;
}

} // namespace

// Every stored or compared quantity goes through this, so all quantities are kept to hundredths.
Quantity roundedQuantity(Quantity quantity) { return quantity.rounded(2); }

QString quantityText(Quantity quantity) { return roundedQuantity(quantity).toString(); }

// ---- the ledger ----

QVector<HeldGoods> CountedGoodsLedger::heldByPrice(qint64 memberId, Grouping grouping, qint64 goodsId) const
{
    // The member's price groups with a positive holding, ordered by goods then price. A goodsId of
    // 0 lists all goods. Consumption grouping ignores negative-price rows, and Refund grouping
    // ignores rows marked kCountedRefunded.
    QString where = QStringLiteral("hybianhao = :m");
    Params params{{":m", memberId}};
    if (goodsId) {
        where += QStringLiteral(" AND spbianhao = :g");
        params.insert(QStringLiteral(":g"), goodsId);
    }
    if (grouping == Grouping::Consumption)
        where += QStringLiteral(" AND COALESCE(danjia, 0) >= 0");
    if (grouping == Grouping::Refund) {
        where += QStringLiteral(" AND COALESCE(shuoming, '') <> :r");
        params.insert(QStringLiteral(":r"), kCountedRefunded);
    }
    const QString held = heldExpr(m_db);
    Query q(m_db,
            QStringLiteral("SELECT g.spbianhao, g.price, g.held, s.mingcheng, s.danwei, s.guige, s.xinghao, s.splx FROM "
                           "(SELECT spbianhao, COALESCE(danjia, 0) AS price, %1 AS held FROM chongsp WHERE %2 "
                           "GROUP BY spbianhao, COALESCE(danjia, 0) HAVING %1 > 0) g LEFT JOIN sp s ON s.id = g.spbianhao "
                           "ORDER BY g.spbianhao, g.price")
                .arg(held, where),
            params);
    q.exec();
    QVector<HeldGoods> out;
    while (q.next())
        out << heldFromQuery(q, true);
    return out;
}

// SQL text only, for a caller to bind :id (the member) and :k (the refunded marker). It groups by
// goods alone, across every price, and keeps only goods still held.
QString CountedGoodsLedger::heldByGoodsSql(const Database &db)
{
    const QString held = heldExpr(db);
    return QStringLiteral("SELECT g.spbianhao AS id, s.mingcheng, s.danwei, s.guige, s.xinghao, g.held AS tempsl FROM "
                          "(SELECT spbianhao, %1 AS held FROM chongsp WHERE hybianhao = :id AND COALESCE(shuoming, '') <> :k "
                          "GROUP BY spbianhao HAVING %1 > 0) g LEFT JOIN sp s ON s.id = g.spbianhao")
        .arg(held);
}

// Same grouping as heldByGoodsSql, but with a literal 0 price column so heldFromQuery's fixed
// column positions still line up.
QVector<HeldGoods> CountedGoodsLedger::heldByGoods(qint64 memberId) const
{
    const QString held = heldExpr(m_db);
    Query q(m_db,
            QStringLiteral("SELECT g.spbianhao, 0, g.held, s.mingcheng, s.danwei, s.guige, s.xinghao, s.splx FROM "
                           "(SELECT spbianhao, %1 AS held FROM chongsp WHERE hybianhao = :m AND COALESCE(shuoming, '') <> :k "
                           "GROUP BY spbianhao HAVING %1 > 0) g LEFT JOIN sp s ON s.id = g.spbianhao ORDER BY g.spbianhao")
                .arg(held),
            {{":m", memberId}, {":k", kCountedRefunded}});
    q.exec();
    QVector<HeldGoods> out;
    while (q.next())
        out << heldFromQuery(q, false);
    return out;
}

// Sums every row of the member and goods, with no price, refund or sign filter. With no rows at
// all it gives 0.
Quantity CountedGoodsLedger::remainingOfGoods(qint64 memberId, qint64 goodsId) const
{
    Query q(m_db, QStringLiteral("SELECT %1 FROM chongsp WHERE hybianhao = :m AND spbianhao = :g").arg(heldExpr(m_db)),
            {{":m", memberId}, {":g", goodsId}});
    q.exec();
    return q.next() ? Quantity::fromDb(q.value(0)) : Quantity();
}

// ---- buying ----

std::optional<Quantity> parsePurchaseQuantity(const QString &text)
{
    // Read as an exact decimal, so "1.255" keeps 1.26 rather than a binary 1.25499.
    const auto q = Quantity::parse(text.trimmed(), 4, true);
    // The value to one decimal must not be 0 (0.04 is refused, 0.06 taken); a negative purchase would
    // give stock back and take uses away, so only quantities above 0 are taken.
    if (!q || q->rounded(1) <= Quantity())
        return std::nullopt;
    // A valid input comes back rounded to hundredths, the precision every stored quantity uses.
    return q->rounded(2);
}

// Empty or unreadable text counts as 0. Anything else is rounded to cents with halves away from
// zero, so 1.005 gives 1.01.
Money purchaseAmountOrZero(const QString &text) { return Money::parse(text.trimmed()).value_or(Money()).rounded(2, Rounding::HalfAway); }

// Range is checked before format, so an oversized number gets the range message. Empty text is no
// refusal: it means an amount of 0.
QString purchaseAmountRefusal(const QString &text)
{
    if (isBeyondMoneyRange(text))
        return QStringLiteral("消费金额超出范围，请填写正确的消费金额");
    if (!text.trimmed().isEmpty() && !Money::parse(text.trimmed()))
        return QStringLiteral("请填写正确的消费金额");
    return {};
}

Money countedUnitPrice(Money amount, Quantity quantity)
{
    // Quantity units are ten-thousandths, so units / 100 gives hundredths. For example, 3 uses
    // gives q = 300.
    const qint64 q = roundedQuantity(quantity).units() / 100;
    // A quantity that rounds to 0 or below gives a price of 0, which also avoids dividing by zero.
    if (q <= 0)
        return Money();
    // amount / quantity in cents = units / hundredths of the quantity; integer division, halves away.
    const qint64 units = amount.units();
    // Worked example: 100.00 yuan is 1,000,000 units, and with q = 300 this gives whole 3333 and
    // rest 100. Since 200 < 300 the result stays 3333 cents, or 33.33. With 10.00 yuan over 1.5
    // uses, the division gives 666 rest 100, and 200 ≥ 150 rounds it up to 6.67.
    const qint64 whole = units / q;
    const qint64 rest = units % q;
    qint64 cents = whole;
    // In C++ rest takes the sign of units, so llabs plus the sign test round halves away from zero
    // for negative amounts too.
    if (2 * std::llabs(rest) >= q)
        cents += units < 0 ? -1 : 1;
    return Money::fromUnits(cents * 100);
}

// Amount times percent / 100, rounded once to cents. For example, 200.00 at 5 gives 10.00.
Money countedPurchaseCommission(Money amount, Rate percent) { return ExactProduct(amount).timesPercent(percent).roundedOrBound(2); }

// Services keep no stock, so they can never exceed it.
bool purchaseExceedsStock(const ProductInfo &goods, Quantity quantity) { return !goods.isService() && roundedQuantity(quantity) > goods.stock; }

CountedPurchaseOutcome buyCountedUses(Database &db, const CountedPurchaseInput &input)
{
    // Checks run in this order, and the first to fail returns a refusal before any database
    // access: goods chosen, quantity in range and above 0 after rounding (0.004 is refused),
    // amount not negative and in range, then both staff ids.
    CountedPurchaseOutcome out;
    if (!input.goodsId) {
        refuse(out, QStringLiteral("请选择充次的商品"));
        return out;
    }
    // Quantities are stored beside amounts and summed like them: both stay in the money range.
    if (!input.quantity.inRange() || roundedQuantity(input.quantity) <= Quantity()) {
        refuse(out, QStringLiteral("请填写正确的充次数量"));
        return out;
    }
    if (input.amount.isNegative()) {
        refuse(out, QStringLiteral("消费金额不能为负数"));
        return out;
    }
    if (!input.amount.inRange()) {
        refuse(out, QStringLiteral("消费金额超出范围，请填写正确的消费金额"));
        return out;
    }
    // Both staff boxes must name somebody; the refusal names the empty one, as the top-up window does.
    if (!input.staffId) {
        refuse(out, QStringLiteral("请选择会籍顾问"));
        return out;
    }
    if (!input.handlingStaffId) {
        refuse(out, QStringLiteral("请选择经办人！"));
        return out;
    }
    try {
        runOperation(db, [&] {
            CountedPurchaseDone d;
            d.input = input;
            // The Done record keeps the rounded figures that are stored, so receipts and messages
            // show exactly what went into the row.
            d.input.quantity = roundedQuantity(input.quantity);
            d.input.amount = input.amount.rounded(2, Rounding::HalfAway);
            // The card as it stands now, under the rule the window checked when it opened.
            MemberRecord now;
            // The card is judged again as it is today. A refusal thrown here leaves the operation
            // and ends up in the Refusal handler below.
            if (const auto why = cardRefusalNow(db, input.memberId, Clock::today(), &now))
                throw Refusal(*why);
            const MemberRecord *member = &now;
            const auto goods = loadProduct(db, input.goodsId);
            if (!goods)
                throw DbError(QStringLiteral("goods %1 not found").arg(input.goodsId));
            d.member = now;
            d.goods = *goods;
            // Both figures come from the rounded amount and quantity. The percent is read from the
            // current settings on each purchase.
            d.unitPrice = countedUnitPrice(d.input.amount, d.input.quantity);
            d.commission = countedPurchaseCommission(d.input.amount, CommissionSettings::current(db).countedTopUpPercent);
            racePoint(db, "counted purchase");
            // moveStock must touch exactly one row. Any other count means the goods row was not
            // updated, and the whole purchase fails.
            if (!goods->isService()) {
                if (moveStock(db, goods->id, -d.input.quantity) != 1)
                    throw DbError(QStringLiteral("goods %1 not updated").arg(goods->id));
            }
            // kcbd records whether stock was taken (1 for stocked goods, 0 for services), so
            // deleteCountedPurchase returns stock only when this purchase took it.
            d.rowId =
                insertReturningId(db,
                                  QStringLiteral(
                                      "INSERT INTO chongsp (hybianhao, shuoming, spbianhao, shuliang, riqi, jine, danjia, zyid, zytc, JingBR, kcbd) "
                                      "VALUES (:m, :k, :g, :q, :d, :j, :p, :zy, :tc, :jb, :kcbd)"),
                                  {{":m", member->id},
                                   {":k", kCountedBought},
                                   {":g", goods->id},
                                   {":q", d.input.quantity.toDb()},
                                   {":d", db.toDb(input.date)},
                                   {":j", d.input.amount.toDb()},
                                   {":p", d.unitPrice.toDb()},
                                   {":zy", input.staffId},
                                   {":tc", d.commission.toDb()},
                                   {":jb", input.handlingStaffId},
                                   {":kcbd", goods->isService() ? 0 : 1}});
            d.staffName = staffNameOf(db, input.staffId);
            out.done = d;
        });
        // Done is set only after runOperation returns without throwing. out.done is filled inside
        // the operation.
        out.status = CountedOutcome::Status::Done;
    } catch (const Refusal &r) {
        refuse(out, r.message());
    } catch (const DbError &e) {
        fail(out, kAddFailed, e);
    }
    return out;
}

QHash<QString, QString> countedPurchaseReceiptVariables(const CountedPurchaseDone &done)
{
    // An invalid card date prints as empty text. The quantity is shown to two places and the
    // amount to two decimals.
    const MemberRecord &m = done.member;
    return {
        {QStringLiteral("会员卡号"), m.cardno},
        {QStringLiteral("会员姓名"), m.mingcheng},
        {QStringLiteral("会员地址"), m.dizhi},
        {QStringLiteral("会员电话"), m.dianhua},
        {QStringLiteral("办卡日期"), m.bkriqi.isValid() ? dateText(m.bkriqi.date()) : QString()},
        {QStringLiteral("描述"), m.area},
        {QStringLiteral("冲次日期"), dateText(done.input.date)},
        {QStringLiteral("冲次商品"), done.goods.name},
        {QStringLiteral("数量"), quantityText(done.input.quantity)},
        {QStringLiteral("金额"), done.input.amount.toString(2)},
        {QStringLiteral("经办人"), done.staffName},
    };
}

SmsQueued queueCountedPurchaseMessage(Database &db, const IniStore &settings, const CountedPurchaseDone &done)
{
    // The remaining-uses figure is the stored quantity plus input.remainingBefore, taken from the
    // input as given and not read from the database.
    return QueueEventSms(db, settings, SmsEvent::CountedBought, done.member.dianhua,
                         {{QStringLiteral("[会员姓名]"), done.member.mingcheng},
                          {QStringLiteral("[会员卡号]"), done.member.cardno},
                          {QStringLiteral("[商品名称]"), done.goods.name},
                          {QStringLiteral("[充次]"), quantityText(done.input.quantity)},
                          {QStringLiteral("[充次金额]"), smsMoneyText(done.input.amount)},
                          {QStringLiteral("[剩余次数]"), quantityText(done.input.quantity + done.input.remainingBefore)},
                          {QStringLiteral("[时间]"), smsTimeText(Clock::now())}});
}

// ---- consumption ----

Money ConsumptionLine::amount() const { return ExactProduct(held.unitPrice).times(roundedQuantity(quantity)).roundedOrBound(2); }

// Lines are keyed by goods and unit price, matching the ledger's price groups. It returns -1 when
// no line matches.
int ConsumptionDraft::indexOf(qint64 goodsId, Money unitPrice) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].held.goodsId == goodsId && m_lines[i].held.unitPrice == unitPrice)
            return i;
    return -1;
}

// It returns empty text when the line is taken, and the refusal text otherwise. A second add for
// the same group is merged, and the total must fit the held remaining. Example: with 5 held and 3
// already drafted, adding 2.5 gives 5.5, which is refused and leaves the line unchanged. On a
// merge, each slot's staff id is replaced by the newest one while commissions are added together.
QString ConsumptionDraft::add(const HeldGoods &held, Quantity quantity, const std::array<qint64, 3> &staffIds,
                              const std::array<Money, 3> &commissions)
{
    // A zero line would book nothing but a row; only uses above 0 are taken.
    if (!quantity.inRange() || roundedQuantity(quantity) <= Quantity())
        return consumptionQuantityRefusal();
    const Quantity q = roundedQuantity(quantity);
    const int at = indexOf(held.goodsId, held.unitPrice);
    const Quantity total = at >= 0 ? m_lines[at].quantity + q : q;
    if (total > roundedQuantity(held.remaining))
        return consumptionShortRefusal();
    if (at < 0) {
        ConsumptionLine line;
        line.held = held;
        line.quantity = q;
        line.staffIds = staffIds;
        line.commissions = commissions;
        m_lines << line;
        return {};
    }
    ConsumptionLine &line = m_lines[at];
    line.quantity = total;
    for (int slot = 0; slot < 3; ++slot) {
        line.staffIds[slot] = staffIds[slot];
        line.commissions[slot] += commissions[slot];
    }
    return {};
}

// An index out of range is ignored.
void ConsumptionDraft::remove(int index)
{
    if (index >= 0 && index < m_lines.size())
        m_lines.removeAt(index);
}

Quantity ConsumptionDraft::totalQuantity() const
{
    Quantity sum;
    for (const ConsumptionLine &l : m_lines)
        sum += roundedQuantity(l.quantity);
    return sum;
}

// The total is the sum of each line's own rounded amount, so it matches the per-line figures that
// are printed.
Money ConsumptionDraft::totalAmount() const
{
    Money sum;
    for (const ConsumptionLine &l : m_lines)
        sum += l.amount();
    return sum;
}

// Line quantities and the remark are checked before any database work. The remark goes through
// textEntryRefusal for chongspz.bz.
ConsumptionOutcome commitConsumption(Database &db, const ConsumptionInput &input)
{
    ConsumptionOutcome out;
    for (const ConsumptionLine &l : input.lines) {
        if (!l.quantity.inRange() || roundedQuantity(l.quantity) <= Quantity()) {
            refuse(out, consumptionQuantityRefusal());
            return out;
        }
    }
    if (const QString why = textEntryRefusal(QStringLiteral("备注"), input.remark, QStringLiteral("chongspz"), QStringLiteral("bz"));
        !why.isEmpty()) {
        refuse(out, why);
        return out;
    }
    try {
        runOperation(db, [&] {
            ConsumptionDone d;
            d.input = input;
            MemberRecord now;
            if (const auto why = cardRefusalNow(db, input.memberId, Clock::today(), &now))
                throw Refusal(*why);
            d.member = now;
            // The uses come off the ledger as it is now: another counter may have consumed some meanwhile.
            // Only the groups of the lines are read again, in one statement through the member-and-goods index.
            const QHash<QPair<qint64, qint64>, Quantity> held = heldNow(db, input.memberId, d.input.lines);
            Quantity total;
            for (ConsumptionLine &l : d.input.lines) {
                l.quantity = roundedQuantity(l.quantity);
                // A group missing from the read counts as 0 held, so any positive use of it is
                // refused.
                const Quantity now = held.value({l.held.goodsId, l.held.unitPrice.units()});
                if (l.quantity > now)
                    throw Refusal(consumptionShortRefusal());
                // The line carries the holding read now, which the Done record passes on to
                // receipts and messages.
                l.held.remaining = now;
                total += l.quantity;
            }
            racePoint(db, "counted consumption");
            // The head's zsl is the sum of the rounded line quantities. deleteConsumptionRow keeps
            // it in step as lines are removed.
            d.headId = insertReturningId(db, QStringLiteral("INSERT INTO chongspz (bz, riqi, zsl) VALUES (:bz, :d, :z)"),
                                         {{":bz", input.remark}, {":d", db.toDb(input.date)}, {":z", total.toDb()}});
            // A missing handling staff member is stored as -1.
            const qint64 handling = input.handlingStaffId ? input.handlingStaffId : -1;
            for (const ConsumptionLine &l : d.input.lines) {
                // The quantity is stored negated, so the group's SUM drops by the uses. pid ties
                // the row to its head, and jine is the line's rounded amount.
                exec(db,
                     QStringLiteral("INSERT INTO chongsp (hybianhao, shuoming, spbianhao, shuliang, riqi, jine, danjia, pid, zyid, zytc, "
                                    "zyid2, zytc2, zyid3, zytc3, JingBR) VALUES (:m, :k, :g, :q, :d, :j, :p, :pid, :z1, :t1, :z2, :t2, "
                                    ":z3, :t3, :jb)"),
                     {{":m", input.memberId},
                      {":k", kCountedConsumed},
                      {":g", l.held.goodsId},
                      {":q", (-l.quantity).toDb()},
                      {":d", db.toDb(input.date)},
                      {":j", l.amount().toDb()},
                      {":p", l.held.unitPrice.toDb()},
                      {":pid", d.headId},
                      {":z1", l.staffIds[0]},
                      {":t1", l.commissions[0].toDb()},
                      {":z2", l.staffIds[1]},
                      {":t2", l.commissions[1].toDb()},
                      {":z3", l.staffIds[2]},
                      {":t3", l.commissions[2].toDb()},
                      {":jb", handling}});
            }
            out.done = d;
        });
        out.status = CountedOutcome::Status::Done;
    } catch (const Refusal &r) {
        refuse(out, r.message());
    } catch (const DbError &e) {
        fail(out, kAddFailed, e);
    }
    return out;
}

QHash<QString, QString> consumptionReceiptVariables(const ConsumptionDone &done, const QString &branchName)
{
    return {
        {QStringLiteral("会员姓名"), done.member.mingcheng},
        {QStringLiteral("会员卡号"), done.member.cardno},
        {QStringLiteral("消费日期"), dateText(done.input.date)},
        {QStringLiteral("店别"), branchName},
    };
}

QList<QHash<QString, QString>> consumptionReceiptRows(const QVector<ConsumptionLine> &lines)
{
    QList<QHash<QString, QString>> rows;
    for (const ConsumptionLine &l : lines)
        rows << QHash<QString, QString>{
            {QStringLiteral("商品名称"), l.held.name},
            {QStringLiteral("单位"), l.held.unit},
            {QStringLiteral("规格"), l.held.spec},
            {QStringLiteral("条形码"), l.held.barcode},
            {QStringLiteral("消费数量"), quantityText(l.quantity)},
            {QStringLiteral("单价"), l.held.unitPrice.toString(2)},
            {QStringLiteral("合价"), l.amount().toString(2)},
            {QStringLiteral("剩余次数"), quantityText(l.remainingAfter())},
        };
    return rows;
}

// Messages are queued line by line. When the uses left are at or under the low-uses threshold, a
// low-uses message with the reminder appended to the time is queued before the consumed message.
// Example: with a threshold of 2 and 1.5 left, that line queues two messages.
QVector<SmsQueued> queueConsumptionMessages(Database &db, const IniStore &settings, const ConsumptionDone &done)
{
    QVector<SmsQueued> queued;
    const SmsSettings sms = SmsSettings::read(settings);
    const QString time = smsTimeText(Clock::now());
    for (const ConsumptionLine &l : done.input.lines) {
        auto values = [&](const QString &timeText) {
            return SmsValues{{QStringLiteral("[会员姓名]"), done.member.mingcheng},
                             {QStringLiteral("[会员卡号]"), done.member.cardno},
                             {QStringLiteral("[商品名称]"), l.held.name},
                             {QStringLiteral("[消费次数]"), quantityText(l.quantity)},
                             {QStringLiteral("[剩余次数]"), quantityText(l.remainingAfter())},
                             {QStringLiteral("[时间]"), timeText}};
        };
        if (roundedQuantity(l.remainingAfter()) <= Quantity::fromWhole(sms.lowUsesThreshold))
            queued << QueueEventSms(db, settings, SmsEvent::LowUses, done.member.dianhua, values(time + QStringLiteral("请及时充值")));
        queued << QueueEventSms(db, settings, SmsEvent::CountedConsumed, done.member.dianhua, values(time));
    }
    return queued;
}

// ---- record deletes ----

CountedOutcome deleteCountedPurchase(Database &db, qint64 rowId)
{
    CountedOutcome out;
    try {
        runOperation(db, [&] {
            // Only a row still marked as a purchase matches. If another counter already deleted
            // it, the result is a refusal and not a failure.
            Query row(db,
                      QStringLiteral(
                          "SELECT hybianhao, spbianhao, shuliang, COALESCE(danjia, 0), kcbd FROM chongsp WHERE id = :id AND shuoming = :k"),
                      {{":id", rowId}, {":k", kCountedBought}});
            row.exec();
            if (!row.next())
                throw DbError::refused(deletedElsewhereText());
            const qint64 member = row.value(0).toLongLong();
            const qint64 goodsId = row.value(1).toLongLong();
            const Quantity quantity = Quantity::fromDb(row.value(2));
            // Uses are consumed per price group, so the purchase's own group must still hold what it bought.
            Query group(db,
                        QStringLiteral("SELECT %1 FROM chongsp WHERE hybianhao = :m AND spbianhao = :g AND COALESCE(danjia, 0) = :p")
                            .arg(heldExpr(db)),
                        {{":m", member}, {":g", goodsId}, {":p", row.value(3)}});
            group.exec();
            const Quantity held = group.next() ? Quantity::fromDb(group.value(0)) : Quantity();
            if (quantity > held)
                throw Refusal(countedDeleteShortRefusal());
            racePoint(db, "counted purchase delete");
            // The stock comes back when the purchase took it (a row without the record: by the goods' kind).
            const auto goods = loadProduct(db, goodsId);
            // A null kcbd is decided by the goods' kind. If the goods row is gone, no stock is
            // moved.
            const bool moved = row.value(4).isNull() ? goods && !goods->isService() : row.value(4).toInt() == 1;
            if (moved)
                moveStock(db, goodsId, quantity);
            // Exactly one row must go. Any other count means someone else deleted it in the
            // meantime.
            if (exec(db, QStringLiteral("DELETE FROM chongsp WHERE id = :id"), {{":id", rowId}}) != 1)
                throw DbError::refused(deletedElsewhereText());
        });
        out.status = CountedOutcome::Status::Done;
    } catch (const Refusal &r) {
        refuse(out, r.message());
    } catch (const DbError &e) {
        fail(out, countedDeleteFailedText(), e);
    }
    return out;
}

// Only DbError is caught here, so the refusal for an already deleted row is reported through fail
// with the delete-failed text.
CountedOutcome deleteConsumptionRow(Database &db, qint64 rowId)
{
    CountedOutcome out;
    try {
        runOperation(db, [&] {
            Query row(db, QStringLiteral("SELECT pid, shuliang FROM chongsp WHERE id = :id AND shuoming = :k"),
                      {{":id", rowId}, {":k", kCountedConsumed}});
            row.exec();
            if (!row.next())
                throw DbError::refused(deletedElsewhereText());
            const qint64 head = row.value(0).toLongLong();
            const Quantity used = -Quantity::fromDb(row.value(1));
            Query sum(db, QStringLiteral("SELECT %1 FROM chongsp WHERE pid = :pid AND shuoming = :k").arg(heldExpr(db)),
                      {{":pid", head}, {":k", kCountedConsumed}});
            sum.exec();
            const Quantity headUsed = sum.next() ? -Quantity::fromDb(sum.value(0)) : Quantity();
            racePoint(db, "consumption delete");
            // The head's new total is its summed uses less this row's. Example: lines stored as -2
            // and -3 give headUsed 5, and deleting the 3 line leaves 2. At 0 the head row is
            // deleted instead.
            const Quantity left = headUsed - used;
            if (!left.isZero())
                exec(db, QStringLiteral("UPDATE chongspz SET zsl = :z WHERE id = :id"), {{":z", left.toDb()}, {":id", head}});
            else
                exec(db, QStringLiteral("DELETE FROM chongspz WHERE id = :id"), {{":id", head}});
            if (exec(db, QStringLiteral("DELETE FROM chongsp WHERE id = :id"), {{":id", rowId}}) != 1)
                throw DbError::refused(deletedElsewhereText());
        });
        out.status = CountedOutcome::Status::Done;
    } catch (const DbError &e) {
        fail(out, countedDeleteFailedText(), e);
    }
    return out;
}

// List SQL for a member's purchases. The caller binds :id to the member and :k to the purchase
// marker.
QString countedPurchaseRecordsSql()
{
    return QStringLiteral("SELECT c.id, s.mingcheng, s.danwei, s.guige, s.xinghao, c.shuliang, c.jine, c.riqi FROM chongsp c "
                          "LEFT JOIN sp s ON s.id = c.spbianhao WHERE c.hybianhao = :id AND c.shuoming = :k");
}

// List SQL for consumption rows. The stored negative quantity is shown as positive czsl, together
// with the head's remark, and :k is bound to the consumption marker.
QString consumptionRecordsSql()
{
    return QStringLiteral("SELECT c.id, c.pid, s.mingcheng, s.danwei, s.guige, s.xinghao, 0 - c.shuliang AS czsl, c.riqi, z.bz "
                          "FROM chongsp c LEFT JOIN sp s ON s.id = c.spbianhao LEFT JOIN chongspz z ON z.id = c.pid "
                          "WHERE c.hybianhao = :id AND c.shuoming = :k");
}

} // namespace hy
