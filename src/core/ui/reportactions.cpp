/*
 * Links the report templates in the program's report folder to preview, the designer and direct
 * printing. Each call builds the template path with reportTemplatePath; preview and print first
 * fill the template with the caller's data.
 */
#include "core/ui/reportactions.h"

#include "core/datamodule.h"
#include "core/prompter.h"
#include "platform/report/reportdesigner.h"

#include <QDebug>
#include <QDialog>

#include <memory>

namespace hy {

QString reportTemplatePath(const QString &stem) { return dm().path(QStringLiteral("report/") + stem + QStringLiteral(".html")); }

QString receiptPrinterName()
{
    return dm().settings().readString(QStringLiteral("option"), QStringLiteral("pos_setting"), QStringLiteral("POS58 Printer"));
}

bool ReportPreview(const QString &stem, const ReportData &data, QWidget *parent)
{
    Report report(reportTemplatePath(stem));
    if (!report.isLoaded()) {
        // A template that did not load stops here with a prompt, before any data is set or any
        // dialog is made.
        prompt(reportMissingText());
        return false;
    }
    report.setData(data);
    QString error;
    // The dialog is owned here and deleted when the function returns. A null dialog comes with its
    // reason in error, which goes only to the log.
    std::unique_ptr<QDialog> dialog(createReportPreview(report, QString(), parent, &error));
    if (!dialog) {
        qWarning().noquote() << "print preview unavailable:" << error;
        Prompter::instance().error(QStringLiteral("打印组件不可用，无法预览"));
        return false;
    }
    dialog->exec();
    return true;
}

void ReportDesign(const QString &stem, const ReportData &data, QWidget *parent)
{
    TReportDesigner designer(reportTemplatePath(stem), data, parent);
    // Discarding template edits has to be confirmed through askDefaultNo.
    designer.setConfirmDiscard([] { return askDefaultNo(QStringLiteral("模板已修改，是否放弃修改？")); });
    designer.exec();
}

PrintOutcome ReportPrintDirect(const QString &stem, const ReportData &data, int copies)
{
    Report report(reportTemplatePath(stem));
    // Unlike preview, isLoaded is not checked here; the outcome of printReportDirect is returned
    // as it is.
    report.setData(data);
    // The printer name from the settings, the copy count and dm().path("print") are passed along.
    return printReportDirect(report, receiptPrinterName(), copies, dm().path(QStringLiteral("print")));
}

} // namespace hy
