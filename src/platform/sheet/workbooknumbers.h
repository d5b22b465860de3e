#pragma once

#include <QString>
#include <QVector>

namespace hy {

// The workbook writer prints a number with sixteen significant digits, so 70.40 lands in the sheet as
// 70.40000000000001, and a spreadsheet shows that. This copies the workbook at `from` to `to` with the number
// cells of the marked columns (exactColumns[i]: column i, 0 = A, holds ten-thousandths: amounts, quantities,
// points, rates) written as the shortest decimal of their ten-thousandth ("70.4"), still as numbers, their
// styles untouched. Sixteen digits of a figure inside the money range identify its ten-thousandth exactly, so
// the text is that figure's, not the double's. Sheets stream through (no sheet is held whole in memory); `to`
// appears only when complete. False with the reason in *error when the workbook cannot be read or written.
bool writeExactNumbers(const QString &from, const QString &to, const QVector<bool> &exactColumns, QString *error);

} // namespace hy
