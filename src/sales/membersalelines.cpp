/*
 * Fills the member sale's line grid from the draft. It has eleven columns, whose first three
 * captions come from settings and the rest are fixed, plus footer sums. Most cells format a
 * SaleLine field. The points and commission cells are computed per row through the draft.
 * checkedLineTotal sums the amounts with every addition checked, and amountSum shows 0 when that
 * fails.
 */
#include "sales/membersalelines.h"

#include "core/inistore.h"
#include "sales/numbers.h"
#include "sales/salecommit.h"

namespace hy {

MemberSaleLinesModel::MemberSaleLinesModel(const SaleDraft &draft, const IniStore &settings, QObject *parent) : DraftLinesTable(draft, parent)
{
    // The caption order must match the Column enum, since columnCount comes from m_captions while
    // data switches on Column.
    m_captions = productCaptions(settings) + QStringList{QStringLiteral("单价"),         QStringLiteral("数量"),     QStringLiteral("会员折扣"),
                                                         QStringLiteral("金额"),         QStringLiteral("商品积分"), QStringLiteral("职员提成"),
                                                         QStringLiteral("商品分类折扣"), QStringLiteral("折上折")};
}

QStringList MemberSaleLinesModel::fieldNames()
{
    return {QStringLiteral("mingcheng"), QStringLiteral("danwei"),   QStringLiteral("guige"),   QStringLiteral("danjia"),
            QStringLiteral("shuliang"),  QStringLiteral("zhekou"),   QStringLiteral("jine"),    QStringLiteral("spjf"),
            QStringLiteral("zytc"),      QStringLiteral("flzhekou"), QStringLiteral("DoubleZK")};
}

Money MemberSaleLinesModel::lineCommission(int row) const
{
    // The line's commission is the sum of the three roles' effective commissions.
    return m_draft.effectiveCommission(row, Technician) + m_draft.effectiveCommission(row, Assistant) + m_draft.effectiveCommission(row, Apprentice);
}

QVariant MemberSaleLinesModel::data(const QModelIndex &index, int role) const
{
    // The row bound keeps a view that has not yet been refreshed from reading past lines that were
    // removed.
    if (!index.isValid() || index.row() >= m_draft.lines.size())
        return {};
    const int c = index.column();
    if (role == Qt::TextAlignmentRole)
        return c <= Spec ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const SaleLine &l = m_draft.lines.at(index.row());
    switch (c) {
    case Name:
        return l.name;
    case Unit:
        return l.unit;
    case Spec:
        return l.spec;
    case Price:
        return l.price.toString(2);
    case Quantity:
        return l.quantity.toString();
    case MemberFactor:
        return factorText(l.memberFactor);
    case Amount:
        return l.amount.toString(2);
    case Points:
        return shortestDecimal(m_draft.linePoints(index.row()));
    case Commission:
        return lineCommission(index.row()).toString(2);
    case CategoryFactor:
        return factorText(l.categoryFactor);
    case DoubleDiscount:
        return l.doubleDiscount ? QStringLiteral("是") : QStringLiteral("否");
    }
    return {};
}

// An overflowing total is shown as 0 rather than as a wrapped figure.
Money MemberSaleLinesModel::amountSum() const { return checkedLineTotal(m_draft).value_or(Money()); }

hy::Points MemberSaleLinesModel::pointsSum() const { return linePointsSum(); }

Money MemberSaleLinesModel::commissionSum() const
{
    Money s;
    for (int i = 0; i < m_draft.lines.size(); ++i)
        s += lineCommission(i);
    return s;
}

std::optional<Money> checkedLineTotal(const SaleDraft &draft)
{
    // Starts from zero, so an empty draft gives 0, not nothing.
    std::optional<Money> sum = Money();
    for (const SaleLine &l : draft.lines)
        if (!(sum = Money::checkedSum(*sum, l.amount)))
            return std::nullopt;
    return sum;
}

} // namespace hy
