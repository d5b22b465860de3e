#pragma once

#include "sales/draftlinestable.h"

#include <QStringList>

namespace hy {

class IniStore;

// The lines of a sale draft as a read-only table (the product picker's panel shows the opener's lines with
// it). Commissions are shown as they will be stored for the current payment.
class SaleDraftModel : public DraftLinesTable {
    Q_OBJECT
public:
    enum class Columns { Return, Sale };

    SaleDraftModel(const SaleDraft &draft, Columns columns, const IniStore &captions, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    enum Field { Name, Unit, Spec, Price, Quantity, Discount, Amount, TechName, TechCommission, AsstName, AsstCommission, AppName, AppCommission };

    QVector<Field> m_fields;
};

} // namespace hy
