#include "core/clock.h"
#include "core/db.h"
#include "core/points.h"
#include "core/helpers.h"
#include "sales/payment.h"
#include "sales/salecommit.h"
#include "sales/salereceipt.h"
#include "support/salerequest.h"
#include "support/saleshop.h"
#include "support/testdatabase.h"

#include <QtTest>

#include <memory>

using namespace hy;

namespace {

Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// One sale of 3 × 护发素 at 19.50 by 张三, paid 100.00 in cash, 王五 in the first staff slot with 2.90, printed
// by both paths: after the commit and as the reprint from the stored sale. After the sale the member's points
// and vouchers change behind the slip's back, which the reprint (reading the member row as it is) shows.
struct PrintedTwice {
    qint64 saleId = 0;
    qint64 productId = 0;
    qint64 staffId = 0;
    qint64 lineId = 0;
    ReportData sale;
    ReportData reprint;
};

PrintedTwice printTwice(Database &db)
{
    const test::SaleShop s = test::seedSaleShop(db);
    exec(db, QStringLiteral("UPDATE hy SET bkriqi = :d WHERE id = :id"),
         {{":d", db.toDb(QDateTime(QDate(2025, 3, 1), QTime(10, 20, 30)))}, {":id", s.member}});
    SaleRequest r = test::saleOf(db, s.member, {{s.conditioner, 3}});
    r.draft.lines[0].staff[0] = {s.staff, QStringLiteral("王五"), m("2.90")};
    r.payment = jzmxCash(r.head.amount, m("100"));
    const SaleCommitResult result = commitSale(db, r, RouteProfile::memberSale());
    PrintedTwice p;
    p.saleId = result.saleId;
    p.productId = s.conditioner;
    p.staffId = s.staff;
    p.lineId = ScalarInteger(db, QStringLiteral("SELECT id FROM xsc WHERE pid = :p"), {{":p", result.saleId}});
    p.sale = memberSaleReceipt(r, result, {QStringLiteral("王五"), QStringLiteral("现金结账"), QStringLiteral("总店")});
    exec(db, QStringLiteral("UPDATE hy SET jifen = :j, DaiJQ = :d WHERE id = :id"),
         {{":j", Points::fromWhole(7).toDb()}, {":d", m("15").toDb()}, {":id", s.member}});
    p.reprint = *storedSaleReceipt(db, result.saleId, QStringLiteral("总店"));
    return p;
}

Rate r(const char *text) { return *Rate::parse(QString::fromLatin1(text)); }

// A sale whose lines each have a factor other than 1.00, paid by card with a card-checkout factor of 0.80 (a
// 20% setting), printed both ways. The card kind's discount is 0.90; "发膜" (25.00) lies in a category of 0.80.
//   line 0: 护发素 × 1, the member factor alone: 19.50 × 0.90 = 17.55; 王五's 2.90 × 0.80 = 2.32
//   line 1: 发膜 × 1, both factors without 折上折, the category's wins: 25.00 × 0.80 = 20.00
//   line 2: 发膜 × 2, 折上折: 25.00 × 2 × 0.90 × 0.80 = 36.00 at 0.72; 王五's 1.25 × 0.80 = 1.00
// Paid 73.55 from the balance of 100.00, leaving 26.45.
PrintedTwice printDiscountedTwice(Database &db)
{
    const test::SaleShop s = test::seedSaleShop(db);
    exec(db, QStringLiteral("UPDATE hycard SET spdz = 9000, spdz_jkc = 9000 WHERE id = :id"), {{":id", s.silver}});
    exec(db,
         QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName, zk, isjf, jifenbiaozhun, jifenguize) "
                        "VALUES ('S2', '0', '护理', 8000, 1, :std, 1)"),
         {{":std", Money::fromYuan(10).toDb()}});
    const qint64 mask = test::addSaleProduct(db, QStringLiteral("发膜"), QStringLiteral("6903"), QStringLiteral("计库存商品"), Money::fromYuan(25), 5,
                                             QStringLiteral("S2"));
    SaleRequest q = test::saleOf(db, s.member, {{s.conditioner, 1}});
    const ProductInfo maskInfo = *loadProduct(db, mask);
    SaleLine one = lineFromProduct(maskInfo);
    one.memberFactor = r("0.90");
    one.categoryFactor = r("0.80");
    one.amount = m("20.00");
    SaleLine two = one;
    two.quantity = Quantity::fromWhole(2);
    two.doubleDiscount = true;
    two.amount = m("36.00");
    q.draft.lines << one << two;
    q.draft.lines[0].staff[0] = {s.staff, QStringLiteral("王五"), m("2.90")};
    q.draft.lines[2].staff[0] = {s.staff, QStringLiteral("王五"), m("1.25")};
    q.draft.cardCheckoutFactor = r("0.80");
    q.head.amount = *checkedLineTotal(q.draft);
    q.payment = jzmxMemberCard(q.head.amount);
    const SaleCommitResult result = commitSale(db, q, RouteProfile::memberSale());
    PrintedTwice p;
    p.saleId = result.saleId;
    p.productId = mask;
    p.staffId = s.staff;
    p.sale = memberSaleReceipt(q, result, {QStringLiteral("王五"), QStringLiteral("储值卡结账"), QStringLiteral("总店")});
    p.reprint = *storedSaleReceipt(db, result.saleId, QStringLiteral("总店"));
    return p;
}

