/*
 * Checks the per-member statement query for a period against rows written straight into the
 * ledger, checkout and transfer tables. Each test seeds money moves at fixed times around a May
 * 2024 period and runs MemberStatement::query through a list model in the statement helper. The
 * helper returns one text line per listed member and also checks the footer sums. It checks as
 * well that the all-members totals query yields exactly the rows of the per-member query. A fresh
 * database with members A001 and B002 is built before every test and dropped after it.
 */
#include "core/listmodel.h"
#include "records/memberstatement.h"
#include "records/recordsfixture.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

// The period runs from kFrom to kTo, both days included; kBefore falls in April and kIn inside the
// period, each at noon so a shift of minutes keeps its side.
const QDate kFrom(2024, 5, 1);
const QDate kTo(2024, 5, 31);
const QDateTime kBefore(QDate(2024, 4, 10), QTime(12, 0));
const QDateTime kIn(QDate(2024, 5, 10), QTime(12, 0));

// Per member listed, by card number: "field=value" for the fields asked, amounts in yuan, empty for none.
QStringList statement(Database &db, const QStringList &fields, const QString &card = {}, QDate from = kFrom, QDate to = kTo)
{
    // An empty card lists every member; a card number narrows the list to that one member, as
    // exactCard checks.
    const BuiltQuery q = MemberStatement::query(db, from, to, card);
    SqlListModel m(db);
    // The card number is column 0, so the footer of the i-th asked field is column i + 1.
    QVector<SqlListModel::ColumnSpec> columns = {{QStringLiteral("CARDNO"), QStringLiteral("会员卡号")}};
    for (const QString &f : fields)
        columns.append({f, f, SqlListModel::Kind::Money, SqlListModel::Footer::Sum});
    m.setQuery(q.sql, q.params, columns, MemberStatement::orderBy());
    // Fetch every batch so rowCount and the sums cover all rows, not just the first batch.
    while (m.canFetchMore({}))
        m.fetchMore({});
    QStringList out;
    QVector<Money> sums(fields.size());
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells{m.value(r, QStringLiteral("CARDNO")).toString()};
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant v = m.value(r, fields[i]);
            // A null figure prints as "field=" with nothing after it, so the expected lines tell
            // an absent figure from 0.00, as with ZCHONGZHI= beside CHUZHIKAXF=0.00 in
            // whoIsListed.
            cells << fields[i] + u'=' + (v.isNull() ? QString() : Money::fromDb(v).toString());
            sums[i] += Money::fromDb(v);
        }
        out << cells.join(u' ');
    }
    // The footers come from the statement written for all members at once: the same members with the same
    // figures as the page's member-by-member statement.
    [&] {
        // QVERIFY and QCOMPARE return from the function they fail in, so they need a void
        // function; the lambda run at once gives them one while the helper still returns its list.
        QVERIFY(!q.totalsSql.isEmpty());
        // The model's total must equal the rows fetched, one per listed member.
        QCOMPARE(m.totalRows(), int(out.size()));
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(m.footerText(i + 1), sums[i].toString(2));
        QStringList all = fields;
        all.prepend(QStringLiteral("CARDNO"));
        // These are all the columns both queries must yield, not only the asked ones, so a figure
        // that differs in a column no test asks for still fails.
        for (const char *f : {"id", "MINGCHENG", "BKRIQI", "DIZHI", "DIANHUA", "QICHUYUE", "QICHUDAIJINQ", "ZONGXF", "XIANJINXF", "CHUZHIKAXF",
                              "XINYONGKAXF", "DAIJINQUANXF", "ZCHONGZHI", "ZDAIJQ", "QIMOYUE", "QIMODAIJQ"})
            all << QString::fromLatin1(f);
        // Wraps either query in an outer SELECT of those columns sorted by card and id, so the two
        // compare row for row whatever their own order; nulls become "-" to stay apart from empty
        // text.
        auto rows = [&](const QString &sql, const Params &params) {
            Query r(db,
                    QStringLiteral("SELECT ") + all.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + sql
                        + QStringLiteral(") s ORDER BY CARDNO, id"),
                    params);
            r.exec();
            QStringList texts;
            while (r.next()) {
                QStringList cells;
                for (int i = 0; i < all.size(); ++i)
                    cells << (r.value(i).isNull() ? QStringLiteral("-") : r.value(i).toString());
                texts << cells.join(u'|');
            }
            return texts;
        };
        QCOMPARE(rows(q.totalsSql, q.totalsParams), rows(q.sql, q.params));
    }();
    return out;
}

