#pragma once

namespace hy {

class MainWindowHost;

// Puts the member screens into the main window: the member list as its page 1, and the commands
// "会员卡设置", "会员设置" and "积分设置" (their rights are tested by the main window's commands).
void installMemberScreens(MainWindowHost &mainWindow);

} // namespace hy
