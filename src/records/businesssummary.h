#pragma once

#include "core/db.h"
#include "core/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace hy {

class IniStore;

// The figures of "营业汇总" for a range of whole days. A figure is empty where its sum ran over no rows and
// the window shows nothing for it (the three refund figures); the others read 0 then.
struct SummaryFigures {
    // "会员消费": the checkouts of the sales dated in the range
    std::optional<Money> cashSales;    // xianjine − zhaoling
    std::optional<Money> voucherSales; // daijinequan
    std::optional<Money> cardSales;    // chuzhika
    std::optional<Money> creditSales;  // xinyongka
    std::optional<Money> custom[3];    // zdingyi1..3
    std::optional<Money> prepaid;      // YuFJinE
    // "会员充值": top-ups by what was paid; opening balances apart, whatever they were paid with
    std::optional<Money> cashTopUps;    // "现金付款"
    std::optional<Money> bankTopUps;    // "银行卡结账"
    std::optional<Money> openingTopUps; // shuoming "会员期初金额"
    Money openingCash;                  // the opening balances paid "现金付款" (in the cash total)
    Money openingBank;                  // and "银行卡结账" (in the card total)
    // "会员充次"
    std::optional<Money> countedGoods;
    // "其它收支"
    std::optional<Money> otherIncome;
    std::optional<Money> otherExpense;
    // "会员退卡"
    std::optional<Money> refundStored;  // SFKaNYE
    std::optional<Money> refundCounted; // SFCongCYE
    std::optional<Money> refundTotal;   // SFZongJE
};

struct SummaryTotals {
    Money sales;    // the eight sales figures
    Money topUps;   // "合计收款": cash, bank card and opening top-ups
    Money otherNet; // income − expense
    Money grand;    // "总计": sales + top-ups + other net + counted goods − refunds
    Money cash;     // "现金合计(含初始充值)": cash sales + cash top-ups + opening paid in cash + other net + counted goods
    Money credit;   // "信用卡合计": credit-card sales + bank-card top-ups + opening paid by bank card
};

// A report variable of the summary with the category the designer groups it under.
struct SummaryVariable {
    QString category;
    QString name;
    QString value; // the shown text + CR LF
};

// The business summary: six aggregate queries over a range, totals from the figures themselves (never
// from their texts), and the report's variables. Reads only.
class BusinessSummary {
public:
    // Both days whole: dates >= from's start and < the start of the day after to.
    static SummaryFigures load(const Database &db, const QDate &from, const QDate &to);
    static SummaryTotals totals(const SummaryFigures &figures);

    // A figure as the window and the report show it: with two decimals, as every money of the program
    // ("1234.50", "0.00"; halves away from zero), empty when the figure is.
    static QString text(const std::optional<Money> &figure);
    // " 统计时间：" 's text: "从：2024-05-01    到：2024-05-31 ".
    static QString rangeText(const QDate &from, const QDate &to);
    // The custom payment kinds' names: jzsz/zdingyi1..3, "自定义结账1".."自定义结账3" by default.
    static QStringList customKindNames(const IniStore &settings);
    // The report's variables in their categories (" 会员消费", " 会员充值", " 其他").
    static QVector<SummaryVariable> reportVariables(const SummaryFigures &figures, const QString &rangeText, const QStringList &customKindNames);
};

} // namespace hy
