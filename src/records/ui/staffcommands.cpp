/*
 * Binds the main window's "职员信息设置" and "员工提成设置" commands to handlers that open the staff screen
 * and the commission settings on the data module.
 */
#include "records/ui/staffcommands.h"

#include "core/datamodule.h"
#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "records/ui/ywy_tc_frm.h"
#include "records/ui/zy_frm.h"

namespace hy {

void installStaffCommands(MainWindowHost &window)
{
    MainWindowHost *w = &window;
    window.commands().setHandler(QStringLiteral("职员信息设置"), [w] { openStaffScreen(dm().db(), w); });
    window.commands().setHandler(QStringLiteral("员工提成设置"), [w] { openCommissionSettings(dm(), w); });
}

} // namespace hy
