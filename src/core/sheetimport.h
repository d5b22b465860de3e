#pragma once

#include "core/db.h"
#include "core/money.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>
#include <stdexcept>

namespace hy {

class IniStore;
class SheetReader;

// One field a sheet column can be mapped to: its column name and the caption the operator picks.
struct ImportField {
    QString name;
    QString caption;
};

// The fields, each under the caption its list shows (caption(name)).
QVector<ImportField> importFields(const QStringList &names, const std::function<QString(const QString &)> &caption);

// Page 1: a sheet without a header row (an empty workbook, a blank first row) cannot be mapped; the refusal,
// or empty when row 0 names at least one column.
QString checkSheetHeader(const SheetReader &sheet);

// The mapping of an import wizard: the sheet's headers (row 0) and, per sheet column, the caption chosen for it.
class ImportMapping {
public:
    ImportMapping() = default;
    ImportMapping(QVector<ImportField> fields, QStringList chosenCaptions);

    const QVector<ImportField> &fields() const { return m_fields; }
    QStringList FieldCaptions() const;
    const QStringList &ChosenCaptions() const { return m_chosen; }
    QString captionOf(const QString &field) const;

    // The 0-based sheet column mapped to the field (the first column whose chosen caption is the field's
    // caption), -1 when none.
    int ColumnOfField(const QString &field) const;
    bool isMapped(const QString &field) const { return ColumnOfField(field) >= 0; }
    // The text of the field's cell in a sheet row ("" when unmapped).
    QString text(const SheetReader &sheet, int row, const QString &field) const;
    // Whether every mapped cell of the row is empty (blanks count as empty).
    bool rowIsEmpty(const SheetReader &sheet, int row) const;

    // The checks of "下一步": each required field's caption + "必须选择" (in the given order), then
    // "不能选择相同的字段" for a caption chosen for two columns. Empty when the mapping is accepted.
    QString check(const QStringList &requiredFields) const;

private:
    QVector<ImportField> m_fields;
    QStringList m_chosen;
    QHash<QString, int> m_columnOf; // field name → mapped column, looked up once per mapping
    QVector<int> m_mappedColumns;
};

// A database failure while importing: the whole import was rolled back, or (CommitUnknown) nobody can tell.
class ImportFailure : public std::runtime_error {
public:
    ImportFailure(int row, const QString &reason, DbError::Kind kind = DbError::Kind::Other);
    int row() const { return m_row; } // 0: at the commit, after every row
    QString reason() const { return m_reason; }
    DbError::Kind kind() const { return m_kind; }
    // "数据导入失败，第3行：…，没有导入任何数据"; at the commit without a row; busy and unreachable with their
    // own text, which says nothing was saved; a commit left unknown with its text alone.
    QString message() const;

private:
    int m_row;
    QString m_reason;
    DbError::Kind m_kind;
};

// Called with the rows done and the rows in all (data rows, header excluded); the wizard's progress bar.
using ImportProgress = std::function<void(int done, int total)>;

// What an import did, for the closing message.
struct ImportReport {
    int imported = 0;
    QStringList skipped; // "第2行：…" per row left out
    QStringList notes;   // further lines (cells that were no number, odd kinds)

    // "数据导入成功" with the count and the lists.
    QString message(const QString &what) const;
    // A titled list of notes, left out when empty.
    void addNotes(const QString &title, const QStringList &lines);
    // The cells that were no number and went in as 0; those that had blanks cut off around them.
    void noteNotNumbers(const QStringList &cells) { addNotes(QStringLiteral("不是数字的单元格（按0导入）："), cells); }
    void noteTrimmed(const QStringList &cells) { addNotes(QStringLiteral("去掉了首尾空格的单元格："), cells); }
};

// A cell named in the closing message: "第2行 成本价：\"abc\"".
QString importCellNote(int row, const QString &caption, const QString &cell);

// A row's outcome: empty when it was written, else why it was left out.
using ImportRow = std::function<QString(int row)>;

// Runs every data row (1 to the last) of the sheet through importRow in one operation of the transaction
// runner (runOperation): a collision with another counter runs the whole import again, and a commit whose
// answer was lost is looked up by its key. Rows whose mapped cells are all empty are skipped (and listed when
// listEmpty is set). A DbError of a row rolls everything back and throws ImportFailure naming that row (row 0
// at the commit) with its kind. progress runs every few rows and at the end. beforeCommit runs last inside
// the transaction (the operation-log row of the import). startTry runs first in every try: what the import
// read, prepared or noted in a try that was rolled back starts over.
ImportReport runSheetImport(Database &db, const SheetReader &sheet, const ImportMapping &mapping, const ImportRow &importRow, bool listEmpty,
                            const ImportProgress &progress = {}, const std::function<void(const ImportReport &)> &beforeCommit = {},
                            const std::function<void()> &startTry = {});

// A cell read as an amount, by the one decimal grammar of the number boxes (Money::parse): the sheet's text of
// a number cell or a typed decimal ("12.5", "-3"), with thousands separators in their places ("1,234.50") and
// decimals beyond the fourth rounded half away from zero (a number cell's "12.345678"). nullopt for anything
// else ("abc", "1,23", "1e+20", "", beyond the money range).
std::optional<Money> sheetMoney(const QString &text);

// The row label of the closing message: "第3行" (the preview's row number, the header being 0).
QString importRowLabel(int row);

} // namespace hy
