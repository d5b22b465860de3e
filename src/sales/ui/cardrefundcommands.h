#pragma once

namespace hy {

class MainWindowHost;

// Hooks the card refund into the member list's "退卡" (after its guards).
void installCardRefundCommands(MainWindowHost &w);

} // namespace hy