// Writes one ledger row for the member by id with an empty card number, so the statement must find
// the member through hybianhao; whole yuan become database units, and kind goes into shuoming,
// where tests pass 会员期初金额 or 会员退卡.
void ledger(Database &db, qint64 member, const QDateTime &at, int paid, int credited, int vouchers = 0, const QString &kind = {})
{
    exec(db,
         QStringLiteral(
             "INSERT INTO hychongmoney (hybianhao, hycardno, riqi, sfmoney, czmoney, DaiJQ, shuoming) VALUES (:m, '', :d, :s, :c, :v, :k)"),
         {{":m", member},
          {":d", db.toDb(at)},
          {":s", Money::fromYuan(paid).toDb()},
          {":c", Money::fromYuan(credited).toDb()},
          {":v", Money::fromYuan(vouchers).toDb()},
          {":k", kind}});
}

void checkout(Database &db, qint64 member, const QDateTime &at, int card, int vouchers = 0, int cash = 0)
{
    // The sale's amount is the sum of the three parts: checkout(db, m, t, 200, 5, 40) books a 245
    // sale paid 200 by card, 5 in vouchers and 40 in cash.
    const qint64 sale = addSale(db, member, {}, at, Money::fromYuan(card + vouchers + cash), 0);
    addCheckout(db, sale, member, {}, QStringLiteral("联合结账"), Money::fromYuan(card), Money::fromYuan(vouchers), Money::fromYuan(cash));
}

void transfer(Database &db, qint64 payer, qint64 receiver, const QDateTime &at, int amount, int vouchers = 0)
{
    // Both card-number columns are left empty, so payer and receiver are matched by id only;
    // vouchers move together with the amount.
    exec(db,
         QStringLiteral("INSERT INTO changehymoney (fkhbh, fcardno, tkhbh, tcardno, jine, DaiJQ, bz, riqi) VALUES (:f, '', :t, '', :j, :v, '', :d)"),
         {{":f", payer}, {":t", receiver}, {":j", Money::fromYuan(amount).toDb()}, {":v", Money::fromYuan(vouchers).toDb()}, {":d", db.toDb(at)}});
}

// Field groups for the card balance and for the vouchers; in the expected lines the fourth figure
// of each follows from the first three plus any transfers or refunds, e.g. 700 − 200 = 500.
const QStringList kBalance = {QStringLiteral("QICHUYUE"), QStringLiteral("CHUZHIKAXF"), QStringLiteral("ZCHONGZHI"), QStringLiteral("QIMOYUE")};
const QStringList kVouchers = {QStringLiteral("QICHUDAIJINQ"), QStringLiteral("DAIJINQUANXF"), QStringLiteral("ZDAIJQ"), QStringLiteral("QIMODAIJQ")};

} // namespace

