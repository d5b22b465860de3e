#pragma once

#include "core/db.h"
#include "core/money.h"
#include "core/quantity.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <optional>

namespace hy {

struct ProductInfo;

// Purchases ("进货") and purchase returns ("退货"): vouchers of table jh that move the products' stock.

inline const QString kPurchase = QStringLiteral("进货");
inline const QString kPurchaseReturn = QStringLiteral("退货");
inline const QString kAllVouchers = QStringLiteral("全部");

// One line of the voucher window, as typed (positive price and quantity, whatever the kind).
struct PurchaseLine {
    qint64 productId = 0; // spbianhao
    QString name;         // spmingcheng
    QString spec;         // guige
    QString unit;         // danwei
    Money price;          // danjia
    Quantity quantity;    // shuliang
    Money amount() const { return times(price, quantity); }
};

struct PurchaseVoucher {
    QVector<PurchaseLine> lines;
    QDate date;
    qint64 staffId = 0;
    QString staffName;
    QString kind = kPurchase; // kPurchase or kPurchaseReturn
};

// The line dialog "进货选择": a price that is a number not below 0 and a quantity above 0, else
// "请填写正确的进价和数量" (nullopt; the dialog stays).
std::optional<PurchaseLine> purchaseLine(const ProductInfo &product, const QString &priceText, const QString &quantityText);
inline const QString kBadPurchaseLine = QStringLiteral("请填写正确的进价和数量");
// The dialog's message for a line purchaseLine refuses: kPurchaseTooLarge when the price, the quantity or their
// amount lies beyond the money range, else kBadPurchaseLine.
QString purchaseLineRefusal(const QString &priceText, const QString &quantityText);
inline const QString kPurchaseTooLarge = QStringLiteral("进价、数量或金额超出范围，请填写正确的进价和数量");

// The number "入库单号：" shows: the next voucher number as it stands now. Nothing is reserved; the save draws
// its own.
QString proposedVoucherNo(Database &db);

// "确定": "请添加进货商品" without lines, "请添加职员信息" without staff (Refusal). Then in one transaction: the
// voucher number drawn, every line written (a return's quantity and amount negated), each product's stock
// moved by the stored quantity, the log row "新增" + kind + "单：" + number. Returns the number; throws DbError
// after the rollback. The voucher itself is never changed.
QString savePurchase(Database &db, const PurchaseVoucher &voucher);

// The query window: vouchers whose date lies in [from, to] (whole days), of one kind or kAllVouchers.
// Columns bianhao, zyxm, riqi, zje (absolute sum of jine), zsl (absolute sum of shuliang), jth.
struct SqlText {
    QString sql;
    Params params;
};
SqlText voucherListQuery(const Database &db, const QDate &from, const QDate &to, const QString &kind);
// The lines of one voucher: spmingcheng, danwei, guige, danjia, and the absolute shuliang and jine; id.
SqlText voucherLinesQuery(const QString &bianhao);

// "删除": needs the delete role (Refusal "您没有对数据进行删除的权限"); in one transaction every line's stored
// quantity is taken off its product's stock again and the voucher's rows are deleted. Throws DbError after
// the rollback.
void deleteVoucher(Database &db, const QString &bianhao);

} // namespace hy
