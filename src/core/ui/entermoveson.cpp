#include "core/ui/entermoveson.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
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
bool pressesOnEnter(QObject *watched) { return qobject_cast<QPushButton *>(watched) || qobject_cast<QToolButton *>(watched); }

bool leavesByTab(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
}

// A control Tab stops at, in the box's own window and outside the box (a box's own parts are the box itself).
bool takesTabFocus(const QWidget *next, const QWidget *box)
{
    return (next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() && next->window() == box->window()
           && !box->isAncestorOf(next);
}

void moveFocusBack(QWidget *box)
{
    for (QWidget *previous = box->previousInFocusChain(); previous && previous != box; previous = previous->previousInFocusChain()) {
        if (takesTabFocus(previous, box)) {
            previous->setFocus(Qt::BacktabFocusReason);
            return;
        }
    }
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
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (auto *date = qobject_cast<QDateTimeEdit *>(watched); date && leavesByTab(key)) {
            // Tab leaves a date box at once, as it leaves every other box; Qt would step through the date's
            // parts first, and never out of an empty box. The parts are typed in order, or reached by the arrows.
            if (key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier))
                moveFocusBack(date);
            else
                moveFocusOn(date);
            return true;
        }
        if (!pressesOnEnter(watched))
            return false;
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
        if (takesTabFocus(next, box)) {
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

void openMenuAtButton(QMenu *menu, QWidget *button) { menu->exec(button->mapToGlobal(QPoint(0, button->height()))); }

} // namespace hy
