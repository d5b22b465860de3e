#pragma once

#include "core/money.h"
#include "core/points.h"
#include "core/quantity.h"
#include "sales/sqlfilter.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace hy {

class Database;
class IniStore;

// What the product form gives, as typed.
struct ProductInput {
    QString name;                                       // mingcheng (required)
    QString pinyin;                                     // 简拼
    QString unit;                                       // danwei
    QString spec;                                       // guige
    QString barcode;                                    // xinghao
    QString cost = QStringLiteral("0");                 // danjia, money
    QString stock = QStringLiteral("0");                // shuliang
    QString pointsNeeded = QStringLiteral("0");         // xhjifen
    QString price = QStringLiteral("0");                // xsjia, money
    QString memberPrice = QStringLiteral("0");          // hyjia, money; 0 takes the non-member price
    QString baseCommission = QStringLiteral("0");       // jztc, money
    QString technicianCommission = QStringLiteral("0"); // jstc, money
    QString assistantCommission = QStringLiteral("0");  // zltc, money
    QString kind;                                       // "计库存商品" or "服务项目", trailing blanks ignored; empty: the first
    int isjf = 1;                                       // 0 不积分, 1 积分
    bool noDiscount = false;                            // 不允许打折
    QString categoryKey;                                // spfl (required)
};

// The values stored for a product.
struct ProductRecord {
    QString name, pinyin, unit, spec, barcode;
    Money cost, price, memberPrice, baseCommission, technicianCommission, assistantCommission;
    Quantity stock;
    Points pointsNeeded;
    QString kind;
    int isjf = 1;
    bool noDiscount = false;
    QString categoryKey, categoryName;
};

// The form's checks: "商品名称为必填项", "商品类型为必填项", then every amount and number (letters, a second
// point, more than four decimals or a negative value refused; empty counts as 0), a negative stock unless it
// is the stock the product already has, a barcode another product has, and a category that is missing or has
// sub-categories. Throws Refusal. editingId is the product being edited (0 when adding).
ProductRecord validateProduct(const Database &db, const ProductInput &input, qint64 editingId = 0);
// Adds (id 0) or changes a product and writes the operation-log row "新增了商品信息：" / "修改了商品信息：" + name
// in the same transaction. Returns the product's id.
qint64 saveProduct(Database &db, qint64 id, const ProductInput &input);
// Deletes a product unless the operator may not delete or it is in use: gift redemptions, sales, counted
// goods, or an open front-desk ticket. Logs "删除了商品信息：" + name. Throws Refusal.
void deleteProduct(Database &db, qint64 id);

// The product picker's search: the typed text literally, without letter case, in the name, the pinyin
// initials or the barcode. Blank: no filter.
SqlFilter productSearchFilter(const Database &db, const QString &typed);
// The product list's SELECT (every column of sp and the stock value jine = danjia × shuliang).
QString productListSelect(const Database &db);
// The product grid's columns in their order; the cost price and stock value only for operators who may see
// purchase prices (right 40).
QStringList productListFields(bool showCost);
// A caption of section sp (key = column name) with its default.
QString productCaption(const IniStore &settings, const QString &column);
// The units already in use, for the form's drop-down.
QStringList productUnits(const Database &db);
// The form's cost calculator: cost = non-member price × percent / 100, percent 0 to 999 (nullopt otherwise).
std::optional<Money> costFromPercent(const QString &priceText, const QString &percentText);

} // namespace hy
