#pragma once

#include "core/money.h"
#include "core/points.h"
#include "sales/payment.h"
#include "sales/salecommit.h"
#include "sales/saledraft.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

namespace hy {

class Database;
struct ProductInfo;

// Customer returns (Tkhth_frm): the lines at their return price, the refund split between cash and the
// member card, and the return booked by the one sale engine with the return's profile.

// A new return line: the member price when the card kind gives points (PointsPerYuan > 0), else the
// non-member price; discount 1 for a product that takes none, else the card kind's factor for its kind; no
// category factor; staff slots empty. The list amount is price x quantity x discount, never cut.
SaleLine returnLine(const ProductInfo &product, const CardKindRules &rules);
// A scanned barcode: one more on the product's line, or a new line. Returns the line.
int addReturnScanned(SaleDraft &draft, const ProductInfo &product);
// Sets a line's price, quantity and discount (also its category factor, as the screen keeps both) and
// recomputes its list amount.
void setReturnLine(SaleLine &line, Money price, Quantity quantity, Rate discount);

// The refund split of "退款类型选择": total above 0, 0 <= card <= total, cash >= 0 and card + cash = total,
// else "退款金额与总退款不符，请重新填写".
std::optional<QString> refundSplitRefusal(Money total, Money card, Money cash);
// The breakdown of a refund, with positive parts (the engine stores them negated): "联合结账" when both
// parts are non-zero, "现金结账" without a card part, else "会员卡结账".
Jzmx refundJzmx(Money total, Money card, Money cash);

// What the return screen gives the engine.
struct ReturnInput {
    SaleCustomer customer;
    SaleDraft draft;     // the lines, route Return
    Money amount;        // 金额 (positive)
    Points points;       // 减去积分 (positive)
    QString description; // 退货描述
    QDateTime buyDate;   // 购买日期
    QDateTime openedAt;
    Money card, cash; // the refund split
};
// The figures against the lines: a refund above the lines' amount "退款金额不能超过退货商品的金额", points
// below 0 or above what that amount earns "减去积分不能超过退货商品的积分".
std::optional<QString> returnFiguresRefusal(const ReturnInput &input);
// The points taken back would leave the member below 0 (checked at the commit).
QString returnPointsShortText();
// "请添加退货商品" without lines; then the figures' and the split's refusals.
std::optional<QString> returnRefusal(const ReturnInput &input);
SaleRequest returnRequest(const ReturnInput &input);
SaleOutcome bookReturn(Database &db, const ReturnInput &input, const CommitStepHook &hook = {});

// A stored return as the detail view shows it: positive figures.
struct ReturnDetail {
    qint64 saleId = 0;
    QString cardno;
    qint64 memberId = 0;
    QString description; // 退货描述 (cpbianhao)
    Money amount;        // -xs.jine
    Points points;       // -xs.jifen
    QDateTime buyDate;
    struct Line {
        QString name, unit, spec;
        Money price;
        Quantity quantity; // -xsc.shuliang
        Rate discount = Rate::one();
        Money amount; // price x quantity x discount
    };
    QVector<Line> lines;
    Money linesTotal() const;
};
std::optional<ReturnDetail> loadReturnDetail(const Database &db, qint64 saleId);

} // namespace hy
