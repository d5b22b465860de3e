#pragma once

#include <initializer_list>

class QPushButton;
class QWidget;

namespace hy {

// Enter (or Return) in each of these boxes moves the focus on to the next control Tab would reach, so a
// window is walked to its "确定" with Enter alone; Ctrl+Enter in a text area still starts a new line.
void enterMovesOn(std::initializer_list<QWidget *> boxes);
// Enter on one of these buttons, once Tab or Enter has brought the focus there, presses it as Space does;
// Enter elsewhere does not (none of them is the window's default button).
void enterClicks(std::initializer_list<QPushButton *> buttons);

} // namespace hy
