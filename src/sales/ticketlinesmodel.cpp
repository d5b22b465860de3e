/*
 * Shows a ticket's draft lines as a read-only table with a fixed set of columns. Unlike
 * SaleDraftModel, the commission cells show the values stored on the line, with no card factor
 * applied. The table adds a per-line points column and a yes/no double-discount column. The sum
 * methods give the totals of amount, technician commission and points over the draft's lines.
 * data() switches on the raw column index, so the caption list must follow the column order it
 * uses.
 */
#include "sales/ticketlinesmodel.h"

#include "core/inistore.h"
#include "sales/numbers.h"

namespace hy {

TicketLinesModel::TicketLinesModel(const SaleDraft &draft, const IniStore &settings, QObject *parent) : DraftLinesTable(draft, parent)
{
    // Thirteen captions follow the product captions, in the column order data() switches on.
    m_captions = productCaptions(settings) + QStringList{QStringLiteral("单价"),     QStringLiteral("数量"),     QStringLiteral("商品折扣"),
                                                         QStringLiteral("会员折扣"), QStringLiteral("金额"),     QStringLiteral("技师"),
                                                         QStringLiteral("技师提成"), QStringLiteral("助理"),     QStringLiteral("助理提成"),
                                                         QStringLiteral("小工"),     QStringLiteral("小工提成"), QStringLiteral("商品积分"),
                                                         QStringLiteral("折上折")};
}

QVariant TicketLinesModel::data(const QModelIndex &index, int role) const
{
    // Only the row is bounds-checked; a column outside the switch falls through to an empty value.
    if (!index.isValid() || index.row() >= m_draft.lines.size())
        return {};
    const int c = index.column();
    // Columns up to Spec and the three staff-name columns are left-aligned; everything else is
    // right-aligned.
    if (role == Qt::TextAlignmentRole)
        return c <= Spec || c == Tech || c == Asst || c == App ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                               : QVariant(Qt::AlignRight | Qt::AlignVCenter);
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
    case CategoryFactor:
        return factorText(l.categoryFactor);
    case MemberFactor:
        return factorText(l.memberFactor);
    case Amount:
        return l.amount.toString(2);
    case Tech:
        return l.staff[Technician].name;
    case TechCommission:
        // The stored commission, not effectiveCommission, so no card-checkout factor is reflected
        // here.
        return l.staff[Technician].commission.toString(2);
    case Asst:
        return l.staff[Assistant].name;
    case AsstCommission:
        return l.staff[Assistant].commission.toString(2);
    case App:
        return l.staff[Apprentice].name;
    case AppCommission:
        return l.staff[Apprentice].commission.toString(2);
    case Points:
        // Points come from the draft's per-line rule, not from a field on SaleLine.
        return shortestDecimal(m_draft.linePoints(index.row()));
    case DoubleDiscount:
        // The double-discount flag is shown as a yes or no text.
        return l.doubleDiscount ? QStringLiteral("是") : QStringLiteral("否");
    }
    return {};
}

// Totals the lines' stored amounts as they are, with no discount or prepayment taken off.
Money TicketLinesModel::amountSum() const
{
    Money s;
    for (const SaleLine &l : m_draft.lines)
        s += l.amount;
    return s;
}

// Only the technician slot is totalled; the assistant and apprentice commissions are left out.
Money TicketLinesModel::technicianSum() const
{
    Money s;
    for (const SaleLine &l : m_draft.lines)
        s += l.staff[Technician].commission;
    return s;
}

// Delegates to the draft table's points total.
hy::Points TicketLinesModel::pointsSum() const { return linePointsSum(); }

} // namespace hy
