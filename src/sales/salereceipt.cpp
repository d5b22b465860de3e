#include "sales/salereceipt.h"

#include "core/clock.h"
#include "members/memberrules.h"
#include "sales/numbers.h"

namespace hy {

namespace {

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

} // namespace

ReportData memberSaleReceipt(const SaleRequest &request, const SaleCommitResult &result, const SaleSlipTexts &texts)
{
    const SaleCustomer &c = request.customer;
    const Jzmx &p = request.payment;
    ReportData d;
    d.setVariable(QStringLiteral("会员卡号"), c.cardno);
    d.setVariable(QStringLiteral("会员姓名"), c.name);
    d.setVariable(QStringLiteral("经办人"), texts.handlingStaff);
    d.setVariable(QStringLiteral("帐号"), texts.paymentCaption);
    d.setVariable(QStringLiteral("可用余额"), money2(result.balanceAfter));
    d.setVariable(QStringLiteral("可用积分"), shortestDecimal(result.pointsAfter));
    d.setVariable(QStringLiteral("会员地址"), c.address);
    d.setVariable(QStringLiteral("电话"), c.phone);
    d.setVariable(QStringLiteral("办卡日期"), c.cardDate.isValid() ? c.cardDate.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    d.setVariable(QStringLiteral("描述"), c.description);
    d.setVariable(QStringLiteral("消费金额"), money2(p.xfjine));
    d.setVariable(QStringLiteral("收款金额"), money2(p.gkzhifu + p.zhaoling));
    d.setVariable(QStringLiteral("找零金额"), money2(p.zhaoling));
    d.setVariable(QStringLiteral("上次余额"), money2(result.balanceBefore));
    d.setVariable(QStringLiteral("店别"), texts.branchName);
    d.setVariable(QStringLiteral("代金券余额"), money2(result.vouchersAfter));
    d.setVariable(QStringLiteral("单号"), QString::number(result.saleId));
    d.setVariable(QStringLiteral("日期"), request.head.buyDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    SaleDraft draft = request.draft;
    draft.factorApplies = p.jzlx == paymentKindStored(PaymentKind::MemberCard) && !draft.cardCheckoutFactor.isOne();
    for (int i = 0; i < draft.lines.size(); ++i) {
        const SaleLine &l = draft.lines.at(i);
        QHash<QString, QString> row;
        row.insert(QStringLiteral("商品名称"), l.name);
        row.insert(QStringLiteral("单位"), l.unit);
        row.insert(QStringLiteral("规格"), l.spec);
        row.insert(QStringLiteral("数量"), l.quantity.toString());
        row.insert(QStringLiteral("单价"), money2(l.price));
        row.insert(QStringLiteral("折扣"), factorText(appliedFactor(l)));
        row.insert(QStringLiteral("金额"), money2(l.amount));
        // The line fields by their column names, for templates written against the sale's lines.
        row.insert(QStringLiteral("pid"), QString::number(result.saleId));
        row.insert(QStringLiteral("spbianhao"), QString::number(l.productId));
        row.insert(QStringLiteral("mingcheng"), l.name);
        row.insert(QStringLiteral("danwei"), l.unit);
        row.insert(QStringLiteral("guige"), l.spec);
        row.insert(QStringLiteral("splx"), l.type);
        row.insert(QStringLiteral("danjia"), money2(l.price));
        row.insert(QStringLiteral("shuliang"), l.quantity.toString());
        row.insert(QStringLiteral("zhekou"), factorText(l.memberFactor));
        row.insert(QStringLiteral("flzhekou"), factorText(l.categoryFactor));
        row.insert(QStringLiteral("jine"), money2(l.amount));
        row.insert(QStringLiteral("avgjia"), money2(l.cost));
        row.insert(QStringLiteral("jztc"), money2(l.baseCommission));
        const char *ids[] = {"zyid", "zyid2", "zyid3"};
        const char *names[] = {"zyxm", "zyxm2", "zyxm3"};
        const char *commissions[] = {"zytc", "zytc2", "zytc3"};
        for (int s = 0; s < 3; ++s) {
            row.insert(QString::fromLatin1(ids[s]), QString::number(l.staff[size_t(s)].id));
            row.insert(QString::fromLatin1(names[s]), l.staff[size_t(s)].name);
            row.insert(QString::fromLatin1(commissions[s]), money2(checkoutAmount(draft.effectiveCommission(i, s))));
        }
        d.addRow(row);
    }
    return d;
}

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
