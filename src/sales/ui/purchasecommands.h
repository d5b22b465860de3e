#pragma once

#include "core/ui/dialogrunner.h"

namespace hy {

class MainWindowHost;

// Hooks the purchase windows into the main window: "进退货" (the voucher window) and "进退货查看" (the query).
void installPurchaseCommands(MainWindowHost &w);

} // namespace hy
