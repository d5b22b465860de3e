#include "platform/sheet/sheetreader.h"

#include "platform/lazylibrary.h"

#include <freexl.h>

#include <QFile>

namespace hy::sheet_detail {

namespace {

// The freexl functions the reader calls; freexl is opened at the first .xls read.
struct Freexl {
    decltype(&::freexl_open) open;
    decltype(&::freexl_close) close;
    decltype(&::freexl_get_info) get_info;
    decltype(&::freexl_select_active_worksheet) select_active_worksheet;
    decltype(&::freexl_worksheet_dimensions) worksheet_dimensions;
    decltype(&::freexl_get_cell_value) get_cell_value;
    QString error;
};

const Freexl &freexl()
{
    // The lambda runs only on the first call; a missing library or symbol is recorded in error
    // instead of thrown, so every call, not just the first, throws it below.
    static const Freexl api = [] {
        Freexl f{};
        LazyLibrary lib(HY_FREEXL_FILE);
        lib.bind(f.open, "freexl_open");
        lib.bind(f.close, "freexl_close");
        lib.bind(f.get_info, "freexl_get_info");
        lib.bind(f.select_active_worksheet, "freexl_select_active_worksheet");
        lib.bind(f.worksheet_dimensions, "freexl_worksheet_dimensions");
        lib.bind(f.get_cell_value, "freexl_get_cell_value");
        f.error = lib.error();
        return f;
    }();
    if (!api.error.isEmpty())
        throw SheetError(api.error);
    return api;
}

class Handle {
public:
    // h becomes non-null only after freexl() has returned without throwing, so this call finds the
    // bound table and does not throw from the destructor.
    ~Handle()
    {
        if (h)
            freexl().close(h);
    }
    const void *h = nullptr;
};

} // namespace

std::unique_ptr<TableSheet> readXls(const QString &path)
{
    const Freexl &fx = freexl();
    Handle handle;
    const QByteArray name = QFile::encodeName(path);
    int rc = fx.open(name.constData(), &handle.h);
    if (rc != FREEXL_OK)
        throw SheetError(QStringLiteral("freexl cannot open %1 (%2)").arg(path).arg(rc));
    unsigned int info = 0;
    if (fx.get_info(handle.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw SheetError(QStringLiteral("%1 is protected by a password").arg(path));
    unsigned int sheets = 0;
    if (fx.get_info(handle.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw SheetError(QStringLiteral("%1 has no worksheet").arg(path));
    if ((rc = fx.select_active_worksheet(handle.h, 0)) != FREEXL_OK)
        throw SheetError(QStringLiteral("freexl cannot select the first sheet of %1 (%2)").arg(path).arg(rc));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if ((rc = fx.worksheet_dimensions(handle.h, &rows, &columns)) != FREEXL_OK)
        throw SheetError(QStringLiteral("freexl cannot size the first sheet of %1 (%2)").arg(path).arg(rc));

    auto sheet = std::make_unique<TableSheet>();
    // The dimensions are counts of rows and columns (one past the last used index).
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            // A cell freexl cannot read is skipped instead of failing the whole sheet.
            if (fx.get_cell_value(handle.h, r, c, &v) != FREEXL_OK)
                continue;
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = sheetNumberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                // freexl gives dates as "YYYY-MM-DD[ HH:MM:SS]" and texts in UTF-8.
                text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
            // Blank and unlisted cell types leave text empty, and empty text is never stored, so
            // the sheet holds only cells with content.
            if (!text.isEmpty())
                sheet->setCell(int(r), int(c), text);
        }
    }
    return sheet;
}

} // namespace hy::sheet_detail
