#include "platform/sheet/sheetreader.h"

#include <freexl.h>

#include <QFile>

namespace hy::sheet_detail {

namespace {

class Handle {
public:
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
    const void *h = nullptr;
};

} // namespace

std::unique_ptr<TableSheet> readXls(const QString &path)
{
    Handle handle;
    const QByteArray name = QFile::encodeName(path);
    int rc = freexl_open(name.constData(), &handle.h);
    if (rc != FREEXL_OK)
        throw SheetError(QStringLiteral("freexl cannot open %1 (%2)").arg(path).arg(rc));
    unsigned int info = 0;
    if (freexl_get_info(handle.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw SheetError(QStringLiteral("%1 is protected by a password").arg(path));
    unsigned int sheets = 0;
    if (freexl_get_info(handle.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw SheetError(QStringLiteral("%1 has no worksheet").arg(path));
    if ((rc = freexl_select_active_worksheet(handle.h, 0)) != FREEXL_OK)
        throw SheetError(QStringLiteral("freexl cannot select the first sheet of %1 (%2)").arg(path).arg(rc));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if ((rc = freexl_worksheet_dimensions(handle.h, &rows, &columns)) != FREEXL_OK)
        throw SheetError(QStringLiteral("freexl cannot size the first sheet of %1 (%2)").arg(path).arg(rc));

    auto sheet = std::make_unique<TableSheet>();
    // The dimensions are counts of rows and columns (one past the last used index).
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle.h, r, c, &v) != FREEXL_OK)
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
            if (!text.isEmpty())
                sheet->setCell(int(r), int(c), text);
        }
    }
    return sheet;
}

} // namespace hy::sheet_detail
