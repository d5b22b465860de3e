#include "records/reversals.h"

#include "core/dbfailure.h"
#include "core/helpers.h"
#include "core/money.h"
#include "core/points.h"
#include "members/memberrules.h"
#include "sales/stockmoves.h"

namespace hy {

namespace {

// The record must still be there: a list shown a while ago may name a row another desk deleted.
void expectOne(int affected, [[maybe_unused]] const char *what)
{
    if (affected != 1)
        throw DbError::refused(deletedElsewhereText());
}

// The stock back for the lines of a sale that moved it (kcbd), whatever the goods' kind is now. A line
// without the record (written by an earlier version before its upgrade) takes the kind rule: goods moved,
// services and the quick checkout's product did not.
void restockLines(Database &db, qint64 saleId)
{
    const QString moved =
        QStringLiteral("(SELECT COALESCE(SUM(xsc.shuliang), 0) FROM xsc WHERE xsc.pid = :s1 AND xsc.spbianhao = sp.id AND (xsc.kcbd = 1 "
                       "OR (xsc.kcbd IS NULL AND COALESCE(sp.splx, '') <> '服务项目' AND COALESCE(sp.mingcheng, '') <> :quick)))");
    exec(db, stockMoveSql(moved, QStringLiteral("id IN (SELECT spbianhao FROM xsc WHERE pid = :s2)")),
         {{":s1", saleId}, {":s2", saleId}, {":quick", quickCheckoutProductName()}});
}

struct Checkout {
    Money card;     // chuzhika
    Money vouchers; // daijinequan
};

Checkout checkoutOf(Database &db, qint64 saleId)
{
    Query q(db, QStringLiteral("SELECT COALESCE(SUM(chuzhika), 0), COALESCE(SUM(daijinequan), 0) FROM xsjiezhang WHERE xsid = :s"), {{":s", saleId}});
    q.exec();
    q.next();
    return {Money::fromDb(q.value(0)), Money::fromDb(q.value(1))};
}

void giveBack(Database &db, qint64 memberId, Points points, Money card, Money vouchers)
{
    exec(db,
         QStringLiteral("UPDATE hy SET jifen = COALESCE(jifen, 0) - :p, ye = COALESCE(ye, 0) + :c, DaiJQ = COALESCE(DaiJQ, 0) + :v "
                        "WHERE id = :m"),
         {{":p", points.toDb()}, {":c", card.toDb()}, {":v", vouchers.toDb()}, {":m", memberId}});
}

void setCardKind(Database &db, qint64 memberId, const QString &kind)
{
    exec(db,
         QStringLiteral("UPDATE hy SET CardKind = :k, cardkindno = COALESCE((SELECT MIN(id) FROM hycard WHERE lower(kaleixing) = lower(:k2)), "
                        "cardkindno) WHERE id = :m"),
         {{":k", kind}, {":k2", kind}, {":m", memberId}});
}

// The accumulated points the sale added, and the card kind it raised (its row keeps the kind before and the
// kind given). While the member still holds the kind given, the raise is taken back: the kind before, or,
// with the automatic upgrade on, the kind the remaining accumulated points reach from there (a later sale
// may have earned the raise again). A kind changed since (by hand, or by a later sale) stays, unless the
// automatic upgrade is on: then the remaining points decide, as a sale would.
void takeBackRaise(Database &db, qint64 memberId, qint64 saleId)
{
    Query q(db, QStringLiteral("SELECT COALESCE(LeiJJF, 0), YuanKaLX, XinKaLX FROM xs WHERE id = :s"), {{":s", saleId}});
    q.exec();
    if (!q.next())
        return;
    const Points accumulated = Points::fromDb(q.value(0));
    const QString kindBefore = q.value(1).toString();
    const QString kindGiven = q.value(2).toString();
    if (!accumulated.isZero())
        exec(db, QStringLiteral("UPDATE hy SET LeiJJF = COALESCE(LeiJJF, 0) - :p WHERE id = :m"), {{":p", accumulated.toDb()}, {":m", memberId}});
    if (kindBefore.isEmpty())
        return;
    Query member(db, QStringLiteral("SELECT CardKind, COALESCE(LeiJJF, 0), COALESCE(cardkindno, 0) FROM hy WHERE id = :m"), {{":m", memberId}});
    member.exec();
    if (!member.next())
        return;
    const QString kindNow = member.value(0).toString();
    const Points remaining = Points::fromDb(member.value(1));
    const bool hasCardKind = member.value(2).toLongLong() != 0;
    // A sale of an earlier version kept only the kind before: the member is taken to hold what it gave.
    const bool stillGiven = kindGiven.isEmpty() || kindNow.compare(kindGiven, Qt::CaseInsensitive) == 0;
    QString kind;
    if (stillGiven)
        kind = AutoUpgradeCardKind && hasCardKind ? CardKindForPoints(db, remaining, kindBefore) : kindBefore;
    else if (AutoUpgradeCardKind && hasCardKind)
        kind = CardKindForPoints(db, remaining, kindNow);
    if (!kind.isEmpty() && kind.compare(kindNow, Qt::CaseInsensitive) != 0)
        setCardKind(db, memberId, kind);
}

void removeSaleRows(Database &db, qint64 saleId)
{
    exec(db, QStringLiteral("DELETE FROM xsjiezhang WHERE xsid = :s"), {{":s", saleId}});
    exec(db, QStringLiteral("DELETE FROM xsc WHERE pid = :s"), {{":s", saleId}});
    exec(db, QStringLiteral("DELETE FROM xs WHERE id = :s"), {{":s", saleId}});
}

} // namespace

void deleteSale(Database &db, qint64 saleId)
{
    runOperation(db, [&] {
        Query head(db, QStringLiteral("SELECT hybianhao, COALESCE(jifen, 0), COALESCE(other1, '') FROM xs WHERE id = :s"), {{":s", saleId}});
        head.exec();
        if (!head.next())
            throw DbError::refused(deletedElsewhereText());
        const qint64 member = head.value(0).toLongLong();
        const Points points = Points::fromDb(head.value(1));
        const bool isReturn = !head.value(2).toString().isEmpty();
        const Checkout pay = checkoutOf(db, saleId);
        racePoint(db, "sale delete");
        giveBack(db, member, points, pay.card, isReturn ? Money() : pay.vouchers);
        takeBackRaise(db, member, saleId);
        restockLines(db, saleId);
        removeSaleRows(db, saleId);
    });
}

QString billDeleteLogText(const QString &name, const QString &cardno)
{
    return QStringLiteral("删除账单，会员名称：") + name + QStringLiteral(";会员卡号：") + cardno;
}

void deleteBill(Database &db, qint64 billId)
{
    runOperation(db, [&] {
        Query bill(db,
                   QStringLiteral("SELECT xsjiezhang.xsid, xsjiezhang.hybianhao, COALESCE(xsjiezhang.hycardno, ''), "
                                  "COALESCE(xsjiezhang.chuzhika, 0), COALESCE(xsjiezhang.daijinequan, 0), COALESCE(hy.mingcheng, '') "
                                  "FROM xsjiezhang LEFT JOIN hy ON hy.id = xsjiezhang.hybianhao WHERE xsjiezhang.id = :b"),
                   {{":b", billId}});
        bill.exec();
        if (!bill.next())
            throw DbError::refused(deletedElsewhereText());
        const qint64 saleId = bill.value(0).toLongLong();
        const qint64 member = bill.value(1).toLongLong();
        const QString cardno = bill.value(2).toString();
        const Money card = Money::fromDb(bill.value(3));
        Money vouchers = Money::fromDb(bill.value(4));
        const QString name = bill.value(5).toString();
        Points points;
        Query head(db, QStringLiteral("SELECT COALESCE(jifen, 0), COALESCE(other1, '') FROM xs WHERE id = :s"), {{":s", saleId}});
        head.exec();
        if (head.next()) {
            points = Points::fromDb(head.value(0));
            if (!head.value(1).toString().isEmpty())
                vouchers = Money(); // a return never took vouchers
        }
        racePoint(db, "bill delete");
        giveBack(db, member, points, card, vouchers);
        takeBackRaise(db, member, saleId);
        restockLines(db, saleId);
        exec(db, QStringLiteral("DELETE FROM xsc WHERE pid = :s"), {{":s", saleId}});
        exec(db, QStringLiteral("DELETE FROM xs WHERE id = :s"), {{":s", saleId}});
        expectOne(exec(db, QStringLiteral("DELETE FROM xsjiezhang WHERE id = :b"), {{":b", billId}}), "bill");
        WriteOperationLog(db, QStringLiteral("会员结账单"), billDeleteLogText(name, cardno));
    });
}

void deleteTopUp(Database &db, qint64 rowId)
{
    runOperation(db, [&] {
        Query row(db, QStringLiteral("SELECT hybianhao, COALESCE(czmoney, 0), COALESCE(DaiJQ, 0) FROM hychongmoney WHERE id = :r"), {{":r", rowId}});
        row.exec();
        if (!row.next())
            throw DbError::refused(deletedElsewhereText());
        racePoint(db, "top-up delete");
        exec(db, QStringLiteral("UPDATE hy SET ye = COALESCE(ye, 0) - :c, DaiJQ = COALESCE(DaiJQ, 0) - :v WHERE id = :m"),
             {{":c", row.value(1)}, {":v", row.value(2)}, {":m", row.value(0)}});
        expectOne(exec(db, QStringLiteral("DELETE FROM hychongmoney WHERE id = :r"), {{":r", rowId}}), "top-up");
    });
}

void deleteRedemption(Database &db, qint64 rowId)
{
    runOperation(db, [&] {
        Query row(db, QStringLiteral("SELECT hybianhao, COALESCE(xhjifen, 0), spbianhao, kcbd FROM dhsp WHERE id = :r"), {{":r", rowId}});
        row.exec();
        if (!row.next())
            throw DbError::refused(deletedElsewhereText());
        racePoint(db, "redemption delete");
        exec(db, QStringLiteral("UPDATE hy SET jifen = COALESCE(jifen, 0) + :p WHERE id = :m"), {{":p", row.value(1)}, {":m", row.value(0)}});
        // The gift comes back to stock when the redemption took it (a row without the record: by its kind).
        const qint64 gift = row.value(2).toLongLong();
        const bool moved =
            row.value(3).isNull()
                ? ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM sp WHERE id = :s AND COALESCE(splx, '') <> '服务项目'"), {{":s", gift}}) > 0
                : row.value(3).toInt() == 1;
        if (moved)
            moveStock(db, gift, Quantity::fromWhole(1));
        expectOne(exec(db, QStringLiteral("DELETE FROM dhsp WHERE id = :r"), {{":r", rowId}}), "redemption");
    });
}

void deleteGrant(Database &db, qint64 rowId)
{
    runOperation(db, [&] {
        Query row(db, QStringLiteral("SELECT hybianhao, COALESCE(jifen, 0) FROM addjf WHERE id = :r"), {{":r", rowId}});
        row.exec();
        if (!row.next())
            throw DbError::refused(deletedElsewhereText());
        racePoint(db, "grant delete");
        exec(db, QStringLiteral("UPDATE hy SET jifen = COALESCE(jifen, 0) - :p WHERE id = :m"), {{":p", row.value(1)}, {":m", row.value(0)}});
        expectOne(exec(db, QStringLiteral("DELETE FROM addjf WHERE id = :r"), {{":r", rowId}}), "grant");
    });
}

} // namespace hy