class TestMemberStatement : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_t = std::make_unique<TestDatabase>();
        m_a = addMember(m_t->db(), QStringLiteral("张三"), QStringLiteral("A001"));
        m_b = addMember(m_t->db(), QStringLiteral("李四"), QStringLiteral("B002"));
    }
    void cleanup() { m_t.reset(); }

    void openingAndClosing()
    {
        Database &db = m_t->db();
        ledger(db, m_a, kBefore.addDays(-9), 1000, 1000, 50, QStringLiteral("会员期初金额"));
        checkout(db, m_a, kBefore, 300, 10);
        checkout(db, m_a, kIn, 200, 5, 40);
        // 1000 credited before the period less 300 paid by card on kBefore gives 700; the 200 by
        // card in the period leaves 500. Vouchers go 50 − 10 = 40, then 5 spent leaves 35. ZONGXF
        // adds the in-period checkout's parts, 200 + 5 + 40 = 245, and no ledger row falls in the
        // period, so ZCHONGZHI is empty.
        QCOMPARE(statement(db, kBalance), QStringList{"A001 QICHUYUE=700.00 CHUZHIKAXF=200.00 ZCHONGZHI= QIMOYUE=500.00"});
        QCOMPARE(statement(db, kVouchers), QStringList{"A001 QICHUDAIJINQ=40.00 DAIJINQUANXF=5.00 ZDAIJQ= QIMODAIJQ=35.00"});
        QCOMPARE(statement(db, {QStringLiteral("ZONGXF"), QStringLiteral("XIANJINXF")}), QStringList{"A001 ZONGXF=245.00 XIANJINXF=40.00"});
    }

    void periodBounds()
    {
        Database &db = m_t->db();
        // The checkout 30 seconds before the period ends counts; the one at midnight after kTo
        // does not, so the spending is 20 alone.
        checkout(db, m_a, QDateTime(kTo, QTime(23, 59, 30)), 20);
        checkout(db, m_a, QDateTime(kTo.addDays(1), QTime(0, 0)), 70);
        ledger(db, m_a, QDateTime(kFrom, QTime(0, 0)), 100, 100); // the first second is in the period, not before it
        // Nothing precedes the period, so the first figure is empty; the last is 100 − 20 = 80.
        QCOMPARE(statement(db, kBalance), QStringList{"A001 QICHUYUE= CHUZHIKAXF=20.00 ZCHONGZHI=100.00 QIMOYUE=80.00"});
        // kTo given as start and kFrom as end lists no one.
        QVERIFY(statement(db, kBalance, {}, kTo, kFrom).isEmpty()); // start after end
    }

    void eachSourceSummedOnce()
    {
        Database &db = m_t->db();
        ledger(db, m_a, kIn, 100, 100);
        ledger(db, m_a, kIn.addSecs(60), 50, 50);
        checkout(db, m_a, kIn, 10);
        checkout(db, m_a, kIn.addSecs(120), 20);
        checkout(db, m_a, kIn.addSecs(180), 30);
        transfer(db, m_b, m_a, kIn, 5);
        transfer(db, m_b, m_a, kIn, 5);
        // Two ledger rows, three checkouts and two transfers on one member: each figure must equal
        // its own source's sum, 100 + 50 = 150 and 10 + 20 + 30 = 60, however many rows the others
        // have; the last is 150 − 60 + 5 + 5 = 100.
        QCOMPARE(statement(db, kBalance), QStringList{"A001 QICHUYUE= CHUZHIKAXF=60.00 ZCHONGZHI=150.00 QIMOYUE=100.00"});
    }

    void whoIsListed()
    {
        Database &db = m_t->db();
        ledger(db, m_b, kIn, 100, 120); // only a top-up: not listed
        ledger(db, m_a, kIn, 100, 120); // a bonus of 20 stays out
        // A checkout paid only in cash still lists the member, with the card figure 0.00 rather
        // than empty.
        checkout(db, m_a, kIn, 0, 0, 30);
        // Both the period figure and the last one are the 100 paid, though 120 was credited.
        QCOMPARE(statement(db, kBalance), QStringList{"A001 QICHUYUE= CHUZHIKAXF=0.00 ZCHONGZHI=100.00 QIMOYUE=100.00"});
    }

    void refundsArePaidOut()
    {
        Database &db = m_t->db();
        ledger(db, m_a, kBefore, 300, 300, 20);
        ledger(db, m_a, kIn, 150, 290, 20, QStringLiteral("会员退卡"));
        // In the period, before the refund, 10 is spent by card.
        checkout(db, m_a, kIn.addSecs(-60), 10);
        // The refund counts by what was paid out, 150, not the 290 credited: 300 − 10 − 150 = 140;
        // it is no top-up, so ZCHONGZHI stays empty.
        QCOMPARE(statement(db, kBalance), QStringList{"A001 QICHUYUE=300.00 CHUZHIKAXF=10.00 ZCHONGZHI= QIMOYUE=140.00"});
        // The refund row's 20 in vouchers leaves both voucher figures at 20.
        QCOMPARE(statement(db, kVouchers), QStringList{"A001 QICHUDAIJINQ=20.00 DAIJINQUANXF=0.00 ZDAIJQ= QIMODAIJQ=20.00"});
        // A refund before the period lowers the opening balance.
        ledger(db, m_b, kBefore, 100, 100);
        ledger(db, m_b, kBefore.addDays(1), 60, 100, 0, QStringLiteral("会员退卡"));
        checkout(db, m_b, kIn, 0, 0, 5);
        // 100 − 60 = 40 before the period; the in-period checkout is cash only, so the last figure
        // stays 40.
        QCOMPARE(statement(db, {QStringLiteral("QICHUYUE"), QStringLiteral("QIMOYUE")}, QStringLiteral("B002")),
                 QStringList{"B002 QICHUYUE=40.00 QIMOYUE=40.00"});
    }

    void transfersMoveBalances()
    {
        Database &db = m_t->db();
        ledger(db, m_a, kBefore, 200, 200, 30);
        transfer(db, m_a, m_b, kBefore.addDays(1), 20, 10); // before: the receiver has an opening from it alone
        transfer(db, m_a, m_b, kIn, 50, 5);
        checkout(db, m_a, kIn.addSecs(60), 10);
        checkout(db, m_b, kIn.addSecs(60), 15);
        // A: 200 less the 20 sent before gives 180, then less 10 spent and 50 sent in the period
        // gives 120. B: 20 received before, less 15 spent plus 50 received gives 55. Transfers
        // leave ZCHONGZHI empty.
        QCOMPARE(statement(db, kBalance), (QStringList{"A001 QICHUYUE=180.00 CHUZHIKAXF=10.00 ZCHONGZHI= QIMOYUE=120.00",
                                                       "B002 QICHUYUE=20.00 CHUZHIKAXF=15.00 ZCHONGZHI= QIMOYUE=55.00"}));
        // Vouchers move with them: A goes 30 − 10 = 20, then − 5 = 15; B goes 10, then + 5 = 15.
        QCOMPARE(statement(db, kVouchers), (QStringList{"A001 QICHUDAIJINQ=20.00 DAIJINQUANXF=0.00 ZDAIJQ= QIMODAIJQ=15.00",
                                                        "B002 QICHUDAIJINQ=10.00 DAIJINQUANXF=0.00 ZDAIJQ= QIMODAIJQ=15.00"}));
    }

    void exactCard_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QStringList>("listed");
        // The search trims blanks and ignores letter case but matches the whole card number. A0011
        // is added so that "A001" shows prefixes are not taken, and the quote and % rows show the
        // card is matched only as literal text.
        QTest::newRow("empty: everyone") << "" << QStringList{"A001", "A0011", "B002"};
        QTest::newRow("exact") << "A001" << QStringList{"A001"};
        QTest::newRow("letter case and blanks") << " a001 " << QStringList{"A001"};
        QTest::newRow("no contains") << "A00" << QStringList{};
        QTest::newRow("a quote is text") << "A001' OR '1'='1" << QStringList{};
        QTest::newRow("a pattern is text") << "A00%" << QStringList{};
    }
    void exactCard()
    {
        QFETCH(QString, card);
        Database &db = m_t->db();
        // A third member whose card number begins with A001.
        const qint64 c = addMember(db, QStringLiteral("王五"), QStringLiteral("A0011"));
        for (qint64 m : {m_a, m_b, c})
            checkout(db, m, kIn, 0, 0, 1);
        QStringList cards;
        // With no fields asked, the helper returns bare card numbers.
        for (const QString &row : statement(db, {}, card))
            cards << row;
        QTEST(cards, "listed");
    }

    // The statement of one card seeks the card-number index for the member (in the list and in the checkouts
    // summed) among thousands of members, before the table has statistics and after, on both engines.
    void oneCardSeeksTheCardIndex()
    {
        Database &db = m_t->db();
        // Adds 6000 members with card numbers K800001 to K806000 in one statement, so a scan of hy
        // costs enough for the planner to prefer an index.
        exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                                "INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, state, sfyinchang) "
                                "SELECT '会员' || i, 'K' || CAST(800000 + i AS varchar(50)), 'hy', '', 0, 0 FROM n"));
        checkout(db, m_a, kIn, 3);
        // The ( |$) tail keeps the pattern off other tables whose names begin with hy, such as
        // hychongmoney.
        const QRegularExpression scan(db.backend() == Backend::Sqlite ? QStringLiteral("\\bSCAN hy( |$)") : QStringLiteral("Seq Scan on hy( |$)"),
                                      QRegularExpression::MultilineOption);
        // A lower-case card number, as in the exactCard data.
        const BuiltQuery q = MemberStatement::query(db, kIn.date(), kIn.date(), QStringLiteral("a001"));
        // The plan is read once without statistics and once after ANALYZE, since either state can
        // change the plan chosen.
        for (const bool analysed : {false, true}) {
            if (analysed)
                exec(db, QStringLiteral("ANALYZE hy"));
            const QString plan = db.queryPlan(q.sql, q.params);
            // SQLite may seek the list's card-number order index instead of the unique one: a seek all the same.
            const bool seeks =
                db.backend() == Backend::Postgres
                    ? plan.contains(u"ux_hy_cardno")
                    : QRegularExpression(QStringLiteral("SEARCH hy USING (COVERING )?INDEX (ux_hy_cardno|ix_hy_order_cardno) \\(cardno="))
                          .match(plan)
                          .hasMatch();
            QVERIFY2(seeks && !scan.match(plan).hasMatch(), qPrintable(plan));
        }
        // The same query still returns A001 on the larger table.
        QCOMPARE(statement(db, {}, QStringLiteral("a001")), QStringList{QStringLiteral("A001")});
    }

private:
    // Recreated in init and reset in cleanup, so each test starts from its own database.
    std::unique_ptr<TestDatabase> m_t;
    qint64 m_a = 0;
    qint64 m_b = 0;
};

QTEST_MAIN(TestMemberStatement)
#include "tst_memberstatement.moc"
