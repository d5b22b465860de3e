/*
 * Tests BusinessSummary's figures for a date range. Each case writes rows through Books into the
 * sale, checkout, top-up, counted, other income or expense, and refund tables, then calls
 * BusinessSummary::load for the range. It compares the figures by name as reportVariables formats
 * them. shown strips the line end every value carries, so expectations are plain texts such as
 * 100.00. The last test checks reportVariables itself: the order and categories of its variables,
 * their line ends, and the custom checkout names read from settings. Each test gets a fresh
 * TestDatabase from init, which cleanup drops.
 */
#include "core/inistore.h"
#include "records/businesssummary.h"
#include "support/testdatabase.h"
#include "support/quantities.h"

#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

// The range every load uses unless a test reverses it. wholeDaysInEveryTable puts rows just
// outside both of its ends.
const QDate kFrom(2024, 5, 1);
const QDate kTo(2024, 5, 31);

// Dereferences the parse result without checking it, so every text passed here must be a valid
// amount.
Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// The records the summary adds up, written as their screens write them.
struct Books {
    // Every insert goes to this database. The struct holds no other state, so its calls may come
    // in any order.
    Database &db;

    void sale(const QDateTime &at, const char *cash, const char *change = "0", const char *vouchers = "0", const char *card = "0",
              const char *credit = "0", const char *custom1 = "0", const char *prepaid = "0")
    {
        // The sale row carries only the time and the card number, and its jine is 0. The takings
        // come from the checkout row inserted next, which takes the new id as xsid.
        const qint64 xs =
            insertReturningId(db, QStringLiteral("INSERT INTO xs (hycardno, buyriqi, jine) VALUES ('0001', :d, 0)"), {{":d", db.toDb(at)}});
        // zdingyi2 and zdingyi3 are always 0 here. The cash figure is expected to be cash less
        // change: 120 with 20 change gives 100.
        exec(db,
             QStringLiteral("INSERT INTO xsjiezhang (xsid, hycardno, jzlx, xianjine, zhaoling, daijinequan, chuzhika, xinyongka, "
                            "zdingyi1, zdingyi2, zdingyi3, YuFJinE) VALUES (:x, '0001', '联合结账', :c, :z, :v, :k, :cr, :c1, 0, 0, :p)"),
             {{":x", xs},
              {":c", yuan(cash).toDb()},
              {":z", yuan(change).toDb()},
              {":v", yuan(vouchers).toDb()},
              {":k", yuan(card).toDb()},
              {":cr", yuan(credit).toDb()},
              {":c1", yuan(custom1).toDb()},
              {":p", yuan(prepaid).toDb()}});
    }
    void topUp(const QDateTime &at, const char *paid, const QString &kind, const QVariant &description = QString(), const char *credited = nullptr)
    {
        // Without credited, czmoney equals the paid amount. Paid 100 and credited 110 is expected
        // to show 100, so the figures follow sfmoney.
        exec(db,
             QStringLiteral("INSERT INTO hychongmoney (hycardno, riqi, sfmoney, czmoney, shuoming, fkfangshi) VALUES ('0001', :d, :s, :c, :m, :k)"),
             {{":d", db.toDb(at)}, {":s", yuan(paid).toDb()}, {":c", yuan(credited ? credited : paid).toDb()}, {":m", description}, {":k", kind}});
    }
    void counted(const QDateTime &at, const char *amount, double quantity)
    {
        // Member and product ids are fixed at 1. The amount may carry four decimals, which
        // exactTexts uses with 10.125.
        exec(db, QStringLiteral("INSERT INTO chongsp (hybianhao, spbianhao, shuoming, shuliang, jine, riqi) VALUES (1, 1, '会员充次', :q, :j, :d)"),
             {{":q", Quantity::fromDouble(quantity).toDb()}, {":j", yuan(amount).toDb()}, {":d", db.toDb(at)}});
    }
    void other(const char *table, const QDateTime &at, const char *amount)
    {
        // table: one of the two fixed names of the tests
        exec(db, QStringLiteral("INSERT INTO %1 (jine, rq) VALUES (:j, :d)").arg(QLatin1String(table)),
             {{":j", yuan(amount).toDb()}, {":d", db.toDb(at)}});
    }
    void refund(const QDateTime &at, const char *stored, const char *counted, const char *total)
    {
        // HYid is fixed at 1. stored and counted feed 充值余额 and 充次余额, while total feeds 合计退款 and
        // comes off 总计: 500 of sales less a 330 refund gives 170, and 现金合计 stays 500.
        exec(db, QStringLiteral("INSERT INTO HuiYTK (HYid, SFKaNYE, SFCongCYE, SFZongJE, TuiKRQ) VALUES (1, :s, :c, :t, :d)"),
             {{":s", yuan(stored).toDb()}, {":c", yuan(counted).toDb()}, {":t", yuan(total).toDb()}, {":d", db.toDb(at)}});
    }
};

