/*
 * Registers the handlers that open the counted-goods dialogs. Two main-window commands hand a
 * chosen member over to the consumption or top-up form, and report whether that form was accepted.
 * Three member-list targets open the stored-goods, top-up and use record windows modally. The host
 * is captured by pointer in every handler, so it has to outlive its command registry.
 */
#include "sales/ui/countedcommands.h"

#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "sales/ui/chongsp_ck_frm.h"
#include "sales/ui/chongsp_xx_frm.h"
#include "sales/ui/hy_chongsp_frm.h"
#include "members/ui/memberhandover.h"
#include "sales/ui/xs_chongsp_frm.h"

namespace hy {

void installCountedCommands(MainWindowHost &w)
{
    MainWindowHost *window = &w;
    w.commands().setHandler(QStringLiteral("计次消费(F5)"), [window] {
        // The second handOver flag is true here and false for 会员充次(F6); the callback's return
        // value is whether the form ended with Accepted.
        window->handOver(true, true, [window](const MemberRecord &m) {
            Txs_chongsp_frm form(m, window);
            return form.exec() == QDialog::Accepted;
        });
    });
    w.commands().setHandler(QStringLiteral("会员充次(F6)"), [window] {
        window->handOver(true, false, [window](const MemberRecord &m) {
            Thy_chongsp_frm form(m, window);
            return form.exec() == QDialog::Accepted;
        });
    });
    registerMemberTarget(MemberTarget::StoredGoods, [](QWidget *parent, const MemberHandOver &h) {
        Tchongsp_ck_frm form(h.member, parent);
        form.exec();
        // The record windows report true however they are closed.
        return true;
    });
    registerMemberTarget(MemberTarget::CountedTopUps, [](QWidget *parent, const MemberHandOver &h) {
        Tchongsp_xx_frm form(h.member, parent);
        form.exec();
        return true;
    });
    registerMemberTarget(MemberTarget::CountedUses, [](QWidget *parent, const MemberHandOver &h) {
        Tchongsp_xsxx_frm form(h.member, parent);
        form.exec();
        return true;
    });
}

} // namespace hy
