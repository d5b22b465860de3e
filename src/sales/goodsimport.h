#pragma once

#include "core/money.h"
#include "core/points.h"
#include "core/quantity.h"
#include "core/sheetimport.h"

#include <QString>
#include <QStringList>

namespace hy {

class Database;
class IniStore;
class SheetReader;

// The goods import: sheet rows become products (sp) of one category.

// The eleven importable fields of sp, in the wizard's order.
QStringList goodsImportFieldNames();
// Their captions as the product list shows them (productCaption: settings section sp, "商品名称" by default).
QVector<ImportField> goodsImportFields(const IniStore &settings);
// "下一步" of the mapping page: the name's caption + "必须选择", "不能选择相同的字段"; empty when accepted.
QString checkGoodsMapping(const ImportMapping &mapping);

// The values one sheet row gives a product.
struct GoodsRow {
    QString mingcheng, pinyin, danwei, guige, xinghao, splx;
    Money danjia, hyjia, xsjia;
    Quantity shuliang;
    Points xhjifen;
    QStringList notNumbers; // mapped number fields whose cell held text that is no number (stored 0)
    QStringList trimmed;    // mapped fields whose cell had blanks around it, cut off
};

// A sheet row by the row table: texts as shown (name, barcode and kind trimmed); numbers 0 when blank or not a
// number; an unmapped pinyin from the name's initials, an unmapped kind "计库存商品".
GoodsRow goodsRowValues(const SheetReader &sheet, int row, const ImportMapping &mapping);

// Imports every data row into the category (spfl = categoryKey, leixing = categoryName) in one transaction.
// Skipped and listed: rows without a name ("商品名称为必填项"), rows with a text longer than its column or
// holding control characters (the product form's message, "商品名称不能超过50个字符"), and rows whose barcode
// another product or an earlier row has; blank rows too. Noted: cells that were no number, cells whose
// surrounding blanks were cut off, and kinds other than the two known ones. The log row "导入商品数据" is written with the rows. Throws ImportFailure
// (nothing written) on a
// database failure.
ImportReport importGoods(Database &db, const SheetReader &sheet, const ImportMapping &mapping, const QString &categoryKey,
                         const QString &categoryName, const ImportProgress &progress = {});

} // namespace hy
