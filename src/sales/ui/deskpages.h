#pragma once

namespace hy {

class MainWindowHost;

// The sale pages of the main window: the front desk (page 4, right 8) and the quick sale (page 5, right 9).
// Each is created on the first run of its page command, which the main window runs silently at start;
// later runs show it again (the front desk reloading its open tickets).
void installDeskPages(MainWindowHost &w);

} // namespace hy
