// The print module: the program's only user of Qt PrintSupport, opened at the first printer list, print or
// preview (see platform/report/printmodule.h).

#include "platform/report/printmodule.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace {

QPrinter *newPrinter(const QString &printer, const QString &docName)
{
    auto *device =
        printer.isEmpty() ? new QPrinter(QPrinter::HighResolution) : new QPrinter(QPrinterInfo::printerInfo(printer), QPrinter::HighResolution);
    device->setFullPage(true);
    device->setDocName(docName);
    return device;
}

QStringList printerNames() { return QPrinterInfo::availablePrinterNames(); }

QPagedPaintDevice *createPrinter(const QString &printer, const QString &docName) { return newPrinter(printer, docName); }

bool printerFailed(const QPagedPaintDevice *printer) { return static_cast<const QPrinter *>(printer)->printerState() == QPrinter::Error; }

QDialog *createPreview(const QString &printer, const QString &docName, std::function<void(QPagedPaintDevice *)> paint, QWidget *parent)
{
    std::shared_ptr<QPrinter> device(newPrinter(printer, docName));
    auto *dialog = new QPrintPreviewDialog(device.get(), parent);
    dialog->setWindowTitle(QStringLiteral("打印预览"));
    // The dialog shares the printer, which lives as long as the connection does.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [device, paint](QPrinter *p) { paint(p); });
    return dialog;
}

} // namespace

extern "C" Q_DECL_EXPORT const hy::PrintModule *hy_print_module()
{
    static const hy::PrintModule module{printerNames, createPrinter, printerFailed, createPreview};
    return &module;
}
