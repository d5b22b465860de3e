#pragma once

namespace hy {

class MainWindowHost;

// Hooks the member operations without a sale into the main window: the desk's "积分赠送(F3)" and the
// member list's "转账" (after its guards and the member password) and "短信群发".
void installMemberOperationCommands(MainWindowHost &w);

} // namespace hy
