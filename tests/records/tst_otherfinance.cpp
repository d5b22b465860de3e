/*
 * Tests the company income and expense entries: the refusal an entry gets, checked in a fixed
 * order, and storing, listing items, reading voucher values and removing, for both kinds, each in
 * its own table. Faults injected on a table show that a failed store or remove throws DbError and
 * leaves the rows as they were.
 */
#include "core/chinesecapitals.h"
#include "../members/dbfault.h"
#include "records/otherfinance.h"
#include "records/recordsfixture.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;
using namespace hy::test;

// QTest::addColumn needs the column type registered as a metatype, and the staff column is a
// std::optional<qint64>.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestOtherFinance : public QObject {
    Q_OBJECT

    static OtherFinanceEntry entry(const QString &amount = QStringLiteral("12.5"))
    {
        // A complete entry, by default for 12.5; tests replace the fields they probe.
        OtherFinanceEntry e;
        e.company = QStringLiteral("东风公司");
        e.item = QStringLiteral("房租");
        e.amountText = amount;
        e.memo = QStringLiteral("五月");
        e.date = QDate(2024, 5, 9);
        e.staffId = 1;
        return e;
    }

private slots:
    void init() { m_t = std::make_unique<TestDatabase>(); }
    void cleanup() { m_t.reset(); }

    void checksInOrder_data()
    {
        QTest::addColumn<std::optional<qint64>>("staff");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("refusal");
        const std::optional<qint64> none;
        // Refusals come in the order staff, item, amount: the first missing field is the one
        // named.
        QTest::newRow("everything empty") << none << ""
                                          << ""
                                          << "请填写经办职员";
        QTest::newRow("staff only") << std::optional<qint64>(1) << ""
                                    << ""
                                    << "请添加公司收支项目";
        QTest::newRow("staff and item") << std::optional<qint64>(1) << "房租"
                                        << ""
                                        << "请添加公司收支金额";
        // No staff together with a bad amount still gives the staff refusal, so the staff check
        // runs first.
        QTest::newRow("no staff, amount wrong") << none << "房租"
                                                << "abc"
                                                << "请填写经办职员";
        QTest::newRow("abc") << std::optional<qint64>(1) << "房租"
                             << "abc"
                             << "请填写正确的收支金额";
        // The amount must be above zero with at most two decimals: 1.234 fails, 1.23 passes.
        QTest::newRow("zero") << std::optional<qint64>(1) << "房租"
                              << "0"
                              << "请填写正确的收支金额";
        QTest::newRow("negative") << std::optional<qint64>(1) << "房租"
                                  << "-5"
                                  << "请填写正确的收支金额";
        QTest::newRow("three decimals") << std::optional<qint64>(1) << "房租"
                                        << "1.234"
                                        << "请填写正确的收支金额";
        QTest::newRow("all set") << std::optional<qint64>(1) << "房租"
                                 << "1.23"
                                 << "";
        // A staff id of 0 is accepted, since only having a value counts.
        QTest::newRow("staff id 0 is a choice") << std::optional<qint64>(0) << "房租"
                                                << "8"
                                                << "";
    }
    void checksInOrder()
    {
        QFETCH(std::optional<qint64>, staff);
        QFETCH(QString, item);
        QFETCH(QString, amount);
        QFETCH(QString, refusal);
        OtherFinanceEntry e = entry(amount);
        e.staffId = staff;
        e.item = item;
        // Income rules are used; the refusals checked here do not depend on the kind.
        QCOMPARE(OtherFinance(OtherFinanceKind::income()).refusal(e), refusal);
    }

    void storesTheDayAndListsItsItemsOnce_data()
    {
        QTest::addColumn<bool>("expense");
        QTest::newRow("income") << false;
        QTest::newRow("expense") << true;
    }
    void storesTheDayAndListsItsItemsOnce()
    {
        QFETCH(bool, expense);
        const OtherFinanceKind &kind = expense ? OtherFinanceKind::expense() : OtherFinanceKind::income();
        const OtherFinance rules(kind);
        Database &db = m_t->db();
        const qint64 staff = insertReturningId(db, QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('王五')"));
        OtherFinanceEntry e = entry(QStringLiteral("1234.5"));
        e.staffId = staff;
        // The first store keeps 房租; two later stores of 水电 must not list it twice.
        const qint64 id = rules.store(db, e);
        e.item = QStringLiteral("水电");
        rules.store(db, e);
        rules.store(db, e);
        QCOMPARE(rules.items(db), (QStringList{"房租", "水电"}));
        // The other kind's table holds none of these rows, so it lists no items.
        QCOMPARE(OtherFinance(expense ? OtherFinanceKind::income() : OtherFinanceKind::expense()).items(db), QStringList());
        // The entry's date is stored as midnight of that day.
        QCOMPARE(Database::dateTimeFromDb(
                     scalar(db, QStringLiteral("SELECT rq FROM ") + kind.table + QStringLiteral(" WHERE id = :i"), {{":i", id}})),
                 QDateTime(QDate(2024, 5, 9), QTime(0, 0)));
        const QHash<QString, QString> voucher = rules.voucherValues(db, id);
        QCOMPARE(voucher.value(kind.itemColumn), QStringLiteral("房租"));
        // The amount prints with two decimals: 1234.5 as 1234.50.
        QCOMPARE(voucher.value(QStringLiteral("jine")), QStringLiteral("1234.50"));
        QCOMPARE(voucher.value(QStringLiteral("ywymc")), QStringLiteral("王五"));
        // 1234.5 yuan is 12345000 units in ten-thousandths, written out in Chinese capitals.
        QCOMPARE(voucher.value(QStringLiteral("dxjine")), MoneyToChineseCapitals(Money::fromUnits(12345000)));
        QCOMPARE(voucher.value(QStringLiteral("rq")), QStringLiteral("2024-05-09"));
        // An id with no row gives an empty set of values.
        QVERIFY(rules.voucherValues(db, id + 100).isEmpty());
    }

    void failuresStoreAndDeleteNothing()
    {
        Database &db = m_t->db();
        const OtherFinance rules(OtherFinanceKind::income());
        const qint64 id = rules.store(db, entry());
        // With INSERT on gsqtsr failing the second store throws, and with DELETE failing the first
        // row is not removed, so one row stays.
        failOn(db, QStringLiteral("gsqtsr"), QStringLiteral("INSERT"));
        QVERIFY_THROWS_EXCEPTION(DbError, rules.store(db, entry()));
        failOn(db, QStringLiteral("gsqtsr"), QStringLiteral("DELETE"));
        QVERIFY_THROWS_EXCEPTION(DbError, rules.remove(db, id));
        QCOMPARE(rows(db, QStringLiteral("gsqtsr")), 1);
        QVERIFY_THROWS_EXCEPTION(DbError, rules.remove(db, id + 1)); // gone: a failure, not a success
    }

private:
    std::unique_ptr<TestDatabase> m_t;
};

QTEST_MAIN(TestOtherFinance)
#include "tst_otherfinance.moc"
