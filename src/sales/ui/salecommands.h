#pragma once

#include "sales/ui/dialogrunner.h"

namespace hy {

class TMainForm_frm;

// Hooks the member sale into the main window: "会员消费(F2)" through the desk's hand-over (no card needed,
// the password passed to the screen, not asked) and "自定义结账设置".
void installSaleCommands(TMainForm_frm &w);

// How the main window runs the sale screen (exec() by default; tests fill and close it).
DialogRunner &saleScreenRunner();

} // namespace hy
