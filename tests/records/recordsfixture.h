/*
 * Inserts test rows into the tables hy, sp, xs, xsc and xsjiezhang and reads single values back,
 * so tests can set up records and check balances without going through the screens. Each add
 * function binds its arguments as named parameters and converts Money, Points, Quantity and Rate
 * values with toDb. It returns the new row's id from insertReturningId, which callers pass on as
 * the member or sale id of later rows. The readers all go through scalar, which yields the first
 * column of the first row or an invalid QVariant.
 */
#pragma once

#include "core/db.h"
#include "core/money.h"
#include "core/points.h"
#include "core/quantity.h"
#include "support/quantities.h"

#include <QDateTime>
#include <QString>

namespace hy::test {

// Rows of the records the viewers list, written as the writing screens write them.
inline qint64 addMember(Database &db, const QString &name, const QString &cardno, Money balance = {}, Money vouchers = {}, double points = 0,
                        int state = 0, const QString &pinyin = {})
{
    // Columns not taken as arguments get fixed values: LeiJJF 5000000, sfyinchang 0 and cardkindno
    // 1. The points go through Points::fromDouble before toDb, so a double such as 12.5 is stored
    // in the column's own form.
    return insertReturningId(db,
                             QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, ye, DaiJQ, jifen, LeiJJF, state, sfyinchang, cardkindno) "
                                            "VALUES (:n, :c, :py, :ye, :d, :j, 5000000, :st, 0, 1)"),
                             {{":n", name},
                              {":c", cardno},
                              {":py", pinyin},
                              {":ye", balance.toDb()},
                              {":d", vouchers.toDb()},
                              {":j", Points::fromDouble(points).toDb()},
                              {":st", state}});
}

inline qint64 addProduct(Database &db, const QString &name, const QString &kind, double stock, Money cost = Money::fromYuan(10))
{
    // Unit, specification and model are fixed literals. Stock goes through Quantity::fromDouble,
    // and cost defaults to Money::fromYuan(10).
    return insertReturningId(db,
                             QStringLiteral("INSERT INTO sp (mingcheng, splx, shuliang, danjia, danwei, guige, xinghao) "
                                            "VALUES (:n, :k, :s, :c, '个', '标准', '690')"),
                             {{":n", name}, {":k", kind}, {":s", Quantity::fromDouble(stock).toDb()}, {":c", cost.toDb()}});
}

inline qint64 addSale(Database &db, qint64 member, const QString &cardno, const QDateTime &when, Money amount, double points,
                      const QString &other1 = {})
{
    // cpbianhao and KeHZDH are fixed. The time goes through db.toDb, so each backend gets its own
    // timestamp form, and other1 defaults to an empty QString.
    return insertReturningId(
        db,
        QStringLiteral("INSERT INTO xs (hybianhao, hycardno, buyriqi, jine, jifen, other1, cpbianhao, KeHZDH) "
                       "VALUES (:m, :c, :d, :j, :p, :o, '消费', 'ZD1')"),
        {{":m", member}, {":c", cardno}, {":d", db.toDb(when)}, {":j", amount.toDb()}, {":p", Points::fromDouble(points).toDb()}, {":o", other1}});
}

inline qint64 addLine(Database &db, qint64 sale, qint64 product, double quantity, Money price, const QVariant &amount = {}, double zhekou = 1,
                      double flzhekou = 1)
{
    // Without an amount, jine is bound as a null of type LongLong, so the row holds NULL there.
    // Both discounts default to a rate of 1.
    return insertReturningId(db,
                             QStringLiteral("INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, Flzhekou, DoubleZK, jine, zyid, zytc) "
                                            "VALUES (:p, :s, :d, :q, :z, :f, 0, :j, 0, 0)"),
                             {{":p", sale},
                              {":s", product},
                              {":d", price.toDb()},
                              {":q", Quantity::fromDouble(quantity).toDb()},
                              {":z", Rate::fromDouble(zhekou).toDb()},
                              {":f", Rate::fromDouble(flzhekou).toDb()},
                              {":j", amount.isValid() ? amount : QVariant(QMetaType(QMetaType::LongLong))}});
}

inline qint64 addCheckout(Database &db, qint64 sale, qint64 member, const QString &cardno, const QString &kind, Money card, Money vouchers,
                          Money cash = {})
{
    // The cash amount is bound to both xianjine and gkzhifu, and xfjine is the sum of all three:
    // card 30, vouchers 5 and cash 10 store 45.
    return insertReturningId(db,
                             QStringLiteral("INSERT INTO xsjiezhang (xsid, hybianhao, hycardno, jzlx, chuzhika, daijinequan, xianjine, "
                                            "gkzhifu, zhaoling, xinyongka, zdingyi1, zdingyi2, zdingyi3, xfjine) "
                                            "VALUES (:s, :m, :c, :k, :cz, :dj, :xj, :xj2, 0, 0, 0, 0, 0, :x)"),
                             {{":s", sale},
                              {":m", member},
                              {":c", cardno},
                              {":k", kind},
                              {":cz", card.toDb()},
                              {":dj", vouchers.toDb()},
                              {":xj", cash.toDb()},
                              {":xj2", cash.toDb()},
                              {":x", (card + vouchers + cash).toDb()}});
}

inline QVariant scalar(const Database &db, const QString &sql, const Params &params = {})
{
    // When the query yields no row, for example for an id never inserted, the result is an invalid
    // QVariant.
    Query q(db, sql, params);
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

inline Money balanceOf(const Database &db, qint64 member)
{
    return Money::fromDb(scalar(db, QStringLiteral("SELECT ye FROM hy WHERE id = :i"), {{":i", member}}));
}
inline Money vouchersOf(const Database &db, qint64 member)
{
    return Money::fromDb(scalar(db, QStringLiteral("SELECT DaiJQ FROM hy WHERE id = :i"), {{":i", member}}));
}
inline double pointsOf(const Database &db, qint64 member)
{
    // Goes through double, so exactPointsOf is the one to use where a comparison must not depend
    // on that conversion.
    return Points::fromDb(scalar(db, QStringLiteral("SELECT jifen FROM hy WHERE id = :i"), {{":i", member}})).toDouble();
}
// The member's points exactly, as their column holds them.
inline Points exactPointsOf(const Database &db, qint64 member)
{
    return Points::fromDb(scalar(db, QStringLiteral("SELECT jifen FROM hy WHERE id = :i"), {{":i", member}}));
}
inline qint64 rows(const Database &db, const QString &table)
{
    // table comes from the tests' own fixed names
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

} // namespace hy::test
