#include "core/ui/entermoveson.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace hy {

namespace {

class EnterMovesOnFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto *box = static_cast<QWidget *>(watched);
        for (QWidget *next = box->nextInFocusChain(); next && next != box; next = next->nextInFocusChain()) {
            // A box's own parts (a date box's text) are the box itself.
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() && next->window() == box->window()
                && !box->isAncestorOf(next)) {
                next->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return true;
    }
};

class EnterClicksFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        static_cast<QPushButton *>(watched)->click();
        return true;
    }
};

} // namespace

void enterClicks(std::initializer_list<QPushButton *> buttons)
{
    for (QPushButton *button : buttons)
        button->installEventFilter(new EnterClicksFilter(button));
}

void enterMovesOn(std::initializer_list<QWidget *> boxes)
{
    for (QWidget *box : boxes)
        box->installEventFilter(new EnterMovesOnFilter(box));
}

} // namespace hy
