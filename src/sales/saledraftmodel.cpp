/*
 * Shows a sale draft's lines as a read-only table. The columns are chosen once, in the
 * constructor. m_fields maps each visible column index to a Field, so data() looks cells up
 * through that list rather than by raw column number. The Return layout stops at Amount. The Sale
 * layout adds a name and commission pair for each of the three staff slots. Commission cells come
 * from the draft's effectiveCommission, not from the stored slot value, so they show any
 * card-checkout factor the current payment applies.
 */
#include "sales/saledraftmodel.h"

#include "core/inistore.h"
#include "sales/numbers.h"

namespace hy {

SaleDraftModel::SaleDraftModel(const SaleDraft &draft, Columns columns, const IniStore &settings, QObject *parent) : DraftLinesTable(draft, parent)
{
    // The captions built next must follow this same order, because the header and the cells are
    // both indexed by column position.
    m_fields = {Name, Unit, Spec, Price, Quantity, Discount, Amount};
    m_captions =
        productCaptions(settings) + QStringList{QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("折扣"), QStringLiteral("金额")};
    // Only the Sale layout gets the six staff columns. The Return layout keeps the seven product
    // and figure columns.
    if (columns == Columns::Sale) {
        m_fields << TechName << TechCommission << AsstName << AsstCommission << AppName << AppCommission;
        m_captions << QStringLiteral("技师姓名") << QStringLiteral("技师提成") << QStringLiteral("助理姓名") << QStringLiteral("助理提成")
                   << QStringLiteral("小工姓名") << QStringLiteral("小工提成");
    }
}

QVariant SaleDraftModel::data(const QModelIndex &index, int role) const
{
    // The column bound is the chosen layout's width. For example, in the Return layout, column 7
    // or later returns an empty value.
    if (!index.isValid() || index.row() >= m_draft.lines.size() || index.column() >= m_fields.size())
        return {};
    const Field f = m_fields[index.column()];
    // Text columns (product texts and staff names) are left-aligned and figures are right-aligned,
    // whatever the role asks for beyond alignment.
    if (role == Qt::TextAlignmentRole)
        return f == Name || f == Unit || f == Spec || f == TechName || f == AsstName || f == AppName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                                                                     : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Every other role, such as edit or tooltip, is empty, which keeps the model read-only.
    if (role != Qt::DisplayRole)
        return {};
    const SaleLine &l = m_draft.lines[index.row()];
    const int row = index.row();
    switch (f) {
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
    case Discount:
        return factorText(l.memberFactor);
    case Amount:
        return l.amount.toString(2);
    case TechName:
        return l.staff[Technician].name;
    case TechCommission:
        // The commission is shown as effectiveCommission gives it for this row and slot. It can
        // differ from l.staff[...].commission when the draft's factor applies.
        return m_draft.effectiveCommission(row, Technician).toString(2);
    case AsstName:
        return l.staff[Assistant].name;
    case AsstCommission:
        return m_draft.effectiveCommission(row, Assistant).toString(2);
    case AppName:
        return l.staff[Apprentice].name;
    case AppCommission:
        return m_draft.effectiveCommission(row, Apprentice).toString(2);
    }
    return {};
}

} // namespace hy
