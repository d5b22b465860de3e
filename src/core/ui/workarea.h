#pragma once

class QWidget;

namespace hy {

// Windows that size themselves to the screen take 90 % of the work area's width and 85 % of its height,
// truncated to whole pixels, centred on the work area.
void sizeToWorkArea(QWidget *window);
// Windows of a designed size: centred on the work area, their size kept.
void centreOnWorkArea(QWidget *window);

} // namespace hy