// Defaults to noon, so a row falls inside its day, away from both boundaries.
QDateTime at(QDate day, int h = 12, int m = 0, int s = 0) { return QDateTime(day, QTime(h, m, s)); }

// The report's values by name, without their line ends: every figure and total as the window shows it,
// with its cents as on every other screen.
QHash<QString, QString> shown(const SummaryFigures &f)
{
    // Keys by name only, so categories are dropped. chopped(2) removes the \r\n every value ends
    // with, so a value that is only a line end, such as 合计退款 with no refunds, becomes an empty
    // text.
    QHash<QString, QString> out;
    for (const SummaryVariable &v : BusinessSummary::reportVariables(f, QString(), {}))
        out.insert(v.name, v.value.chopped(2));
    return out;
}

} // namespace

class TestBusinessSummary : public QObject {
    Q_OBJECT
private slots:
    void init() { m_t = std::make_unique<TestDatabase>(); }
    void cleanup() { m_t.reset(); }

    void totals_data()
    {
        // books picks the set of rows that totals writes; 0 writes none.
        QTest::addColumn<int>("books");
        QTest::addColumn<QStringList>("expected"); // name=text
        // With no rows, every figure is 0.00 except the three refund figures, which show empty.
        QTest::newRow("nothing in range")
            << 0 << QStringList{"现金消费=0.00",  "代金卷消费=0.00",   "会员卡消费=0.00", "信用卡消费=0.00", "自定义结账1金额=0.00",
                                "预付金额=0.00",  "会员消费合计=0.00", "现金充值=0.00",   "银行卡充值=0.00", "初始充值=0.00",
                                "合计收款=0.00",  "会员充次=0.00",     "其他收入=0.00",   "其他支出=0.00",   "其他收入合计=0.00",
                                "充值余额=",      "充次余额=",         "合计退款=",       "总计=0.00",       "现金合计=0.00",
                                "信用卡合计=0.00"};
        QTest::newRow("cash 100 of 120 tendered, 20 change")
            << 1 << QStringList{"现金消费=100.00", "会员消费合计=100.00", "总计=100.00", "现金合计=100.00", "信用卡合计=0.00"};
        // The expense is subtracted: 100 − 300 = −200, both in the net other income and in the
        // grand total.
        QTest::newRow("expense 300 against income 100")
            << 2 << QStringList{"其他收入=100.00", "其他支出=300.00", "其他收入合计=-200.00", "总计=-200.00", "现金合计=-200.00"};
        QTest::newRow("top-up paid 100 credited 110") << 3 << QStringList{"现金充值=100.00", "合计收款=100.00", "总计=100.00", "现金合计=100.00"};
        QTest::newRow("refund of 330 lowers the grand total only")
            << 4 << QStringList{"现金消费=500.00", "充值余额=150.00", "充次余额=180.00", "合计退款=330.00", "总计=170.00", "现金合计=500.00"};
        // 94 is cash 15 less 5 change, plus vouchers 2, card 30, credit 40, custom 5 and prepaid
        // 7. 总计 174 adds the 60 bank top-up and the 20 of counted goods. 信用卡合计 100 is credit 40
        // plus the bank 60, and 现金合计 30 matches cash 10 plus counted 20.
        QTest::newRow("every kind of sale and payment")
            << 5 << QStringList{"现金消费=10.00",       "代金卷消费=2.00", "会员卡消费=30.00",   "信用卡消费=40.00",
                                "自定义结账1金额=5.00", "预付金额=7.00",   "会员消费合计=94.00", "银行卡充值=60.00",
                                "会员充次=20.00",       "总计=174.00",     "现金合计=30.00",     "信用卡合计=100.00"};
    }
    void totals()
    {
        QFETCH(int, books);
        QFETCH(QStringList, expected);
        // Every case writes its rows at noon of one day inside the range.
        Books b{m_t->db()};
        const QDate day(2024, 5, 10);
        switch (books) {
        case 1:
            b.sale(at(day), "120", "20");
            break;
        case 2:
            b.other("gsqtsr", at(day), "100");
            b.other("gsqtzc", at(day), "300");
            break;
        case 3:
            b.topUp(at(day), "100", QStringLiteral("现金付款"), QStringLiteral("充100送10"), "110");
            break;
        case 4:
            b.sale(at(day), "500");
            b.refund(at(day), "150", "180", "330");
            break;
        case 5:
            b.sale(at(day), "15", "5", "2", "30", "40", "5", "7");
            b.topUp(at(day), "60", QStringLiteral("银行卡结账"));
            b.counted(at(day), "20", 4);
            b.counted(at(day), "900", -4); // a use or a refund of counted goods is no takings
            break;
        }
        const QHash<QString, QString> texts = shown(BusinessSummary::load(m_t->db(), kFrom, kTo));
        // Only the listed figures are checked. A name missing from the report fails with that name
        // as the message.
        for (const QString &pair : expected) {
            const QString name = pair.section(u'=', 0, 0);
            QVERIFY2(texts.contains(name), qPrintable(name));
            QCOMPARE(texts.value(name), pair.section(u'=', 1));
        }
    }

