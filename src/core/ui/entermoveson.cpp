#include "core/ui/entermoveson.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

namespace hy {

namespace {

bool isEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & ~Qt::KeypadModifier);
}

class EnterMovesOnFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !isEnter(static_cast<QKeyEvent *>(event)))
            return false;
        moveFocusOn(static_cast<QWidget *>(watched));
        return true;
    }
};

// A push button or a tool button; check boxes and radio buttons keep Enter for the window (its default
// button, or the next box).
bool pressesOnEnter(QObject *watched)
{
    return qobject_cast<QPushButton *>(watched) || qobject_cast<QToolButton *>(watched);
}

class KeyboardFlow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *text = qobject_cast<QPlainTextEdit *>(watched))
                text->setTabChangesFocus(true);
            else if (auto *rich = qobject_cast<QTextEdit *>(watched))
                rich->setTabChangesFocus(true);
            return false;
        }
        if (event->type() != QEvent::KeyPress || !pressesOnEnter(watched))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *button = static_cast<QAbstractButton *>(watched);
        if (!isEnter(key) || !button->hasFocus() || !button->isEnabled())
            return false;
        // A held key presses once: the window it opens must not be pressed again by the repeats.
        if (key->isAutoRepeat())
            return true;
        auto *tool = qobject_cast<QToolButton *>(button);
        if (tool && tool->menu() && tool->popupMode() != QToolButton::DelayedPopup)
            tool->showMenu();
        else
            button->click();
        return true;
    }
};

} // namespace

void moveFocusOn(QWidget *box)
{
    for (QWidget *next = box->nextInFocusChain(); next && next != box; next = next->nextInFocusChain()) {
        // A box's own parts (a date box's text) are the box itself.
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() && next->window() == box->window()
            && !box->isAncestorOf(next)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void enterMovesOn(std::initializer_list<QWidget *> boxes)
{
    for (QWidget *box : boxes)
        box->installEventFilter(new EnterMovesOnFilter(box));
}

void installKeyboardFlow()
{
    static QPointer<KeyboardFlow> flow;
    if (!flow) {
        flow = new KeyboardFlow(qApp);
        qApp->installEventFilter(flow);
    }
}

void openMenuAtButton(QMenu *menu, QWidget *button)
{
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
}

} // namespace hy
