#pragma once

#include "sales/draftlinestable.h"

#include <QStringList>

namespace hy {

class IniStore;

// The front desk's lines grid over the selected ticket (a draft holding the ticket's stored lines):
// "商品名称", "单位", "规格" (captions of section sp), "单价", "数量", "商品折扣", "会员折扣", "金额", "技师",
// "技师提成", "助理", "助理提成", "小工", "小工提成", "商品积分" (hidden by the page), "折上折". Read-only.
class TicketLinesModel : public DraftLinesTable {
    Q_OBJECT
public:
    enum Column {
        Name,
        Unit,
        Spec,
        Price,
        Quantity,
        CategoryFactor,
        MemberFactor,
        Amount,
        Tech,
        TechCommission,
        Asst,
        AsstCommission,
        App,
        AppCommission,
        Points,
        DoubleDiscount,
        ColumnCount
    };

    TicketLinesModel(const SaleDraft &draft, const IniStore &captions, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The footer sums: "金额" (the checkout's 应收), "技师提成" and "商品积分".
    Money amountSum() const;
    Money technicianSum() const;
    hy::Points pointsSum() const;

private:
};

} // namespace hy
