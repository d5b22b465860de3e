/*
 * Sends a filled Report to a printer, to a PDF file, or to a preview dialog. Printers are reached
 * through a separately loaded print module, and every path handles the case where that module is
 * unavailable. printReportDirect checks the template and the copy count, then matches the printer
 * name against the installed list. With no match it writes one timestamped PDF through
 * exportReportPdf; with a match it paints the report once per copy on one device from the module.
 * exportReportPdf writes through QSaveFile, so a failed export leaves any earlier file as it was.
 */
#include "platform/report/reportprint.h"

#include "platform/report/printmodule.h"

#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>

#include <memory>

namespace hy {

namespace {

QString stemOf(const Report &report)
{
    // "report/a.b.html" gives "a.b"; a report with no path falls back to "report".
    const QString stem = QFileInfo(report.templatePath()).completeBaseName();
    return stem.isEmpty() ? QStringLiteral("report") : stem;
}

// "print/提货单_20260101_120000.pdf", with a counter when a file of that second exists already.
QString newPdfPath(const QString &folder, const QString &stem)
{
    // Names are unique to the second; a second file in the same second gets "_2", then "_3", and
    // so on.
    const QString base = folder + u'/' + stem + u'_' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path = base + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + u'_' + QString::number(n) + QStringLiteral(".pdf");
    return path;
}

} // namespace

QStringList installedPrinterNames()
{
    // Without the print module no printer is known: a direct print goes to a PDF file, as with none installed.
    QString error;
    const PrintModule *module = printModule(&error);
    if (!module) {
        qWarning().noquote() << "printing unavailable:" << error;
        return {};
    }
    return module->printerNames();
}

// A blank setting matches nothing, which sends a direct print to PDF.
QString matchPrinterName(const QString &wanted, const QStringList &installed)
{
    const QString name = wanted.trimmed();
    if (name.isEmpty())
        return {};
    // An exact match wins over the case-insensitive pass, e.g. with "POS58" and "pos58" both
    // installed, "pos58" finds itself.
    for (const QString &p : installed)
        if (p == name)
            return p;
    QString underscored = name;
    underscored.replace(u' ', u'_');
    // Example: "POS58 Printer" becomes "POS58_Printer" and matches an installed "pos58_printer".
    for (const QString &p : installed)
        if (p.compare(name, Qt::CaseInsensitive) == 0 || p.compare(underscored, Qt::CaseInsensitive) == 0)
            return p;
    return {};
}

QString PrintOutcome::statusText() const
{
    switch (status) {
    case PrintStatus::Printed:
        return QStringLiteral("已打印到 ") + printer;
    case PrintStatus::SavedPdf:
        return QStringLiteral("未找到打印机，已保存为 ") + QDir::toNativeSeparators(pdfPath);
    // No copies asked for yields an empty line, so nothing is shown.
    case PrintStatus::Nothing:
        return {};
    case PrintStatus::TemplateMissing:
        return reportMissingText();
    // When a printer fails in printReportDirect, error holds the printer's name.
    case PrintStatus::Failed:
        return QStringLiteral("打印失败：") + error;
    }
    // Reached only for a value outside the enum's named members.
    return {};
}

bool exportReportPdf(const Report &report, const QString &path, QString *error)
{
    // Unbuffered: a full disk fails a write and so the commit, which then keeps any old file.
    QSaveFile file(path);
    // Fails, for example, when the folder is missing or not writable; nothing is created then.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // The writer lives in its own block so it is destroyed, and stops writing into the file,
        // before commit().
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Huiyuan"));
        writer.setTitle(stemOf(report));
        if (!report.paint(&writer)) {
            // Cancelling keeps commit() from replacing an existing file with a partial PDF.
            file.cancelWriting();
            if (error)
                *error = QStringLiteral("页面设置无效");
            return false;
        }
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

PrintOutcome printReportDirect(const Report &report, const QString &printerName, int copies, const QString &pdfFolder, const QStringList &installed)
{
    PrintOutcome out;
    // The template check comes first, so a missing template is reported even when copies is 0.
    if (!report.isLoaded()) {
        out.status = PrintStatus::TemplateMissing;
        return out;
    }
    // Zero or negative copies do nothing: no printer lookup, no file.
    if (copies <= 0) {
        out.status = PrintStatus::Nothing;
        return out;
    }
    const QString printer = matchPrinterName(printerName, installed);
    // Without a matching printer, one PDF is written whatever the copy count.
    if (printer.isEmpty()) {
        if (!QDir().mkpath(pdfFolder)) {
            out.error = QStringLiteral("无法创建文件夹 ") + pdfFolder;
            return out;
        }
        const QString path = newPdfPath(pdfFolder, stemOf(report));
        // out.status keeps its default Failed, with the reason from the export.
        if (!exportReportPdf(report, path, &out.error))
            return out;
        out.status = PrintStatus::SavedPdf;
        out.pdfPath = path;
        return out;
    }
    QString moduleError;
    const PrintModule *module = printModule(&moduleError);
    if (!module) {
        qWarning().noquote() << "printing unavailable:" << moduleError;
        out.error = QStringLiteral("打印组件不可用");
        return out;
    }
    // One device, owned here and deleted on return, takes every copy; paint() sets its page layout
    // each time.
    const std::unique_ptr<QPagedPaintDevice> device(module->createPrinter(printer, stemOf(report)));
    for (int i = 0; i < copies; ++i) {
        // The first failing copy stops the rest; statusText() then names the printer after the
        // failure prefix.
        if (!report.paint(device.get()) || module->printerFailed(device.get())) {
            out.error = printer;
            return out;
        }
    }
    out.status = PrintStatus::Printed;
    out.printer = printer;
    return out;
}

QDialog *createReportPreview(const Report &report, const QString &printerName, QWidget *parent, QString *error)
{
    // error is filled by printModule itself when the module cannot be loaded.
    const PrintModule *module = printModule(error);
    if (!module)
        return nullptr;
    // An empty name when nothing matches; the module then uses the default printer.
    const QString printer = matchPrinterName(printerName, module->printerNames());
    // The copy of the report keeps painting after the caller's one is gone.
    return module->createPreview(
        printer, stemOf(report), [report](QPagedPaintDevice *p) { report.paint(p); }, parent);
}

} // namespace hy
