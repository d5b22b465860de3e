/*
 * Wires the member sale, its desk pages and the checkout settings into the main window, and
 * registers the member password prompt and the card replacement targets for callers elsewhere.
 * Every window here runs through saleScreenRunner, one function-local static shared by all these
 * commands, so setting it once affects each of them.
 */
#include "sales/ui/salecommands.h"

#include "core/datamodule.h"
#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "members/ui/buka_ck_frm.h"
#include "members/ui/buka_frm.h"
#include "members/ui/memberhandover.h"
#include "sales/ui/deskpages.h"
#include "sales/ui/hy_pass_frm.h"
#include "sales/ui/sz_xsjz_frm.h"
#include "sales/ui/xs_xs_frm.h"

#include <QStatusBar>

namespace hy {

DialogRunner &saleScreenRunner()
{
    static DialogRunner runner;
    return runner;
}

void installSaleCommands(MainWindowHost &w)
{
    MainWindowHost *window = &w;
    w.commands().setHandler(QStringLiteral("会员消费(F2)"), [window] {
        window->handOver(false, false, [window](const MemberRecord &member) {
            Txs_xs_frm form(dm().db(), window);
            form.takeMember(member);
            // Status text from the sale screen stays in the main window's status bar for 15000 ms,
            // that is 15 seconds.
            form.statusSink = [window](const QString &text) { window->statusBar()->showMessage(text, 15000); };
            // The hand-over callback reports success only when the sale screen ends accepted.
            return runDialog(saleScreenRunner(), form) == QDialog::Accepted;
        });
    });
    installDeskPages(w);
    w.commands().setHandler(QStringLiteral("自定义结账设置"), [window] {
        Tsz_xsjz_frm dialog(dm().settings(), window);
        dialog.exec();
    });
    // The member list asks for a member's password with the same prompt, and replaces cards through the
    // replacement windows.
    registerMemberPasswordPrompt(
        [](QWidget *parent, const MemberRecord &m) { return promptMemberPassword(dm().db(), m.id, m.mm, parent, saleScreenRunner()); });
    registerMemberTarget(MemberTarget::CardReplacement, [](QWidget *parent, const MemberHandOver &h) {
        Tbuka_frm dialog(dm().db(), h.member, parent);
        return runDialog(saleScreenRunner(), dialog) == QDialog::Accepted;
    });
    registerMemberTarget(MemberTarget::ReplacementRecords, [](QWidget *parent, const MemberHandOver &) {
        Tbuka_ck_frm records(dm().db(), parent);
        runDialog(saleScreenRunner(), records);
        // Viewing the records always counts as success, whatever the dialog returned.
        return true;
    });
}

} // namespace hy
