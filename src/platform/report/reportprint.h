#pragma once

#include "platform/report/report.h"

#include <QStringList>

class QDialog;
class QWidget;

namespace hy {

// The installed printer a setting names: the same name, or the name with its blanks read as underscores
// (printer queues have no blanks: "POS58 Printer" is installed as "POS58_Printer"); letter case ignored.
// Empty when none matches.
QString matchPrinterName(const QString &wanted, const QStringList &installed);
QStringList installedPrinterNames();

enum class PrintStatus {
    Printed,         // sent to the printer
    SavedPdf,        // no printer matched: written to a PDF file
    Nothing,         // no copies asked for
    TemplateMissing, // "表格文件不存在"
    Failed,
};

struct PrintOutcome {
    PrintStatus status = PrintStatus::Failed;
    QString printer; // the installed printer used
    QString pdfPath; // the file written when no printer matched
    QString error;
    // A line for the status bar: where the report went, or why it did not.
    QString statusText() const;
};

// Prints without a dialog on the named printer, once per copy. When no installed printer matches, the
// report is written once to a new PDF file in pdfFolder (created when missing) instead.
PrintOutcome printReportDirect(const Report &report, const QString &printerName, int copies, const QString &pdfFolder,
                               const QStringList &installed = installedPrinterNames());

// Writes the report to a PDF file (replacing it atomically).
bool exportReportPdf(const Report &report, const QString &path, QString *error = nullptr);

// The preview of "打印": shows the report on the named printer (or the default one) and prints from there.
// The dialog (a QPrintPreviewDialog) is not shown; the caller runs it. Null, with error set, when the print
// module cannot be loaded.
QDialog *createReportPreview(const Report &report, const QString &printerName, QWidget *parent, QString *error = nullptr);

} // namespace hy
