/*
 * Computes the figures of a business summary for a date range and turns them into named report
 * variables. load runs several SUM queries: checkouts of the range's sales, member top-ups grouped
 * by payment kind with opening balances apart, counted goods, other income and expense, and member
 * refunds. totals derives sales, top-up, net other, grand, cash and credit totals, treating a
 * missing figure as zero, and reportVariables formats figures and totals as text lines under three
 * categories. Only the refund figures can keep a missing sum, which text prints as empty; the
 * others become 0.
 */
#include "records/businesssummary.h"

#include "core/inistore.h"
#include "records/viewerquery.h"
#include "sales/numbers.h"

namespace hy {

namespace {

const QString kCashPaid = QStringLiteral("现金付款");
const QString kBankPaid = QStringLiteral("银行卡结账");

std::optional<Money> sumOf(const QVariant &v)
{
    // A SUM over no rows gives NULL, which becomes nullopt here rather than zero.
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return Money::fromDb(v);
}

Money orZero(const std::optional<Money> &m) { return m.value_or(Money()); }

// One row of sums: "SELECT <sums> FROM <source>" with the range's conditions; text from the fixed lists below.
QVector<std::optional<Money>> sums(const Database &db, const QStringList &sums, const QString &source, const Params &params)
{
    // Column expressions and source are pasted into the SQL text, so they must come from fixed
    // text; the range's values travel only through params.
    Query q(db, QStringLiteral("SELECT ") + sums.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + source, params);
    q.exec();
    QVector<std::optional<Money>> out(sums.size());
    // A query returning no row leaves every entry nullopt.
    if (q.next())
        for (int i = 0; i < sums.size(); ++i)
            out[i] = sumOf(q.value(i));
    return out;
}

// The sums of a table's rows whose date column lies in the range (and that meet the condition).
QVector<std::optional<Money>> sumsInRange(const Database &db, const QStringList &columns, const QString &table, const QString &dateColumn,
                                          const QDate &a, const QDate &b, const QString &condition = {})
{
    SqlConditions where(db, QStringLiteral("s"));
    where.dateRange(dateColumn, a, b);
    where.add(condition);
    return sums(db, columns, table + where.where(), where.params());
}

// The first five queries show 0 over no rows.
std::optional<Money> zeroIfEmpty(const std::optional<Money> &m) { return orZero(m); }

} // namespace

SummaryFigures BusinessSummary::load(const Database &db, const QDate &from, const QDate &to)
{
    SummaryFigures f;
    // The checkouts of the sales of the range: the sales' ids from the date index, then their checkouts by
    // xsid in id order (as IN, which reads the checkout index in order instead of probing it at random).
    SqlConditions sales(db, QStringLiteral("s"));
    sales.dateRange(QStringLiteral("xs.buyriqi"), from, to);
    const auto sale = sums(db,
                           {QStringLiteral("SUM(j.xianjine)"), QStringLiteral("SUM(j.zhaoling)"), QStringLiteral("SUM(j.daijinequan)"),
                            QStringLiteral("SUM(j.chuzhika)"), QStringLiteral("SUM(j.xinyongka)"), QStringLiteral("SUM(j.zdingyi1)"),
                            QStringLiteral("SUM(j.zdingyi2)"), QStringLiteral("SUM(j.zdingyi3)"), QStringLiteral("SUM(j.YuFJinE)")},
                           QStringLiteral("xsjiezhang j WHERE j.xsid IN (SELECT xs.id FROM xs") + sales.where() + u')', sales.params());
    // Cash is money received minus change given: 100.00 received with 12.50 change gives 87.50;
    // either sum missing counts as 0.
    f.cashSales = orZero(sale[0]) - orZero(sale[1]);
    f.voucherSales = zeroIfEmpty(sale[2]);
    f.cardSales = zeroIfEmpty(sale[3]);
    f.creditSales = zeroIfEmpty(sale[4]);
    for (int i = 0; i < 3; ++i)
        f.custom[i] = zeroIfEmpty(sale[5 + i]);
    f.prepaid = zeroIfEmpty(sale[8]);

    // Top-ups by payment kind, opening balances apart; a description never written (NULL) is a top-up too.
    Money cash, bank, opening;
    {
        SqlConditions where(db, QStringLiteral("s"));
        where.dateRange(QStringLiteral("riqi"), from, to);
        where.add(QStringLiteral("COALESCE(shuoming, '') <> '会员退卡'"));
        // GROUP BY 1, 2 gives one row per payment kind and opening flag, each with its summed
        // amount.
        Query q(db,
                QStringLiteral("SELECT fkfangshi, CASE WHEN shuoming = '会员期初金额' THEN 1 ELSE 0 END, SUM(sfmoney) FROM hychongmoney")
                    + where.where() + QStringLiteral(" GROUP BY 1, 2"),
                where.params());
        q.exec();
        while (q.next()) {
            const QString paid = q.value(0).toString();
            const Money amount = Money::fromDb(q.value(2));
            // Opening rows add to the opening total whatever their kind, and to openingCash or
            // openingBank only for the two named kinds; other rows of any other kind are not
            // counted at all.
            if (q.value(1).toInt() == 1) {
                opening += amount;
                if (paid == kCashPaid)
                    f.openingCash += amount;
                else if (paid == kBankPaid)
                    f.openingBank += amount;
            } else if (paid == kCashPaid) {
                cash += amount;
            } else if (paid == kBankPaid) {
                bank += amount;
            }
        }
    }
    f.cashTopUps = cash;
    f.bankTopUps = bank;
    f.openingTopUps = opening;

    const QStringList amount{QStringLiteral("SUM(jine)")};
    // Only rows with a non-negative shuliang count.
    f.countedGoods =
        zeroIfEmpty(sumsInRange(db, amount, QStringLiteral("chongsp"), QStringLiteral("riqi"), from, to, QStringLiteral("shuliang >= 0"))[0]);
    f.otherIncome = zeroIfEmpty(sumsInRange(db, amount, QStringLiteral("gsqtsr"), QStringLiteral("rq"), from, to)[0]);
    f.otherExpense = zeroIfEmpty(sumsInRange(db, amount, QStringLiteral("gsqtzc"), QStringLiteral("rq"), from, to)[0]);
    const auto refund = sumsInRange(db, {QStringLiteral("SUM(SFKaNYE)"), QStringLiteral("SUM(SFCongCYE)"), QStringLiteral("SUM(SFZongJE)")},
                                    QStringLiteral("HuiYTK"), QStringLiteral("TuiKRQ"), from, to);
    // Refund sums stay optional, so a range without refunds prints them as empty text.
    f.refundStored = refund[0];
    f.refundCounted = refund[1];
    f.refundTotal = refund[2];
    return f;
}

SummaryTotals BusinessSummary::totals(const SummaryFigures &f)
{
    SummaryTotals t;
    t.sales = orZero(f.cashSales) + orZero(f.voucherSales) + orZero(f.cardSales) + orZero(f.creditSales) + orZero(f.custom[0]) + orZero(f.custom[1])
              + orZero(f.custom[2]) + orZero(f.prepaid);
    t.topUps = orZero(f.cashTopUps) + orZero(f.bankTopUps) + orZero(f.openingTopUps);
    t.otherNet = orZero(f.otherIncome) - orZero(f.otherExpense);
    // With sales 500, top-ups 200, other net 30, counted goods 50 and refunds 80, the grand total
    // is 700.
    t.grand = t.sales + t.topUps + t.otherNet + orZero(f.countedGoods) - orZero(f.refundTotal);
    // Cash takes opening top-ups paid in cash on top of cash sales, cash top-ups, net other income
    // and counted goods; refunds are not subtracted here.
    t.cash = orZero(f.cashSales) + orZero(f.cashTopUps) + f.openingCash + t.otherNet + orZero(f.countedGoods);
    t.credit = orZero(f.creditSales) + orZero(f.bankTopUps) + f.openingBank;
    return t;
}

// A present figure is printed with two decimals; a missing one as empty text.
QString BusinessSummary::text(const std::optional<Money> &figure) { return figure ? figure->toString(2) : QString(); }

QString BusinessSummary::rangeText(const QDate &from, const QDate &to)
{
    const QString format = QStringLiteral("yyyy-MM-dd ");
    return QStringLiteral("从：") + from.toString(format) + QStringLiteral("   到：") + to.toString(format);
}

QStringList BusinessSummary::customKindNames(const IniStore &settings)
{
    QStringList names;
    // Always three names, in the order custom[0..2] and reportVariables use; an unset key gets its
    // numbered default.
    for (int i = 1; i <= 3; ++i)
        names << settings.readString(QStringLiteral("jzsz"), QStringLiteral("zdingyi") + QString::number(i),
                                     QStringLiteral("自定义结账") + QString::number(i));
    return names;
}

QVector<SummaryVariable> BusinessSummary::reportVariables(const SummaryFigures &f, const QString &range, const QStringList &kinds)
{
    const SummaryTotals t = totals(f);
    const QString sales = QStringLiteral(" 会员消费");
    const QString topUps = QStringLiteral(" 会员充值");
    const QString other = QStringLiteral(" 其他");
    const QString crlf = QStringLiteral("\r\n");
    QVector<SummaryVariable> v;
    // Every value, even an empty one, ends with CRLF.
    auto add = [&](const QString &category, const char *name, const QString &value) {
        v << SummaryVariable{category, QString::fromUtf8(name), value + crlf};
    };
    add(sales, "统计时间", range);
    add(sales, "星期几", QStringLiteral("week"));
    add(sales, "现金消费", text(f.cashSales));
    add(sales, "会员卡消费", text(f.cardSales));
    add(sales, "信用卡消费", text(f.creditSales));
    add(sales, "代金卷消费", text(f.voucherSales));
    // A kinds list shorter than three gives empty names instead of failing.
    add(sales, "自定义结账1名称", kinds.value(0));
    add(sales, "自定义结账2名称", kinds.value(1));
    add(sales, "自定义结账3名称", kinds.value(2));
    add(sales, "自定义结账1金额", text(f.custom[0]));
    add(sales, "自定义结账2金额", text(f.custom[1]));
    add(sales, "自定义结账3金额", text(f.custom[2]));
    add(sales, "会员消费合计", text(t.sales));
    add(topUps, "现金充值", text(f.cashTopUps));
    add(topUps, "银行卡充值", text(f.bankTopUps));
    add(topUps, "初始充值", text(f.openingTopUps));
    add(topUps, "合计收款", text(t.topUps));
    add(topUps, "会员充次", text(f.countedGoods));
    add(other, "其他收入", text(f.otherIncome));
    add(other, "其他支出", text(f.otherExpense));
    add(other, "其他收入合计", text(t.otherNet));
    add(other, "总计", text(t.grand));
    add(other, "现金合计", text(t.cash));
    add(other, "信用卡合计", text(t.credit));
    add(sales, "充值余额", text(f.refundStored));
    add(sales, "充次余额", text(f.refundCounted));
    add(sales, "合计退款", text(f.refundTotal));
    add(sales, "预付金额", text(f.prepaid));
    return v;
}

} // namespace hy
