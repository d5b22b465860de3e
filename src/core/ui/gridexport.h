#pragma once

#include <QString>
#include <QVector>

#include <functional>

namespace hy {

class HyGrid;
class SqlListModel;

// Export of a grid ("导出"): an Excel workbook, tab-separated text or an HTML table with the titles, every
// row of the query (not only the fetched ones) and the footer row.
enum class ExportFormat { Excel, Text, Html };

// The save dialog's filter list (Excel workbook, text, web page, each naming the extension written) and the
// format of the filter the operator chose (the first one when unknown).
QString exportDialogFilter();
ExportFormat exportFormatForFilter(const QString &selectedFilter);
// The written file: the chosen name + ".xlsx" (a real workbook), ".txt" or ".htm"; a name that already ends
// in the format's extension ("sales.xlsx", "a.TXT", "page.html") is written as chosen.
QString exportFilePath(const QString &chosen, ExportFormat format);

// Told the number of rows written every few hundred rows; returning false stops the export (no file is
// left, and no error is given).
using ExportProgress = std::function<bool(qint64 written)>;

// Writes the model's rows to exactly path. columns are model columns in the order to write (empty: all).
// Returns false with a reason in error when the file cannot be written or the query fails.
bool exportGrid(const SqlListModel &model, const QString &path, ExportFormat format, const QVector<int> &columns = {}, QString *error = nullptr,
                const ExportProgress &progress = {});
// The same for the columns the grid shows, in their shown order.
bool exportGrid(const HyGrid &grid, const QString &path, ExportFormat format, QString *error = nullptr, const ExportProgress &progress = {});

} // namespace hy
