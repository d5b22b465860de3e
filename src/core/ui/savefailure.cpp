/*
 * Shows save failures and the wait on the server. showSaveFailure disables ok and marks its window
 * with a property when a commit may have landed; perhapsBooked reads that mark later. It then
 * shows the text in the chosen box. showServerWait, installed as the server wait observer, keeps
 * one nesting depth for the whole process. The first wait sets a busy cursor and disables the
 * enabled, visible buttons of the front window. The last end restores the cursor and enables those
 * buttons that still exist.
 */
#include "core/ui/savefailure.h"

#include "core/dbfailure.h"
#include "core/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace hy {

namespace {
const char *const kPerhapsBooked = "hyPerhapsBooked";
}

bool showSaveFailure(DbError::Kind kind, const QString &text, QWidget *ok, FailureBox box)
{
    // Only CommitUnknown counts as possibly saved; every other kind returns false.
    const bool mayHaveSaved = kind == DbError::Kind::CommitUnknown;
    // Before the box: a key pressed while it is up cannot reach a button that books again.
    if (mayHaveSaved && ok) {
        ok->setEnabled(false);
        // The mark sits on the top-level window, so it stays even if ok is enabled again.
        ok->window()->setProperty(kPerhapsBooked, true);
    }
    // When the failure is the restore text, Database is told that this text has been shown.
    if (text == Database::kRestoredElsewhereText)
        Database::noteRestoreToldByFailure();
    if (box == FailureBox::Error)
        Prompter::instance().error(text);
    else
        prompt(text);
    return mayHaveSaved;
}

namespace {

struct ServerWaitShown {
    int depth = 0;
    // QPointer: a button deleted during the wait becomes null and is skipped.
    QList<QPointer<QAbstractButton>> turnedOff;
};

ServerWaitShown &serverWaitShown()
{
    static ServerWaitShown shown;
    return shown;
}

void showServerWait(bool waiting)
{
    // Waits outside the GUI thread, or with no application, show nothing.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return;
    ServerWaitShown &shown = serverWaitShown();
    if (waiting) {
        // Nested waits are only counted: with depth already 1, a second wait raises it to 2 and
        // changes nothing.
        if (shown.depth++ > 0)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QWidget *front = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
        // Without a front window the cursor still changes and the depth still counts, so the end
        // of the wait still restores the cursor.
        if (!front)
            return;
        for (QAbstractButton *button : front->findChildren<QAbstractButton *>()) {
            if (!button->isEnabled() || !button->isVisible())
                continue;
            button->setEnabled(false);
            shown.turnedOff << button;
            button->repaint(); // the event loop waits with the runner: painted now or not at all
        }
        return;
    }
    // An end without a start is ignored. The cursor and buttons come back only when the depth
    // reaches 0: 2 → 1 does nothing, 1 → 0 restores them.
    if (shown.depth == 0 || --shown.depth > 0)
        return;
    QApplication::restoreOverrideCursor();
    for (const QPointer<QAbstractButton> &button : std::as_const(shown.turnedOff))
        if (button)
            button->setEnabled(true);
    shown.turnedOff.clear();
}

} // namespace

void installServerWaitIndicator() { setServerWaitObserver(showServerWait); }

bool perhapsBooked(const QWidget *window) { return window->window()->property(kPerhapsBooked).toBool(); }

bool showSaveFailure(const DbError &e, const QString &formMessage, QWidget *ok, FailureBox box)
{
    return showSaveFailure(e.kind(), dbFailureText(e, formMessage), ok, box);
}

} // namespace hy
