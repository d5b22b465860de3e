/*
 * Checks and books a gift redemption for points. giftRedemptionRefusal checks the window's input
 * against the points the window shows. redeemGift repeats the points, id and note checks, then
 * runs one operation that inserts the dhsp row, lowers the member's points with a guarded UPDATE
 * and, for any product kind but kService, moves one unit off stock. A throw inside the operation
 * becomes the returned message, and *failure receives its kind.
 */
#include "sales/giftredemption.h"

#include "core/dbfailure.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/points.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"
#include "sales/refusal.h"
#include "sales/stockmoves.h"

#include <QDebug>

#include <cmath>

namespace hy {

namespace {

const QString kNotEnough = QStringLiteral("该会员积分不足，不能兑换该商品");

// Parses the trimmed text. An unparsable or negative result gives nothing, so the check and the
// booking refuse the same texts. Zero passes.
std::optional<Points> pointsUsed(const QString &text)
{
    const auto p = Points::parse(text.trimmed(), 4, true);
    if (!p || p->isNegative())
        return std::nullopt;
    return p;
}

} // namespace

QString giftRedemptionRefusal(const GiftRedemption &r, Points pointsShown)
{
    // Refused only when both the name and the id are missing; either one alone passes here.
    if (r.productName.isEmpty() && r.productId <= 0)
        return QStringLiteral("请选择赠送的商品");
    const auto points = pointsUsed(r.pointsText);
    if (!points)
        return QStringLiteral("消费积分不能为负数，请填写正确的消费积分");
    // Exactly: a member holding the gift's cost may redeem it.
    if (pointsShown < *points)
        return kNotEnough;
    return textEntryRefusal(QStringLiteral("备注"), r.note, QStringLiteral("dhsp"), QStringLiteral("bz"), true);
}

QString redeemGift(Database &db, const GiftRedemption &r, SaveFailure *failure)
{
    SaveFailure ignored;
    // f always refers to a live SaveFailure, so the code below can write to it whether or not the
    // caller passed one. The kind starts as Refused, which is what every early return leaves.
    SaveFailure &f = failure ? *failure : ignored;
    f.kind = DbError::Kind::Refused;
    const auto points = pointsUsed(r.pointsText);
    if (!points)
        return QStringLiteral("消费积分不能为负数，请填写正确的消费积分");
    // The window check lets a name through without an id, but booking needs real ids for both the
    // member and the product.
    if (r.memberId <= 0 || r.productId <= 0)
        return QStringLiteral("添加失败");
    if (QString why = textEntryRefusal(QStringLiteral("备注"), r.note, QStringLiteral("dhsp"), QStringLiteral("bz"), true); !why.isEmpty())
        return why;
    try {
        runOperation(db, [&] {
            racePoint(db, "gift redemption");
            // The kind is read with the stock, so a gift changed meanwhile moves the stock it has now; the row
            // keeps whether it did, for its delete.
            const QString kind = ScalarText(db, QStringLiteral("SELECT splx FROM sp WHERE id = :id"), {{":id", r.productId}});
            exec(db,
                 QStringLiteral("INSERT INTO dhsp (hycardno, hymingcheng, hybianhao, xhjifen, riqi, bz, spbianhao, spmingcheng, kcbd) "
                                "VALUES (:c, :n, :m, :p, :d, :b, :s, :sn, :k)"),
                 {{":c", r.cardno},
                  {":n", r.memberName},
                  {":m", r.memberId},
                  {":p", points->toDb()},
                  {":d", db.toDb(r.date)},
                  {":b", r.note},
                  {":s", r.productId},
                  {":sn", r.productName},
                  {":k", kind != kService ? 1 : 0}});
            // The points as they are now, not as the window showed them.
            const int members = exec(db, QStringLiteral("UPDATE hy SET jifen = COALESCE(jifen, 0) - :p WHERE id = :id AND COALESCE(jifen, 0) >= :p2"),
                                     {{":p", points->toDb()}, {":p2", points->toDb()}, {":id", r.memberId}});
            // The >= guard makes the lowering depend on the balance stored now. Zero changed rows
            // means either too few points or no member, and the COUNT tells the two apart.
            if (members != 1) {
                if (ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy WHERE id = :id"), {{":id", r.memberId}}) == 1)
                    throw Refusal(kNotEnough);
                throw DbError::refused(QStringLiteral("该会员已在其他收银台删除，请核对后重新操作"));
            }
            if (kind != kService) {
                if (moveStock(db, r.productId, -Quantity::fromWhole(1)) != 1)
                    throw DbError::refused(QStringLiteral("该赠品已在其他收银台删除，请核对后重新操作"));
            }
        });
    } catch (const Refusal &refusal) {
        // f.kind is still Refused from above; the refusal's text is both stored and returned.
        return f.message = refusal.message();
    } catch (const DbError &e) {
        setFailure(f, e, QStringLiteral("添加失败"));
        return f.message;
    }
    return {};
}

} // namespace hy
