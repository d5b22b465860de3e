/*
 * Qt Test cases for purchase and purchase-return vouchers: the line-dialog checks, saving with
 * signed quantities and amounts, refusals, rollback of a failed save, voucher numbering, the list
 * and line queries, and deleting with stock put back. The clock is fixed to 2026-03-09 10:00 in
 * init, so every number drawn starts with JH260309 and counts up in save order. Products are
 * inserted straight into sp, and each voucher line is built through loadProduct and purchaseLine
 * as the dialog would. Failures are forced with test triggers on jh, and every save or delete is
 * checked to move stock and write rows together or not at all.
 */
#include "support/testdatabase.h"
#include "support/quantities.h"
#include "members/dbfault.h"

#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/session.h"
#include "sales/productinfo.h"
#include "sales/purchase.h"
#include "sales/refusal.h"

#include <QtTest>

using namespace hy;

namespace {

qint64 count(Database &db, const QString &sql, const Params &p = {}) { return ScalarInteger(db, sql, p); }

// Stock as a double so the checks can compare against plain literals.
double stockOf(Database &db, qint64 id) { return test::stockOf(db, id).toDouble(); }

// Inserts a stocked product with a cost of 8 and the given stock, bypassing the product form's
// checks.
qint64 product(Database &db, const QString &name, double stock)
{
    return insertReturningId(db,
                             QStringLiteral("INSERT INTO sp (mingcheng, danwei, guige, splx, danjia, shuliang) VALUES (:n, '瓶', '500ml', "
                                            "'计库存商品', :c, :s)"),
                             {{":n", name}, {":c", Money::fromYuan(8).toDb()}, {":s", Quantity::fromDouble(stock).toDb()}});
}

// Builds a voucher line the way the line dialog does; the assert documents that every price and
// quantity the tests pass is one purchaseLine accepts.
PurchaseLine line(Database &db, qint64 id, const QString &price, const QString &quantity)
{
    const auto info = loadProduct(db, id);
    const auto l = purchaseLine(*info, price, quantity);
    Q_ASSERT(l);
    return *l;
}

QString refusalOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Refusal &r) {
        return r.message();
    }
    return {};
}

// One voucher as the list query sums it: number, total amount, total quantity and kind.
struct Row {
    QString bianhao;
    double total;
    double quantity;
    QString kind;
};

// Runs voucherListQuery for the date range and kind, orders by number so rows come back in save
// order, and reads the zje, zsl and jth columns into Rows.
QVector<Row> vouchers(Database &db, const QDate &from, const QDate &to, const QString &kind)
{
    const SqlText s = voucherListQuery(db, from, to, kind);
    Query q(db, s.sql + QStringLiteral(" ORDER BY bianhao"), s.params);
    q.exec();
    QVector<Row> rows;
    while (q.next())
        rows.append({q.value(QStringLiteral("bianhao")).toString(), Money::fromDb(q.value(QStringLiteral("zje"))).toDouble(),
                     Quantity::fromDb(q.value(QStringLiteral("zsl"))).toDouble(), q.value(QStringLiteral("jth")).toString()});
    return rows;
}

} // namespace

class TestPurchase : public QObject {
    Q_OBJECT
private slots:
    // Pins the date that the voucher numbers are built from; cleanup clears it so later tests see
    // the real clock.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 3, 9), QTime(10, 0))); }
    void cleanup() { Clock::setFixed({}); }

