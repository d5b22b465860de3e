#pragma once

#include "sales/ui/xs_xz_frm.h"

namespace hy {

// The front desk's line dialog "销售选择": the member sale's line dialog with the front desk's commission
// formulas and the stock question. A commission computed here (a staff box changed) takes the ticket's
// card-checkout factor at once, since ticket lines keep the value for a member-card payment; a commission
// preset from the line is kept as stored.
class Tmainposxs_xz_frm : public Txs_xz_frm {
    Q_OBJECT
public:
    Tmainposxs_xz_frm(Database &db, Rate ticketFactor, QWidget *parent = nullptr);

    // The three slots' commissions as the ticket line stores them.
    Money storedCommission(int slot) const;
    // Writes the dialog into a ticket line (ids, names and the stored commissions).
    void writeTicketLine(SaleLine &line) const;

private:
    Rate m_factor;
    bool m_chosen[3] = {false, false, false};
};

} // namespace hy