    // Every table counts a row at 23:59:59 of the end day and none at 00:00 of the next (nor the day before the start).
    void wholeDaysInEveryTable()
    {
        // Each outside row is 1000 and each inside row 1 or less, so any row leaking across a
        // boundary shows as a figure far above the expected ones.
        Books b{m_t->db()};
        const QDate after = kTo.addDays(1);
        const QDate before = kFrom.addDays(-1);
        // Just outside the range: midnight after the last day, and one second before the first
        // day.
        for (const QDateTime &out : {at(after, 0), at(before, 23, 59, 59)}) {
            b.sale(out, "1000");
            b.topUp(out, "1000", QStringLiteral("现金付款"));
            b.counted(out, "1000", 1);
            b.other("gsqtsr", out, "1000");
            b.other("gsqtzc", out, "1000");
            b.refund(out, "1000", "1000", "1000");
        }
        // Just inside the range: the last second of the last day, and midnight of the first. Each
        // row is written at both times, so 2.00 means both were counted.
        for (const QDateTime &in : {at(kTo, 23, 59, 59), at(kFrom, 0)}) {
            b.sale(in, "1");
            b.topUp(in, "1", QStringLiteral("现金付款"));
            b.topUp(in, "1", QStringLiteral("银行卡结账"));
            b.counted(in, "1", 1);
            b.other("gsqtsr", in, "1");
            b.other("gsqtzc", in, "0.5");
            b.refund(in, "1", "2", "3");
        }
        const QHash<QString, QString> texts = shown(BusinessSummary::load(m_t->db(), kFrom, kTo));
        // The 0.5 expense twice gives 1.00. The refund's 1, 2 and 3, each written twice, give
        // 2.00, 4.00 and 6.00.
        const QHash<QString, QString> expected{{"现金消费", "2.00"}, {"现金充值", "2.00"}, {"银行卡充值", "2.00"},
                                               {"会员充次", "2.00"}, {"其他收入", "2.00"}, {"其他支出", "1.00"},
                                               {"充值余额", "2.00"}, {"充次余额", "4.00"}, {"合计退款", "6.00"}};
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(texts.value(it.key()), it.value());
        // A start after the end lists nothing: zeros, the refunds empty.
        const QHash<QString, QString> none = shown(BusinessSummary::load(m_t->db(), kTo, kFrom));
        QCOMPARE(none.value(QStringLiteral("现金消费")), QStringLiteral("0.00"));
        QCOMPARE(none.value(QStringLiteral("其他支出")), QStringLiteral("0.00"));
        QCOMPARE(none.value(QStringLiteral("合计退款")), QString());
        QCOMPARE(none.value(QStringLiteral("总计")), QStringLiteral("0.00"));
    }

