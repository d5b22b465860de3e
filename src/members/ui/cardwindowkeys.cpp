/*
 * Makes Enter act only on a focused push button. One filter object, owned by the dialog, is
 * installed on each push button that exists when useButtonOnlyEnter runs, and default and
 * auto-default are switched off, so the dialog has no button for Enter to fall back on. Buttons
 * added later are not covered, so call it once the window is built.
 */
#include "members/ui/cardwindowkeys.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace hy {

namespace {

class EnterPressesFocusedButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            // The static cast is only correct because the event type was checked as KeyPress
            // first.
            const int key = static_cast<QKeyEvent *>(event)->key();
            auto *button = qobject_cast<QPushButton *>(watched);
            if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                if (button->isEnabled())
                    button->click();
                // Enter is consumed even on a disabled button, so it never reaches the dialog.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void useButtonOnlyEnter(QDialog *dialog)
{
    auto *filter = new EnterPressesFocusedButton(dialog);
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->installEventFilter(filter);
    }
}

} // namespace hy
