#pragma once

#include <QString>

#include <functional>

class QAbstractItemModel;
class QHeaderView;
class QMenu;
class QTableView;
class QWidget;

namespace hy {

// The column layout of a lines grid that is not a list grid (the sale, return and picker panel lines):
// saved into "data/config.ini" under its section with the columns it was saved for, so a layout of other
// columns is never applied.
bool saveLinesLayout(const QHeaderView &header, const QString &section, const QString &fields);
bool restoreLinesLayout(QHeaderView &header, const QString &section, const QString &fields);
// saveLinesLayout with the answer shown: "列状态保存成功!" or "列状态保存失败!".
bool saveLinesLayoutShown(const QHeaderView &header, const QString &section, const QString &fields);
// The look of a read-only lines grid ("DBGridEh1"): whole rows, the alternate row colour, centred titles, no
// row numbers, the pop-up menu on request.
void setupLinesGrid(QTableView &grid);
// The lines grid's pop-up ("PopupMenu1"): "添加", "修改", "删除", "保存布局", owned by the window.
struct LinesMenuActions {
    std::function<void()> add, edit, remove, saveLayout;
};
QMenu *setupLinesMenu(QTableView &grid, QWidget *window, const LinesMenuActions &actions);
// The columns of a model as a layout remembers them: its header captions.
QString headerFields(const QAbstractItemModel &model);

} // namespace hy
