#pragma once

#include "core/money.h"
#include "core/points.h"
#include "core/quantity.h"
#include "core/rate.h"

#include <QString>

#include <optional>

namespace hy {

class Database;

// Product kinds, compared exactly: stock moves for every kind but the service.
inline const QString kStockedGoods = QStringLiteral("计库存商品");
inline const QString kService = QStringLiteral("服务项目");

// One product (sp) with the values of its category (spfl) that pricing and points use.
struct ProductInfo {
    qint64 id = 0;
    QString name; // mingcheng
    QString pinyin;
    QString unit;               // danwei
    QString spec;               // guige
    QString barcode;            // xinghao
    QString type;               // splx
    Money cost;                 // danjia
    Quantity stock;             // shuliang
    Money price;                // xsjia, non-member price
    Money memberPrice;          // hyjia
    Points pointsNeeded;        // xhjifen
    Money baseCommission;       // jztc
    Money technicianCommission; // jstc
    Money assistantCommission;  // zltc
    bool noDiscount = false;    // notzk = 1
    int isjf = 1;               // 0 no points, 1 points, 2 as its category
    QString categoryKey;        // spfl
    QString categoryName;       // leixing

    bool categoryFound = false;
    Rate categoryDiscount; // spfl.zk as stored (NULL read as 0)
    int categoryIsjf = 0;
    Money categoryStandard; // jifenbiaozhun: yuan per point
    int categoryRule = 1;   // jifenguize: 0 up, 1 down, 2 two decimals

    bool isService() const { return type == kService; }
    // The category factor of a line: spfl.zk, a 0 (or a missing category) read as 1.
    Rate categoryFactor() const { return categoryDiscount.isZero() ? Rate::one() : categoryDiscount; }
    // Whether the product's sales count for points by card kind: sp.isjf, or spfl.isjf when sp.isjf is 2, is 1.
    bool earnsPoints() const { return (isjf == 2 ? categoryIsjf : isjf) == 1; }
};

std::optional<ProductInfo> loadProduct(const Database &db, qint64 id);

// A scanned barcode (sp.xinghao equal to the text, letter case ignored). The member sale and the return
// need exactly one product with it; the quick sale takes the first. nullopt otherwise: the screens then
// show "不存在该条码的商品记录，或该条码商品有多条".
enum class BarcodeMatch { ExactlyOne, First };
std::optional<ProductInfo> productByBarcode(const Database &db, const QString &barcode, BarcodeMatch match);

} // namespace hy
