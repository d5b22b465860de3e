/*
 * Tests the sale-record viewer queries. buildViewerQuery over saleHeadsQuery is tested for date
 * ranges and typed searches, saleDetailQuery for the rows of each record source, and
 * saleLineAmountSql for a line with no stored amount. Each built query is loaded into a
 * SqlListModel and checked through one column's values and a summed footer's text. init adds four
 * members whose names and cards hold a quote, a percent sign, an underscore and plain digits. Each
 * has one sale at a day's edge worth 1, 2, 4 or 8 yuan, so every sum names exactly the sales it
 * includes.
 */
#include "core/listmodel.h"
#include "records/recordsfixture.h"
#include "records/salerecords.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

// Reads one field from every row as text, in model order, so a comparison checks both the set and
// the order.
QStringList column(const SqlListModel &m, const QString &field)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.value(r, field).toString();
    return out;
}

// Member name plus the amount as money with a sum footer; footerText(1) is that sum.
QVector<SqlListModel::ColumnSpec> headColumns()
{
    return {{QStringLiteral("czhymc"), QStringLiteral("会员姓名")},
            {QStringLiteral("jine"), QStringLiteral("金额"), SqlListModel::Kind::Money, SqlListModel::Footer::Sum}};
}

} // namespace

class TestSaleRecords : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_t = std::make_unique<TestDatabase>();
        Database &db = m_t->db();
        const qint64 a = addMember(db, QStringLiteral("张三"), QStringLiteral("0001"), {}, {}, 0, 0, QStringLiteral("zs"));
        const qint64 b = addMember(db, QStringLiteral("o'neil"), QStringLiteral("00012"), {}, {}, 0, 0, QStringLiteral("on"));
        const qint64 c = addMember(db, QStringLiteral("折扣50%"), QStringLiteral("A_1"), {}, {}, 0, 0, QStringLiteral("zk"));
        const qint64 d = addMember(db, QStringLiteral("五百500"), QStringLiteral("A21"), {}, {}, 0, 0, QStringLiteral("wb"));
        // Sales at 00:00:00 and 23:59:59 of May 10, the first second of May 11 and the last of May
        // 9: the edges a day filter must get right.
        addSale(db, a, QStringLiteral("0001"), QDateTime(QDate(2024, 5, 10), QTime(0, 0, 0)), Money::fromYuan(1), 0);
        addSale(db, b, QStringLiteral("00012"), QDateTime(QDate(2024, 5, 10), QTime(23, 59, 59)), Money::fromYuan(2), 0);
        addSale(db, c, QStringLiteral("A_1"), QDateTime(QDate(2024, 5, 11), QTime(0, 0, 0)), Money::fromYuan(4), 0);
        addSale(db, d, QStringLiteral("A21"), QDateTime(QDate(2024, 5, 9), QTime(23, 59, 59)), Money::fromYuan(8), 0);
    }
    void cleanup() { m_t.reset(); }

    void dateRange_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("sum");
        QTest::newRow("one day: 00:00:00 and 23:59:59 in, next day out")
            << QDate(2024, 5, 10) << QDate(2024, 5, 10) << QStringList{"张三", "o'neil"} << "3.00";
        QTest::newRow("two days") << QDate(2024, 5, 10) << QDate(2024, 5, 11) << QStringList{"张三", "o'neil", "折扣50%"} << "7.00";
        QTest::newRow("start after end") << QDate(2024, 5, 11) << QDate(2024, 5, 10) << QStringList{} << "0.00";
    }
    void dateRange()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        SqlListModel m(m_t->db());
        // No typed text, so only the dates limit the rows.
        const BuiltQuery q = buildViewerQuery(m_t->db(), saleHeadsQuery(), {from, to, {}, ViewerInputs::Mode::Search, {}});
        m.setQuery(q.sql, q.params, headColumns(), QStringLiteral("buyriqi, id"));
        QTEST(column(m, QStringLiteral("czhymc")), "names");
        QTEST(m.footerText(1), "sum");
    }

    void search_data()
    {
        QTest::addColumn<int>("mode"); // 0 查找 as typed (会员消费查看), 1 trimmed, 2 Enter
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        // Ordered by buyriqi, so the May 9 sale comes first.
        const QStringList all{"五百500", "张三", "o'neil", "折扣50%"};
        QTest::newRow("blank: no condition") << 0 << "   " << all;
        // As typed, the leading blank is kept, so " zs" matches nothing; the trimmed spec finds
        // 张三.
        QTest::newRow("as typed keeps the blank") << 0 << " zs" << QStringList{};
        QTest::newRow("trimmed") << 1 << " zs " << QStringList{"张三"};
        QTest::newRow("ZS finds zs") << 0 << "ZS" << QStringList{"张三"};
        QTest::newRow("quote") << 0 << "o'n" << QStringList{"o'neil"};
        // % and _ are matched literally: "50%" does not find 五百500 and "A_" does not find A21.
        QTest::newRow("50% literal") << 0 << "50%" << QStringList{"折扣50%"};
        QTest::newRow("_ literal") << 0 << "A_" << QStringList{"折扣50%"};
        // A search matches card numbers by containment, so 0001 also finds 00012. Enter matches
        // the card exactly, ignoring letter case.
        QTest::newRow("card contains") << 0 << "0001" << QStringList{"张三", "o'neil"};
        QTest::newRow("Enter: exact card") << 2 << "0001" << QStringList{"张三"};
        QTest::newRow("Enter: letter case ignored") << 2 << "a_1" << QStringList{"折扣50%"};
        QTest::newRow("Enter: empty lists the range") << 2 << "" << all;
    }
    void search()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        ViewerQuerySpec spec = saleHeadsQuery();
        if (mode == 1)
            spec.searchText = SearchText::Trimmed;
        SqlListModel m(m_t->db());
        // The whole of May covers all four sales; mode 2 switches the inputs to Enter.
        const BuiltQuery q =
            buildViewerQuery(m_t->db(), spec,
                             {QDate(2024, 5, 1), QDate(2024, 5, 31), typed, mode == 2 ? ViewerInputs::Mode::Enter : ViewerInputs::Mode::Search, {}});
        QVERIFY(!q.sql.contains(typed.trimmed()) || typed.trimmed().isEmpty() || typed == u"ZS"); // typed text is bound, never spliced
        m.setQuery(q.sql, q.params, headColumns(), QStringLiteral("buyriqi, id"));
        QTEST(column(m, QStringLiteral("czhymc")), "names");
    }

    void detailRows()
    {
        Database &db = m_t->db();
        const qint64 member = addMember(db, QStringLiteral("李四"), QStringLiteral("0100"));
        const qint64 goods = addProduct(db, QStringLiteral("护发素"), QStringLiteral("计库存商品"), 5, Money::fromYuan(6));
        const qint64 sale = addSale(db, member, QStringLiteral("0100"), QDateTime(QDate(2024, 6, 1), QTime(9, 0)), Money::fromYuan(38), 0);
        // Stored amounts are used as given, and two identical lines stay separate rows.
        addLine(db, sale, goods, 1, Money::fromYuan(10), Money::fromYuan(10).toDb());
        addLine(db, sale, goods, 1, Money::fromYuan(10), Money::fromYuan(10).toDb()); // identical: stays a row of its own
        // With no stored amount the category factor applies: 2 × 10 × 0.9 = 18, shown as 180000.
        addLine(db, sale, goods, 2, Money::fromYuan(10), {}, 1, 0.9);                 // no stored amount: the category factor
        // 10 uses (100000) bought for 300, so the unit price reads 30 and the margin 300 − 10 × 6
        // = 240.
        exec(db,
             QStringLiteral("INSERT INTO chongsp (hybianhao, spbianhao, shuoming, shuliang, jine, riqi) VALUES (:m, :s, '会员充次', 100000, :j, :d)"),
             {{":m", member}, {":s", goods}, {":j", Money::fromYuan(300).toDb()}, {":d", db.toDb(QDateTime(QDate(2024, 6, 2), QTime(9, 0)))}});
        // Quantity 0: no unit price and no cost, so the margin is the full 5.
        exec(db, QStringLiteral("INSERT INTO chongsp (hybianhao, spbianhao, shuoming, shuliang, jine, riqi) VALUES (:m, :s, '会员充次', 0, :j, :d)"),
             {{":m", member}, {":s", goods}, {":j", Money::fromYuan(5).toDb()}, {":d", db.toDb(QDateTime(QDate(2024, 6, 3), QTime(9, 0)))}});
        // This prepaid-goods consumption row is expected not to appear among the seven listed
        // rows.
        exec(db,
             QStringLiteral(
                 "INSERT INTO chongsp (hybianhao, spbianhao, shuoming, shuliang, jine, riqi) VALUES (:m, :s, '会员消费预存商品', -10000, :j, :d)"),
             {{":m", member}, {":s", goods}, {":j", Money::fromYuan(30).toDb()}, {":d", db.toDb(QDateTime(QDate(2024, 6, 3), QTime(9, 0)))}});
        // A gift of 2 units (20000) has amount 0 and margin −6 × 2 = −12.
        exec(db, QStringLiteral("INSERT INTO TaoC_ZPJL (hybianhao, SPID, ShuL, riqi) VALUES (:m, :s, 20000, :d)"),
             {{":m", member}, {":s", goods}, {":d", db.toDb(QDateTime(QDate(2024, 6, 4), QTime(9, 0)))}});
        // a customer return ("退货" in the head) reads as one
        const qint64 back = addSale(db, member, QStringLiteral("0100"), QDateTime(QDate(2024, 6, 5), QTime(9, 0)), Money::fromYuan(-10), 0);
        exec(db, QStringLiteral("UPDATE xs SET other1 = '退货' WHERE id = :id"), {{":id", back}});
        addLine(db, back, goods, -1, Money::fromYuan(10), Money::fromYuan(-10).toDb());
        using Spec = SqlListModel::ColumnSpec;
        const QVector<Spec> columns = {{QStringLiteral("xflx"), QStringLiteral("销售类型")},
                                       {QStringLiteral("danjia"), QStringLiteral("单价"), Spec::Kind::Money},
                                       {QStringLiteral("jine"), QStringLiteral("金额"), Spec::Kind::Money, Spec::Footer::Sum},
                                       {QStringLiteral("spml"), QStringLiteral("商品毛利"), Spec::Kind::Money, Spec::Footer::Sum}};
        SqlListModel m(db);
        const BuiltQuery q = buildViewerQuery(db, saleDetailQuery(db, PrecisionSetting()), {QDate(2024, 6, 1), QDate(2024, 6, 30), {}, {}, {}});
        m.setQuery(q.sql, q.params, columns, QStringLiteral("riqi, src, id"));
        QCOMPARE(column(m, QStringLiteral("xflx")),
                 (QStringList{"会员消费", "会员消费", "会员消费", "会员充次", "会员充次", "套餐赠送", "客户退货"}));
        // Amounts are in ten-thousandths of a yuan: 100000 is 10 and 3000000 is 300.
        QCOMPARE(column(m, QStringLiteral("jine")), (QStringList{"100000", "100000", "180000", "3000000", "50000", "0", "-100000"}));
        QCOMPARE(m.value(3, QStringLiteral("danjia")).toLongLong(), Money::fromYuan(30).units());
        QVERIFY(m.value(4, QStringLiteral("danjia")).isNull());                            // quantity 0: no unit price
        QCOMPARE(Money::fromDb(m.value(5, QStringLiteral("spml"))), Money::fromYuan(-12)); // a gift: −cost × quantity
        // 10 + 10 + 18 + 300 + 5 + 0 − 10 = 333.
        QCOMPARE(m.footerText(2), QStringLiteral("333.00"));
        // 10 − 6, 10 − 6, 18 − 12, 300 − 60, 5 − 0, −12, −10 + 6
        QCOMPARE(m.footerText(3), QStringLiteral("243.00"));
    }

    void missingAmountFollowsTheLineRule_data()
    {
        QTest::addColumn<double>("zhekou");
        QTest::addColumn<double>("flzhekou");
        QTest::addColumn<bool>("both");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<qint64>("units");
        // Price 10, quantity 1. The member factor gives 8 (80000), and a category factor other
        // than 1.0 replaces it (9). DoubleZK applies both: 10 × 0.8 × 0.9 = 7.2.
        QTest::newRow("member factor") << 0.8 << 1.0 << false << false << qint64(80000);
        QTest::newRow("category factor wins") << 0.8 << 0.9 << false << false << qint64(90000);
        QTest::newRow("both") << 0.8 << 0.9 << true << false << qint64(72000);
        // 10 × 0.777 = 7.77, truncated at place 0 to 7 yuan, i.e. 70000.
        QTest::newRow("cut to whole yuan") << 0.777 << 1.0 << false << true << qint64(70000);
    }
    void missingAmountFollowsTheLineRule()
    {
        QFETCH(double, zhekou);
        QFETCH(double, flzhekou);
        QFETCH(bool, both);
        QFETCH(bool, cut);
        Database &db = m_t->db();
        const qint64 goods = addProduct(db, QStringLiteral("护发素"), QStringLiteral("计库存商品"), 5);
        // The amount expression reads only this xsc row, so sale id 1 needs no head.
        const qint64 line = addLine(db, 1, goods, 1, Money::fromYuan(10), {}, zhekou, flzhekou);
        exec(db, QStringLiteral("UPDATE xsc SET DoubleZK = :b WHERE id = :i"), {{":b", both ? 1 : 0}, {":i", line}});
        // place 0 truncates to whole yuan when enabled is set.
        PrecisionSetting truncation;
        truncation.enabled = cut;
        truncation.place = 0;
        QTEST(scalar(db, QStringLiteral("SELECT ") + saleLineAmountSql(db, truncation) + QStringLiteral(" FROM xsc WHERE id = :i"), {{":i", line}})
                  .toLongLong(),
              "units");
    }

private:
    std::unique_ptr<TestDatabase> m_t;
};

QTEST_GUILESS_MAIN(TestSaleRecords)
#include "tst_salerecords.moc"
