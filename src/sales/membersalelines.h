#pragma once

#include "sales/draftlinestable.h"

#include <QStringList>

#include <optional>

namespace hy {

class IniStore;

// The member sale's line grid: "商品名称", "单位", "规格" (captions of section sp), "单价", "数量", "会员折扣",
// "金额", "商品积分", "职员提成" (the line's commissions as stored for the current payment), "商品分类折扣",
// "折上折". Read-only; call refresh() after the draft changed.
class MemberSaleLinesModel : public DraftLinesTable {
    Q_OBJECT
public:
    enum Column { Name, Unit, Spec, Price, Quantity, MemberFactor, Amount, Points, Commission, CategoryFactor, DoubleDiscount, ColumnCount };

    MemberSaleLinesModel(const SaleDraft &draft, const IniStore &captions, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The footer sums: amount, points (spjf) and commission.
    Money amountSum() const;
    hy::Points pointsSum() const;
    Money commissionSum() const;
    // The column names the layout is saved with.
    static QStringList fieldNames();

private:
    Money lineCommission(int row) const;
};

// The lines' total with every sum checked: nothing when it would leave the range a sale takes.
std::optional<Money> checkedLineTotal(const SaleDraft &draft);

} // namespace hy
