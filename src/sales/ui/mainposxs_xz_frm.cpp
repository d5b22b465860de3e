#include "sales/ui/mainposxs_xz_frm.h"

#include <QComboBox>

namespace hy {

Tmainposxs_xz_frm::Tmainposxs_xz_frm(Database &db, Rate ticketFactor, QWidget *parent) : Txs_xz_frm(db, parent), m_factor(ticketFactor)
{
    setObjectName(QStringLiteral("mainposxs_xz_frm"));
    Variant = CommissionVariant::FrontDeskDialog;
    CheckStock = true;
    // The dialog itself applies no factor: presets stay as stored, new values take it below.
    CardCheckoutFactor = Rate::one();
    RouteCardFactor = ticketFactor;
    const char *boxes[3] = {"cbbzyxm", "cbbzyxm2", "cbbzyxm3"};
    for (int slot = 0; slot < 3; ++slot)
        if (auto *box = findChild<QComboBox *>(QString::fromLatin1(boxes[slot])))
            connect(box, &QComboBox::currentIndexChanged, this, [this, slot] { m_chosen[slot] = true; });
}

Money Tmainposxs_xz_frm::storedCommission(int slot) const
{
    const qint64 ids[3] = {StaffId1, StaffId2, StaffId3};
    if (ids[slot] == 0)
        return {};
    if (slot == Apprentice)
        return Commission3;
    const Money value = slot == Technician ? Commission1 : Commission2;
    return m_chosen[slot] ? commissionAt(slot, m_factor) : value;
}

void Tmainposxs_xz_frm::writeTicketLine(SaleLine &line) const
{
    writeTo(line);
    // A ticket line keeps one figure per slot, the one for how the ticket is paid.
    for (int slot = 0; slot < 3; ++slot) {
        line.staff[size_t(slot)].commission = storedCommission(slot);
        line.staff[size_t(slot)].cardCommission = Money();
        line.staff[size_t(slot)].cardFactor = Rate::one();
    }
}

} // namespace hy
