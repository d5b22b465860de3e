#pragma once

namespace hy {

class MainWindowHost;

// The main window's staff commands: "职员信息设置" and "员工提成设置".
void installStaffCommands(MainWindowHost &window);

} // namespace hy
