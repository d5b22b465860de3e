#pragma once

#include "core/ui/dialogrunner.h"

namespace hy {

class MainWindowHost;

// Hooks the member sale into the main window: "会员消费(F2)" through the desk's hand-over (no card needed,
// the password passed to the screen, not asked) and "自定义结账设置"; and gives the member list the member
// password prompt and the card replacement windows ("补\换卡", "补\换卡记录").
void installSaleCommands(MainWindowHost &w);

// How these commands run their windows: the sale screen, the member password prompt and the card
// replacement (exec() by default; tests fill and close them).
DialogRunner &saleScreenRunner();

} // namespace hy
