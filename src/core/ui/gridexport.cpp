/*
 * Exports a SqlListModel, or the columns a HyGrid shows, to an xlsx workbook, a tab-separated text
 * file or an HTML table. exportGrid fixes the column order and picks the writer. Both writers take
 * titles, kinds and footers from sheetOf, stream rows through the model's forEachRow, and count
 * them in Progress, whose callback can stop the export by throwing. The text writer goes through
 * QSaveFile, and the workbook writer through a .part file that is later renamed or rewritten onto
 * the target, so a failed run leaves any earlier target in place. The remaining helpers map dialog
 * filters to formats and file extensions.
 */
#include "core/ui/gridexport.h"

#include "core/db.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/money.h"
#include "core/quantity.h"
#include "core/ui/hygrid.h"

#include <QFile>
#include <QHeaderView>
#include <QSaveFile>

#include "platform/lazylibrary.h"
#include "platform/sheet/workbooknumbers.h"

#include <xlsxwriter.h>

namespace hy {

namespace {

using Kind = SqlListModel::Kind;
using Footer = SqlListModel::Footer;

// Each filter names the file it makes (exportFilePath), so the dialog lists the files an export wrote.
const QString kExcelFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
// exportFormatForFilter compares the selected filter with these exact strings, so the dialog must
// be given the same texts, as exportDialogFilter does.
const QString kTextFilter = QStringLiteral("文本文件 (*.txt)");
const QString kHtmlFilter = QStringLiteral("网页 (*.htm)");

// Each list runs parallel to the exported columns in export order: kinds[i] belongs to titles[i],
// and footers[i] too when footers are present.
struct Sheet {
    QStringList titles;
    QVector<Kind> kinds;
    QStringList footers; // empty when the model has no footer
};

// Titles come from the model's horizontal header. Footer texts are read only when hasFooter is
// true, so an empty footers list means the model has no footer.
Sheet sheetOf(const SqlListModel &model, const QVector<int> &columns)
{
    Sheet s;
    for (int c : columns) {
        s.titles << model.headerData(c, Qt::Horizontal).toString();
        s.kinds << model.columns().at(c).kind;
    }
    if (model.hasFooter())
        for (int c : columns)
            s.footers << model.footerText(c);
    return s;
}

// The libxlsxwriter functions the export calls; the library is opened at the first workbook export.
struct XlsxWriter {
    // Each member's type is taken from the library header's own declaration, so a changed
    // signature fails to compile here. writeExcel treats a non-empty error as the library being
    // unusable.
    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_close) workbook_close;
    decltype(&::format_set_bold) format_set_bold;
    decltype(&::format_set_align) format_set_align;
    decltype(&::format_set_bg_color) format_set_bg_color;
    decltype(&::format_set_border) format_set_border;
    decltype(&::format_set_num_format) format_set_num_format;
    decltype(&::worksheet_set_column) worksheet_set_column;
    decltype(&::worksheet_write_string) worksheet_write_string;
    decltype(&::worksheet_freeze_panes) worksheet_freeze_panes;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_write_datetime) worksheet_write_datetime;
    decltype(&::lxw_strerror) lxw_strerror;
    QString error;
};

const XlsxWriter &xlsxWriter()
{
    // The library is bound once, on the first call, by a static initializer that C++ guarantees
    // runs once. A binding error is stored along with the pointers, so later exports report the
    // same error without trying again.
    static const XlsxWriter api = [] {
        XlsxWriter x{};
        LazyLibrary lib(HY_XLSXWRITER_FILE);
        lib.bind(x.workbook_new_opt, "workbook_new_opt");
        lib.bind(x.workbook_add_format, "workbook_add_format");
        lib.bind(x.workbook_add_worksheet, "workbook_add_worksheet");
        lib.bind(x.workbook_close, "workbook_close");
        lib.bind(x.format_set_bold, "format_set_bold");
        lib.bind(x.format_set_align, "format_set_align");
        lib.bind(x.format_set_bg_color, "format_set_bg_color");
        lib.bind(x.format_set_border, "format_set_border");
        lib.bind(x.format_set_num_format, "format_set_num_format");
        lib.bind(x.worksheet_set_column, "worksheet_set_column");
        lib.bind(x.worksheet_write_string, "worksheet_write_string");
        lib.bind(x.worksheet_freeze_panes, "worksheet_freeze_panes");
        lib.bind(x.worksheet_write_number, "worksheet_write_number");
        lib.bind(x.worksheet_write_datetime, "worksheet_write_datetime");
        lib.bind(x.lxw_strerror, "lxw_strerror");
        x.error = lib.error();
        return x;
    }();
    return api;
}

