#pragma once

#include "sales/saledraft.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace hy {

class IniStore;

// What every read-only table over a sale draft's lines shares: a row a line, one column a caption, and
// refresh() after the draft's lines changed. Each table shows its own columns (data()).
class DraftLinesTable : public QAbstractTableModel {
    Q_OBJECT
public:
    // Call after the draft's lines changed.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    DraftLinesTable(const SaleDraft &draft, QObject *parent);
    // The first three captions: "商品名称", "单位" and "规格" as section sp of the settings names them.
    static QStringList productCaptions(const IniStore &settings);
    // The sum of the lines' points (spjf).
    Points linePointsSum() const;

    const SaleDraft &m_draft;
    QStringList m_captions;
};

} // namespace hy
