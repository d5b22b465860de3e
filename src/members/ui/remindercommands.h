#pragma once

namespace hy {

class MainWindowHost;

// Hooks the reminders into the main window ("事件提醒") and gives the member list its import ("导入": the
// card-kind picker, then the member import) and its related persons ("关联提醒").
void installReminderCommands(MainWindowHost &w);

} // namespace hy