// Thrown out of the row loop when the operator stops the export.
struct ExportStopped {};

// Counts the rows and reports them now and then.
struct Progress {
    // report is held by reference, so the callback must outlive the Progress. Each writer builds
    // its Progress on its own frame from the reference it was given.
    const ExportProgress &report;
    qint64 rows = 0;
    void row()
    {
        // The callback is optional. When it is set, it is called every 500 rows (after rows 500,
        // 1000, 1500, and so on), and a false return throws ExportStopped out of forEachRow. A
        // final count that is not a multiple of 500 is never reported.
        if (report && ++rows % 500 == 0 && !report(rows))
            throw ExportStopped{};
    }
};

// One value per line and cell: tabs and line breaks would shift the columns of a text file.
QString flat(QString text)
{
    // Replaces each tab, carriage return and line feed with a space, so "a", tab, "b", line feed,
    // "c" becomes "a b c".
    for (QChar &ch : text)
        if (ch == u'\t' || ch == u'\r' || ch == u'\n')
            ch = u' ';
    return text;
}

// Builds the output in a byte buffer that is written out whenever it reaches 64 KiB. The order is
// titles, then one line or one tr per row, then footers, and the file is committed only when every
// write succeeded. Text lines are tab-joined and end in CRLF. HTML cells are escaped, and cells of
// number kinds get class n.
bool writeText(const SqlListModel &model, const QString &path, const QVector<int> &columns, bool html, QString *error, const ExportProgress &report)
{
    Progress progress{report};
    const Sheet sheet = sheetOf(model, columns);
    // Unbuffered, in checked blocks of our own: a full disk fails a write (and then the commit, which keeps
    // any old file), where a buffered file could report success after its last flush failed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray pending;
    bool writeFailed = false;
    // After the first short write, later flushes only drop the buffer, so the failure is reported
    // once, at the end.
    auto flush = [&] {
        if (!writeFailed && !pending.isEmpty() && file.write(pending) != pending.size())
            writeFailed = true;
        pending.clear();
    };
    auto put = [&](const QString &s) {
        pending += s.toUtf8();
        if (pending.size() >= 64 * 1024)
            flush();
    };
    auto cells = [&](const QStringList &texts, const char *tag) {
        QString row = QStringLiteral("<tr>");
        for (int i = 0; i < texts.size(); ++i) {
            // Only td cells of a number kind get class n; th title cells never do. Footer cells
            // are td as well, and the style right-aligns tfoot cells in any case.
            const bool number = i < sheet.kinds.size() && SqlListModel::isNumber(sheet.kinds[i]);
            row += QStringLiteral("<%1%2>%3</%1>")
                       .arg(QLatin1String(tag), number && qstrcmp(tag, "td") == 0 ? QStringLiteral(" class=\"n\"") : QString(),
                            texts[i].toHtmlEscaped());
        }
        return row + QStringLiteral("</tr>\n");
    };
    auto flatJoin = [](const QStringList &texts) {
        QStringList out;
        for (const QString &t : texts)
            out << flat(t);
        return out.join(u'\t') + QStringLiteral("\r\n");
    };
    if (html) {
        put(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>导出</title>\n<style>\n"
                           "table { border-collapse: collapse; font-family: sans-serif; font-size: 13px; }\n"
                           "th, td { border: 1px solid #b4bac2; padding: 3px 8px; }\n"
                           "thead th { background: #e9edf2; }\n tbody tr:nth-child(even) { background: #e0e0e0; }\n"
                           "td.n, tfoot td { text-align: right; }\n tfoot td { font-weight: bold; background: #ecf0f5; }\n"
                           "</style>\n</head>\n<body>\n<table>\n<thead>\n"));
        put(cells(sheet.titles, "th"));
        put(QStringLiteral("</thead>\n<tbody>\n"));
    } else {
        put(flatJoin(sheet.titles));
    }
    try {
        // kinds[i] matches columns[i] because sheet was built from the same column list.
        model.forEachRow([&](const QVariantList &values) {
            QStringList texts;
            for (int i = 0; i < columns.size(); ++i)
                texts << SqlListModel::displayText(values.at(columns[i]), sheet.kinds[i]);
            put(html ? cells(texts, "td") : flatJoin(texts));
            progress.row();
        });
    } catch (const DbError &e) {
        if (error)
            *error = dbFailureText(e, QStringLiteral("导出失败"));
        file.cancelWriting();
        return false;
    } catch (const ExportStopped &) {
        file.cancelWriting();
        return false;
    }
    if (html) {
        put(QStringLiteral("</tbody>\n"));
        if (!sheet.footers.isEmpty())
            put(QStringLiteral("<tfoot>\n") + cells(sheet.footers, "td") + QStringLiteral("</tfoot>\n"));
        put(QStringLiteral("</table>\n</body>\n</html>\n"));
    } else if (!sheet.footers.isEmpty()) {
        put(flatJoin(sheet.footers));
    }
    // The last partial block is written before the check, and commit runs only when no block
    // failed.
    flush();
    if (writeFailed) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // commit moves the finished temporary file onto path. A failed commit reports QSaveFile's
    // error text.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Display width of a title in Excel's character units (a Chinese character takes two).