// Placeholders in the table for the figures only the database knows.
QString filled(QString text, const PrintedTwice &p)
{
    return text.replace(QLatin1String("{sale}"), QString::number(p.saleId))
        .replace(QLatin1String("{product}"), QString::number(p.productId))
        .replace(QLatin1String("{staff}"), QString::number(p.staffId))
        .replace(QLatin1String("{line}"), QString::number(p.lineId));
}

} // namespace

class TestSaleReceipt : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Clock::setFixed(QDateTime(QDate(2026, 5, 4), QTime(9, 30, 15)));
        m_db = std::make_unique<test::TestDatabase>();
        m_printed = printTwice(m_db->db());
        m_discountedDb = std::make_unique<test::TestDatabase>();
        m_discounted = printDiscountedTwice(m_discountedDb->db());
    }
    void cleanupTestCase()
    {
        m_db.reset();
        m_discountedDb.reset();
        Clock::setFixed({});
    }

    void bothPathsFillTheSameFields_data()
    {
        QTest::addColumn<bool>("discounted"); // the discounted card sale, else the cash sale at 1.00
        QTest::addColumn<int>("row");         // the line's index, -1 for a variable
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("onSale");
        QTest::addColumn<QString>("onReprint");
        auto variable = [](const char *field, const char *sale, const char *reprint) {
            QTest::newRow(field) << false << -1 << QString::fromUtf8(field) << QString::fromUtf8(sale) << QString::fromUtf8(reprint);
        };
        auto line = [](const char *field, const char *sale, const char *reprint) {
            QTest::newRow(QByteArray("line ").append(field).constData())
                << false << 0 << QString::fromUtf8(field) << QString::fromUtf8(sale) << QString::fromUtf8(reprint);
        };
        auto discounted = [](int row, const char *field, const char *both) {
            const QByteArray name = row < 0 ? QByteArray("discounted ").append(field)
                                            : QByteArray("discounted line ").append(QByteArray::number(row)).append(' ').append(field);
            QTest::newRow(name.constData()) << true << row << QString::fromUtf8(field) << QString::fromUtf8(both) << QString::fromUtf8(both);
        };
        // The discounted sale (printDiscountedTwice): the factor each amount was computed with, the stored
        // factors by their columns, and commissions with the card-checkout factor.
        discounted(-1, "消费金额", "73.55");
        discounted(-1, "上次余额", "100.00");
        discounted(-1, "可用余额", "26.45");
        const char *const fields[] = {"商品名称", "数量", "单价", "折扣", "金额", "zhekou", "flzhekou", "jine", "zytc"};
        const char *const lines[3][9] = {
            {"护发素", "1", "19.50", "0.90", "17.55", "0.90", "1.00", "17.55", "2.32"}, // the member factor
            {"发膜", "1", "25.00", "0.80", "20.00", "0.90", "0.80", "20.00", "0.00"},   // the category's wins
            {"发膜", "2", "25.00", "0.72", "36.00", "0.90", "0.80", "36.00", "1.00"},   // 折上折: both
        };
        for (int l = 0; l < 3; ++l)
            for (int f = 0; f < 9; ++f)
                discounted(l, fields[f], lines[l][f]);
        variable("会员卡号", "000000000000123", "000000000000123");
        variable("会员姓名", "张三", "张三");
        // The reprint's own values: the member's name as 经办人, the checkout's kind as 帐号, the card date
        // with its time, and the member's points and vouchers as they are now.
        variable("经办人", "王五", "张三");
        variable("帐号", "现金结账", "现金结账");
        variable("可用余额", "100.00", "100.00");
        variable("可用积分", "5", "7");
        variable("会员地址", "幸福路1号", "幸福路1号");
        variable("电话", "13800000000", "13800000000");
        variable("办卡日期", "2025-03-01", "2025-03-01 10:20:30");
        variable("描述", "老顾客", "老顾客");
        variable("消费金额", "58.50", "58.50");
        variable("收款金额", "100.00", "100.00");
        variable("找零金额", "41.50", "41.50");
        variable("上次余额", "100.00", "100.00");
        variable("店别", "总店", "总店");
        variable("代金券余额", "20.00", "15.00");
        variable("单号", "{sale}", "{sale}");
        variable("日期", "2026-05-04 09:30:15", "2026-05-04 09:30:15");
        line("商品名称", "护发素", "护发素");
        line("单位", "瓶", "瓶");
        line("规格", "500ml", "500ml");
        line("数量", "3", "3");
        line("单价", "19.50", "19.50");
        line("折扣", "1.00", "1.00");
        line("金额", "58.50", "58.50");
        line("id", "", "{line}"); // only a stored line has its id
        line("pid", "{sale}", "{sale}");
        line("spbianhao", "{product}", "{product}");
        line("mingcheng", "护发素", "护发素");
        line("danwei", "瓶", "瓶");
        line("guige", "500ml", "500ml");
        line("splx", "计库存商品", "计库存商品");
        line("danjia", "19.50", "19.50");
        line("shuliang", "3", "3");
        line("zhekou", "1.00", "1.00");
        line("flzhekou", "1.00", "1.00");
        line("jine", "58.50", "58.50");
        line("avgjia", "10.00", "10.00");
        line("jztc", "0.00", "0.00");
        line("zyid", "{staff}", "{staff}");
        line("zyxm", "王五", "王五");
        line("zytc", "2.90", "2.90");
        line("zyid2", "0", "0");
        line("zyxm2", "", "");
        line("zytc2", "0.00", "0.00");
        line("zyid3", "0", "0");
        line("zyxm3", "", "");
        line("zytc3", "0.00", "0.00");
    }
    void bothPathsFillTheSameFields()
    {
        QFETCH(bool, discounted);
        QFETCH(int, row);
        QFETCH(QString, field);
        QFETCH(QString, onSale);
        QFETCH(QString, onReprint);
        const PrintedTwice &p = discounted ? m_discounted : m_printed;
        QCOMPARE(p.sale.rows.size(), discounted ? 3 : 1);
        QCOMPARE(p.reprint.rows.size(), discounted ? 3 : 1);
        const auto &saleFields = row >= 0 ? p.sale.rows[row] : p.sale.variables;
        const auto &reprintFields = row >= 0 ? p.reprint.rows[row] : p.reprint.variables;
        QCOMPARE(saleFields.value(field), filled(onSale, p));
        QCOMPARE(reprintFields.value(field), filled(onReprint, p));
    }

    // Every field one path fills, the other fills too (the line's id only once it is stored).
    void neitherPathHasAFieldOfItsOwn()
    {
        const PrintedTwice &p = m_printed;
        QStringList saleVariables = p.sale.variables.keys(), reprintVariables = p.reprint.variables.keys();
        saleVariables.sort();
        reprintVariables.sort();
        QCOMPARE(saleVariables, reprintVariables);
        QStringList saleRow = p.sale.rows[0].keys(), reprintRow = p.reprint.rows[0].keys();
        saleRow << QStringLiteral("id");
        saleRow.sort();
        reprintRow.sort();
        QCOMPARE(saleRow, reprintRow);
    }

    void reprintOfAMissingSaleIsNothing() { QVERIFY(!storedSaleReceipt(m_db->db(), m_printed.saleId + 1, QStringLiteral("总店"))); }

private:
    std::unique_ptr<test::TestDatabase> m_db;
    PrintedTwice m_printed;
    std::unique_ptr<test::TestDatabase> m_discountedDb;
    PrintedTwice m_discounted;
};

QTEST_MAIN(TestSaleReceipt)
#include "tst_salereceipt.moc"
