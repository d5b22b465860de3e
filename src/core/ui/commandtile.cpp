/*
 * Builds a clickable panel from a picture label and two text labels and ties it to a QAction. The
 * panel filters the events of itself and its three labels, so hover or focus turns the caption red
 * and a left-button release anywhere on it triggers the action. It copies the action's enabled and
 * visible state through the action's changed signal. When its visibility flips, it re-lays the
 * sibling tiles of its parent's grid so the shown tiles stay packed at the front.
 */
#include "core/ui/commandtile.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace hy {

CommandTile::CommandTile(QAction *command, const QString &caption, const QIcon &picture, QWidget *parent) : QFrame(parent), m_command(command)
{
    setObjectName(QStringLiteral("tile_") + caption);
    setFrameShape(QFrame::StyledPanel);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab (and the arrows) as a button is; Enter or Space runs the command.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 72);
    auto *layout = new QHBoxLayout(this);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setPixmap(picture.pixmap(40, 40));
    layout->addWidget(m_picture);
    auto *texts = new QVBoxLayout;
    m_caption = new QLabel(u'\n' + caption, this);
    m_caption->setObjectName(QStringLiteral("caption"));
    QFont f = m_caption->font();
    f.setPointSize(f.pointSize() + 2);
    m_caption->setFont(f);
    m_note = new QLabel(QStringLiteral("说明"), this);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setStyleSheet(QStringLiteral("color:#555555;"));
    texts->addWidget(m_caption);
    texts->addWidget(m_note);
    texts->addStretch();
    layout->addLayout(texts, 1);
    // Filtering the labels as well lets a click or hover on them reach eventFilter, so the whole
    // panel reacts, not only its margins.
    for (QWidget *w :
         {static_cast<QWidget *>(this), static_cast<QWidget *>(m_picture), static_cast<QWidget *>(m_caption), static_cast<QWidget *>(m_note)})
        w->installEventFilter(this);
    HighlightPanel(false);
    connect(m_command, &QAction::changed, this, &CommandTile::syncEnabled);
    syncEnabled();
}

void CommandTile::HighlightPanel(bool on)
{
    m_highlighted = on;
    m_caption->setStyleSheet(on ? QStringLiteral("color:red;") : QStringLiteral("color:black;"));
}

void CommandTile::syncEnabled()
{
    setEnabled(m_command->isEnabled());
    // Only a real change of visibility re-lays the grid; a change of the action's enabled state
    // alone leaves the layout as it is.
    const bool wasHidden = isHidden();
    setVisible(m_command->isVisible());
    if (wasHidden != isHidden())
        closeGaps();
}

void CommandTile::closeGaps()
{
    // The tiles of a group fill its grid row by row in their order; a hidden one (a command the operator
    // may not see) moves to the end, where it takes no room, instead of leaving a hole in its row.
    QWidget *group = parentWidget();
    auto *grid = group ? qobject_cast<QGridLayout *>(group->layout()) : nullptr;
    // Nothing to do when the parent has no grid layout or the grid does not hold this tile yet.
    if (!grid || grid->indexOf(this) < 0)
        return;
    const int columns = grid->columnCount();
    const QList<CommandTile *> tiles = group->findChildren<CommandTile *>(QString(), Qt::FindDirectChildrenOnly);
    for (CommandTile *t : tiles)
        grid->removeWidget(t);
    int at = 0;
    // Two passes place the shown tiles first, then the hidden ones, each pass in findChildren
    // order. With 3 columns and tiles A, B (hidden), C, D, the places are A(0,0), C(0,1), D(0,2),
    // B(1,0).
    for (bool shown : {true, false})
        for (CommandTile *t : tiles)
            if (t->isHidden() != shown) {
                grid->addWidget(t, at / columns, at % columns);
                ++at;
            }
}

bool CommandTile::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::FocusIn:
        HighlightPanel(true);
        break;
    case QEvent::Leave:
    case QEvent::FocusOut:
        // Moving between the panel's own parts keeps the highlight, and so does the focus the panel holds.
        if (!underMouse() && !hasFocus())
            HighlightPanel(false);
        break;
    case QEvent::KeyPress:
        // Keys are handled only when the panel itself is the watched object; key events of a label
        // pass on.
        if (watched == this && keyPressed(static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && isEnabled()) {
            m_command->trigger();
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

bool CommandTile::keyPressed(const QKeyEvent *key)
{
    // Any modifier other than the keypad flag hands the key back, so Ctrl or Alt shortcuts still
    // work; the keypad flag is allowed so the keypad Enter also runs the command.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key triggers once; its repeats, and a key pressed on a disabled panel, are still
        // consumed.
        if (!key->isAutoRepeat() && isEnabled())
            m_command->trigger();
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        return true;
    default:
        return false;
    }
}

void CommandTile::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // A panel disabled while highlighted would otherwise keep its red caption.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        HighlightPanel(false);
}

} // namespace hy
