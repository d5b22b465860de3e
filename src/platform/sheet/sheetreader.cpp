/*
 * Reads the first worksheet of an Excel workbook into a TableSheet of display texts. open() looks
 * at the first eight bytes to choose the .xlsx or .xls reader, then trims empty trailing rows and
 * columns. TableSheet keeps ragged rows and a column count equal to the longest row.
 * sheetNumberText and sheetDateText turn raw cell numbers into the texts the readers store. The
 * .xlsx entry size limit is one value for the whole process, changed through setEntryLimit.
 */
#include "platform/sheet/sheetreader.h"

#include <QDate>
#include <QFile>
#include <QTime>

#include <cmath>

namespace hy {

namespace {
// 256 << 20 = 268,435,456 bytes, i.e. 256 MiB.
constexpr qint64 kDefaultEntryLimit = qint64(256) << 20;
qint64 g_entryLimit = kDefaultEntryLimit;
} // namespace

qint64 SheetReader::entryLimit() { return g_entryLimit; }

// Zero or a negative value restores the default, so a test can reset with setEntryLimit(0).
void SheetReader::setEntryLimit(qint64 bytes) { g_entryLimit = bytes > 0 ? bytes : kDefaultEntryLimit; }

// what() carries the detail for the log; message() is the same fixed text for every failure.
SheetError::SheetError(const QString &detail) : std::runtime_error(detail.toStdString()), m_detail(detail) {}

QString SheetError::message() const { return QStringLiteral("无法读取该文件"); }

// Rows may differ in length; the column count is that of the longest row.
TableSheet::TableSheet(QVector<QStringList> rows) : m_rows(std::move(rows))
{
    for (const QStringList &r : m_rows)
        m_columns = std::max(m_columns, int(r.size()));
}

QString TableSheet::cell(int row, int column) const
{
    // A column past the end of a short row also reads as "".
    if (row < 0 || row >= m_rows.size() || column < 0)
        return {};
    const QStringList &r = m_rows.at(row);
    return column < r.size() ? r.at(column) : QString();
}

void TableSheet::setCell(int row, int column, const QString &text)
{
    if (row < 0 || column < 0)
        return;
    // Grows as needed: setCell(3, 2, "x") on an empty sheet gives 4 rows, and row 3 gets 3 cells;
    // the column count only rises here.
    if (row >= m_rows.size())
        m_rows.resize(row + 1);
    QStringList &r = m_rows[row];
    while (r.size() <= column)
        r.append(QString());
    r[column] = text;
    m_columns = std::max(m_columns, column + 1);
}

void TableSheet::trim()
{
    auto empty = [](const QStringList &r) {
        for (const QString &t : r)
            if (!t.isEmpty())
                return false;
        return true;
    };
    // Only trailing empties go: rows ["a",""] and ["",""] become ["a"] with 1 column, while empty
    // rows and cells between texts stay.
    while (!m_rows.isEmpty() && empty(m_rows.last()))
        m_rows.removeLast();
    int columns = 0;
    for (QStringList &r : m_rows) {
        while (!r.isEmpty() && r.last().isEmpty())
            r.removeLast();
        columns = std::max(columns, int(r.size()));
    }
    m_columns = columns;
}

QString sheetNumberText(double value)
{
    if (!std::isfinite(value))
        return {};
    // 13800138000.0 becomes "13800138000"; 12.5 and values of 1e15 or more take the 15-digit 'g'
    // form, e.g. 1e20 gives "1e+20".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    QString text = QString::number(value, 'g', 15);
    return text;
}

QString sheetDateText(double serial, bool date1904)
{
    // Non-finite and negative serials, and serials above the upper bound, are shown as plain
    // numbers.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return sheetNumberText(serial);
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Whole seconds, rounded, so 0.5 days is noon and a date typed without a time stays midnight.
    const qint64 seconds = qint64(std::llround(serial * 86400.0));
    // Example: 45000.75 gives 3,888,064,800 s, so 45000 days after the base plus 64,800 s, which
    // is "18:00:00".
    const QDate day = base.addDays(seconds / 86400);
    const int rest = int(seconds % 86400);
    if (rest == 0)
        return day.toString(QStringLiteral("yyyy-MM-dd"));
    return day.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + QTime(0, 0).addSecs(rest).toString(QStringLiteral("HH:mm:ss"));
}

std::unique_ptr<SheetReader> SheetReader::open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    // The content decides the reader: a zip local-header signature for .xlsx, the compound-file
    // signature for .xls.
    const QByteArray head = file.read(8);
    file.close();
    std::unique_ptr<TableSheet> sheet;
    if (head.startsWith("PK\x03\x04"))
        sheet = sheet_detail::readXlsx(path);
    else if (head == QByteArray::fromHex("d0cf11e0a1b11ae1"))
        // An Excel 97-2003 workbook, or an encrypted .xlsx (also a compound file): freexl tells them apart.
        sheet = sheet_detail::readXls(path);
    else
        throw SheetError(QStringLiteral("%1 is no Excel workbook").arg(path));
    // Every sheet is trimmed, so rowCount() and columnCount() end at the last text.
    sheet->trim();
    return sheet;
}

} // namespace hy
