/*
 * Turns mapped spreadsheet rows into sp product rows. goodsRowValues reads one row through the
 * mapping into a GoodsRow and notes cells that were trimmed or held no number. importGoods gives
 * runSheetImport an importRow callback. On its first row, that callback loads the stored barcodes
 * and prepares the insert. On each row, it checks the name, the column texts and barcode
 * uniqueness before inserting. The last callback clears all per-try state, so a new try reloads
 * the barcodes and prepares the insert again on that try's connection. The collected notes go into
 * the report after the run.
 */
#include "sales/goodsimport.h"

#include "core/db.h"
#include "core/helpers.h"
#include "core/points.h"
#include "platform/sheet/sheetreader.h"
#include "sales/productinfo.h"
#include "sales/productpinyin.h"
#include "sales/productrules.h"

#include <QSet>

#include <optional>

namespace hy {

namespace {

// Barcodes compare trimmed and case-folded, so " AB12" and "ab12" collide. An empty key is never
// stored or matched.
QString barcodeKey(const QString &barcode) { return barcode.trimmed().toCaseFolded(); }

} // namespace

QStringList goodsImportFieldNames()
{
    return {QStringLiteral("mingcheng"), QStringLiteral("danwei"),   QStringLiteral("guige"),  QStringLiteral("xinghao"),
            QStringLiteral("danjia"),    QStringLiteral("shuliang"), QStringLiteral("pinyin"), QStringLiteral("xhjifen"),
            QStringLiteral("hyjia"),     QStringLiteral("xsjia"),    QStringLiteral("splx")};
}

QVector<ImportField> goodsImportFields(const IniStore &settings)
{
    return importFields(goodsImportFieldNames(), [&settings](const QString &field) { return productCaption(settings, field); });
}

QString checkGoodsMapping(const ImportMapping &mapping) { return mapping.check({QStringLiteral("mingcheng")}); }

GoodsRow goodsRowValues(const SheetReader &sheet, int row, const ImportMapping &mapping)
{
    GoodsRow g;
    auto text = [&](const QString &field) { return mapping.text(sheet, row, field); };
    auto trimmedText = [&](const QString &field) {
        const QString cell = text(field);
        const QString t = cell.trimmed();
        // Only a non-empty cell that lost surrounding blanks is noted; an all-blank cell trims to
        // empty and is not.
        if (!t.isEmpty() && t.size() != cell.size())
            g.trimmed << field;
        return t;
    };
    g.mingcheng = trimmedText(QStringLiteral("mingcheng"));
    // An unmapped pinyin is derived from the name after trimming.
    g.pinyin = mapping.isMapped(QStringLiteral("pinyin")) ? text(QStringLiteral("pinyin")) : productInitials(g.mingcheng);
    g.danwei = text(QStringLiteral("danwei"));
    g.guige = text(QStringLiteral("guige"));
    g.xinghao = trimmedText(QStringLiteral("xinghao"));
    // A mapped but blank kind stays empty rather than taking kStockedGoods, so importGoods later
    // lists it among the other kinds.
    g.splx = mapping.isMapped(QStringLiteral("splx")) ? trimmedText(QStringLiteral("splx")) : kStockedGoods;

    // A blank cell is 0 without a note; text that is no number is noted.
    auto money = [&](const QString &field) -> Money {
        // An unmapped or blank cell gives 0 with no note. The cell text is read again below for
        // parsing.
        if (!mapping.isMapped(field) || text(field).trimmed().isEmpty())
            return {};
        const auto v = sheetMoney(text(field));
        if (!v)
            g.notNumbers << field;
        return v.value_or(Money());
    };
    // In the fields' order, so the noted captions read as the sheet is mapped.
    g.danjia = money(QStringLiteral("danjia"));
    // Quantities and points in the same exact reading, as their ten-thousandths.
    g.shuliang = Quantity::fromUnits(money(QStringLiteral("shuliang")).units());
    g.xhjifen = Points::fromUnits(money(QStringLiteral("xhjifen")).units());
    g.hyjia = money(QStringLiteral("hyjia"));
    g.xsjia = money(QStringLiteral("xsjia"));
    return g;
}

ImportReport importGoods(Database &db, const SheetReader &sheet, const ImportMapping &mapping, const QString &categoryKey,
                         const QString &categoryName, const ImportProgress &progress)
{
    QSet<QString> barcodes;
    // The checked texts' columns and captions, looked up once rather than per row.
    constexpr int kCheckedTexts = 6;
    const QString table = QStringLiteral("sp");
    const QString columns[kCheckedTexts] = {QStringLiteral("mingcheng"), QStringLiteral("pinyin"),  QStringLiteral("danwei"),
                                            QStringLiteral("guige"),     QStringLiteral("xinghao"), QStringLiteral("splx")};
    QString captions[kCheckedTexts];
    for (int i = 0; i < kCheckedTexts; ++i)
        captions[i] = mapping.captionOf(columns[i]);
    QStringList notNumbers;
    QStringList trimmed;
    QStringList otherKinds;
    bool loaded = false;
    const QString insertSql = QStringLiteral("INSERT INTO sp (mingcheng, pinyin, danwei, guige, xinghao, danjia, shuliang, xsjia, hyjia, "
                                             "xhjifen, splx, spfl, leixing) VALUES (:mingcheng, :pinyin, :danwei, :guige, :xinghao, "
                                             ":danjia, :shuliang, :xsjia, :hyjia, :xhjifen, :splx, :spfl, :leixing)");
    std::optional<Query> insert; // prepared in each try, on the connection of that try
    auto importRow = [&](int row) -> QString {
        // Done lazily on the first row, so that the barcode read and the prepare happen on the
        // connection and inside the transaction runSheetImport has open for this try.
        if (!loaded) {
            // The barcodes already stored, read inside the import's transaction.
            Query q(db, QStringLiteral("SELECT xinghao FROM sp"));
            q.exec();
            while (q.next())
                if (const QString k = barcodeKey(q.value(0).toString()); !k.isEmpty())
                    barcodes.insert(k);
            insert.emplace(db, insertSql);
            loaded = true;
            racePoint(db, "goods import");
        }
        const GoodsRow g = goodsRowValues(sheet, row, mapping);
        // The name was trimmed, so a name of only blanks is refused here.
        if (g.mingcheng.isEmpty())
            return QStringLiteral("商品名称为必填项");
        // Each text within its column, as the product form checks it, so the database never refuses the row.
        const QString *values[] = {&g.mingcheng, &g.pinyin, &g.danwei, &g.guige, &g.xinghao, &g.splx};
        // Checked in the fixed order name, pinyin, unit, spec, barcode, kind; the first refusal is
        // the row's message.
        for (int i = 0; i < kCheckedTexts; ++i)
            if (const QString why = textEntryRefusal(captions[i], *values[i], table, columns[i]); !why.isEmpty())
                return why;
        const QString key = barcodeKey(g.xinghao);
        // Matches a stored product as well as any row inserted earlier in this run, since both
        // land in the same set.
        if (!key.isEmpty() && barcodes.contains(key))
            return QStringLiteral("条形码\"%1\"已经存在").arg(g.xinghao);
        insert->bind(QStringLiteral(":mingcheng"), g.mingcheng)
            .bind(QStringLiteral(":pinyin"), g.pinyin)
            .bind(QStringLiteral(":danwei"), g.danwei)
            .bind(QStringLiteral(":guige"), g.guige)
            .bind(QStringLiteral(":xinghao"), g.xinghao)
            .bind(QStringLiteral(":danjia"), g.danjia.toDb())
            .bind(QStringLiteral(":shuliang"), g.shuliang.toDb())
            .bind(QStringLiteral(":xsjia"), g.xsjia.toDb())
            .bind(QStringLiteral(":hyjia"), g.hyjia.toDb())
            .bind(QStringLiteral(":xhjifen"), g.xhjifen.toDb())
            .bind(QStringLiteral(":splx"), g.splx)
            .bind(QStringLiteral(":spfl"), categoryKey)
            .bind(QStringLiteral(":leixing"), categoryName)
            .exec();
        // Added only after exec, so a row refused earlier never reserves its barcode for later
        // rows.
        if (!key.isEmpty())
            barcodes.insert(key);
        // Notes are gathered only for rows that were inserted, because refused rows returned
        // before this point.
        for (const QString &field : g.notNumbers)
            notNumbers << importCellNote(row, mapping.captionOf(field), mapping.text(sheet, row, field));
        for (const QString &field : g.trimmed)
            trimmed << importCellNote(row, mapping.captionOf(field), mapping.text(sheet, row, field));
        // Rows of any other kind, including an empty one, are still imported and only listed.
        if (g.splx != kStockedGoods && g.splx != kService)
            otherKinds << QStringLiteral("%1：\"%2\"").arg(importRowLabel(row), g.splx);
        return {};
    };
    ImportReport report = runSheetImport(
        db, sheet, mapping, importRow, true, progress,
        [&](const ImportReport &) { WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("导入商品数据")); },
        [&] {
            barcodes.clear();
            notNumbers.clear();
            trimmed.clear();
            otherKinds.clear();
            insert.reset();
            loaded = false;
        });
    // Applied after runSheetImport returns, so only the notes of the last try reach the report.
    report.noteNotNumbers(notNumbers);
    report.noteTrimmed(trimmed);
    report.addNotes(QStringLiteral("商品类型不是\"计库存商品\"或\"服务项目\"的行："), otherKinds);
    return report;
}

} // namespace hy
