#include "members/ui/memberopcommands.h"

#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "members/ui/card_operate_frm.h"
#include "sales/ui/huiytk_frm.h"
#include "members/ui/memberhandover.h"
#include "members/ui/xs_jf_frm.h"

namespace hy {

void installMemberOperationCommands(MainWindowHost &w)
{
    MainWindowHost *window = &w;
    w.commands().setHandler(QStringLiteral("积分赠送(F3)"), [window] {
        window->handOver(true, false, [window](const MemberRecord &m) {
            Txs_jf_frm form(m, window);
            return form.exec() == QDialog::Accepted;
        });
    });
    registerMemberTarget(MemberTarget::Transfer, [](QWidget *parent, const MemberHandOver &h) {
        Tcard_operate_frm form(h.member, parent);
        return form.exec() == QDialog::Accepted;
    });
    registerMemberTarget(MemberTarget::Refund, [](QWidget *parent, const MemberHandOver &h) {
        THuiYTK_Frm form(h.member.id, parent);
        return form.exec() == QDialog::Accepted;
    });
}

} // namespace hy