    void lineDialogChecks_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("typical") << "10.5"
                                 << "1.5" << true;
        QTest::newRow("free goods") << "0"
                                    << "2" << true;
        // The quantity must be above zero, while a price of zero is accepted.
        QTest::newRow("zero quantity") << "10"
                                       << "0" << false;
        QTest::newRow("negative quantity") << "10"
                                           << "-5" << false;
        QTest::newRow("negative price") << "-1"
                                        << "1" << false;
        QTest::newRow("letters") << "abc"
                                 << "1" << false;
        QTest::newRow("empty quantity") << "1"
                                        << "" << false;
    }
    void lineDialogChecks()
    {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(bool, accepted);
        // A product with only an id and name suffices, since purchaseLine validates the typed text
        // without the database.
        ProductInfo p;
        p.id = 3;
        p.name = QStringLiteral("毛巾");
        QCOMPARE(purchaseLine(p, price, quantity).has_value(), accepted);
    }

    void returnAndPurchaseStoredWithSigns()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 wine = product(db, QStringLiteral("葡萄酒"), 10);
        PurchaseVoucher v;
        v.date = QDate(2026, 3, 8);
        v.staffId = 4;
        v.staffName = QStringLiteral("王五");
        v.kind = kPurchaseReturn;
        v.lines << line(db, wine, QStringLiteral("10.5"), QStringLiteral("1.5"));
        // The voucher is dated 8 March, yet its number carries the clock's day, 260309, not the
        // voucher date.
        const QString no = savePurchase(db, v);
        QCOMPARE(no, QStringLiteral("JH2603090001"));
        Query q(db, QStringLiteral("SELECT shuliang, jine, danjia, riqi, zyid, zyxm, jth, spmingcheng, guige, danwei, spbianhao FROM jh"));
        q.exec();
        QVERIFY(q.next());
        // A return stores its quantity negative and its amount negative as well, 10.5 × 1.5 =
        // 15.75, while the unit price stays positive.
        QCOMPARE(Quantity::fromDb(q.value(0)), test::q("-1.5"));
        QCOMPARE(Money::fromDb(q.value(1)), -*Money::parse(u"15.75"));
        QCOMPARE(Money::fromDb(q.value(2)), *Money::parse(u"10.5"));
        QCOMPARE(Database::dateFromDb(q.value(3)), QDate(2026, 3, 8));
        QCOMPARE(q.value(4).toLongLong(), 4);
        QCOMPARE(q.value(5).toString(), QStringLiteral("王五"));
        QCOMPARE(q.value(6).toString(), kPurchaseReturn);
        QCOMPARE((QStringList{q.value(7).toString(), q.value(8).toString(), q.value(9).toString()}), (QStringList{"葡萄酒", "500ml", "瓶"}));
        QCOMPARE(q.value(10).toLongLong(), wine);
        // The return takes 1.5 off the stock of 10, leaving 8.5.
        QCOMPARE(stockOf(db, wine), 8.5);
        // The voucher keeps its lines as typed.
        QCOMPARE(v.lines.first().quantity, test::q("1.5"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '新增退货单：JH2603090001' AND leixing = '业务操作'")), 1);

        // The next voucher of the day: a purchase of two lines sharing its number.
        PurchaseVoucher p = v;
        p.kind = kPurchase;
        p.lines = {line(db, wine, QStringLiteral("3"), QStringLiteral("2")), line(db, wine, QStringLiteral("4"), QStringLiteral("1"))};
        QCOMPARE(savePurchase(db, p), QStringLiteral("JH2603090002"));
        // The purchase adds 2 + 1 to 8.5, giving 11.5.
        QCOMPARE(stockOf(db, wine), 11.5);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM jh WHERE bianhao = 'JH2603090002' AND jth = '进货' AND shuliang > 0")), 2);
    }

    void refusals()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 wine = product(db, QStringLiteral("葡萄酒"), 10);
        PurchaseVoucher v;
        v.date = Clock::today();
        // With no lines the save is refused before the missing staff is checked; adding a line
        // moves the refusal on to the staff check.
        QCOMPARE(refusalOf([&] { savePurchase(db, v); }), QStringLiteral("请添加进货商品"));
        v.lines << line(db, wine, QStringLiteral("1"), QStringLiteral("1"));
        QCOMPARE(refusalOf([&] { savePurchase(db, v); }), QStringLiteral("请添加职员信息"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM jh")), 0);
    }

    void failedSaveThenRetryMovesStockOnce()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 a = product(db, QStringLiteral("甲"), 10);
        const qint64 b = product(db, QStringLiteral("乙"), 10);
        PurchaseVoucher v;
        v.date = Clock::today();
        v.staffName = QStringLiteral("王五");
        v.kind = kPurchaseReturn;
        v.lines = {line(db, a, QStringLiteral("2"), QStringLiteral("1.5")), line(db, b, QStringLiteral("2"), QStringLiteral("3"))};
        // Makes the insert of the second line, product 乙, fail inside the save.
        test::failOnInsertOf(db, QStringLiteral("jh"), QStringLiteral("spmingcheng"), QStringLiteral("乙"));
        QVERIFY_THROWS_EXCEPTION(DbError, savePurchase(db, v));
        // The whole voucher is rolled back: no jh rows, product 甲's stock unchanged even though
        // its line came first, and no log row.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM jh")), 0);
        QCOMPARE(stockOf(db, a), 10.0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content LIKE '新增%'")), 0);
        test::dropFailOnInsertOf(db, QStringLiteral("jh"));
        // The retry stores the return once, still as a return, and gets the number the failed save had drawn.
        QCOMPARE(savePurchase(db, v), QStringLiteral("JH2603090001"));
        // The retry moves each stock once: 10 - 1.5 = 8.5 and 10 - 3 = 7.
        QCOMPARE(stockOf(db, a), 8.5);
        QCOMPARE(stockOf(db, b), 7.0);
    }

    void numbersNeverShared()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 a = product(db, QStringLiteral("甲"), 0);
        // Showing the proposed number reserves nothing.
        QCOMPARE(proposedVoucherNo(db), QStringLiteral("JH2603090001"));
        QCOMPARE(proposedVoucherNo(db), QStringLiteral("JH2603090001"));
        PurchaseVoucher v;
        v.date = Clock::today();
        v.staffName = QStringLiteral("王五");
        v.lines = {line(db, a, QStringLiteral("1"), QStringLiteral("1"))};
        // Two windows showing the same number still save two vouchers.
        QCOMPARE(savePurchase(db, v), QStringLiteral("JH2603090001"));
        // Each save draws its own number, even though both windows were shown 0001.
        QCOMPARE(savePurchase(db, v), QStringLiteral("JH2603090002"));
        QCOMPARE(proposedVoucherNo(db), QStringLiteral("JH2603090003"));
    }

    void queryByKindAndInclusiveDates()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 a = product(db, QStringLiteral("甲"), 100);
        auto save = [&](const QDate &date, const QString &kind, const QString &price, const QString &quantity) {
            PurchaseVoucher v;
            v.date = date;
            v.staffName = QStringLiteral("王五");
            v.kind = kind;
            // Each voucher gets a second line of quantity 1 at the same price, so the sums cover
            // two rows.
            v.lines = {line(db, a, price, quantity), line(db, a, price, QStringLiteral("1"))};
            return savePurchase(db, v);
        };
        const QDate today = Clock::today();
        const QString yesterday = save(today.addDays(-1), kPurchase, QStringLiteral("2"), QStringLiteral("3"));
        const QString p = save(today, kPurchase, QStringLiteral("2.5"), QStringLiteral("2"));
        const QString r = save(today, kPurchaseReturn, QStringLiteral("1.5"), QStringLiteral("3"));
        // Saved in this order under the fixed clock, the four vouchers are numbered 0001 to 0004
        // whatever their dates.
        const QString tomorrow = save(today.addDays(1), kPurchaseReturn, QStringLiteral("1"), QStringLiteral("1"));

        // Today to today: yesterday's voucher is not found.
        QVector<Row> rows = vouchers(db, today, today, kPurchase);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).bianhao, p);
        // 2.5 × 2 + 2.5 × 1 = 7.5 over a quantity of 3.
        QCOMPARE(rows.at(0).total, 7.5);
        QCOMPARE(rows.at(0).quantity, 3.0);
        // A return's sums are shown without sign.
        rows = vouchers(db, today, today, kPurchaseReturn);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).bianhao, r);
        // Stored as negatives, the return's 1.5 × 3 + 1.5 × 1 = 6 over a quantity of 4 is listed
        // as positive.
        QCOMPARE(rows.at(0).total, 6.0);
        QCOMPARE(rows.at(0).quantity, 4.0);
        QCOMPARE(rows.at(0).kind, kPurchaseReturn);
        // Both ends count as whole days.
        rows = vouchers(db, today.addDays(-1), today.addDays(1), kAllVouchers);
        QCOMPARE(rows.size(), 4);
        // The vouchers dated the day before and the day after the range's ends are both included.
        QCOMPARE((QStringList{rows.at(0).bianhao, rows.at(3).bianhao}), (QStringList{yesterday, tomorrow}));

        const SqlText lines = voucherLinesQuery(r);
        Query q(db, lines.sql + QStringLiteral(" ORDER BY id"), lines.params);
        q.exec();
        QVERIFY(q.next());
        // The line query also shows the return's quantity and amount without their sign.
        QCOMPARE(Quantity::fromDb(q.value(QStringLiteral("shuliang"))), test::q("3"));
        QCOMPARE(Money::fromDb(q.value(QStringLiteral("jine"))), *Money::parse(u"4.5"));
    }

    void deleteReversesBothKinds()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 a = product(db, QStringLiteral("甲"), 10);
        PurchaseVoucher v;
        v.date = Clock::today();
        v.staffName = QStringLiteral("王五");
        v.lines = {line(db, a, QStringLiteral("1"), QStringLiteral("4"))};
        const QString purchase = savePurchase(db, v);
        v.kind = kPurchaseReturn;
        v.lines = {line(db, a, QStringLiteral("1"), QStringLiteral("1.5"))};
        const QString ret = savePurchase(db, v);
        // The first voucher left its kind unset and is stored as a purchase: 10 + 4 - 1.5 = 12.5.
        QCOMPARE(stockOf(db, a), 12.5);

        // Without the delete role nothing changes.
        setCurrentOperator(Tlog{7, QStringLiteral("店员"), QStringLiteral("1"), QString(kRightsLength, u'1')});
        QCOMPARE(refusalOf([&] { deleteVoucher(db, purchase); }), QStringLiteral("您没有对数据进行删除的权限"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM jh")), 2);
        setCurrentOperator(Tlog{1, QStringLiteral("admin"), QStringLiteral("a"), QString()});

        deleteVoucher(db, ret);
        // Deleting the return adds its 1.5 back: 12.5 + 1.5 = 14.
        QCOMPARE(stockOf(db, a), 14.0); // the return is put back
        deleteVoucher(db, purchase);
        QCOMPARE(stockOf(db, a), 10.0); // the purchase taken off again
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM jh")), 0);

        // A failing delete leaves voucher and stock as they were.
        v.kind = kPurchase;
        // The lines still hold the 1.5 return line, now saved as a purchase, raising stock from 10
        // to 11.5.
        const QString again = savePurchase(db, v);
        // Makes any DELETE on jh fail, so the stock change and the row removal must roll back
        // together.
        test::failOn(db, QStringLiteral("jh"), QStringLiteral("DELETE"));
        QVERIFY_THROWS_EXCEPTION(DbError, deleteVoucher(db, again));
        QCOMPARE(stockOf(db, a), 11.5);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM jh")), 1);
    }
};

QTEST_GUILESS_MAIN(TestPurchase)
#include "tst_purchase.moc"
