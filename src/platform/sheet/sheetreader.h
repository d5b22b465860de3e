#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <stdexcept>

namespace hy {

// A workbook that cannot be read: missing, damaged, encrypted or of another format. message() is what the
// operator is shown ("无法读取该文件"); detail() says why, for the log.
class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QString &detail);
    QString message() const;
    QString detail() const { return m_detail; }

private:
    QString m_detail;
};

// The cells of one worksheet as the user sees them: 12.5 is "12.5", whole numbers have no ".0", dates read
// "yyyy-MM-dd" (with " HH:mm:ss" when they carry a time), empty cells "". Rows and columns run from the first
// to the last one that holds a value; row 0 is the header row of an import.
class SheetReader {
public:
    virtual ~SheetReader() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // "" outside the sheet.
    virtual QString cell(int row, int column) const = 0;

    // Reads the first worksheet by position of an .xls (BIFF) or .xlsx workbook, told apart by their
    // content, never by the name. The file is only read. Throws SheetError.
    static std::unique_ptr<SheetReader> open(const QString &path);

    // The most one entry of an .xlsx may unpack to (256 MiB, far above any shop's sheet): a crafted or broken
    // workbook is refused there instead of exhausting memory. Settable for tests.
    static qint64 entryLimit();
    static void setEntryLimit(qint64 bytes);
};

// A sheet held as rows of texts: what the file readers fill, and the fake sheet of tests.
class TableSheet : public SheetReader {
public:
    TableSheet() = default;
    explicit TableSheet(QVector<QStringList> rows);

    int rowCount() const override { return int(m_rows.size()); }
    int columnCount() const override { return m_columns; }
    QString cell(int row, int column) const override;

    void setCell(int row, int column, const QString &text);
    // Drops trailing rows and columns that hold no text (formatted but empty cells of the used range).
    void trim();

private:
    QVector<QStringList> m_rows;
    int m_columns = 0;
};

// The text of a number cell: at most 15 significant digits, no exponent for whole numbers below 10^15, no
// trailing zeros ("12.5", "13800138000", "0.1").
QString sheetNumberText(double value);
// The text of a date serial (days since 1899-12-30, or since 1904-01-01 when date1904): "yyyy-MM-dd", with
// " HH:mm:ss" when the serial has a time part.
QString sheetDateText(double serial, bool date1904 = false);

namespace sheet_detail {
std::unique_ptr<TableSheet> readXls(const QString &path);
std::unique_ptr<TableSheet> readXlsx(const QString &path);
} // namespace sheet_detail

} // namespace hy
