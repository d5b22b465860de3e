#include "sales/ui/salecommands.h"

#include "core/datamodule.h"
#include "core/ui/commandregistry.h"
#include "core/ui/mainform_frm.h"
#include "sales/ui/sz_xsjz_frm.h"
#include "sales/ui/xs_xs_frm.h"

#include <QStatusBar>

namespace hy {

DialogRunner &saleScreenRunner()
{
    static DialogRunner runner;
    return runner;
}

void installSaleCommands(TMainForm_frm &w)
{
    TMainForm_frm *window = &w;
    w.commands().setHandler(QStringLiteral("会员消费(F2)"), [window] {
        window->handOver(false, false, [window](const MemberRecord &member) {
            Txs_xs_frm form(dm().db(), window);
            form.takeMember(member);
            form.statusSink = [window](const QString &text) { window->statusBar()->showMessage(text, 15000); };
            return runDialog(saleScreenRunner(), form) == QDialog::Accepted;
        });
    });
    w.commands().setHandler(QStringLiteral("自定义结账设置"), [window] {
        Tsz_xsjz_frm dialog(dm().settings(), window);
        dialog.exec();
    });
}

} // namespace hy
