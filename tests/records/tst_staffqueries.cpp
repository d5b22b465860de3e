/*
 * Checks the commission and staff-sales report queries by running the SQL each one builds through
 * SqlListModel, then comparing rows and footer totals. init gives every test a fresh database with
 * three staff, one member and one goods. Each test then adds sales, sale lines, counted-goods
 * rows, top-ups and member introductions, writing the three staff/commission slots directly.
 * rowsOf flattens the model's rows into "/"-joined strings so whole rows can be compared, and the
 * footer checks hand the query's totals SQL to the model. Amounts read back raw, so 5 yuan appears
 * as 50000.
 */
#include "core/listmodel.h"
#include "records/recordsfixture.h"
#include "records/staffqueries.h"
#include "support/testdatabase.h"
#include "support/quantities.h"

#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

// The report range is all of May 2024; kAt lies inside it and most rows are dated from it.
const QDate kFrom(2024, 5, 1);
const QDate kTo(2024, 5, 31);
const QDateTime kAt(QDate(2024, 5, 10), QTime(10, 0));

qint64 addStaff(Database &db, const QString &name)
{
    // Fills the hire date and an empty pinyin; the returned id is what the slot columns store.
    return insertReturningId(db, QStringLiteral("INSERT INTO zy (mingcheng, pinyin, riqi) VALUES (:n, '', :d)"),
                             {{":n", name}, {":d", db.toDb(QDate(2020, 1, 1))}});
}

// values holds three id/commission pairs in slot order: zyid/zytc, then zyid2/zytc2, then
// zyid3/zytc3. xsc and chongsp share these column names, so one helper serves both.
void setSlots(Database &db, const QString &table, qint64 row, const QVariantList &values)
{
    // table comes from the tests' own names
    exec(db, QStringLiteral("UPDATE %1 SET zyid = :a, zytc = :b, zyid2 = :c, zytc2 = :d, zyid3 = :e, zytc3 = :f WHERE id = :id").arg(table),
         {{":a", values[0]}, {":b", values[1]}, {":c", values[2]}, {":d", values[3]}, {":e", values[4]}, {":f", values[5]}, {":id", row}});
}

// Money in its stored unit; the expectations show money(5) read back as 50000.
QVariant money(int yuan) { return Money::fromYuan(yuan).toDb(); }
// A typed null, standing for a commission that was never written.
const QVariant kNull = QVariant(QMetaType(QMetaType::LongLong));

// Every row of a query, the named fields joined by "/".
QStringList rowsOf(Database &db, const BuiltQuery &q, const QString &orderBy, const QStringList &fields)
{
    // Each field is its own column, titled with its own name.
    SqlListModel m(db);
    QVector<SqlListModel::ColumnSpec> columns;
    for (const QString &f : fields)
        columns.append({f, f});
    m.setQuery(q.sql, q.params, columns, orderBy);
    // Fetches every batch, so rowCount covers the whole result.
    while (m.canFetchMore({}))
        m.fetchMore({});
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (const QString &f : fields) {
            const QVariant v = m.value(r, f);
            // Doubles go through QString::number; other values use toString, and a null becomes an
            // empty cell, as in "L2//400000".
            cells << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble()) : v.toString());
        }
        out << cells.join(u'/');
    }
    return out;
}

// kind goes into shuoming and decides whether the row buys uses or spends one; a use has a
// negative quantity.
qint64 addCounted(Database &db, qint64 member, qint64 goods, const QString &kind, double quantity, int amount, int price, const QDateTime &at)
{
    return insertReturningId(db,
                             QStringLiteral("INSERT INTO chongsp (hybianhao, shuoming, spbianhao, shuliang, riqi, jine, danjia) "
                                            "VALUES (:m, :k, :g, :q, :d, :j, :p)"),
                             {{":m", member},
                              {":k", kind},
                              {":g", goods},
                              {":q", Quantity::fromDouble(quantity).toDb()},
                              {":d", db.toDb(at)},
                              {":j", money(amount)},
                              {":p", money(price)}});
}

} // namespace

