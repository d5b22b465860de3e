/*
 * Registers "进退货" and "进退货查看", each running its purchase dialog modally on the data module's
 * database with the main window as parent.
 */
#include "sales/ui/purchasecommands.h"

#include "core/datamodule.h"
#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "sales/ui/jh_ck_frm.h"
#include "sales/ui/jh_xs_frm.h"

namespace hy {

void installPurchaseCommands(MainWindowHost &w)
{
    MainWindowHost *window = &w;
    w.commands().setHandler(QStringLiteral("进退货"), [window] {
        Tjh_xs_frm form(dm().db(), window);
        form.exec();
    });
    w.commands().setHandler(QStringLiteral("进退货查看"), [window] {
        Tjh_ck_frm form(dm().db(), window);
        form.exec();
    });
}

} // namespace hy
