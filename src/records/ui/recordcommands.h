#pragma once

namespace hy {

class MainWindowHost;

// The main window's commands of the record viewers.
void installRecordCommands(MainWindowHost &w);

} // namespace hy
