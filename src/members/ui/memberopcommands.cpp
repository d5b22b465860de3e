/*
 * Hooks member operations into the main window. "积分赠送(F3)" goes through handOver, which requires a
 * card but no password and clears the desk when the form is accepted. Transfer and the SMS tool
 * are registered as member list targets, each opening its window modally.
 */
#include "members/ui/memberopcommands.h"

#include "core/datamodule.h"
#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "members/ui/card_operate_frm.h"
#include "members/ui/memberhandover.h"
#include "members/ui/xs_jf_frm.h"
#include "sms/ui/smsform.h"

namespace hy {

void installMemberOperationCommands(MainWindowHost &w)
{
    // The handlers keep a raw pointer to the host, so the host must outlive every handler
    // registered here.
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
    // The SMS tool from the member list's "短信群发" (and the reminders' "发送短信").
    registerMemberTarget(MemberTarget::SmsTool, [](QWidget *parent, const MemberHandOver &h) {
        TSMSFORM window(dm().programDir(), parent);
        window.SetNumbersPreset(true);
        window.Numbers = h.phones;
        window.exec();
        // The SMS target returns false whatever the window did, so callers never treat it as
        // having ended with OK.
        return false;
    });
}

} // namespace hy
