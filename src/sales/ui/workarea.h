#pragma once

class QWidget;

namespace hy {

// Windows that size themselves to the screen take 90 % of the work area's width and 85 % of its height,
// truncated to whole pixels, centred on the work area.
void sizeToWorkArea(QWidget *window);

} // namespace hy
