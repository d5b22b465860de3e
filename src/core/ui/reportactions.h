#pragma once

#include "platform/report/reportprint.h"

class QWidget;

namespace hy {

// The report templates of the program folder: "report/<stem>.html".
QString reportTemplatePath(const QString &stem);
// The receipt printer of option/pos_setting (default "POS58 Printer").
QString receiptPrinterName();

// "打印": loads the template, fills it and shows the preview, from which the operator prints.
// A missing template shows "表格文件不存在" and returns false.
bool ReportPreview(const QString &stem, const ReportData &data, QWidget *parent);

// "设计": opens the template in the built-in designer, with data for its preview.
void ReportDesign(const QString &stem, const ReportData &data, QWidget *parent);

// A receipt straight after an operation: no dialog, the receipt printer, once per copy; a PDF in "print/"
// when that printer is not installed. Nothing is shown: the caller puts statusText() in its status bar.
PrintOutcome ReportPrintDirect(const QString &stem, const ReportData &data, int copies);

} // namespace hy
