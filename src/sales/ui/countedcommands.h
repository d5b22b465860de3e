#pragma once

namespace hy {

class MainWindowHost;

// Hooks the counted-goods windows into the main window: the desk's "计次消费(F5)" (member password asked)
// and "会员充次(F6)", and the member list's "查看存储商品", "查看充次记录" and "查看充次消费".
void installCountedCommands(MainWindowHost &w);

} // namespace hy
