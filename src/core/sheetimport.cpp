/*
 * Supports the sheet import wizard: building the field list, checking the header row and the
 * column-to-field mapping, reading amounts from cells, and running every data row inside one
 * transaction. ImportMapping is built once from the fields and the caption chosen per sheet
 * column, then answers which column holds a field and whether a row is blank. runSheetImport walks
 * the rows through the caller's importRow and collects an ImportReport. It turns a DbError into an
 * ImportFailure whose message depends on the failure's kind and row.
 */
#include "core/sheetimport.h"

#include "core/dbfailure.h"
#include "platform/sheet/sheetreader.h"

#include <QRegularExpression>

namespace hy {

QVector<ImportField> importFields(const QStringList &names, const std::function<QString(const QString &)> &caption)
{
    QVector<ImportField> fields;
    for (const QString &n : names)
        fields << ImportField{n, caption(n)};
    return fields;
}

QString checkSheetHeader(const SheetReader &sheet)
{
    // A sheet with no rows skips the loop and is refused, as is one whose first row is all blank.
    for (int c = 0; sheet.rowCount() > 0 && c < sheet.columnCount(); ++c)
        if (!sheet.cell(0, c).trimmed().isEmpty())
            return {};
    return QStringLiteral("该工作表没有标题行：第一行应写明各列的名称");
}

ImportMapping::ImportMapping(QVector<ImportField> fields, QStringList chosenCaptions)
    : m_fields(std::move(fields)), m_chosen(std::move(chosenCaptions))
{
    // A field with an empty caption never maps, even to a column left unchosen; otherwise the
    // first column that chose its caption wins, or -1 when none did.
    for (const ImportField &f : m_fields)
        m_columnOf.insert(f.name, f.caption.isEmpty() ? -1 : int(m_chosen.indexOf(f.caption)));
    for (int c = 0; c < m_chosen.size(); ++c)
        if (!m_chosen.at(c).isEmpty())
            m_mappedColumns << c;
}

QStringList ImportMapping::FieldCaptions() const
{
    QStringList captions;
    for (const ImportField &f : m_fields)
        captions << f.caption;
    return captions;
}

QString ImportMapping::captionOf(const QString &field) const
{
    for (const ImportField &f : m_fields)
        if (f.name == field)
            return f.caption;
    return {};
}

int ImportMapping::ColumnOfField(const QString &field) const { return m_columnOf.value(field, -1); }

QString ImportMapping::text(const SheetReader &sheet, int row, const QString &field) const
{
    const int column = ColumnOfField(field);
    return column < 0 ? QString() : sheet.cell(row, column);
}

bool ImportMapping::rowIsEmpty(const SheetReader &sheet, int row) const
{
    for (int c : m_mappedColumns)
        if (!sheet.cell(row, c).trimmed().isEmpty())
            return false;
    return true;
}

QString ImportMapping::check(const QStringList &requiredFields) const
{
    for (const QString &field : requiredFields) {
        const QString caption = captionOf(field);
        if (!m_chosen.contains(caption))
            return caption + QStringLiteral("必须选择");
    }
    // Empty choices are ignored; for ["A", "", "A"] the search from index 1 finds column 2, so the
    // mapping is refused. Missing required fields are reported before any duplicate.
    for (int i = 0; i < m_chosen.size(); ++i)
        if (!m_chosen.at(i).isEmpty() && m_chosen.indexOf(m_chosen.at(i), i + 1) > i)
            return QStringLiteral("不能选择相同的字段");
    return {};
}

ImportFailure::ImportFailure(int row, const QString &reason, DbError::Kind kind)
    : std::runtime_error(reason.toStdString()), m_row(row), m_reason(reason), m_kind(kind)
{}

QString ImportFailure::message() const
{
    if (m_kind == DbError::Kind::CommitUnknown)
        return m_reason; // it may have been saved: "nothing imported" would not be true
    // Row 0 is the commit, which names no row.
    const QString where = m_row > 0 ? QStringLiteral("，") + importRowLabel(m_row) : QString();
    if (m_kind == DbError::Kind::Busy || m_kind == DbError::Kind::Unreachable)
        return QStringLiteral("数据导入失败%1：%2").arg(where, m_reason); // the runner's text says nothing was saved
    return QStringLiteral("数据导入失败%1：%2，没有导入任何数据").arg(where, m_reason);
}

std::optional<Money> sheetMoney(const QString &text)
{
    QString t = text.trimmed();
    if (t.contains(u',')) {
        static const QRegularExpression grouped(QStringLiteral("^[+-]?[0-9]{1,3}(,[0-9]{3})+(\\.[0-9]*)?$"));
        if (!grouped.match(t).hasMatch())
            return std::nullopt;
        t.remove(u',');
    }
    // Only the first four decimals are parsed; the fifth rounds them.
    bool roundAway = false;
    // Example "12.345678": the point is at 2 and six decimals follow; index 7 holds '7', so
    // roundAway is set and the text becomes "12.3456", parsed and raised by one unit to 12.3457.
    // Every character past the fourth decimal must be a digit, so "1.23456e5" is refused.
    if (const qsizetype point = t.indexOf(u'.'); point >= 0 && t.size() - point - 1 > 4) {
        for (qsizetype i = point + 5; i < t.size(); ++i)
            if (t.at(i) < u'0' || t.at(i) > u'9')
                return std::nullopt;
        roundAway = t.at(point + 5) >= u'5';
        t.truncate(point + 5);
    }
    auto m = Money::parse(t, 4, true);
    // A failed parse stays nullopt; a negative amount moves one unit further below zero.
    if (m && roundAway)
        *m += Money::fromUnits(t.startsWith(u'-') ? -1 : 1);
    return m;
}

QString importCellNote(int row, const QString &caption, const QString &cell)
{
    return QStringLiteral("%1 %2：\"%3\"").arg(importRowLabel(row), caption, cell);
}

void ImportReport::addNotes(const QString &title, const QStringList &lines)
{
    if (!lines.isEmpty())
        notes << title << lines;
}

QString importRowLabel(int row) { return QStringLiteral("第%1行").arg(row); }

QString ImportReport::message(const QString &what) const
{
    QString text = QStringLiteral("数据导入成功\n共导入%1条%2。").arg(imported).arg(what);
    if (!skipped.isEmpty())
        text += QStringLiteral("\n未导入的行：\n") + skipped.join(u'\n');
    if (!notes.isEmpty())
        text += u'\n' + notes.join(u'\n');
    return text;
}

ImportReport runSheetImport(Database &db, const SheetReader &sheet, const ImportMapping &mapping, const ImportRow &importRow, bool listEmpty,
                            const ImportProgress &progress, const std::function<void(const ImportReport &)> &beforeCommit,
                            const std::function<void()> &startTry)
{
    ImportReport report;
    const int total = std::max(0, sheet.rowCount() - 1);
    int row = 0;
    try {
        // The runner may call this more than once, so each try resets the report and the row
        // counter before startTry.
        runOperation(db, [&] {
            report = ImportReport();
            row = 0;
            if (startTry)
                startTry();
            for (row = 1; row <= total; ++row) {
                if (mapping.rowIsEmpty(sheet, row)) {
                    if (listEmpty)
                        report.skipped << importRowLabel(row) + QStringLiteral("：空行");
                } else if (const QString refusal = importRow(row); !refusal.isEmpty()) {
                    report.skipped << importRowLabel(row) + u'：' + refusal;
                } else {
                    ++report.imported;
                }
                // With 130 data rows, progress sees 64, 128 and 130.
                if (progress && (row % 64 == 0 || row == total))
                    progress(row, total);
            }
            // Reset before beforeCommit, so a failure there or at the commit reports row 0 and the
            // commit text.
            row = 0;
            if (beforeCommit)
                beforeCommit(report);
        });
    } catch (const DbError &e) {
        throw ImportFailure(row, dbFailureText(e, row > 0 ? QStringLiteral("保存到数据库失败") : QStringLiteral("提交失败")), e.kind());
    }
    // An empty sheet never enters the loop, so the bar still gets one (0, 0) call.
    if (progress && total == 0)
        progress(0, 0);
    return report;
}

} // namespace hy
