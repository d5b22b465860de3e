#pragma once

#include "sales/saledraft.h"
#include "sales/saledraftmodel.h"
#include "sales/ticketstore.h"
#include "core/ui/dialogrunner.h"
#include "sales/ui/productpicktarget.h"

#include <functional>

namespace hy {

// The front desk's "新增消费": a pick opens the front desk's line dialog and writes the line into the
// selected ticket (tempxsc) at once, merging it into the line that holds the product when "累计" stays
// ticked. The picker panel shows the ticket's lines; "取消" leaves the stored lines as they are.
class FrontDeskPickTarget : public ProductPickTarget {
public:
    // ticket: as the page shows it; factor: the card-checkout factor the ticket's lines take (1: none). A line
    // whose save may have landed (the server stayed away) closes the picker: the operator looks at the
    // ticket before picking again.
    FrontDeskPickTarget(Database &db, const OpenTicket &ticket, const CardKindRules &rules, Rate factor);

    Result productPicked(qint64 productId, QWidget *picker) override;
    QAbstractItemModel *pickerLines() override { return &m_model; }
    QString pickerLinesSection() const override { return QStringLiteral("zp_frmGridEHtemp_main_pos_frm"); }
    bool pickerCancelled() override { return true; }

    // Runs the line dialog (tests fill and close it); called after each line written (LoadTicket).
    DialogRunner dialogRunner;
    std::function<void()> ticketChanged;

private:
    void reload();

    Database &m_db;
    TicketStore m_store;
    OpenTicket m_ticket;
    Rate m_factor;
    SaleDraft m_draft;
    QVector<qint64> m_lineIds;
    SaleDraftModel m_model;
};

} // namespace hy
