#pragma once

namespace hy {

class TMainForm_frm;

// The main window's staff commands: "职员信息设置" and "员工提成设置".
void installStaffCommands(TMainForm_frm &window);

} // namespace hy
