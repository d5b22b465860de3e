#pragma once

#include <QDialog>

#include <functional>

namespace hy {

// How a window runs the modal dialogs it opens: exec() in the program; tests fill the dialog and close it
// without a nested event loop.
using DialogRunner = std::function<int(QDialog &)>;

inline int runDialog(const DialogRunner &runner, QDialog &dialog) { return runner ? runner(dialog) : dialog.exec(); }

} // namespace hy
