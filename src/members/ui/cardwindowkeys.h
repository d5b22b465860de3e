#pragma once

class QDialog;

namespace hy {

// The reader windows give Enter no meaning of its own: Enter in a box does nothing (Qt would otherwise press
// the first button, which could write a card or a secret), and Enter on a focused button presses that button,
// as Space does.
void useButtonOnlyEnter(QDialog *dialog);

} // namespace hy
