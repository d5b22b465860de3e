#pragma once

class QWidget;

namespace hy {

// Windows that size themselves take 90 % of the work area's width and 85 % of its height (whole pixels)
// and are centred on the work area of their screen.
void fitToWorkArea(QWidget *window);

} // namespace hy