double titleWidth(const QString &title)
{
    double w = 0;
    for (QChar ch : title)
        w += ch.unicode() > 0x2e80 ? 2.1 : 1.1;
    return qBound(10.0, w + 2, 60.0);
}

// Writes in constant-memory mode, where rows must go out in order, so each sheet's title row is
// written before its data, and more sheets begin at the row limit. Numeric kinds go in as numbers,
// date kinds as datetimes, and text and bool as strings; empty values leave the cell blank. After
// closing, columns of exact figures are rewritten into path by writeExactNumbers; otherwise the
// .part file is renamed onto path.
bool writeExcel(const SqlListModel &model, const QString &path, const QVector<int> &columns, QString *error, const ExportProgress &report)
{
    const XlsxWriter &lxw = xlsxWriter();
    if (!lxw.error.isEmpty()) {
        if (error)
            *error = lxw.error;
        return false;
    }
    Progress progress{report};
    const Sheet sheet = sheetOf(model, columns);
    // Written beside the target and moved over it, so a failed export never leaves half a workbook.
    const QString partial = path + QStringLiteral(".part");
    const QByteArray partialName = QFile::encodeName(partial);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    // ZIP64 lets the archive grow past the size limits of a plain zip file.
    options.use_zip64 = LXW_TRUE;
    // A null workbook means the .part file could not be created, so there is nothing to clean up.
    lxw_workbook *book = lxw.workbook_new_opt(partialName.constData(), &options);
    if (!book) {
        if (error)
            *error = QStringLiteral("cannot create ") + partial;
        return false;
    }
    // The formats are added once per workbook and shared by every sheet.
    lxw_format *title = lxw.workbook_add_format(book);
    lxw.format_set_bold(title);
    lxw.format_set_align(title, LXW_ALIGN_CENTER);
    lxw.format_set_bg_color(title, 0xE9EDF2);
    lxw.format_set_border(title, LXW_BORDER_THIN);
    lxw_format *money = lxw.workbook_add_format(book);
    lxw.format_set_num_format(money, "0.00");
    lxw_format *date = lxw.workbook_add_format(book);
    lxw.format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = lxw.workbook_add_format(book);
    lxw.format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format *foot = lxw.workbook_add_format(book);
    lxw.format_set_bold(foot);
    lxw_format *footMoney = lxw.workbook_add_format(book);
    lxw.format_set_bold(footMoney);
    lxw.format_set_num_format(footMoney, "0.00");

    lxw_worksheet *ws = nullptr;
    lxw_row_t row = 0;
    int sheets = 0;
    // Sets the column widths (20 for date-time columns, titleWidth for the rest), writes the bold
    // titles in row 0 and freezes them, so data starts at row 1. It runs for the first sheet and
    // again whenever row reaches LXW_ROW_MAX.
    auto newSheet = [&] {
        ws = lxw.workbook_add_worksheet(book, nullptr);
        ++sheets;
        row = 0;
        for (int i = 0; i < sheet.titles.size(); ++i) {
            const double w = sheet.kinds[i] == Kind::DateTime ? 20 : titleWidth(sheet.titles[i]);
            lxw.worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), w, nullptr);
        }
        for (int i = 0; i < sheet.titles.size(); ++i)
            lxw.worksheet_write_string(ws, 0, lxw_col_t(i), sheet.titles[i].toUtf8().constData(), title);
        lxw.worksheet_freeze_panes(ws, 1, 0);
        row = 1;
    };
    newSheet();
    // Empty text writes no cell, so the cell stays blank instead of holding an empty string.
    auto writeString = [&](lxw_col_t col, const QString &text, lxw_format *format) {
        if (!text.isEmpty())
            lxw.worksheet_write_string(ws, row, col, text.toUtf8().constData(), format);
    };
    try {
        model.forEachRow([&](const QVariantList &values) {
            if (row >= LXW_ROW_MAX) // a sheet holds 1 048 576 rows; the rest go on further sheets
                newSheet();
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant v = values.at(columns[i]);
                const lxw_col_t col = lxw_col_t(i);
                // Null integers, floats, quantities, points and rates leave the cell blank. Money
                // has no null check and is always written from Money::fromDb.
                switch (sheet.kinds[i]) {
                case Kind::Integer:
                case Kind::Float:
                    if (!v.isNull())
                        lxw.worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
                    break;
                case Kind::Money:
                    lxw.worksheet_write_number(ws, row, col, Money::fromDb(v).toDouble(), money);
                    break;
                case Kind::Quantity:
                case Kind::Points:
                case Kind::Rate:
                    if (!v.isNull())
                        lxw.worksheet_write_number(ws, row, col, Quantity::fromDb(v).toDouble(), nullptr);
                    break;
                case Kind::Date:
                case Kind::DateTime: {
                    // An invalid result leaves the cell blank. Seconds are written as whole
                    // numbers, so any milliseconds are dropped.
                    const QDateTime dt = Database::dateTimeFromDb(v);
                    if (!dt.isValid())
                        break;
                    lxw_datetime d{dt.date().year(), dt.date().month(),  dt.date().day(),
                                   dt.time().hour(), dt.time().minute(), double(dt.time().second())};
                    lxw.worksheet_write_datetime(ws, row, col, &d, sheet.kinds[i] == Kind::Date ? date : dateTime);
                    break;
                }
                case Kind::Text:
                case Kind::Bool:
                    writeString(col, SqlListModel::displayText(v, sheet.kinds[i]), nullptr);
                    break;
                }
            }
            ++row;
            progress.row();
        });
    } catch (const DbError &e) {
        lxw.workbook_close(book);
        QFile::remove(partial);
        if (error)
            *error = dbFailureText(e, QStringLiteral("导出失败"));
        return false;
    } catch (const ExportStopped &) {
        lxw.workbook_close(book);
        QFile::remove(partial);
        return false;
    }
    // Footers go in the row after the last data row, on a new sheet when that row is past the
    // limit. Sum and count footers are written only when their text parses as Money, in the bold
    // two-decimal format for money columns. All other footers go in as bold text.
    if (!sheet.footers.isEmpty()) {
        if (row >= LXW_ROW_MAX)
            newSheet();
        for (int i = 0; i < columns.size(); ++i) {
            const auto &spec = model.columns().at(columns[i]);
            const QString text = sheet.footers[i];
            const std::optional<Money> amount = Money::parse(text);
            if (spec.footer == Footer::Sum || spec.footer == Footer::Count) {
                if (amount)
                    lxw.worksheet_write_number(ws, row, lxw_col_t(i), amount->toDouble(), spec.kind == Kind::Money ? footMoney : foot);
            } else {
                writeString(lxw_col_t(i), text, foot);
            }
        }
    }
    // A close error deletes the .part file and reports the library's text for that error code.
    const lxw_error result = lxw.workbook_close(book);
    if (result != LXW_NO_ERROR) {
        QFile::remove(partial);
        if (error)
            *error = QString::fromUtf8(lxw.lxw_strerror(result));
        return false;
    }
    // The writer prints numbers with sixteen digits (70.40000000000001): the columns of exact figures get
    // their own decimal text, in a copy that replaces the target only when complete.
    QVector<bool> exactColumns;
    // For example, kinds Text, Money and Integer give false, true and false, so this workbook goes
    // through writeExactNumbers.
    for (Kind kind : sheet.kinds)
        exactColumns << (kind == Kind::Money || kind == Kind::Quantity || kind == Kind::Points || kind == Kind::Rate);
    if (exactColumns.contains(true)) {
        // The .part file is removed whether or not the rewrite succeeded, and the rewrite's result
        // is returned.
        const bool written = writeExactNumbers(partial, path, exactColumns, error);
        QFile::remove(partial);
        return written;
    }
    // The old target is removed first because QFile::rename does not replace an existing file. If
    // the rename still fails, the .part file is deleted too, and any earlier target is already
    // gone by then.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        if (error)
            *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

} // namespace

