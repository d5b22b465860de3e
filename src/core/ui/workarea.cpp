/*
 * Places a window on its own screen's work area, falling back to the primary screen and doing
 * nothing when there is neither.
 */
#include "core/ui/workarea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace hy {

void sizeToWorkArea(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Example: an area of 1920×1040 gives 1728×884, placed 96 and 78 pixels in from the area's
    // corner.
    const int w = int(area.width() * 0.9);
    const int h = int(area.height() * 0.85);
    window->resize(w, h);
    window->move(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2);
}

void centreOnWorkArea(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window->move(area.x() + (area.width() - window->width()) / 2, area.y() + (area.height() - window->height()) / 2);
}

} // namespace hy
