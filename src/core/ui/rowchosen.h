#pragma once

#include <functional>

class QAbstractItemView;

namespace hy {

// A row of a grid is chosen by a double click on it or by Enter on the current row; choose runs once for
// either, with the row. (The grid's "activated" is not used: a desktop that activates on a single click
// would make every click a choice.)
void onRowChosen(QAbstractItemView *view, std::function<void(int row)> choose);

} // namespace hy
