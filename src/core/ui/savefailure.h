#pragma once

#include "core/db.h"

#include <QString>

class QWidget;

namespace hy {

// The box a window shows its failures in (the windows keep the one they always used).
enum class FailureBox { Info, Error };

// What a window that saves shows of an operation that did not: the outcome's text for its kind, in the box.
// When the commit may have landed (the server stayed away while it was sent), ok is disabled and true comes
// back: the window must not book the same input again; closing and reopening it is a new operation.
bool showSaveFailure(DbError::Kind kind, const QString &text, QWidget *ok, FailureBox box = FailureBox::Info);

// Whether the window told of such a commit: its save books nothing any more, also with ok forced back on.
bool perhapsBooked(const QWidget *window);

// The same for an outcome with kind and message.
template <class Outcome>
bool showSaveFailure(const Outcome &out, QWidget *ok, FailureBox box = FailureBox::Info)
{
    return showSaveFailure(out.kind, out.message, ok, box);
}

// The same for a failure that reached the window as it is: its text for its kind (dbFailureText, the form's
// message for another).
bool showSaveFailure(const DbError &e, const QString &formMessage, QWidget *ok, FailureBox box = FailureBox::Info);

// The windows' sign that the program waits on the server (the runner's setServerWaitObserver, core/db.h): while
// it reconnects or finds out whether a sent commit landed, a busy cursor, and the buttons of the window in
// front (its 确定 among them) off and painted so; all as before once the wait is over, before any box about it.
// Installed once by the program; waits of other threads show nothing.
void installServerWaitIndicator();

} // namespace hy
