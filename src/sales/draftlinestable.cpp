/*
 * Gives the read-only tables over a sale draft's lines their shared shape. The draft is held by
 * reference, so it must outlive the table, and every call reads its current lines. There is one
 * row per line and one column per caption that a derived table puts into m_captions. refresh()
 * resets the whole model, because the table keeps no copy of the lines to compare.
 */
#include "sales/draftlinestable.h"

#include "core/inistore.h"

namespace hy {

DraftLinesTable::DraftLinesTable(const SaleDraft &draft, QObject *parent) : QAbstractTableModel(parent), m_draft(draft) {}

QStringList DraftLinesTable::productCaptions(const IniStore &settings)
{
    auto caption = [&](const char *key, const char *def) {
        // A missing key falls back to the built-in caption given as def.
        return settings.readString(QStringLiteral("sp"), QString::fromLatin1(key), QString::fromUtf8(def));
    };
    return {caption("mingcheng", "商品名称"), caption("danwei", "单位"), caption("guige", "规格")};
}

void DraftLinesTable::refresh()
{
    // An empty begin/end pair is enough. Views drop what they cached and ask rowCount and data
    // again, and both read the draft directly.
    beginResetModel();
    endResetModel();
}

int DraftLinesTable::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_draft.lines.size()); }

int DraftLinesTable::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_captions.size()); }

QVariant DraftLinesTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_captions.size())
        return m_captions.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Points DraftLinesTable::linePointsSum() const
{
    Points s;
    for (int i = 0; i < m_draft.lines.size(); ++i)
        s += m_draft.linePoints(i);
    return s;
}

} // namespace hy
