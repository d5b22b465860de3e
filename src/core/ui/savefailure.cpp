#include "core/ui/savefailure.h"

#include "core/dbfailure.h"
#include "core/prompter.h"

#include <QWidget>

namespace hy {

namespace {
const char *const kPerhapsBooked = "hyPerhapsBooked";
}

bool showSaveFailure(DbError::Kind kind, const QString &text, QWidget *ok, FailureBox box)
{
    const bool mayHaveSaved = kind == DbError::Kind::CommitUnknown;
    // Before the box: a key pressed while it is up cannot reach a button that books again.
    if (mayHaveSaved && ok) {
        ok->setEnabled(false);
        ok->window()->setProperty(kPerhapsBooked, true);
    }
    if (box == FailureBox::Error)
        Prompter::instance().error(text);
    else
        prompt(text);
    return mayHaveSaved;
}

bool perhapsBooked(const QWidget *window) { return window->window()->property(kPerhapsBooked).toBool(); }

bool showSaveFailure(const DbError &e, const QString &formMessage, QWidget *ok, FailureBox box)
{
    return showSaveFailure(e.kind(), dbFailureText(e, formMessage), ok, box);
}

} // namespace hy
