#pragma once

#include "sales/saledraft.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace hy {

class IniStore;

// The lines of a sale draft as a read-only table (the product picker's panel shows the opener's lines with
// it). Commissions are shown as they will be stored for the current payment.
class SaleDraftModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Columns { Return, Sale };

    SaleDraftModel(const SaleDraft &draft, Columns columns, const IniStore &captions, QObject *parent = nullptr);

    // Call after the draft's lines changed.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum Field { Name, Unit, Spec, Price, Quantity, Discount, Amount, TechName, TechCommission, AsstName, AsstCommission,
                 AppName, AppCommission };

    const SaleDraft &m_draft;
    QVector<Field> m_fields;
    QStringList m_captions;
};

} // namespace hy
