#pragma once

namespace hy {

class TMainForm_frm;

// The main window's commands of the record viewers.
void installRecordCommands(TMainForm_frm &w);

} // namespace hy
