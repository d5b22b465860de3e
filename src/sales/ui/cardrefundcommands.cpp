#include "sales/ui/cardrefundcommands.h"

#include "members/ui/mainwindowhost.h"
#include "members/ui/memberhandover.h"
#include "sales/ui/huiytk_frm.h"

namespace hy {

// Registers the member list's refund target: it opens THuiYTK_Frm modally for the handed-over
// member and returns whether it was accepted.
void installCardRefundCommands(MainWindowHost &)
{
    registerMemberTarget(MemberTarget::Refund, [](QWidget *parent, const MemberHandOver &h) {
        THuiYTK_Frm form(h.member.id, parent);
        return form.exec() == QDialog::Accepted;
    });
}

} // namespace hy
