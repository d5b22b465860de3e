/*
 * Maps a widget's rectangle into the coordinates of its nearest ancestor with a given object name,
 * walking up the parents and adding each one's position. For example, a control at (5,5) in a
 * panel at (10,20) of the named window gives (15,25) with the control's own size.
 */
#include "core/ui/controlbounds.h"

#include <QWidget>

#include <optional>

namespace hy {

namespace {

std::optional<QRect> boundsIn(const QWidget *control, const QString &ancestorName)
{
    const QWidget *parent = control->parentWidget();
    if (!parent)
        return std::nullopt;
    if (parent->objectName() == ancestorName)
        return control->geometry();
    const std::optional<QRect> parentRect = boundsIn(parent, ancestorName);
    if (!parentRect)
        return std::nullopt;
    return QRect(parentRect->topLeft() + control->pos(), control->size());
}

} // namespace

QRect ControlBoundsIn(const QWidget *control, const QString &ancestorName)
{
    return control ? boundsIn(control, ancestorName).value_or(QRect()) : QRect();
}

} // namespace hy
