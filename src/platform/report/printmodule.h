#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QPagedPaintDevice;
class QWidget;

namespace hy {

// What the report layer asks of Qt PrintSupport. PrintSupport lives in the program's print module
// (huiyuan-print.so beside the program, built from platform/report/print/), which is opened at the first
// printer list, print or preview rather than with the program: the start does not load it.
struct PrintModule {
    QStringList (*printerNames)() = nullptr;
    // A printer on the installed printer of that name (empty: the default one), at high resolution, painting
    // the whole page, its document named docName. The caller owns it.
    QPagedPaintDevice *(*createPrinter)(const QString &printer, const QString &docName) = nullptr;
    // Whether the printer reported an error.
    bool (*printerFailed)(const QPagedPaintDevice *printer) = nullptr;
    // "打印预览" over such a printer, paint painting the report onto the printer it is handed; not shown yet.
    QDialog *(*createPreview)(const QString &printer, const QString &docName, std::function<void(QPagedPaintDevice *)> paint,
                              QWidget *parent) = nullptr;
};

// The module's one entry point: const PrintModule *hy_print_module().
inline constexpr char kPrintModuleSymbol[] = "hy_print_module";

// The print module, opened on the first call; null, with error set, when it cannot be loaded.
const PrintModule *printModule(QString *error = nullptr);

} // namespace hy
