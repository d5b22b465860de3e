/*
 * Builds the pickup slip and the sale message's values. There are two sources: a sale just
 * committed (memberSaleReceipt) and a sale read back from the database (storedSaleReceipt). Both
 * fill one PickupSlip and hand it to pickupSlipReport, which writes the template variables and one
 * row per line. So the printed slip has the same fields whichever way it was reached. The
 * committed path works out each slot's commission again from the draft, with the card factor
 * switched on or off by the payment kind. The stored path reads the commissions as saved.
 */
#include "sales/salereceipt.h"

#include "core/clock.h"
#include "core/db.h"
#include "members/memberdesk.h"
#include "members/memberrules.h"
#include "sales/numbers.h"

namespace hy {

namespace {

// Every money figure on the slip is written with two decimals.
QString money2(Money m) { return m.toString(2); }

// The factor the line's amount was computed with (the line dialog's rule); two factors shown as their
// product to the ten-thousandth.
Rate appliedFactor(const SaleLine &l)
{
    if (l.doubleDiscount) {
        const auto both = ExactProduct(Money::fromUnits(l.memberFactor.units())).times(l.categoryFactor).roundedOrBound(4);
        return Rate::fromUnits(both.units());
    }
    if (!l.categoryFactor.isOne() && !l.categoryFactor.isZero())
        return l.categoryFactor;
    return l.memberFactor;
}

// The slots' column names, indexed in Technician, Assistant, Apprentice order to match
// SaleLine::staff.
const char *const kStaffIds[] = {"zyid", "zyid2", "zyid3"};
const char *const kStaffNames[] = {"zyxm", "zyxm2", "zyxm3"};
const char *const kStaffCommissions[] = {"zytc", "zytc2", "zytc3"};

} // namespace

ReportData pickupSlipReport(const PickupSlip &slip)
{
    ReportData d;
    d.setVariable(QStringLiteral("会员卡号"), slip.cardno);
    d.setVariable(QStringLiteral("会员姓名"), slip.memberName);
    d.setVariable(QStringLiteral("经办人"), slip.handlingStaff);
    d.setVariable(QStringLiteral("帐号"), slip.account);
    d.setVariable(QStringLiteral("可用余额"), money2(slip.balanceAfter));
    d.setVariable(QStringLiteral("可用积分"), shortestDecimal(slip.points));
    d.setVariable(QStringLiteral("会员地址"), slip.address);
    d.setVariable(QStringLiteral("电话"), slip.phone);
    d.setVariable(QStringLiteral("办卡日期"), slip.cardDate);
    d.setVariable(QStringLiteral("描述"), slip.description);
    d.setVariable(QStringLiteral("消费金额"), money2(slip.amount));
    d.setVariable(QStringLiteral("收款金额"), money2(slip.received));
    d.setVariable(QStringLiteral("找零金额"), money2(slip.change));
    d.setVariable(QStringLiteral("上次余额"), money2(slip.balanceBefore));
    d.setVariable(QStringLiteral("店别"), slip.branchName);
    d.setVariable(QStringLiteral("代金券余额"), money2(slip.vouchers));
    d.setVariable(QStringLiteral("单号"), QString::number(slip.saleId));
    d.setVariable(QStringLiteral("日期"), slip.saleTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    // Each line becomes one row. The row holds its fields twice: under the display captions and
    // under the stored column names.
    for (int i = 0; i < slip.lines.size(); ++i) {
        const SaleLine &l = slip.lines.at(i);
        QHash<QString, QString> row;
        row.insert(QStringLiteral("商品名称"), l.name);
        row.insert(QStringLiteral("单位"), l.unit);
        row.insert(QStringLiteral("规格"), l.spec);
        row.insert(QStringLiteral("数量"), l.quantity.toString());
        row.insert(QStringLiteral("单价"), money2(l.price));
        row.insert(QStringLiteral("折扣"), factorText(appliedFactor(l)));
        row.insert(QStringLiteral("金额"), money2(l.amount));
        // The line fields by their column names, for templates written against the sale's lines.
        if (i < slip.lineIds.size())
            row.insert(QStringLiteral("id"), QString::number(slip.lineIds.at(i)));
        row.insert(QStringLiteral("pid"), QString::number(slip.saleId));
        row.insert(QStringLiteral("spbianhao"), QString::number(l.productId));
        row.insert(QStringLiteral("mingcheng"), l.name);
        row.insert(QStringLiteral("danwei"), l.unit);
        row.insert(QStringLiteral("guige"), l.spec);
        row.insert(QStringLiteral("splx"), l.type);
        row.insert(QStringLiteral("danjia"), money2(l.price));
        row.insert(QStringLiteral("shuliang"), l.quantity.toString());
        // The raw member and category factors go under their column names, while the caption row
        // above shows the applied factor.
        row.insert(QStringLiteral("zhekou"), factorText(l.memberFactor));
        row.insert(QStringLiteral("flzhekou"), factorText(l.categoryFactor));
        row.insert(QStringLiteral("jine"), money2(l.amount));
        row.insert(QStringLiteral("avgjia"), money2(l.cost));
        row.insert(QStringLiteral("jztc"), money2(l.baseCommission));
        for (int s = 0; s < 3; ++s) {
            row.insert(QString::fromLatin1(kStaffIds[s]), QString::number(l.staff[size_t(s)].id));
            row.insert(QString::fromLatin1(kStaffNames[s]), l.staff[size_t(s)].name);
            // Each slot's commission is written as the slip holds it, and empty slots still get
            // their three keys (id 0, empty name).
            row.insert(QString::fromLatin1(kStaffCommissions[s]), money2(l.staff[size_t(s)].commission));
        }
        d.addRow(row);
    }
    return d;
}

ReportData memberSaleReceipt(const SaleRequest &request, const SaleCommitResult &result, const SaleSlipTexts &texts)
{
    const SaleCustomer &c = request.customer;
    const Jzmx &p = request.payment;
    PickupSlip slip;
    slip.cardno = c.cardno;
    slip.memberName = c.name;
    slip.handlingStaff = texts.handlingStaff;
    slip.account = texts.paymentCaption;
    slip.balanceAfter = result.balanceAfter;
    slip.points = result.pointsAfter;
    slip.address = c.address;
    slip.phone = c.phone;
    // An invalid card date leaves the text empty rather than formatting a null date.
    slip.cardDate = c.cardDate.isValid() ? c.cardDate.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    slip.description = c.description;
    slip.amount = p.xfjine;
    // Received is what the customer paid plus the change. For example, gkzhifu 80 and zhaoling 20
    // show 100 received and 20 change.
    slip.received = p.gkzhifu + p.zhaoling;
    slip.change = p.zhaoling;
    slip.balanceBefore = result.balanceBefore;
    slip.branchName = texts.branchName;
    slip.vouchers = result.vouchersAfter;
    slip.saleId = result.saleId;
    slip.saleTime = request.head.buyDate;

    // The draft is copied so factorApplies can be set for this slip without touching the request.
    SaleDraft draft = request.draft;
    // The card factor counts only for a member-card payment with a factor other than 1. For any
    // other payment kind, the commissions show without it.
    draft.factorApplies = p.jzlx == paymentKindStored(PaymentKind::MemberCard) && !draft.cardCheckoutFactor.isOne();
    for (int i = 0; i < draft.lines.size(); ++i) {
        SaleLine line = draft.lines.at(i);
        // All three slots are rewritten, so each row carries the effective commission rather than
        // the pre-factor one.
        for (int s = 0; s < 3; ++s)
            line.staff[size_t(s)].commission = checkoutAmount(draft.effectiveCommission(i, s));
        slip.lines.append(line);
    }
    return pickupSlipReport(slip);
}

std::optional<ReportData> storedSaleReceipt(const Database &db, qint64 saleId, const QString &branchName)
{
    Query head(db, QStringLiteral("SELECT hycardno, hymingcheng, hybianhao, buyriqi FROM xs WHERE id = :id"), {{":id", saleId}});
    head.exec();
    // No head row means no such sale; nothing else is queried.
    if (!head.next())
        return std::nullopt;
    PickupSlip slip;
    slip.saleId = saleId;
    slip.cardno = head.value(0).toString();
    slip.memberName = head.value(1).toString();
    slip.saleTime = Database::dateTimeFromDb(head.value(3));
    slip.branchName = branchName;
    // The member is looked up by the id stored on the head. If the member is gone, those texts
    // stay empty and the points and vouchers keep their defaults.
    if (const std::optional<MemberRecord> member = memberById(db, head.value(2).toLongLong())) {
        slip.handlingStaff = member->mingcheng;
        slip.points = member->jifen;
        slip.address = member->dizhi;
        slip.phone = member->dianhua;
        // Here the card date keeps its time, unlike the date-only text of the committed-sale slip.
        slip.cardDate = member->bkriqi.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        slip.description = member->area;
        slip.vouchers = member->DaiJQ;
    }
    Query checkout(db, QStringLiteral("SELECT jzlx, bcye, xfjine, gkzhifu, zhaoling, scye FROM xsjiezhang WHERE xsid = :id"), {{":id", saleId}});
    checkout.exec();
    // Without a checkout row, the account text and every payment amount keep their defaults.
    if (checkout.next()) {
        slip.account = checkout.value(0).toString();
        slip.balanceAfter = Money::fromDb(checkout.value(1));
        slip.amount = Money::fromDb(checkout.value(2));
        slip.change = Money::fromDb(checkout.value(4));
        // The same rule as the committed slip: received is the paid amount plus the change.
        slip.received = Money::fromDb(checkout.value(3)) + slip.change;
        slip.balanceBefore = Money::fromDb(checkout.value(5));
    }
    // The LEFT JOINs keep a line whose product or staff row no longer exists, with empty texts.
    // ORDER BY c.id keeps lineIds and lines in the same order.
    Query lines(db,
                QStringLiteral("SELECT c.id, c.spbianhao, c.danjia, c.shuliang, c.zhekou, c.Flzhekou, c.DoubleZK, c.avgjia, c.jine, "
                               "c.zyid, c.zytc, c.zyid2, c.zytc2, c.zyid3, c.zytc3, s.mingcheng, s.danwei, s.guige, s.splx, s.jztc, "
                               "z1.mingcheng, z2.mingcheng, z3.mingcheng FROM xsc c LEFT JOIN sp s ON s.id = c.spbianhao "
                               "LEFT JOIN zy z1 ON z1.id = c.zyid LEFT JOIN zy z2 ON z2.id = c.zyid2 "
                               "LEFT JOIN zy z3 ON z3.id = c.zyid3 WHERE c.pid = :id ORDER BY c.id"),
                {{":id", saleId}});
    lines.exec();
    while (lines.next()) {
        SaleLine l;
        slip.lineIds.append(lines.value(0).toLongLong());
        l.productId = lines.value(1).toLongLong();
        l.price = Money::fromDb(lines.value(2));
        l.quantity = Quantity::fromDb(lines.value(3));
        l.memberFactor = Rate::fromDb(lines.value(4));
        l.categoryFactor = Rate::fromDb(lines.value(5));
        // DoubleZK is read back so appliedFactor can rebuild the shown factor from the two stored
        // factors.
        l.doubleDiscount = lines.value(6).toBool();
        l.cost = Money::fromDb(lines.value(7));
        l.amount = Money::fromDb(lines.value(8));
        for (int s = 0; s < 3; ++s) {
            // For slot s, the id is column 9+2s, the commission is 10+2s and the name is 20+s. For
            // the assistant (s=1), these are zyid2 at 11, zytc2 at 12 and z2.mingcheng at 21.
            l.staff[size_t(s)].id = lines.value(9 + 2 * s).toLongLong();
            l.staff[size_t(s)].commission = Money::fromDb(lines.value(10 + 2 * s));
            l.staff[size_t(s)].name = lines.value(20 + s).toString();
        }
        l.name = lines.value(15).toString();
        l.unit = lines.value(16).toString();
        l.spec = lines.value(17).toString();
        l.type = lines.value(18).toString();
        l.baseCommission = Money::fromDb(lines.value(19));
        slip.lines.append(l);
    }
    return pickupSlipReport(slip);
}

// The time placeholder uses the clock at the moment of the call, not the sale's buy date.
SmsValues memberSaleSmsValues(const SaleRequest &request, const SaleCommitResult &result)
{
    return {
        {QStringLiteral("[会员姓名]"), request.customer.name},
        {QStringLiteral("[会员卡号]"), request.customer.cardno},
        {QStringLiteral("[消费金额]"), smsMoneyText(request.head.amount)},
        {QStringLiteral("[会员余额]"), smsMoneyText(result.balanceAfter)},
        {QStringLiteral("[会员代金券余额]"), smsMoneyText(result.vouchersAfter)},
        {QStringLiteral("[时间]"), smsTimeText(Clock::now())},
    };
}

} // namespace hy
