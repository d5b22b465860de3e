#pragma once

#include "core/ui/dialogrunner.h"

namespace hy {

class MainWindowHost;

// Hooks the desk's short roads into the main window: "会员退货" (Tkhth_frm, the password passed, not
// asked), "兑换赠品(F4)" (Txs_zp_frm: a card needed, the password asked), "快速结账(F8)" (its own checks,
// then the member password when one is set, the dialog, the sale and the receipt) and the sale list's
// "查看明细" for a stored return.
void installRouteCommands(MainWindowHost &w);

// How these commands run their windows (exec() by default; tests fill and close them).
DialogRunner &routeScreenRunner();

} // namespace hy
