/*
 * Turns a product pick at the front desk into a line written at once into an open ticket. The
 * constructor sets the draft's route and card-kind rules, then loads the ticket's stored lines.
 * reload fills the draft's lines and m_lineIds side by side, so a draft index also finds the
 * stored row's id. productPicked reloads before the dialog, writes through the ticket store,
 * reloads again and then calls ticketChanged.
 */
#include "sales/ui/frontdeskpicktarget.h"

#include "core/datamodule.h"
#include "core/db.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/savefailure.h"
#include "sales/refusal.h"
#include "sales/pricing.h"
#include "sales/productinfo.h"
#include "sales/ui/mainposxs_xz_frm.h"

namespace hy {

FrontDeskPickTarget::FrontDeskPickTarget(Database &db, const OpenTicket &ticket, const CardKindRules &rules, Rate factor)
    : m_db(db), m_store(db), m_ticket(ticket), m_factor(factor), m_model(m_draft, SaleDraftModel::Columns::Sale, dm().settings())
{
    m_draft.route = SaleRoute::FrontDesk;
    m_draft.rules = rules;
    reload();
}

void FrontDeskPickTarget::reload()
{
    m_draft.lines.clear();
    m_lineIds.clear();
    for (const TicketLine &t : m_store.lines(m_ticket.ticketNo)) {
        m_draft.lines << t.line;
        m_lineIds << t.id;
    }
    m_model.refresh();
}

ProductPickTarget::Result FrontDeskPickTarget::productPicked(qint64 productId, QWidget *picker)
{
    try {
        const auto product = loadProduct(m_db, productId);
        if (!product)
            return Result::Stay;
        // Reloaded first so the dialog is preset from the ticket as it is stored now, not as it
        // stood at the last pick.
        reload();
        Tmainposxs_xz_frm dialog(m_db, m_factor, picker);
        dialog.GoodsId = productId;
        const int existing = m_draft.indexOfProduct(productId);
        if (existing >= 0)
            dialog.presetFromLine(m_draft.lines[existing]);
        else
            dialog.presetNew(dialogPreset(SaleRoute::FrontDesk, *product, m_draft.rules, !m_ticket.cardno.isEmpty()));
        if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
            return Result::Stay;
        SaleLine line = lineFromProduct(*product);
        dialog.writeTicketLine(line);
        // A merge happens only when the product already has a line and the dialog's accumulate()
        // holds; otherwise id 0 and an empty SaleLine are passed.
        const bool onto = existing >= 0 && dialog.accumulate();
        try {
            m_store.writePickedLine(m_ticket, onto ? m_lineIds[existing] : 0, line, onto ? m_draft.lines[existing] : SaleLine());
        } catch (const Refusal &r) {
            prompt(r.message());
        }
        reload();
        if (ticketChanged)
            ticketChanged();
    } catch (const DbError &e) {
        // When showSaveFailure returns true the picker closes; any other database failure keeps it
        // open.
        if (showSaveFailure(e, QString(), nullptr, FailureBox::Error))
            return Result::Close;
    }
    return Result::Stay;
}

} // namespace hy
