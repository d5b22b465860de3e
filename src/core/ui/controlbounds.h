#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace hy {

// ControlBoundsIn: the control's rectangle in the coordinates of its ancestor with the given object name
// (the main window places pop-up panels with it). An empty rectangle when no ancestor has that name.
QRect ControlBoundsIn(const QWidget *control, const QString &ancestorName);

} // namespace hy
