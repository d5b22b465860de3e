#pragma once

#include <initializer_list>

class QMenu;
class QWidget;

namespace hy {

// Enter (or Return) in each of these boxes moves the focus on to the next control Tab would reach, so a
// window is walked to its "确定" with Enter alone; Ctrl+Enter in a text area still starts a new line.
void enterMovesOn(std::initializer_list<QWidget *> boxes);
// The same step for a window that decides itself when Enter moves on: the focus goes from box (its own parts,
// a date box's text, count as the box) to the next control Tab would reach in its window.
void moveFocusOn(QWidget *box);

// The keyboard flow every window of the program shares, installed once on the application:
// - Enter (or Return) on a focused button presses it, as Space does, whether or not the button is the
//   window's default one; a button with a menu opens its menu at the button.
// - Tab leaves every multi-line text box; the boxes take no tab characters.
// - Tab (Shift+Tab) leaves a date box at once, instead of stepping through its parts (an empty one kept it).
void installKeyboardFlow();

// Opens menu under button (where a click or a key opened it), never at the mouse pointer.
void openMenuAtButton(QMenu *menu, QWidget *button);

} // namespace hy
