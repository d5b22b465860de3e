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

Money m(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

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
    }
    void cleanupTestCase()
    {
        m_db.reset();
        Clock::setFixed({});
    }

    void bothPathsFillTheSameFields_data()
    {
        QTest::addColumn<bool>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("onSale");
        QTest::addColumn<QString>("onReprint");
        auto variable = [](const char *field, const char *sale, const char *reprint) {
            QTest::newRow(field) << false << QString::fromUtf8(field) << QString::fromUtf8(sale) << QString::fromUtf8(reprint);
        };
        auto line = [](const char *field, const char *sale, const char *reprint) {
            QTest::newRow(QByteArray("line ").append(field).constData())
                << true << QString::fromUtf8(field) << QString::fromUtf8(sale) << QString::fromUtf8(reprint);
        };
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
        QFETCH(bool, row);
        QFETCH(QString, field);
        QFETCH(QString, onSale);
        QFETCH(QString, onReprint);
        const PrintedTwice &p = m_printed;
        QCOMPARE(p.sale.rows.size(), 1);
        QCOMPARE(p.reprint.rows.size(), 1);
        const auto &saleFields = row ? p.sale.rows[0] : p.sale.variables;
        const auto &reprintFields = row ? p.reprint.rows[0] : p.reprint.variables;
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

    void reprintOfAMissingSaleIsNothing()
    {
        QVERIFY(!storedSaleReceipt(m_db->db(), m_printed.saleId + 1, QStringLiteral("总店")));
    }

private:
    std::unique_ptr<test::TestDatabase> m_db;
    PrintedTwice m_printed;
};

QTEST_MAIN(TestSaleReceipt)
#include "tst_salereceipt.moc"
