#pragma once

#include "sales/saledraft.h"
#include "sales/saledraftmodel.h"
#include "core/ui/dialogrunner.h"

#include <QString>

#include <functional>

class QAbstractItemModel;
class QWidget;

namespace hy {

class Database;
class Txs_xz_frm;

// The window that opened the product picker and takes what is picked there. The opener passes it in; the
// picker never looks for other windows.
class ProductPickTarget {
public:
    enum class Result { Stay, Close };

    virtual ~ProductPickTarget() = default;
    // A product was double-clicked (the picker's list is not empty). Close ends the picker with OK.
    virtual Result productPicked(qint64 productId, QWidget *picker) = 0;
    // The opener's lines for the picker panel (none: no panel) and the layout section of that grid.
    virtual QAbstractItemModel *pickerLines() { return nullptr; }
    virtual QString pickerLinesSection() const { return {}; }
    // The picker was shown (the opener's line count at that moment is the InitialLineCount).
    virtual void pickerShown() {}
    // "取消" of the picker panel; true closes the picker.
    virtual bool pickerCancelled() { return true; }
};

// Gift redemption and counted goods: the product is returned to the opener, which reads it after OK. For the
// gift redemption a stocked product below 1 asks "库存数量不足，是否继续" first.
class ReturnProductTarget : public ProductPickTarget {
public:
    ReturnProductTarget(Database &db, bool askStock) : m_db(db), m_askStock(askStock) {}
    Result productPicked(qint64 productId, QWidget *picker) override;
    qint64 pickedId() const { return m_picked; }

private:
    Database &m_db;
    bool m_askStock;
    qint64 m_picked = 0;
};

// The member sale and the quick sale: a pick opens the line dialog preset by the route's rules and adds the
// line to the sale draft, or changes the line that already holds the product ("累计" ticked).
class SaleDraftPickTarget : public ProductPickTarget {
public:
    SaleDraftPickTarget(Database &db, SaleDraft &draft, const QString &linesSection);

    Result productPicked(qint64 productId, QWidget *picker) override;
    QAbstractItemModel *pickerLines() override { return &m_model; }
    QString pickerLinesSection() const override { return m_section; }
    void pickerShown() override { InitialLineCount = m_draft.lines.size(); }
    // The member sale takes back the lines added since the picker was shown.
    bool pickerCancelled() override;

    int InitialLineCount = 0;
    // Runs the line dialog (tests fill it and close it).
    DialogRunner dialogRunner;

private:
    Database &m_db;
    SaleDraft &m_draft;
    SaleDraftModel m_model;
    QString m_section;
};

// Customer returns: a pick opens the return line dialog (Tkhth_xz_frm), preset from the product or, for a
// product already on the list, from its line, which the dialog then edits.
class ReturnLinePickTarget : public ProductPickTarget {
public:
    ReturnLinePickTarget(Database &db, SaleDraft &draft);

    Result productPicked(qint64 productId, QWidget *picker) override;
    QAbstractItemModel *pickerLines() override { return &m_model; }
    QString pickerLinesSection() const override { return QStringLiteral("zp_frmGridEHtemp_th"); }
    void pickerShown() override { InitialLineCount = m_draft.lines.size(); }

    int InitialLineCount = 0;
    DialogRunner dialogRunner;

private:
    Database &m_db;
    SaleDraft &m_draft;
    SaleDraftModel m_model;
};

} // namespace hy
