#pragma once
// A member sale paid by member card as the sale engine books it, written by hand.

#include "core/db.h"
#include "core/storedtotals.h"
#include "sales/salecommit.h"

namespace hy::bench {

// The same rows with nothing but the engine's statements, kept prepared as the engine keeps its own, every
// value bound as the engine binds it: the head with its accumulated points, the member's row moved against
// what it holds now under the engine's whole guard (each total held to the money range, a refunded card
// refused, the card part covered, a card kind present) and read back in the same statement, the checkout
// with the balances before and after, each line with its stock mark, the stock held to the range;
// no other checks. Inside the caller's transaction; the caller writes the operation's key.
inline void saleStatementsByHand(Database &db, const SaleRequest &r)
{
    const Money paid = r.payment.chuzhika;
    const Money none;
    const qint64 xs = insertReturningId(
        db,
        QStringLiteral("INSERT INTO xs (hycardno, hymingcheng, hybianhao, state, cpbianhao, cpguige, cpxinghao, other1, other2, other3, other4, "
                       "jine, jifen, buyriqi, instalriqi, yhjine, zytc, KeHZDH, zyid, FaXPhoto, KeHPJ, LeiJJF) VALUES (:hycardno, :hymingcheng, "
                       ":hybianhao, :state, :cpbianhao, :cpguige, :cpxinghao, :other1, :other2, :other3, :other4, :jine, :jifen, :buyriqi, "
                       ":instalriqi, :yhjine, :zytc, :KeHZDH, :zyid, :FaXPhoto, :KeHPJ, :LeiJJF)"),
        {{":hycardno", r.customer.cardno},
         {":hymingcheng", r.customer.name},
         {":hybianhao", r.customer.id},
         {":state", r.head.pointsRule},
         {":cpbianhao", QString()},
         {":cpguige", QString()},
         {":cpxinghao", QString()},
         {":other1", QString()},
         {":other2", QString()},
         {":other3", QString()},
         {":other4", QString()},
         {":jine", r.head.amount.toDb()},
         {":jifen", r.head.points.toDb()},
         {":buyriqi", db.toDb(r.head.buyDate)},
         {":instalriqi", db.toDb(r.head.openedAt)},
         {":yhjine", none.toDb()},
         {":zytc", none.toDb()},
         {":KeHZDH", QString()},
         {":zyid", 0},
         {":FaXPhoto", QVariant(QMetaType(QMetaType::QByteArray))},
         {":KeHPJ", 0},
         {":LeiJJF", r.head.points.toDb()}},
        Reuse::Prepared);
    static const QString memberSql =
        QStringLiteral("UPDATE hy SET jifen = COALESCE(jifen, 0) + :pts, LeiJJF = COALESCE(LeiJJF, 0) + :acc, ye = COALESCE(ye, 0) - :paid, "
                       "DaiJQ = COALESCE(DaiJQ, 0) - :vouch WHERE id = :id AND ")
        + staysInMoneyRange(QStringLiteral("jifen"), QStringLiteral(":pts")) + QStringLiteral(" AND ")
        + staysInMoneyRange(QStringLiteral("LeiJJF"), QStringLiteral(":acc")) + QStringLiteral(" AND ")
        + staysInMoneyRange(QStringLiteral("ye"), QStringLiteral("(0 - :paid)")) + QStringLiteral(" AND ")
        + staysInMoneyRange(QStringLiteral("DaiJQ"), QStringLiteral("(0 - :vouch)"))
        + QStringLiteral(" AND COALESCE(sfyinchang, 0) <> 3 AND COALESCE(ye, 0) >= :paid2 AND COALESCE(cardkindno, 0) <> 0 "
                         "RETURNING jifen, LeiJJF, ye, DaiJQ, CardKind, cardkindno");
    Query member(db, memberSql,
                 {{":pts", r.head.points.toDb()},
                  {":acc", r.head.points.toDb()},
                  {":paid", paid.toDb()},
                  {":vouch", none.toDb()},
                  {":id", r.customer.id},
                  {":paid2", paid.toDb()}},
                 Reuse::Prepared);
    member.exec();
    if (!member.next())
        throw DbError(QStringLiteral("by hand: the member cannot pay"));
    const Money after = Money::fromDb(member.value(2));
    member.raw().finish(); // the returned row is read: SQLite commits no transaction with a statement still open
    exec(db,
         QStringLiteral("INSERT INTO xsjiezhang (hybianhao, hycardno, xsid, yhkkh, jzlx, xfjine, gkzhifu, zhaoling, chuzhika, xianjine, "
                        "daijinequan, xinyongka, zdingyi1, zdingyi2, zdingyi3, bcye, scye) VALUES (:hybianhao, :hycardno, :xsid, :yhkkh, "
                        ":jzlx, :xfjine, :gkzhifu, :zhaoling, :chuzhika, :xianjine, :daijinequan, :xinyongka, :zdingyi1, :zdingyi2, "
                        ":zdingyi3, :bcye, :scye)"),
         {{":hybianhao", r.customer.id},
          {":hycardno", r.customer.cardno},
          {":xsid", xs},
          {":yhkkh", QString()},
          {":jzlx", r.payment.jzlx},
          {":xfjine", r.payment.xfjine.toDb()},
          {":gkzhifu", r.payment.gkzhifu.toDb()},
          {":zhaoling", none.toDb()},
          {":chuzhika", paid.toDb()},
          {":xianjine", none.toDb()},
          {":daijinequan", none.toDb()},
          {":xinyongka", none.toDb()},
          {":zdingyi1", none.toDb()},
          {":zdingyi2", none.toDb()},
          {":zdingyi3", none.toDb()},
          {":bcye", after.toDb()},
          {":scye", (after + paid).toDb()}},
         Reuse::Prepared);
    static const QString stockSql = QStringLiteral("UPDATE sp SET shuliang = COALESCE(shuliang, 0) + :q WHERE id = :id AND ")
                                    + staysInMoneyRange(QStringLiteral("shuliang"), QStringLiteral(":q"));
    for (const SaleLine &l : r.draft.lines) {
        exec(db,
             QStringLiteral("INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, Flzhekou, jine, avgjia, zyid, zytc, zyid2, zytc2, "
                            "zyid3, zytc3, kcbd) VALUES (:pid, :spbianhao, :danjia, :shuliang, :zhekou, :Flzhekou, :jine, :avgjia, :zyid, :zytc, "
                            ":zyid2, :zytc2, :zyid3, :zytc3, :kcbd)"),
             {{":pid", xs},
              {":spbianhao", l.productId},
              {":danjia", l.price.toDb()},
              {":shuliang", l.quantity.toDb()},
              {":zhekou", l.memberFactor.toDb()},
              {":Flzhekou", l.categoryFactor.toDb()},
              {":jine", l.amount.toDb()},
              {":avgjia", l.cost.toDb()},
              {":zyid", 0},
              {":zytc", none.toDb()},
              {":zyid2", 0},
              {":zytc2", none.toDb()},
              {":zyid3", 0},
              {":zytc3", none.toDb()},
              {":kcbd", l.isService() ? 0 : 1}},
             Reuse::Prepared);
        if (!l.isService() && exec(db, stockSql, {{":q", (-l.quantity).toDb()}, {":id", l.productId}}, Reuse::Prepared) != 1)
            throw DbError(QStringLiteral("by hand: the stock leaves the range"));
    }
}

} // namespace hy::bench
