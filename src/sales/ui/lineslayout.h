#pragma once

#include <QString>

class QAbstractItemModel;
class QHeaderView;

namespace hy {

// The column layout of a lines grid that is not a list grid (the sale, return and picker panel lines):
// saved into "data/config.ini" under its section with the columns it was saved for, so a layout of other
// columns is never applied.
bool saveLinesLayout(const QHeaderView &header, const QString &section, const QString &fields);
bool restoreLinesLayout(QHeaderView &header, const QString &section, const QString &fields);
// saveLinesLayout with the answer shown: "列状态保存成功!" or "列状态保存失败!".
bool saveLinesLayoutShown(const QHeaderView &header, const QString &section, const QString &fields);
// The columns of a model as a layout remembers them: its header captions.
QString headerFields(const QAbstractItemModel &model);

} // namespace hy
