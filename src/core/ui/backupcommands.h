#pragma once

namespace hy {

class TMainForm_frm;

// Gives the main window its backup, automatic-backup and data-clearing commands.
void installBackupCommands(TMainForm_frm &window);

} // namespace hy