// The filters are joined with ";;", the separator QFileDialog expects. Excel is listed first, so
// it is the one the dialog starts with.
QString exportDialogFilter() { return QStringList{kExcelFilter, kTextFilter, kHtmlFilter}.join(QStringLiteral(";;")); }

// Any text that is not exactly the text or HTML filter, the empty string included, gives Excel.
ExportFormat exportFormatForFilter(const QString &selectedFilter)
{
    if (selectedFilter == kTextFilter)
        return ExportFormat::Text;
    if (selectedFilter == kHtmlFilter)
        return ExportFormat::Html;
    return ExportFormat::Excel;
}

// Keeps chosen when it ends, case-insensitively, in one of the format's extensions and has
// something before that extension; otherwise the first extension is appended. For HTML, "r.HTML"
// stays as it is, "r" becomes "r.htm", and ".htm" alone becomes ".htm.htm".
QString exportFilePath(const QString &chosen, ExportFormat format)
{
    QStringList extensions;
    switch (format) {
    case ExportFormat::Excel:
        extensions = {QStringLiteral(".xlsx")};
        break;
    case ExportFormat::Text:
        extensions = {QStringLiteral(".txt")};
        break;
    case ExportFormat::Html:
        extensions = {QStringLiteral(".htm"), QStringLiteral(".html")};
        break;
    }
    for (const QString &extension : extensions)
        if (chosen.endsWith(extension, Qt::CaseInsensitive) && chosen.size() > extension.size())
            return chosen;
    return chosen + extensions.value(0);
}

// An empty column list means every model column in model order. Otherwise the list fixes both
// which columns are exported and their order.
bool exportGrid(const SqlListModel &model, const QString &path, ExportFormat format, const QVector<int> &columns, QString *error,
                const ExportProgress &progress)
{
    QVector<int> order = columns;
    if (order.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c)
            order << c;
    if (format == ExportFormat::Excel)
        return writeExcel(model, path, order, error, progress);
    return writeText(model, path, order, format == ExportFormat::Html, error, progress);
}

// A grid without a list model fails with the error text "no list". Otherwise the grid's shown
// columns are exported in the order shownColumns gives.
bool exportGrid(const HyGrid &grid, const QString &path, ExportFormat format, QString *error, const ExportProgress &progress)
{
    if (!grid.listModel()) {
        if (error)
            *error = QStringLiteral("no list");
        return false;
    }
    return exportGrid(*grid.listModel(), path, format, grid.shownColumns(), error, progress);
}

} // namespace hy
