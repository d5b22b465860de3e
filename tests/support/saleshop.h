/*
 * Seeds a fixed small shop into a test database and returns the ids of the rows it added, so a
 * sale test can refer to them by name and check results against known prices, stock and balances.
 * seedSaleShop inserts the rows in order: the card kinds first, since members store a kind id;
 * then the category that products name; then the products, the staff member and the members.
 * addSaleMember and addSaleProduct take the columns the shop varies and give every other column a
 * fixed value.
 */
#pragma once

#include "core/db.h"
#include "core/money.h"
#include "core/points.h"
#include "core/quantity.h"

#include <QString>

namespace hy::test {

// Points and rates are written as their ten-thousandths (10000 is 1).
// A small shop for the sale tests: two card kinds (银卡 for 0..100 accumulated points, 金卡 from 101), one
// category, two goods and a service with barcodes, a staff member, a member with a card and one without.
struct SaleShop {
    qint64 silver = 0;      // 银卡: 10 yuan per point, rounded down
    qint64 gold = 0;        // 金卡
    QString category;       // "S1", no discount, earns points
    qint64 shampoo = 0;     // goods "洗发水", barcode 6901, 50.00, stock 10
    qint64 conditioner = 0; // goods "护发素", barcode 6902, 19.50, stock 5
    qint64 haircut = 0;     // service "剪发", barcode 8801, 30.00
    qint64 staff = 0;       // "王五"
    qint64 member = 0;      // "张三", 银卡, balance 100, vouchers 20, accumulated points 95, phone 13800000000
    qint64 noCard = 0;      // "李四", no card kind, balance 0
};

// Inserts one member row and returns its id: the kind is stored both as its name (cardkind) and
// its id (cardkindno), current points (jifen) start at 0, state and sfyinchang at 0, and mm is
// empty. Money and Points values go through their own toDb forms.
inline qint64 addSaleMember(Database &db, const QString &name, const QString &cardno, const QString &kind, qint64 kindId, Money balance,
                            Money vouchers, double accumulated, const QString &phone)
{
    return insertReturningId(db,
                             QStringLiteral(
                                 "INSERT INTO hy (mingcheng, cardno, cardkind, cardkindno, ye, DaiJQ, jifen, LeiJJF, dianhua, dizhi, area, state, "
                                 "sfyinchang, mm) VALUES (:n, :c, :k, :kn, :ye, :d, 0, :l, :p, '幸福路1号', '老顾客', 0, 0, '')"),
                             {{":n", name},
                              {":c", cardno},
                              {":k", kind},
                              {":kn", kindId},
                              {":ye", balance.toDb()},
                              {":d", vouchers.toDb()},
                              {":l", Points::fromDouble(accumulated).toDb()},
                              {":p", phone}});
}

// Inserts one product and returns its id. The price goes into both xsjia and hyjia, danjia is
// fixed at 10 yuan, and every product gets jztc 0, notzk 0 and isjf 1. The barcode is stored in
// xinghao.
inline qint64 addSaleProduct(Database &db, const QString &name, const QString &barcode, const QString &type, Money price, double stock,
                             const QString &category)
{
    return insertReturningId(db,
                             QStringLiteral(
                                 "INSERT INTO sp (mingcheng, danwei, guige, xinghao, splx, xsjia, hyjia, danjia, shuliang, jztc, notzk, isjf, spfl) "
                                 "VALUES (:n, '瓶', '500ml', :b, :t, :p, :p2, :c, :s, 0, 0, 1, :f)"),
                             {{":n", name},
                              {":b", barcode},
                              {":t", type},
                              {":p", price.toDb()},
                              {":p2", price.toDb()},
                              {":c", Money::fromYuan(10).toDb()},
                              {":s", Quantity::fromDouble(stock).toDb()},
                              {":f", category}});
}

inline SaleShop seedSaleShop(Database &db)
{
    SaleShop s;
    // jifen and the bounds JFXX and JFSX are in ten-thousandths. 100000 is the 10 yuan per point
    // of 银卡. 1000000 and 1010000 are the 100 and 101 accumulated points where 银卡 ends and 金卡
    // begins.
    s.silver = insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing, jifen, jifencz, spdz, spdz_jkc, spdzoption, JFXX, JFSX) "
                                                    "VALUES ('银卡', 100000, 1, 10000, 10000, 0, 0, 1000000)"));
    s.gold = insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing, jifen, jifencz, spdz, spdz_jkc, spdzoption, JFXX, JFSX) "
                                                  "VALUES ('金卡', 50000, 1, 10000, 10000, 0, 1010000, -10000)"));
    s.category = QStringLiteral("S1");
    // zk 10000 is a rate of 1, the category's no-discount. jifenbiaozhun is 10 yuan in Money's
    // stored form. Products point at the category through keyid 'S1'.
    exec(db,
         QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName, zk, isjf, jifenbiaozhun, jifenguize) "
                        "VALUES ('S1', '0', '洗护', 10000, 1, :std, 1)"),
         {{":std", Money::fromYuan(10).toDb()}});
    s.shampoo =
        addSaleProduct(db, QStringLiteral("洗发水"), QStringLiteral("6901"), QStringLiteral("计库存商品"), Money::fromYuan(50), 10, s.category);
    s.conditioner =
        addSaleProduct(db, QStringLiteral("护发素"), QStringLiteral("6902"), QStringLiteral("计库存商品"), *Money::parse(u"19.5"), 5, s.category);
    // The service gets type 服务项目 in place of 计库存商品, and stock 0.
    s.haircut = addSaleProduct(db, QStringLiteral("剪发"), QStringLiteral("8801"), QStringLiteral("服务项目"), Money::fromYuan(30), 0, s.category);
    s.staff = insertReturningId(db, QStringLiteral("INSERT INTO zy (mingcheng, ticheng, zyfwtc) VALUES ('王五', 500, 1000)"));
    // The carded member names 银卡 by text and by id. Its 95 accumulated points are 6 short of the
    // 101 where 金卡 begins.
    s.member = addSaleMember(db, QStringLiteral("张三"), QStringLiteral("000000000000123"), QStringLiteral("银卡"), s.silver, Money::fromYuan(100),
                             Money::fromYuan(20), 95, QStringLiteral("13800000000"));
    // The member without a card gets an empty cardno, an empty kind name, kind id 0, and zero
    // balance and vouchers.
    s.noCard = addSaleMember(db, QStringLiteral("李四"), QString(), QString(), 0, Money(), Money(), 0, QStringLiteral("13900000000"));
    return s;
}

} // namespace hy::test