    // Only the two payment kinds are top-ups of their own; a description never written still counts; refunds never.
    void topUpGroups()
    {
        Books b{m_t->db()};
        const QDateTime day = at(QDate(2024, 5, 3));
        // A null QString description here and an empty one on the next line both count as 现金充值: 10
        // + 20 = 30.
        b.topUp(day, "10", QStringLiteral("现金付款"), QVariant(QMetaType(QMetaType::QString)));
        b.topUp(day, "20", QStringLiteral("现金付款"), QStringLiteral(""));
        b.topUp(day, "40", QStringLiteral("银行卡结账"), QStringLiteral("充100送10"));
        // A payment kind other than the two is in neither figure and not in 合计收款, which is 30 + 40
        // = 70.
        b.topUp(day, "80", QStringLiteral("支付宝"));
        // Same kind as the first two rows, but with the 会员退卡 description, so its 160 is left out
        // of 现金充值.
        b.topUp(day, "160", QStringLiteral("现金付款"), QStringLiteral("会员退卡"));
        const QHash<QString, QString> texts = shown(BusinessSummary::load(m_t->db(), kFrom, kTo));
        QCOMPARE(texts.value(QStringLiteral("现金充值")), QStringLiteral("30.00"));
        QCOMPARE(texts.value(QStringLiteral("银行卡充值")), QStringLiteral("40.00"));
        QCOMPARE(texts.value(QStringLiteral("合计收款")), QStringLiteral("70.00"));
    }

    // Opening balances show as "初始充值：" and count where they were paid.
    void openingBalances()
    {
        Books b{m_t->db()};
        const QDateTime day = at(QDate(2024, 5, 3));
        // Both rows carry 会员期初金额, which moves them out of 现金充值 and 银行卡充值 into 初始充值 (50 + 30 = 80).
        // 现金合计 and 信用卡合计 still take each row by its payment kind.
        b.topUp(day, "50", QStringLiteral("现金付款"), QStringLiteral("会员期初金额"));
        b.topUp(day, "30", QStringLiteral("银行卡结账"), QStringLiteral("会员期初金额"));
        const QHash<QString, QString> opening = shown(BusinessSummary::load(m_t->db(), kFrom, kTo));
        QCOMPARE(opening.value(QStringLiteral("初始充值")), QStringLiteral("80.00"));
        QCOMPARE(opening.value(QStringLiteral("现金充值")), QStringLiteral("0.00"));
        QCOMPARE(opening.value(QStringLiteral("银行卡充值")), QStringLiteral("0.00"));
        QCOMPARE(opening.value(QStringLiteral("合计收款")), QStringLiteral("80.00"));
        QCOMPARE(opening.value(QStringLiteral("现金合计")), QStringLiteral("50.00"));
        QCOMPARE(opening.value(QStringLiteral("信用卡合计")), QStringLiteral("30.00"));
        // The same money as plain top-ups: the same totals, only the figures it sits in differ.
        exec(m_t->db(), QStringLiteral("UPDATE hychongmoney SET shuoming = ''"));
        // With every description blanked, both rows become ordinary top-ups in the same range.
        const QHash<QString, QString> plain = shown(BusinessSummary::load(m_t->db(), kFrom, kTo));
        QCOMPARE(plain.value(QStringLiteral("初始充值")), QStringLiteral("0.00"));
        for (const char *name : {"合计收款", "现金合计", "信用卡合计", "总计"})
            QCOMPARE(plain.value(QString::fromUtf8(name)), opening.value(QString::fromUtf8(name)));
    }

