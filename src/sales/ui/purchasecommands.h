#pragma once

#include "sales/ui/dialogrunner.h"

namespace hy {

class TMainForm_frm;

// Hooks the purchase windows into the main window: "进退货" (the voucher window) and "进退货查看" (the query).
void installPurchaseCommands(TMainForm_frm &w);

} // namespace hy
