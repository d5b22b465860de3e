#pragma once

class QWidget;

namespace hy {

class CommandRegistry;

// Gives the main window its backup, automatic-backup and data-clearing commands.
void installBackupCommands(CommandRegistry &commands, QWidget *parent);

} // namespace hy