class TestStaffQueries : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // A fresh database for each test function and data row; cleanup drops it.
        m_t = std::make_unique<TestDatabase>();
        Database &db = m_t->db();
        m_a = addStaff(db, QStringLiteral("技师甲"));
        m_b = addStaff(db, QStringLiteral("助理乙"));
        m_c = addStaff(db, QStringLiteral("小工丙"));
        m_member = addMember(db, QStringLiteral("张三"), QStringLiteral("0001"));
        // The goods costs 20, which the staff-sales margins below depend on.
        m_goods = addProduct(db, QStringLiteral("洗发"), QStringLiteral("服务项目"), 0, Money::fromYuan(20));
    }
    void cleanup() { m_t.reset(); }

    void totalCommissions()
    {
        Database &db = m_t->db();
        const qint64 sale = addSale(db, m_member, QStringLiteral("0001"), kAt, Money::fromYuan(100), 0);
        const qint64 line = addLine(db, sale, m_goods, 1, Money::fromYuan(100), money(100));
        // This line pays a and b; c's zero pays nothing.
        setSlots(db, QStringLiteral("xsc"), line, {m_a, money(5), m_b, money(3), m_c, money(0)});
        const qint64 nullLine = addLine(db, sale, m_goods, 1, Money::fromYuan(100), money(100));
        // All three commissions are null, so this line adds no rows.
        setSlots(db, QStringLiteral("xsc"), nullLine, {m_a, kNull, m_b, kNull, m_c, kNull});
        // A counted top-up and a counted use with their slots.
        const qint64 bought = addCounted(db, m_member, m_goods, QStringLiteral("会员充次"), 10, 300, 30, kAt.addDays(1));
        // Of these three, only a's 7 and b's 2 are listed.
        setSlots(db, QStringLiteral("chongsp"), bought, {m_a, money(7), m_b, money(2), m_c, money(9)}); // a third slot is no kind here
        const qint64 used = addCounted(db, m_member, m_goods, QStringLiteral("会员消费预存商品"), -1, 30, 30, kAt.addDays(2));
        // On a use the third slot does pay: a's 1 and c's 4 are listed, and b's null is not.
        setSlots(db, QStringLiteral("chongsp"), used, {m_a, money(1), m_b, kNull, m_c, money(4)});
        // A top-up pays its commission; a refund row never does, also with one stored.
        for (const auto &[kind, commission] : {std::pair{QVariant(QString()), 6}, std::pair{QVariant(QStringLiteral("会员退卡")), 6},
                                               std::pair{QVariant(QMetaType(QMetaType::QString)), 8}})
            exec(db,
                 QStringLiteral("INSERT INTO hychongmoney (hybianhao, hycardno, riqi, sfmoney, czmoney, shuoming, zyid, zytc) "
                                "VALUES (:m, '0001', :d, :s, :c, :k, :z, :t)"),
                 {{":m", m_member},
                  {":d", db.toDb(kAt.addDays(3))},
                  {":s", money(500)},
                  {":c", money(500)},
                  {":k", kind},
                  {":z", m_b},
                  {":t", money(commission)}});
        // Introduced in the range (by the card-issue date), and one introduced long before.
        exec(db, QStringLiteral("UPDATE hy SET zyid = :z, zytc = :t, bkriqi = :d WHERE id = :id"),
             {{":z", m_c}, {":t", money(11)}, {":d", db.toDb(QDateTime(QDate(2024, 5, 20), QTime(0, 0)))}, {":id", m_member}});
        // This member was introduced in 2023, outside the range, so its 12 is not listed.
        const qint64 old = addMember(db, QStringLiteral("李四"), QStringLiteral("0002"));
        exec(db, QStringLiteral("UPDATE hy SET zyid = :z, zytc = :t, bkriqi = :d WHERE id = :id"),
             {{":z", m_c}, {":t", money(12)}, {":d", db.toDb(QDateTime(QDate(2023, 1, 1), QTime(0, 0)))}, {":id", old}});

        const QStringList fields = {QStringLiteral("shuoming"),   QStringLiteral("zymc"), QStringLiteral("zytc"),
                                    QStringLiteral("table_name"), QStringLiteral("riqi"), QStringLiteral("KeHZDH")};
        const QStringList all = rowsOf(db, CommissionQuery::total(db, kFrom, kTo, 0), CommissionQuery::orderBy(), fields);
        // Nine rows: two from the sale line, two from the bought uses, two from the use, two
        // top-ups and one introduction. The refund row, zeros, nulls, the bought row's third slot
        // and the 2023 introduction all drop out.
        QCOMPARE(all.size(), 9);
        // The sale row ends with its bill number.
        QVERIFY2(all[0].startsWith(QStringLiteral("职员销售提成(技师)/技师甲/50000/xs/")) && all[0].endsWith(QStringLiteral("/ZD1")),
                 qPrintable(all[0]));
        QVERIFY2(all[1].startsWith(QStringLiteral("职员销售提成(助理)/助理乙/30000/xs/")), qPrintable(all[1]));
        QVERIFY(all[2].startsWith(QStringLiteral("会员充次提成(会籍顾问)/技师甲/70000/chongsp/")));
        QVERIFY(all[3].startsWith(QStringLiteral("会员充次提成(助理)/助理乙/20000/chongsp/")));
        QVERIFY(all[4].startsWith(QStringLiteral("会员消费预存商品提成(技师)/技师甲/10000/chongsp/")));
        QVERIFY(all[5].startsWith(QStringLiteral("会员消费预存商品提成(小工)/小工丙/40000/chongsp/")));
        QVERIFY(all[6].startsWith(QStringLiteral("会员充值提成/助理乙/60000/hychongmoney/")));
        QVERIFY(all[7].startsWith(QStringLiteral("会员充值提成/助理乙/80000/hychongmoney/"))); // no description is no refund
        // The introduction row carries the card-issue date.
        QVERIFY2(all[8].startsWith(QStringLiteral("职员介绍会员提成/小工丙/110000/hy/2024-05-20")), qPrintable(all[8]));

        // One staff member: each select's own staff column.
        const QStringList b = rowsOf(db, CommissionQuery::total(db, kFrom, kTo, m_b), CommissionQuery::orderBy(), {QStringLiteral("shuoming")});
        // b sits in the second slot of the sale line and of the bought uses, and in zyid of both
        // counted top-ups.
        QCOMPARE(b, (QStringList{"职员销售提成(助理)", "会员充次提成(助理)", "会员充值提成", "会员充值提成"}));
        QVERIFY(rowsOf(db, CommissionQuery::total(db, kTo, kFrom, 0), CommissionQuery::orderBy(), fields).isEmpty()); // start after end

        // The footers: the count of those rows and their commissions summed to the cent, all staff and one.
        const struct {
            qint64 staff;
            const char *rows;
            const char *sum;
        } footers[] = {{0, "9", "47.00"}, {m_b, "4", "19.00"}, {m_c, "2", "15.00"}};
        for (const auto &f : footers) {
            const BuiltQuery q = CommissionQuery::total(db, kFrom, kTo, f.staff);
            SqlListModel m(db);
            // The footers come from the query's own totals SQL and parameters, not from the listed
            // rows.
            m.setQuery(q.sql, q.params,
                       {{QStringLiteral("shuoming"), QStringLiteral("提成类型"), SqlListModel::Kind::Text, SqlListModel::Footer::Count},
                        {QStringLiteral("zytc"), QStringLiteral("提成金额"), SqlListModel::Kind::Money, SqlListModel::Footer::Sum}},
                       CommissionQuery::orderBy(), q.totalsSql, q.totalsParams);
            QCOMPARE(m.footerText(0), QString::fromLatin1(f.rows));
            QCOMPARE(m.footerText(1), QString::fromLatin1(f.sum));
        }
    }

    // A sale line lists one row for each slot that pays it, whichever slots those are; zero and a
    // commission never written pay none. The footers count and sum the same rows.
    void totalSaleLineSlots_data()
    {
        QTest::addColumn<QVariantList>("amounts"); // technician's, assistant's, apprentice's
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("sum");
        const QVariant none = kNull;
        const QString t = QStringLiteral("职员销售提成(技师)/技师甲/");
        const QString a = QStringLiteral("职员销售提成(助理)/助理乙/");
        const QString p = QStringLiteral("职员销售提成(小工)/小工丙/");
        // Zeros and a null give no rows and a 0.00 sum.
        QTest::newRow("none") << QVariantList{money(0), none, money(0)} << QStringList{} << QStringLiteral("0.00");
        QTest::newRow("technician") << QVariantList{money(5), money(0), none} << QStringList{t + "50000"} << QStringLiteral("5.00");
        QTest::newRow("assistant") << QVariantList{none, money(3), money(0)} << QStringList{a + "30000"} << QStringLiteral("3.00");
        QTest::newRow("apprentice") << QVariantList{money(0), none, money(2)} << QStringList{p + "20000"} << QStringLiteral("2.00");
        QTest::newRow("technician, assistant") << QVariantList{money(5), money(3), money(0)} << QStringList{t + "50000", a + "30000"}
                                               << QStringLiteral("8.00");
        QTest::newRow("technician, apprentice") << QVariantList{money(5), none, money(2)} << QStringList{t + "50000", p + "20000"}
                                                << QStringLiteral("7.00");
        QTest::newRow("assistant, apprentice") << QVariantList{money(0), money(3), money(2)} << QStringList{a + "30000", p + "20000"}
                                               << QStringLiteral("5.00");
        QTest::newRow("all three") << QVariantList{money(5), money(3), money(2)} << QStringList{t + "50000", a + "30000", p + "20000"}
                                   << QStringLiteral("10.00");
        // Negative commissions are listed and summed (-5 + -2 = -7.00), while the zero is still
        // dropped.
        QTest::newRow("a refund line") << QVariantList{money(-5), money(0), money(-2)} << QStringList{t + "-50000", p + "-20000"}
                                       << QStringLiteral("-7.00");
    }
    void totalSaleLineSlots()
    {
        QFETCH(QVariantList, amounts);
        QFETCH(QStringList, rows);
        Database &db = m_t->db();
        const qint64 sale = addSale(db, m_member, QStringLiteral("0001"), kAt, Money::fromYuan(100), 0);
        const qint64 line = addLine(db, sale, m_goods, 1, Money::fromYuan(100), money(100));
        // Slots a, b and c show under the technician, assistant and apprentice labels.
        setSlots(db, QStringLiteral("xsc"), line, {m_a, amounts[0], m_b, amounts[1], m_c, amounts[2]});
        const BuiltQuery q = CommissionQuery::total(db, kFrom, kTo, 0);
        QCOMPARE(rowsOf(db, q, CommissionQuery::orderBy(), {QStringLiteral("shuoming"), QStringLiteral("zymc"), QStringLiteral("zytc")}), rows);
        SqlListModel m(db);
        m.setQuery(q.sql, q.params,
                   {{QStringLiteral("shuoming"), QStringLiteral("提成类型"), SqlListModel::Kind::Text, SqlListModel::Footer::Count},
                    {QStringLiteral("zytc"), QStringLiteral("提成金额"), SqlListModel::Kind::Money, SqlListModel::Footer::Sum}},
                   CommissionQuery::orderBy(), q.totalsSql, q.totalsParams);
        // The count footer must match the number of listed rows.
        QCOMPARE(m.footerText(0), QString::number(rows.size()));
        QTEST(m.footerText(1), "sum");
    }

    // Filters on staff member b by slot, where the first slot is technician, the second assistant
    // and the third apprentice. b is assistant on L1 and on the counted use (empty bill number),
    // technician on L2, and never apprentice.
    void lineCommissionsBySlot_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("bills");
        QTest::newRow("全部") << int(StaffRole::Any) << QStringList{"L1", "L2", ""};
        QTest::newRow("技师") << int(StaffRole::Technician) << QStringList{"L2"};
        QTest::newRow("助理") << int(StaffRole::Assistant) << QStringList{"L1", ""};
        QTest::newRow("小工") << int(StaffRole::Apprentice) << QStringList{};
    }
    void lineCommissionsBySlot()
    {
        QFETCH(int, role);
        Database &db = m_t->db();
        const qint64 s1 = addSale(db, m_member, QStringLiteral("0001"), kAt, Money::fromYuan(100), 0);
        exec(db, QStringLiteral("UPDATE xs SET KeHZDH = 'L1' WHERE id = :i"), {{":i", s1}});
        // Only L1 gets a checkout, which supplies its payment kind.
        addCheckout(db, s1, m_member, QStringLiteral("0001"), QStringLiteral("现金结账"), Money(), Money(), Money::fromYuan(100));
        setSlots(db, QStringLiteral("xsc"), addLine(db, s1, m_goods, 1, Money::fromYuan(100), money(100)), {m_a, money(5), m_b, money(3), 0, 0});
        const qint64 s2 = addSale(db, m_member, QStringLiteral("0001"), kAt.addSecs(60), Money::fromYuan(50), 0);
        exec(db, QStringLiteral("UPDATE xs SET KeHZDH = 'L2' WHERE id = :i"), {{":i", s2}});
        // No checkout row: the line is still listed, without a payment kind.
        setSlots(db, QStringLiteral("xsc"), addLine(db, s2, m_goods, 2, Money::fromYuan(25), {}, 0.8), {m_b, money(4), m_a, money(1), 0, 0});
        const qint64 used = addCounted(db, m_member, m_goods, QStringLiteral("会员消费预存商品"), -3, 150, 50, kAt.addSecs(120));
        // The use has c in the first slot and b in the second.
        setSlots(db, QStringLiteral("chongsp"), used, {m_c, money(2), m_b, money(1), 0, 0});
        addCounted(db, m_member, m_goods, QStringLiteral("会员充次"), 10, 300, 30, kAt); // not a use

        const QStringList fields = {QStringLiteral("kehzdh")};
        QTEST(rowsOf(db, CommissionQuery::lines(db, {}, kFrom, kTo, m_b, StaffRole(role), {}), CommissionQuery::orderBy(), fields), "bills");
        // Every staff member: the slot does not matter.
        const QStringList everyone = rowsOf(db, CommissionQuery::lines(db, {}, kFrom, kTo, 0, StaffRole(role), {}), CommissionQuery::orderBy(),
                                            {QStringLiteral("kehzdh"), QStringLiteral("jzlx"), QStringLiteral("jine"), QStringLiteral("jsmc"),
                                             QStringLiteral("jstc"), QStringLiteral("zlmc"), QStringLiteral("zltc")});
        // Each row shows its first slot under jsmc/jstc and its second under zlmc/zltc; the use
        // has no bill number, is labelled as a counted use and shows its 150.
        QCOMPARE(everyone, (QStringList{"L1/现金结账/1000000/技师甲/50000/助理乙/30000", "L2//400000/助理乙/40000/技师甲/10000",
                                        "/计次消费/1500000/小工丙/20000/助理乙/10000"}));
    }

    // The list's footers: its rows counted and the three slots' commissions summed to the cent, for all
    // staff, one staff member in a slot, a typed member, and the quick filter on a name the list shows.
    void lineCommissionFooters_data()
    {
        QTest::addColumn<bool>("oneStaff");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("memberText");
        QTest::addColumn<QString>("quickFilter");
        QTest::addColumn<QStringList>("footers"); // rows, technician's, assistant's, apprentice's commissions
        // For all staff: four rows, technician 5 + 4 + 2 + 0.70 = 11.70, assistant 3 + 1 + 1 =
        // 5.00.
        QTest::newRow("all staff") << false << int(StaffRole::Any) << ""
                                   << "" << QStringList{"4", "11.70", "5.00", "0.00"};
        // The three rows naming b are counted, and every slot on them is summed, not only b's: 5 +
        // 4 + 2 = 11.00.
        QTest::newRow("one staff member, any slot") << true << int(StaffRole::Any) << ""
                                                    << "" << QStringList{"3", "11.00", "5.00", "0.00"};
        // Only L2 has b first, so its 4 and 1 are summed.
        QTest::newRow("one staff member as technician") << true << int(StaffRole::Technician) << ""
                                                        << "" << QStringList{"1", "4.00", "1.00", "0.00"};
        // The typed name picks the other member's single sale.
        QTest::newRow("member by name") << false << int(StaffRole::Any) << "李"
                                        << "" << QStringList{"1", "0.70", "0.00", "0.00"};
        QTest::newRow("member by card") << false << int(StaffRole::Any) << "0001"
                                        << "" << QStringList{"3", "11.00", "5.00", "0.00"};
        // The quick filter narrows the footers too: c appears on the use and on the 0.70 line,
        // giving 2 + 0.70 = 2.70 and assistant 1.
        QTest::newRow("quick filter, a staff name") << false << int(StaffRole::Any) << ""
                                                    << "小工丙" << QStringList{"2", "2.70", "1.00", "0.00"};
        QTest::newRow("quick filter, a member name") << false << int(StaffRole::Any) << ""
                                                     << "李四" << QStringList{"1", "0.70", "0.00", "0.00"};
    }
    void lineCommissionFooters()
    {
        QFETCH(bool, oneStaff);
        QFETCH(int, role);
        QFETCH(QString, memberText);
        QFETCH(QString, quickFilter);
        QFETCH(QStringList, footers);
        Database &db = m_t->db();
        const qint64 s1 = addSale(db, m_member, QStringLiteral("0001"), kAt, Money::fromYuan(100), 0);
        addCheckout(db, s1, m_member, QStringLiteral("0001"), QStringLiteral("现金结账"), Money(), Money(), Money::fromYuan(100));
        setSlots(db, QStringLiteral("xsc"), addLine(db, s1, m_goods, 1, Money::fromYuan(100), money(100)), {m_a, money(5), m_b, money(3), 0, 0});
        const qint64 s2 = addSale(db, m_member, QStringLiteral("0001"), kAt.addSecs(60), Money::fromYuan(50), 0);
        setSlots(db, QStringLiteral("xsc"), addLine(db, s2, m_goods, 2, Money::fromYuan(25), {}, 0.8), {m_b, money(4), m_a, money(1), 0, 0});
        setSlots(db, QStringLiteral("chongsp"), addCounted(db, m_member, m_goods, QStringLiteral("会员消费预存商品"), -3, 150, 50, kAt.addSecs(120)),
                 {m_c, money(2), m_b, money(1), 0, 0});
        const qint64 other = addMember(db, QStringLiteral("李四"), QStringLiteral("0002"));
        const qint64 s3 = addSale(db, other, QStringLiteral("0002"), kAt.addSecs(180), Money::fromYuan(7), 0);
        const qint64 line3 = addLine(db, s3, m_goods, 1, Money::fromYuan(7), money(7));
        exec(db, QStringLiteral("UPDATE xsc SET zyid = :z, zytc = 7000 WHERE id = :id"), {{":z", m_c}, {":id", line3}}); // 0.70
        // Outside the range and not a use: never counted.
        setSlots(db, QStringLiteral("xsc"),
                 addLine(db, addSale(db, other, QStringLiteral("0002"), kAt.addMonths(1), Money::fromYuan(9), 0), m_goods, 1, Money::fromYuan(9),
                         money(9)),
                 {m_b, money(9), m_b, money(9), m_b, money(9)});
        addCounted(db, m_member, m_goods, QStringLiteral("会员充次"), 10, 300, 30, kAt);

        using Spec = SqlListModel::ColumnSpec;
        // The footers at indices 0, 3, 5 and 6 are the row count and the three slot sums, compared
        // below in that order.
        const QVector<Spec> columns = {{QStringLiteral("kehzdh"), QStringLiteral("单号"), Spec::Kind::Text, Spec::Footer::Count},
                                       {QStringLiteral("hymc"), QStringLiteral("会员姓名")},
                                       {QStringLiteral("jsmc"), QStringLiteral("技师")},
                                       {QStringLiteral("jstc"), QStringLiteral("技师提成"), Spec::Kind::Money, Spec::Footer::Sum},
                                       {QStringLiteral("xgmc"), QStringLiteral("小工")},
                                       {QStringLiteral("zltc"), QStringLiteral("助理提成"), Spec::Kind::Money, Spec::Footer::Sum},
                                       {QStringLiteral("xgtc"), QStringLiteral("小工提成"), Spec::Kind::Money, Spec::Footer::Sum}};
        const BuiltQuery q = CommissionQuery::lines(db, {}, kFrom, kTo, oneStaff ? m_b : 0, StaffRole(role), memberText);
        SqlListModel m(db);
        m.setQuery(q.sql, q.params, columns, CommissionQuery::orderBy(), q.totalsSql, q.totalsParams);
        // The filter is applied after setQuery and must be accepted.
        if (!quickFilter.isEmpty())
            QVERIFY(m.setQuickFilter(quickFilter));
        QCOMPARE((QStringList{m.footerText(0), m.footerText(3), m.footerText(5), m.footerText(6)}), footers);
        // totalRows agrees with the count footer.
        QCOMPARE(m.totalRows(), footers[0].toInt());
    }

    // Typed text matches a name or a card. Blanks alone match every member and surrounding blanks
    // are trimmed. The names with a quote, % or _ are each found only by text they contain, and
    // letters match whatever their case.
    void memberText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("blank") << "  " << QStringList{"张三", "o'neil", "五成50%", "A_1"};
        QTest::newRow("name") << " 张 " << QStringList{"张三"};
        QTest::newRow("card") << "0002" << QStringList{"o'neil"};
        QTest::newRow("quote") << "o'n" << QStringList{"o'neil"};
        QTest::newRow("percent literal") << "50%" << QStringList{"五成50%"};
        QTest::newRow("underscore literal") << "A_" << QStringList{"A_1"};
        QTest::newRow("letter case") << "O'NEIL" << QStringList{"o'neil"};
    }
    void memberText()
    {
        QFETCH(QString, typed);
        Database &db = m_t->db();
        int n = 0;
        for (const auto &[name, card] :
             {std::pair{"张三", "0001"}, std::pair{"o'neil", "0002"}, std::pair{"五成50%", "0003"}, std::pair{"A_1", "A21"}}) {
            // The first pair reuses the member made in init; each sale is dated 60 seconds after
            // the one before.
            const qint64 m = n == 0 ? m_member : addMember(db, QString::fromUtf8(name), QString::fromUtf8(card));
            const qint64 sale = addSale(db, m, QString::fromUtf8(card), kAt.addSecs(60 * n++), Money::fromYuan(10), 0);
            addLine(db, sale, m_goods, 1, Money::fromYuan(10), money(10));
        }
        QTEST(rowsOf(db, CommissionQuery::lines(db, {}, kFrom, kTo, 0, StaffRole::Any, typed), CommissionQuery::orderBy(), {QStringLiteral("hymc")}),
              "members");
    }

    void staffSales()
    {
        Database &db = m_t->db();
        // The head's staff is credited, not the line's technician.
        const qint64 sale = addSale(db, m_member, QStringLiteral("0001"), kAt, Money::fromYuan(100), 0);
        // Credits a as the sale head's staff member.
        exec(db, QStringLiteral("UPDATE xs SET zyid = :z WHERE id = :i"), {{":z", m_a}, {":i", sale}});
        const qint64 line = addLine(db, sale, m_goods, 2, Money::fromYuan(50), {}, 0.9); // no stored amount: 2 × 50 × 0.9
        // b in the line's first slot, which the staff-sales rows do not credit.
        setSlots(db, QStringLiteral("xsc"), line, {m_b, money(5), 0, 0, 0, 0});
        // Three uses at 50 of a goods costing 20, handled by B.
        const qint64 used = addCounted(db, m_member, m_goods, QStringLiteral("会员消费预存商品"), -3, 150, 50, kAt.addDays(1));
        // JingBR names b as the staff member who handled the use.
        exec(db, QStringLiteral("UPDATE chongsp SET JingBR = :z WHERE id = :i"), {{":z", m_b}, {":i", used}});

        const QStringList fields = {QStringLiteral("xflx"),   QStringLiteral("danjia"), QStringLiteral("shuliang"), QStringLiteral("zhekou"),
                                    QStringLiteral("xjjine"), QStringLiteral("spml"),   QStringLiteral("jbzy"),     QStringLiteral("hymc")};
        // On the sale row, 2 at 50 with 0.9 gives 90, and 90 − 2 × 20 = 50 in spml. On the use
        // row, 3 at 50 gives 150, and 150 − 3 × 20 = 90, with the quantity shown positive and a
        // zhekou of 0.
        const QStringList all = rowsOf(db, StaffSalesQuery::run(db, {}, kFrom, kTo, 0), StaffSalesQuery::orderBy(), fields);
        // raw values: amounts, quantities and rates in ten-thousandths
        QCOMPARE(all, (QStringList{"销售消费/500000/20000/9000/900000/500000/技师甲/张三", "计次消费/500000/30000/0/1500000/900000/助理乙/张三"}));
        // Filtering follows the credited staff: a only on the sale, b only on the use, and c on
        // neither.
        QCOMPARE(rowsOf(db, StaffSalesQuery::run(db, {}, kFrom, kTo, m_a), StaffSalesQuery::orderBy(), {QStringLiteral("xflx")}),
                 QStringList{"销售消费"});
        QCOMPARE(rowsOf(db, StaffSalesQuery::run(db, {}, kFrom, kTo, m_b), StaffSalesQuery::orderBy(), {QStringLiteral("xflx")}),
                 QStringList{"计次消费"});
        QVERIFY(rowsOf(db, StaffSalesQuery::run(db, {}, kFrom, kTo, m_c), StaffSalesQuery::orderBy(), fields).isEmpty());
        // A range whose start is after its end gives no rows.
        QVERIFY(rowsOf(db, StaffSalesQuery::run(db, {}, kTo, kFrom, 0), StaffSalesQuery::orderBy(), fields).isEmpty());
    }

private:
    // Reset in cleanup, so each test starts from an empty database.
    std::unique_ptr<TestDatabase> m_t;
    // Ids set in init for the three staff, the member and the goods.
    qint64 m_a = 0, m_b = 0, m_c = 0, m_member = 0, m_goods = 0;
};

QTEST_MAIN(TestStaffQueries)
#include "tst_staffqueries.moc"