    void exactTexts()
    {
        Books b{m_t->db()};
        const QDateTime day = at(QDate(2024, 5, 3));
        // These add up to exactly 0.6 only if kept in decimal, so 0.60 shows that the sum is not
        // taken in binary floating point.
        for (const char *cash : {"0.1", "0.2", "0.3"})
            b.sale(day, cash);
        b.other("gsqtsr", day, "1234.50");
        b.counted(day, "10.125", 1); // a line amount to the ten-thousandth
        const QHash<QString, QString> texts = shown(BusinessSummary::load(m_t->db(), kFrom, kTo));
        QCOMPARE(texts.value(QStringLiteral("现金消费")), QStringLiteral("0.60"));
        QCOMPARE(texts.value(QStringLiteral("其他收入")), QStringLiteral("1234.50"));
        QCOMPARE(texts.value(QStringLiteral("会员充次")), QStringLiteral("10.13"));
        // 0.60 + 1234.50 + 10.125 = 1245.225, shown rounded to 1245.23, just as 10.125 on its own
        // shows as 10.13.
        QCOMPARE(texts.value(QStringLiteral("总计")), QStringLiteral("1245.23"));
    }

    void reportVariablesByNameAndCategory()
    {
        IniStore &settings = m_t->module().settings();
        // Only the second custom checkout name is set, so customKindNames gives the defaults
        // 自定义结账1 and 自定义结账3 for the other two.
        settings.writeString(QStringLiteral("jzsz"), QStringLiteral("zdingyi2"), QStringLiteral("微信"));
        const QStringList kinds = BusinessSummary::customKindNames(settings);
        QCOMPARE(kinds, (QStringList{"自定义结账1", "微信", "自定义结账3"}));
        const QString range = BusinessSummary::rangeText(kFrom, kTo);
        // rangeText puts four spaces between the two parts and a trailing space after the end day.
        QCOMPARE(range, QStringLiteral("从：2024-05-01    到：2024-05-31 "));
        SummaryFigures f;
        // custom[1] is the second custom kind, so its 3 appears as 自定义结账2金额. 会员消费合计 becomes 12.5 +
        // 3 = 15.50.
        f.cashSales = yuan("12.5");
        f.custom[1] = yuan("3");
        const QVector<SummaryVariable> vars = BusinessSummary::reportVariables(f, range, kinds);
        QStringList names;
        for (const SummaryVariable &v : vars) {
            names << v.category + u'/' + v.name;
            // shown relies on this line end when it cuts two characters.
            QVERIFY2(v.value.endsWith(QStringLiteral("\r\n")), qPrintable(v.name));
        }
        // Each category text starts with a space.
        const QString s = QStringLiteral(" 会员消费/"), t = QStringLiteral(" 会员充值/"), o = QStringLiteral(" 其他/");
        QCOMPARE(names, (QStringList{s + "统计时间",        s + "星期几",
                                     s + "现金消费",        s + "会员卡消费",
                                     s + "信用卡消费",      s + "代金卷消费",
                                     s + "自定义结账1名称", s + "自定义结账2名称",
                                     s + "自定义结账3名称", s + "自定义结账1金额",
                                     s + "自定义结账2金额", s + "自定义结账3金额",
                                     s + "会员消费合计",    t + "现金充值",
                                     t + "银行卡充值",      t + "初始充值",
                                     t + "合计收款",        t + "会员充次",
                                     o + "其他收入",        o + "其他支出",
                                     o + "其他收入合计",    o + "总计",
                                     o + "现金合计",        o + "信用卡合计",
                                     s + "充值余额",        s + "充次余额",
                                     s + "合计退款",        s + "预付金额"}));
        QHash<QString, QString> values;
        for (const SummaryVariable &v : vars)
            values.insert(v.name, v.value);
        QCOMPARE(values.value(QStringLiteral("统计时间")), range + QStringLiteral("\r\n"));
        // 星期几 is the fixed text week, whatever the range.
        QCOMPARE(values.value(QStringLiteral("星期几")), QStringLiteral("week\r\n"));
        QCOMPARE(values.value(QStringLiteral("自定义结账2名称")), QStringLiteral("微信\r\n"));
        QCOMPARE(values.value(QStringLiteral("自定义结账2金额")), QStringLiteral("3.00\r\n"));
        QCOMPARE(values.value(QStringLiteral("会员消费合计")), QStringLiteral("15.50\r\n"));
        // No refund figures are set, so 合计退款 is only the line end.
        QCOMPARE(values.value(QStringLiteral("合计退款")), QStringLiteral("\r\n"));
    }

private:
    // Recreated for every test by init, so no rows carry over from one test to the next.
    std::unique_ptr<TestDatabase> m_t;
};

QTEST_MAIN(TestBusinessSummary)
#include "tst_businesssummary.moc"
