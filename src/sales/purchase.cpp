/*
 * Turns the purchase window's typed lines into voucher rows of table jh, and books or removes them
 * together with their stock moves. purchaseLine parses one dialog line, and purchaseLineRefusal
 * picks the message when that gives nothing. savePurchase checks the lines again, then inside
 * runOperation draws the number, writes one row per line and moves each product's stock.
 * voucherListQuery and voucherLinesQuery only build SQL and parameters for the caller to run.
 * deleteVoucher reads the stored quantities back and reverses their stock moves before it deletes
 * the rows.
 */
#include "sales/purchase.h"

#include "core/helpers.h"
#include "core/session.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"
#include "sales/refusal.h"
#include "sales/stockmoves.h"

#include <cmath>

namespace hy {

namespace {

// proposedVoucherNo and savePurchase pass these three together to NextDocumentNo, so the number
// shown and the number saved are drawn with the same arguments.
const QString kNoColumn = QStringLiteral("bianhao");
const QString kTable = QStringLiteral("jh");
const QString kPrefix = QStringLiteral("JH");

} // namespace

std::optional<PurchaseLine> purchaseLine(const ProductInfo &product, const QString &priceText, const QString &quantityText)
{
    // Surrounding blanks are trimmed before parsing. A zero price passes the check below, but a
    // zero or negative quantity does not.
    const auto price = Money::parse(priceText.trimmed(), 4, false);
    const auto quantity = Quantity::parse(quantityText.trimmed(), 4, false);
    // The line's amount must stay in the money range: checked before it is ever computed.
    if (!price || !quantity || *quantity <= Quantity() || !checkedTimes(*price, *quantity))
        return std::nullopt;
    // Name, spec and unit are copied from the product when it is picked, and the voucher rows
    // store these copies.
    PurchaseLine line;
    line.productId = product.id;
    line.name = product.name;
    line.spec = product.spec;
    line.unit = product.unit;
    line.price = *price;
    line.quantity = *quantity;
    return line;
}

QString purchaseLineRefusal(const QString &priceText, const QString &quantityText)
{
    // Both texts are read again with readTypedFigure to tell a figure that is too large from one
    // that cannot be read. Any other refusal, such as an empty text or a zero quantity, ends in
    // kBadPurchaseLine.
    const TypedFigure price = readTypedFigure(priceText);
    const TypedFigure quantity = readTypedFigure(quantityText);
    if (price.tooLarge || quantity.tooLarge)
        return kPurchaseTooLarge;
    // Both figures read, but their product leaves the money range. The quantity, read as a money
    // figure, is rebuilt as a Quantity from its units before the same checkedTimes test that
    // purchaseLine applies.
    if (price.value && quantity.value && *quantity.value > Money() && !checkedTimes(*price.value, Quantity::fromUnits(quantity.value->units())))
        return kPurchaseTooLarge;
    return kBadPurchaseLine;
}

QString proposedVoucherNo(Database &db)
{
    // The counter moves only inside a transaction that is rolled back here, so showing a number uses none.
    Transaction peek(db);
    // Another save may draw this number first; savePurchase returns the number it actually used.
    return NextDocumentNo(db, kNoColumn, kTable, kPrefix);
}

QString savePurchase(Database &db, const PurchaseVoucher &voucher)
{
    // These checks run before any database work, so a Refusal here has nothing to roll back.
    if (voucher.lines.isEmpty())
        throw Refusal(QStringLiteral("请添加进货商品"));
    if (voucher.staffName.isEmpty())
        throw Refusal(QStringLiteral("请添加职员信息"));
    // The lines as the form would have taken them: each amount and the voucher's sum in the money range.
    std::optional<Money> sum = Money();
    // Example: if two line amounts each fit but their sum passes the range, checkedSum returns
    // empty. The next line then refuses, or the check after the loop does when it was the last
    // line.
    for (const PurchaseLine &l : voucher.lines) {
        const auto amount = checkedTimes(l.price, l.quantity);
        if (!amount || !sum)
            throw Refusal(kBadPurchaseLine);
        sum = Money::checkedSum(*sum, *amount);
    }
    if (!sum)
        throw Refusal(kBadPurchaseLine);
    // Any kind other than kPurchaseReturn is stored with positive figures; the kind text itself
    // goes into jth.
    const bool isReturn = voucher.kind == kPurchaseReturn;
    QString number;
    runOperation(db, [&] {
        racePoint(db, "purchase");
        // The number is drawn inside the operation, so it is always the latest when the rows are
        // written.
        number = NextDocumentNo(db, kNoColumn, kTable, kPrefix);
        // One Query is rebound and run for each line. Every row of the voucher carries the same
        // number, staff, kind and date, and voucherListQuery groups them back by number.
        Query line(db, QStringLiteral("INSERT INTO jh (bianhao, spmingcheng, guige, danwei, spbianhao, danjia, shuliang, jine, zyid, zyxm, "
                                      "jth, riqi) VALUES (:bianhao, :name, :spec, :unit, :product, :price, :quantity, :amount, :zyid, "
                                      ":zyxm, :jth, :riqi)"));
        for (const PurchaseLine &l : voucher.lines) {
            // A return is stored negative; the window's lines stay as typed.
            const Quantity quantity = isReturn ? -l.quantity : l.quantity;
            // Example: a return of 3 at 2.50 stores shuliang -3 and jine -7.50, and moveStock gets
            // -3 where a purchase would pass 3.
            const Money amount = isReturn ? -l.amount() : l.amount();
            line.bind(QStringLiteral(":bianhao"), number)
                .bind(QStringLiteral(":name"), l.name)
                .bind(QStringLiteral(":spec"), l.spec)
                .bind(QStringLiteral(":unit"), l.unit)
                .bind(QStringLiteral(":product"), l.productId)
                .bind(QStringLiteral(":price"), l.price.toDb())
                .bind(QStringLiteral(":quantity"), quantity.toDb())
                .bind(QStringLiteral(":amount"), amount.toDb())
                .bind(QStringLiteral(":zyid"), voucher.staffId)
                .bind(QStringLiteral(":zyxm"), voucher.staffName)
                .bind(QStringLiteral(":jth"), voucher.kind)
                .bind(QStringLiteral(":riqi"), db.toDb(voucher.date))
                .exec();
            // moveStock must report exactly one row changed. Otherwise the throw inside
            // runOperation undoes every row already written for this voucher.
            if (moveStock(db, l.productId, quantity) != 1)
                throw DbError(QStringLiteral("商品不存在：") + l.name);
        }
        // The log row is written in the same operation, so it exists only when the voucher was
        // saved.
        WriteOperationLog(db, QStringLiteral("业务操作"), QStringLiteral("新增") + voucher.kind + QStringLiteral("单：") + number);
    });
    return number;
}

SqlText voucherListQuery(const Database &db, const QDate &from, const QDate &to, const QString &kind)
{
    SqlText q;
    // MIN picks the value that all of a voucher's rows share. ABS turns a return's negative sums
    // back into the positive figures the window shows.
    q.sql = QStringLiteral("SELECT bianhao, MIN(zyxm) AS zyxm, MIN(riqi) AS riqi, ABS(SUM(jine)) AS zje, ABS(SUM(shuliang)) AS zsl, "
                           "MIN(jth) AS jth FROM jh WHERE riqi >= :from AND riqi < :to");
    // The end bound is exclusive and set one day after to, so rows stamped at any time on the last
    // day still match.
    q.params = {{":from", db.toDb(from)}, {":to", db.toDb(to.addDays(1))}};
    // kAllVouchers adds no filter, so both kinds are listed.
    if (kind != kAllVouchers) {
        q.sql += QStringLiteral(" AND jth = :kind");
        q.params.insert(QStringLiteral(":kind"), kind);
    }
    q.sql += QStringLiteral(" GROUP BY bianhao");
    return q;
}

SqlText voucherLinesQuery(const QString &bianhao)
{
    // ABS shows a return's lines with the positive figures they were typed with.
    return {QStringLiteral("SELECT id, spmingcheng, danwei, guige, danjia, ABS(shuliang) AS shuliang, ABS(jine) AS jine FROM jh "
                           "WHERE bianhao = :bianhao"),
            {{":bianhao", bianhao}}};
}

void deleteVoucher(Database &db, const QString &bianhao)
{
    // The role is checked before any transaction is opened.
    if (!canDelete())
        throw Refusal(QStringLiteral("您没有对数据进行删除的权限"));
    runOperation(db, [&] {
        // The stored, signed quantities are read first because the rows are gone after the DELETE.
        // Reversing a return's -3 therefore passes +3 to moveStock.
        Query lines(db, QStringLiteral("SELECT spbianhao, shuliang FROM jh WHERE bianhao = :b"), {{":b", bianhao}});
        lines.exec();
        QVector<QPair<qint64, Quantity>> moves;
        while (lines.next())
            moves.append({lines.value(0).toLongLong(), Quantity::fromDb(lines.value(1))});
        racePoint(db, "purchase delete");
        // A product deleted since keeps nothing to put back; the voucher still goes.
        for (const auto &[id, quantity] : moves)
            moveStock(db, id, -quantity);
        // The rows are deleted only after every stock move, all inside the one operation.
        exec(db, QStringLiteral("DELETE FROM jh WHERE bianhao = :b"), {{":b", bianhao}});
    });
}

} // namespace hy
