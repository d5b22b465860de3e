#include "core/listmodel.h"
#include "core/schema.h"
#include "core/money.h"
#include "support/testdatabase.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using hy::Money;
using hy::SqlListModel;
using Kind = SqlListModel::Kind;
using Footer = SqlListModel::Footer;

namespace {

const QString kMembers = QStringLiteral("SELECT id, cardno, mingcheng, dianhua, ye, bkriqi FROM hy");

QVector<SqlListModel::ColumnSpec> memberColumns()
{
    return {{QStringLiteral("cardno"), QStringLiteral("会员卡号"), Kind::Text, Footer::Count},
            {QStringLiteral("mingcheng"), QStringLiteral("会员姓名"), Kind::Text, Footer::Caption},
            {QStringLiteral("ye"), QStringLiteral("余额"), Kind::Money, Footer::Sum},
            {QStringLiteral("bkriqi"), QStringLiteral("办卡日期"), Kind::Date}};
}

void addMember(hy::Database &db, const QString &card, const QString &name, Money balance, const QString &phone = {},
               const QDateTime &issued = QDateTime(QDate(2024, 3, 5), QTime(14, 30)))
{
    hy::exec(db, QStringLiteral("INSERT INTO hy (cardno, mingcheng, ye, dianhua, bkriqi, cardkindno, jifen) VALUES (:c, :n, :y, :d, :b, 0, 0)"),
             {{":c", card}, {":n", name}, {":y", balance.toDb()}, {":d", phone}, {":b", db.toDb(issued)}});
}

} // namespace

class TestListModel : public QObject {
    Q_OBJECT
private slots:
    void init() { m_db = std::make_unique<hy::test::TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    // A few thousand rows arrive a page at a time; the footer covers all of them from the start.
    void fetchesLazily()
    {
        auto &db = m_db->db();
        hy::runInTransaction(db, [&] {
            for (int i = 1; i <= 3000; ++i)
                addMember(db, QStringLiteral("C%1").arg(i, 5, 10, QChar(u'0')), QStringLiteral("会员%1").arg(i), Money::fromUnits(i * 100));
        });
        SqlListModel model(db);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setQuery(kMembers, {}, memberColumns(), QStringLiteral("id"));
        QCOMPARE(model.rowCount(), SqlListModel::kDefaultPageSize);
        QCOMPARE(model.totalRows(), 3000);
        QVERIFY(model.canFetchMore({}));
        // Sum of i * 0.01 for i = 1..3000, exact.
        QCOMPARE(model.footerText(2), QStringLiteral("45015.00"));
        QCOMPARE(model.footerText(0), QStringLiteral("3000"));
        QCOMPARE(model.footerText(1), QStringLiteral("合计："));
        int pages = 1;
        while (model.canFetchMore({})) {
            model.fetchMore({});
            ++pages;
        }
        QCOMPARE(model.rowCount(), 3000);
        QCOMPARE(pages, 12); // 11 full pages and one of 184 rows
        QCOMPARE(model.data(model.index(2999, 0)).toString(), QStringLiteral("C03000"));
        QCOMPARE(model.value(2999, QStringLiteral("ID")).toLongLong(), model.value(0, QStringLiteral("id")).toLongLong() + 2999);
        QCOMPARE(model.findRow(QStringLiteral("cardno"), QStringLiteral("C01500")), 1499);

        int seen = 0;
        Money sum;
        model.forEachRow([&](const QVariantList &values) {
            ++seen;
            sum += Money::fromDb(values.at(2));
        });
        QCOMPARE(seen, 3000);
        QCOMPARE(sum.toString(2), QStringLiteral("45015.00"));
    }

    void shownTexts()
    {
        auto &db = m_db->db();
        addMember(db, QStringLiteral("A1"), QStringLiteral("张三"), Money::parse(u"12.5").value());
        hy::exec(db, QStringLiteral("INSERT INTO hy (cardno, mingcheng, cardkindno, jifen) VALUES ('A2', '李四', 0, 25000)"));
        SqlListModel model(db);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setQuery(QStringLiteral("SELECT id, cardno, ye, jifen, bkriqi, bkriqi AS bktime, iscc FROM hy"), {},
                       {{QStringLiteral("cardno"), QStringLiteral("卡号")},
                        {QStringLiteral("ye"), QStringLiteral("余额"), Kind::Money},
                        {QStringLiteral("jifen"), QStringLiteral("积分"), Kind::Points},
                        {QStringLiteral("bkriqi"), QStringLiteral("日期"), Kind::Date},
                        {QStringLiteral("bktime"), QStringLiteral("时间"), Kind::DateTime}},
                       QStringLiteral("id"));
        QCOMPARE(model.rowCount(), 2);
        auto text = [&](int r, int c) { return model.data(model.index(r, c)).toString(); };
        QCOMPARE(text(0, 1), QStringLiteral("12.50"));
        QCOMPARE(text(0, 3), QStringLiteral("2024-03-05"));
        QCOMPARE(text(0, 4), QStringLiteral("2024-03-05 14:30:00"));
        QCOMPARE(text(1, 1), QStringLiteral("0.00")); // no balance yet
        QCOMPARE(text(1, 2), QStringLiteral("2.5"));
        QCOMPARE(text(1, 3), QString());
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("卡号"));
        QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
        QVERIFY(!model.hasFooter());
        QCOMPARE(model.footerText(0), QString());
    }

    void quickFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QStringList>("cards");
        const QStringList all{"K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8"};
        QTest::newRow("quote") << "o'n" << true << QStringList{"K1"};
        QTest::newRow("percent is literal") << "50%" << true << QStringList{"K2"};
        QTest::newRow("underscore is literal") << "a_b" << true << QStringList{"K4"};
        QTest::newRow("backslash is literal") << "c\\d" << true << QStringList{"K6"};
        QTest::newRow("letter case ignored") << "ZHANG" << true << QStringList{"K7"};
        QTest::newRow("trimmed") << "  张三  " << true << QStringList{"K8"};
        QTest::newRow("card column") << "k3" << true << QStringList{"K3"};
        QTest::newRow("hidden text field") << "1390000" << true << QStringList{"K5"};
        QTest::newRow("blank removes") << "   " << false << all;
        QTest::newRow("no match leaves unfiltered") << "不存在" << false << all;
        QTest::newRow("dates are not searched") << "2024-03" << false << all;
        QTest::newRow("money is not searched") << "7.25" << false << all;
    }
    void quickFilter()
    {
        QFETCH(QString, typed);
        QFETCH(bool, applied);
        QFETCH(QStringList, cards);
        auto &db = m_db->db();
        addMember(db, "K1", "O'Neil", Money::fromYuan(1));
        addMember(db, "K2", "50%折扣", Money::fromYuan(2));
        addMember(db, "K3", "500元", Money::fromYuan(3));
        addMember(db, "K4", "a_b", Money::fromYuan(4));
        addMember(db, "K5", "axb", Money::parse(u"7.25").value(), "13900001111");
        addMember(db, "K6", "c\\d", Money::fromYuan(6));
        addMember(db, "K7", "Zhang San", Money::fromYuan(7));
        addMember(db, "K8", "张三", Money::fromYuan(8));
        SqlListModel model(db);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setQuery(kMembers, {}, memberColumns(), QStringLiteral("id"));
        model.setQuickFilter(QStringLiteral("K"));
        QCOMPARE(model.setQuickFilter(typed), applied);
        QCOMPARE(model.quickFilter(), applied ? typed.trimmed() : QString());
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r)
            shown << model.value(r, QStringLiteral("cardno")).toString();
        QCOMPARE(shown, cards);
        QCOMPARE(model.totalRows(), int(cards.size()));
        QCOMPARE(model.footerText(0), QString::number(cards.size()));
        // The filter stays over a reload and goes with a new query.
        model.reload();
        QCOMPARE(model.rowCount(), int(cards.size()));
        model.setQuery(kMembers, {}, memberColumns(), QStringLiteral("id"));
        QCOMPARE(model.rowCount(), 8);
        QCOMPARE(model.quickFilter(), QString());
    }

    // The filter row: per column, AND-combined, and a text found in no row shows no row.
    void columnFilters()
    {
        auto &db = m_db->db();
        addMember(db, "F1", "100%纯", Money::parse(u"12.5").value(), {}, QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
        addMember(db, "F2", "1000", Money::parse(u"12.5").value(), {}, QDateTime(QDate(2024, 4, 1), QTime(9, 0)));
        addMember(db, "F3", "Abc", Money::fromYuan(30), {}, QDateTime(QDate(2024, 3, 20), QTime(23, 59)));
        SqlListModel model(db);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setQuery(kMembers, {}, memberColumns(), QStringLiteral("id"));
        auto cards = [&] {
            QStringList c;
            for (int r = 0; r < model.rowCount(); ++r)
                c << model.value(r, QStringLiteral("cardno")).toString();
            return c;
        };
        model.setColumnFilter(1, QStringLiteral("100%"));
        QCOMPARE(cards(), QStringList{"F1"});
        model.setColumnFilter(1, QStringLiteral("  "));
        QCOMPARE(cards(), (QStringList{"F1", "F2", "F3"}));
        model.setColumnFilter(2, QStringLiteral("12.50"));
        QCOMPARE(cards(), (QStringList{"F1", "F2"}));
        QCOMPARE(model.footerText(2), QStringLiteral("25.00"));
        model.setColumnFilter(3, QStringLiteral("2024-03"));
        QCOMPARE(cards(), QStringList{"F1"});
        model.setColumnFilter(2, QStringLiteral("abc")); // not an amount
        QCOMPARE(cards(), QStringList());
        QCOMPARE(model.footerText(0), QStringLiteral("0"));
        model.setColumnFilter(2, {});
        model.setColumnFilter(3, {});
        model.setColumnFilter(1, QStringLiteral("ABC"));
        QCOMPARE(cards(), QStringList{"F3"});
        // The quick filter narrows further; found in none of these rows, it leaves them as they are.
        QVERIFY(!model.setQuickFilter(QStringLiteral("F1")));
        QCOMPARE(cards(), QStringList{"F3"});
        model.clearColumnFilters();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnFilter(1), QString());
    }

    // Sums follow the filter and stay exact where binary fractions would drift.
    void footersExact()
    {
        auto &db = m_db->db();
        hy::runInTransaction(db, [&] {
            for (int i = 0; i < 700; ++i)
                addMember(db, QStringLiteral("S%1").arg(i), i % 2 ? QStringLiteral("单") : QStringLiteral("双"), Money::parse(u"0.1").value());
            addMember(db, "NEG", "单", -Money::parse(u"0.3").value());
        });
        SqlListModel model(db);
        model.setPageSize(50);
        model.setQuery(kMembers + QStringLiteral(" WHERE cardno <> :skip"), {{":skip", QStringLiteral("S0")}}, memberColumns(), QStringLiteral("id"));
        QCOMPARE(model.rowCount(), 50);
        QCOMPARE(model.footerText(2), QStringLiteral("69.60")); // 699 × 0.1 − 0.3
        QVERIFY(model.setQuickFilter(QStringLiteral("单")));
        QCOMPARE(model.footerText(0), QStringLiteral("351"));
        QCOMPARE(model.footerText(2), QStringLiteral("34.70")); // 350 × 0.1 − 0.3
        // Without a caption column, the first footer cell names the row.
        auto cols = memberColumns();
        cols[0].footer = Footer::None;
        cols[1].footer = Footer::None;
        model.setQuery(kMembers, {}, cols, QStringLiteral("id"));
        QCOMPARE(model.footerText(0), QStringLiteral("合计："));
        QCOMPARE(model.footerText(1), QString());
    }

    // Footers over a list that joins a name to each row (sale lines with their product's name): the count and
    // the sums are those of the lines themselves, a line without its product included, whatever the engine
    // leaves out of the pass that sums them; also filtered by the joined name and over a union.
    void footersOverJoinedList_data()
    {
        QTest::addColumn<bool>("asUnion");
        QTest::addColumn<QString>("quickFilter");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("amounts");
        QTest::addColumn<QString>("commissions");
        QTest::newRow("all lines") << false << ""
                                   << "7"
                                   << "107.65"
                                   << "3.53";
        QTest::newRow("filtered by the joined name") << false << "洗发"
                                                     << "2"
                                                     << "12.54"
                                                     << "1.00";
        QTest::newRow("union of two branches") << true << ""
                                               << "7"
                                               << "107.65"
                                               << "3.53";
        QTest::newRow("union, filtered") << true << "洗发"
                                         << "2"
                                         << "12.54"
                                         << "1.00";
    }
    void footersOverJoinedList()
    {
        QFETCH(bool, asUnion);
        QFETCH(QString, quickFilter);
        QFETCH(QString, count);
        QFETCH(QString, amounts);
        QFETCH(QString, commissions);
        auto &db = m_db->db();
        const qint64 wash = hy::insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng) VALUES ('洗发')"));
        const qint64 cut = hy::insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng) VALUES ('剪发')"));
        // The sums may be read from an index of the lines rather than the lines: rows without a goods key or
        // an amount are counted there too.
        const QVariant none(QMetaType(QMetaType::LongLong));
        const struct {
            qint64 product;     // 0: a product no longer there; -1: none written
            const char *amount; // nullptr: none written
            const char *commission;
        } lines[] = {{wash, "12.34", "0.99"}, {cut, "0.10", "0.01"}, {wash, "0.20", "0.01"}, {0, "-5.00", "-1.00"},
                     {cut, "100.01", "3.02"}, {-1, "0.00", "0.30"},  {cut, nullptr, "0.20"}};
        auto cents = [&](const char *text) { return text ? Money::parse(QString::fromLatin1(text))->toDb() : none; };
        int pid = 0;
        for (const auto &l : lines)
            hy::exec(db, QStringLiteral("INSERT INTO xsc (pid, spbianhao, jine, zytc) VALUES (:p, :s, :j, :t)"),
                     {{":p", ++pid},
                      {":s", l.product < 0 ? none : QVariant(l.product ? l.product : 9999)},
                      {":j", cents(l.amount)},
                      {":t", cents(l.commission)}});
        const QString branch = QStringLiteral("SELECT c.id, c.pid, s.mingcheng, c.jine, c.zytc FROM xsc c LEFT JOIN sp s ON s.id = c.spbianhao");
        const QString sql = asUnion ? branch + QStringLiteral(" WHERE c.pid <= 2 UNION ALL ") + branch + QStringLiteral(" WHERE c.pid > 2") : branch;
        const QVector<SqlListModel::ColumnSpec> columns = {{QStringLiteral("id"), QStringLiteral("编号"), Kind::Integer, Footer::Count},
                                                           {QStringLiteral("mingcheng"), QStringLiteral("商品名称")},
                                                           {QStringLiteral("jine"), QStringLiteral("金额"), Kind::Money, Footer::Sum},
                                                           {QStringLiteral("zytc"), QStringLiteral("提成"), Kind::Money, Footer::Sum}};
        SqlListModel model(db);
        model.setPageSize(2);
        model.setQuery(sql, {}, columns, QStringLiteral("id DESC"));
        QCOMPARE(model.branchCount(), asUnion ? 2 : 0);
        if (!quickFilter.isEmpty())
            QVERIFY(model.setQuickFilter(quickFilter));
        QCOMPARE(model.footerText(0), count);
        QCOMPARE(model.footerText(2), amounts);
        QCOMPARE(model.footerText(3), commissions);
        QCOMPARE(model.totalRows(), count.toInt());
    }

    // Pages by key: every row once, in the order of the same SELECT written out, across page edges that fall
    // inside runs of equal sort keys and of NULLs (each engine puts NULL at its own end).
    void keysetPaging_data()
    {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("handOrder");
        QTest::newRow("duplicate names") << "mingcheng"
                                         << "mingcheng, id";
        QTest::newRow("duplicate names, down") << "mingcheng DESC"
                                               << "mingcheng DESC, id";
        QTest::newRow("nullable phone") << "dianhua ASC"
                                        << "dianhua ASC, id";
        QTest::newRow("nullable phone, down, id down") << "dianhua DESC, id DESC"
                                                       << "dianhua DESC, id DESC";
        QTest::newRow("two keys with nulls") << "dianhua, mingcheng DESC"
                                             << "dianhua, mingcheng DESC, id";
        QTest::newRow("money") << "ye DESC"
                               << "ye DESC, id";
        QTest::newRow("name and id, both up") << "mingcheng ASC, id ASC"
                                              << "mingcheng ASC, id ASC";
        QTest::newRow("two keys with nulls, all down") << "dianhua DESC, mingcheng DESC, id DESC"
                                                       << "dianhua DESC, mingcheng DESC, id DESC";
    }
    void keysetPaging()
    {
        QFETCH(QString, orderBy);
        QFETCH(QString, handOrder);
        auto &db = m_db->db();
        hy::runInTransaction(db, [&] {
            for (int i = 0; i < 90; ++i) {
                addMember(db, QStringLiteral("P%1").arg(i), QStringLiteral("名%1").arg(i % 4), Money::fromYuan(i % 3));
                if (i % 5 != 0)
                    hy::exec(db, QStringLiteral("UPDATE hy SET dianhua = :d WHERE cardno = :c"),
                             {{":d", QStringLiteral("139%1").arg(i % 2)}, {":c", QStringLiteral("P%1").arg(i)}});
                else
                    hy::exec(db, QStringLiteral("UPDATE hy SET dianhua = NULL WHERE cardno = :c"), {{":c", QStringLiteral("P%1").arg(i)}});
            }
        });
        QStringList expected;
        hy::Query hand(db, kMembers + QStringLiteral(" WHERE cardno <> :skip ORDER BY ") + handOrder, {{":skip", QStringLiteral("P7")}});
        hand.exec();
        while (hand.next())
            expected << hand.value(1).toString();
        QCOMPARE(expected.size(), 89);

        SqlListModel model(db);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setPageSize(7);
        model.setQuery(kMembers + QStringLiteral(" WHERE cardno <> :skip"), {{":skip", QStringLiteral("P7")}}, memberColumns(), orderBy);
        QVERIFY(model.pagesByKey());
        while (model.canFetchMore({}))
            model.fetchMore({});
        QStringList paged;
        for (int r = 0; r < model.rowCount(); ++r)
            paged << model.value(r, QStringLiteral("cardno")).toString();
        QCOMPARE(paged, expected);
        QStringList once;
        model.forEachRow([&](const QVariantList &values) { once << values.at(0).toString(); });
        QCOMPARE(once, expected);

        // A located row sits at its place in that order, with only the rows around it fetched, and the rows
        // between arrive as they are shown, from either side; a reload at a row likewise, without the first page
        // unless the row lies within it (then the rows before it are the first page's).
        for (const auto &[target, reloadingAt] :
             {std::pair{60, false}, {88, false}, {30, false}, {60, true}, {88, true}, {30, true}, {7, true}, {3, true}, {0, true}}) {
            int at = -1;
            if (reloadingAt) {
                at = model.reloadAt(QStringLiteral("cardno"), expected[target]);
                // (The model tester reads the first row after every reset; the rows up to the located one stay
                // unread.)
                for (int r = 0; r < target; ++r)
                    QCOMPARE(model.isRowFetched(r), target < 7 || r < 7);
                for (int r = target; r < qMin(target + 8, 89); ++r)
                    QVERIFY(model.isRowFetched(r));
            } else {
                model.reload();
                at = model.locateRow(QStringLiteral("cardno"), expected[target]);
            }
            QCOMPARE(at, target);
            QVERIFY2(model.fetchedRows() <= 7 + 1 + 7, qPrintable(QString::number(model.fetchedRows())));
            QCOMPARE(model.value(at, QStringLiteral("cardno")).toString(), expected[target]);
            for (const int r : {target - 1, target - 9, 11, target + 3})
                if (r >= 0 && r < model.rowCount())
                    QCOMPARE(model.data(model.index(r, 0)).toString(), expected[r]);
            while (model.canFetchMore({}))
                model.fetchMore({});
            QStringList all;
            for (int r = 0; r < model.rowCount(); ++r)
                all << model.data(model.index(r, 0)).toString();
            QCOMPARE(all, expected);
        }
        QCOMPARE(model.locateRow(QStringLiteral("cardno"), QStringLiteral("P7")), -1); // outside the query
        QCOMPARE(model.locateRow(QStringLiteral("cardno"), QStringLiteral("无")), -1);
        // A reload at a row the query lacks starts at the top, as a reload does.
        QCOMPARE(model.reloadAt(QStringLiteral("cardno"), QStringLiteral("P7")), -1);
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(model.data(model.index(0, 0)).toString(), expected[0]);
    }

    // Which statements page per branch: a UNION ALL of SELECTs at the top level only.
    void unionBranches_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("branches");
        QTest::newRow("one select") << "SELECT id FROM hy" << QStringList{};
        QTest::newRow("three branches, any case") << "SELECT 1 AS k FROM hy UNION ALL SELECT 2 FROM xs union   all SELECT 3 FROM zy"
                                                  << QStringList{"SELECT 1 AS k FROM hy", "SELECT 2 FROM xs", "SELECT 3 FROM zy"};
        QTest::newRow("union inside a subquery stays") << "SELECT a.k FROM (SELECT 1 AS k UNION ALL SELECT 2) a UNION ALL SELECT 3"
                                                       << QStringList{"SELECT a.k FROM (SELECT 1 AS k UNION ALL SELECT 2) a", "SELECT 3"};
        QTest::newRow("quoted text") << "SELECT 'x UNION ALL y' AS t, \"UNION ALL\" FROM hy" << QStringList{};
        QTest::newRow("union removes duplicates") << "SELECT id FROM hy UNION SELECT id FROM xs" << QStringList{};
        QTest::newRow("union all, then union") << "SELECT id FROM hy UNION ALL SELECT id FROM xs UNION SELECT id FROM zy" << QStringList{};
        QTest::newRow("except") << "SELECT id FROM hy UNION ALL SELECT id FROM xs EXCEPT SELECT id FROM zy" << QStringList{};
        QTest::newRow("with") << "WITH a AS (SELECT 1 AS k) SELECT k FROM a UNION ALL SELECT 2" << QStringList{};
        QTest::newRow("order over the whole") << "SELECT id FROM hy UNION ALL SELECT id FROM xs ORDER BY 1" << QStringList{};
        QTest::newRow("names holding the words") << "SELECT union_all, xunion FROM t1 UNION ALL SELECT a, b FROM t2"
                                                 << QStringList{"SELECT union_all, xunion FROM t1", "SELECT a, b FROM t2"};
    }
    void unionBranches()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, branches);
        QCOMPARE(SqlListModel::unionBranches(sql), branches);
    }

    // A UNION ALL pages per branch and merges; the same statement wrapped as one SELECT pages as a whole.
    // Both give the same rows in the same order across page and branch edges, with equal sort keys and
    // NULLs, both ways, sorted by a title, filtered, located and summed.
    void unionPagedPerBranch_data()
    {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<int>("sortColumn"); // -1: the declared order only
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("quickFilter");
        QTest::addColumn<QString>("balanceFilter"); // the grid's filter row on 余额
        QTest::newRow("names, ties across branches") << "mingcheng, src, id" << -1 << false << ""
                                                     << "";
        QTest::newRow("names down") << "mingcheng DESC, src DESC, id DESC" << -1 << false << ""
                                    << "";
        QTest::newRow("phones with nulls") << "dianhua, src, id" << -1 << false << ""
                                           << "";
        QTest::newRow("phones with nulls, down") << "dianhua DESC, src, id DESC" << -1 << false << ""
                                                 << "";
        QTest::newRow("sorted by the balance title") << "src, id" << 2 << false << ""
                                                     << "";
        QTest::newRow("sorted by the phone title, down") << "src, id" << 3 << true << ""
                                                         << "";
        QTest::newRow("quick filter") << "mingcheng, src, id" << -1 << false << "名1"
                                      << "";
        QTest::newRow("filter row") << "dianhua DESC, src, id" << -1 << false << ""
                                    << "2";
    }
    void unionPagedPerBranch()
    {
        QFETCH(QString, orderBy);
        QFETCH(int, sortColumn);
        QFETCH(bool, descending);
        QFETCH(QString, quickFilter);
        QFETCH(QString, balanceFilter);
        auto &db = m_db->db();
        hy::runInTransaction(db, [&] {
            for (int i = 0; i < 40; ++i) {
                addMember(db, QStringLiteral("U%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("名%1").arg(i % 3), Money::fromYuan(i % 4),
                          i % 4 == 1 ? QString() : QStringLiteral("138%1").arg(i % 5));
                if (i % 4 == 1)
                    hy::exec(db, QStringLiteral("UPDATE hy SET dianhua = NULL WHERE cardno = :c"),
                             {{":c", QStringLiteral("U%1").arg(i, 2, 10, QChar(u'0'))}});
            }
        });
        // A member may come from several branches; (src, id) is unique.
        const QString branch =
            QStringLiteral("SELECT CAST(%1 AS INTEGER) AS src, id, CAST('%1' AS TEXT) || cardno AS rk, cardno, mingcheng, ye, dianhua FROM hy "
                           "WHERE %2");
        const QString unionSql = branch.arg(1).arg(QStringLiteral("ye >= :y")) + QStringLiteral(" UNION ALL ")
                                 + branch.arg(2).arg(QStringLiteral("mingcheng = :n")) + QStringLiteral(" UNION ALL ")
                                 + branch.arg(3).arg(QStringLiteral("dianhua IS NULL OR cardno < :c"));
        const hy::Params params{{":y", Money::fromYuan(2).toDb()}, {":n", QStringLiteral("名1")}, {":c", QStringLiteral("U08")}};
        const QVector<SqlListModel::ColumnSpec> columns = {{QStringLiteral("rk"), QStringLiteral("键"), Kind::Text, Footer::Count},
                                                           {QStringLiteral("mingcheng"), QStringLiteral("会员姓名")},
                                                           {QStringLiteral("ye"), QStringLiteral("余额"), Kind::Money, Footer::Sum},
                                                           {QStringLiteral("dianhua"), QStringLiteral("电话")}};
        auto load = [&](SqlListModel &m, const QString &sql) {
            m.setPageSize(5);
            m.setQuery(sql, params, columns, orderBy);
            if (sortColumn >= 0)
                m.sort(sortColumn, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            if (!quickFilter.isEmpty())
                QVERIFY(m.setQuickFilter(quickFilter));
            if (!balanceFilter.isEmpty())
                m.setColumnFilter(2, balanceFilter);
        };
        SqlListModel split(db), whole(db);
        QAbstractItemModelTester tester(&split, QAbstractItemModelTester::FailureReportingMode::QtTest);
        load(split, unionSql);
        load(whole, QStringLiteral("SELECT * FROM (") + unionSql + QStringLiteral(") u"));
        QCOMPARE(split.branchCount(), 3);
        QCOMPARE(whole.branchCount(), 0);
        QVERIFY(whole.pagesByKey());
        auto allRows = [](SqlListModel &m) {
            while (m.canFetchMore({}))
                m.fetchMore({});
            QStringList keys;
            for (int r = 0; r < m.rowCount(); ++r)
                keys << m.data(m.index(r, 0)).toString();
            return keys;
        };
        const QStringList expected = allRows(whole);
        QVERIFY2(expected.size() > 10, qPrintable(QString::number(expected.size())));
        QCOMPARE(allRows(split), expected);
        for (int c = 0; c < columns.size(); ++c)
            QCOMPARE(split.footerText(c), whole.footerText(c));
        QCOMPARE(split.totalRows(), int(expected.size()));
        for (const qsizetype target : {expected.size() - 1, expected.size() / 2, qsizetype(6)}) {
            split.reload();
            QCOMPARE(split.locateRow(QStringLiteral("rk"), expected[target]), int(target));
            QCOMPARE(allRows(split), expected);
        }
        QCOMPARE(split.locateRow(QStringLiteral("rk"), QStringLiteral("9U00")), -1);
    }

    // Locating a member on a long list asks for its position; the quick filter narrows what counts.
    void locateWithoutLoading()
    {
        auto &db = m_db->db();
        hy::runInTransaction(db, [&] {
            for (int i = 1; i <= 3000; ++i)
                addMember(db, QStringLiteral("L%1").arg(i, 5, 10, QChar(u'0')), i % 2 ? QStringLiteral("单") : QStringLiteral("双"),
                          Money::fromUnits(i));
        });
        SqlListModel model(db);
        model.setPageSize(50);
        model.setQuery(kMembers, {}, memberColumns(), QStringLiteral("cardno DESC"));
        QCOMPARE(model.locateRow(QStringLiteral("cardno"), QStringLiteral("L00001")), 2999);
        QCOMPARE(model.rowCount(), 3000);
        QVERIFY(model.fetchedRows() <= 101);
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(model.data(model.index(1500, 0)).toString(), QStringLiteral("L01500")); // far from both edges
        QCOMPARE(model.data(model.index(2998, 0)).toString(), QStringLiteral("L00002"));
        QVERIFY(model.setQuickFilter(QStringLiteral("双")));
        QCOMPARE(model.locateRow(QStringLiteral("cardno"), QStringLiteral("L00002")), 1499);
        QCOMPARE(model.locateRow(QStringLiteral("cardno"), QStringLiteral("L00003")), -1);
        QCOMPARE(model.footerText(0), QStringLiteral("1500"));
    }

    // The counts that place a located row in the member list's sorted order each read one index alone, both
    // ways, on both engines: on PostgreSQL a row value over the sort column and id, over an index of the listed
    // members only (no state to look at); on SQLite the column's range and, apart, the run of its equal values
    // by id, which seeks both columns rather than reading the whole run.
    void locatingCountSeeksAnIndex_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("op");
        for (const char *col : {"mingcheng", "cardno", "jifen", "ye", "dizhi", "area", "buyfirst", "DaiJQ"})
            for (const char *op : {"<", ">"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(col), QLatin1String(op))))
                    << QString::fromLatin1(col) << QString::fromLatin1(op);
    }
    void locatingCountSeeksAnIndex()
    {
        QFETCH(QString, column);
        QFETCH(QString, op);
        auto &db = m_db->db();
        addMember(db, QStringLiteral("C1"), QStringLiteral("名"), Money::fromYuan(1));
        const bool pg = db.backend() == hy::Backend::Postgres;
        if (pg) {
            // Members enough, a third of them deleted (state 2), that an index of the listed ones is no longer
            // worth less than its condition, vacuumed as a server does (committed synchronously, so the vacuum
            // can mark them visible to all). Still few: reading the table would cost less whatever the indexes,
            // so that way is ruled out; the benchmark shows the planner's own choice at a shop's size.
            hy::exec(db, QStringLiteral("SET synchronous_commit = on"));
            hy::exec(db, QStringLiteral("INSERT INTO hy (cardno, mingcheng, ye, jifen, dizhi, area, buyfirst, DaiJQ, state, cardkindno) "
                                        "SELECT 'G' || g, 'n' || g, g, g, 'd' || g, 'a' || (g % 7), TIMESTAMP '2020-01-01' + g * INTERVAL '1 day', "
                                        "g, g % 3, 0 FROM generate_series(1, 2000) g"));
            hy::exec(db, QStringLiteral("VACUUM ANALYZE hy"));
            hy::exec(db, QStringLiteral("SET enable_seqscan = off"));
        }
        const QString from = QStringLiteral("SELECT COUNT(*) FROM (SELECT id, %1, state FROM hy WHERE %2) hyq WHERE ")
                                 .arg(column, QLatin1String(hy::schema::kListedMembers));
        const QStringList ranges = pg ? QStringList{QStringLiteral("(hyq.%1, hyq.id) %2 (:v, :id)")}
                                      : QStringList{QStringLiteral("hyq.%1 %2 :v"), QStringLiteral("hyq.%1 = :v AND hyq.id %2 :id")};
        const bool text = column == u"mingcheng" || column == u"cardno" || column == u"dizhi" || column == u"area";
        const QVariant v = text                    ? QVariant(QStringLiteral("名"))
                           : column == u"buyfirst" ? db.toDb(QDateTime(QDate(2024, 1, 1), QTime(0, 0)))
                                                   : QVariant(1);
        const QString index = (pg ? QStringLiteral("ix_hy_list_") : QStringLiteral("ix_hy_order_")) + column.toLower();
        QStringList plans;
        for (const QString &range : ranges) {
            const QString condition = range.arg(column, op);
            hy::Params params{{":v", v}};
            if (condition.contains(u":id"))
                params.insert(QStringLiteral(":id"), 1);
            plans << db.queryPlan(from + condition, params);
        }
        if (pg)
            hy::exec(db, QStringLiteral("RESET enable_seqscan"));
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            const QString condition = ranges[i].arg(column, op);
            const QString &plan = plans[i];
            QVERIFY2(plan.contains(index), qPrintable(plan));
            if (pg)
                QVERIFY2(plan.contains(u"Index Only Scan") && !plan.contains(u"Filter"), qPrintable(plan));
            else
                QVERIFY2(plan.contains(u"COVERING INDEX"), qPrintable(plan));
            if (!pg && condition.contains(u":id"))
                QVERIFY2(plan.contains(QStringLiteral("%1=? AND id%2?").arg(column, op)), qPrintable(plan));
        }
    }

    // Footers are off the first screen's path: computed from the event loop after a load (or when asked).
    void footersAfterFirstScreen()
    {
        auto &db = m_db->db();
        for (int i = 1; i <= 5; ++i)
            addMember(db, QStringLiteral("D%1").arg(i), QStringLiteral("名"), Money::fromYuan(i));
        SqlListModel model(db);
        QSignalSpy ready(&model, &SqlListModel::footersChanged);
        model.setPageSize(2);
        model.setQuery(kMembers, {}, memberColumns(), QStringLiteral("id"));
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(!model.footersReady());
        QVERIFY(ready.wait(1000));
        QVERIFY(model.footersReady());
        QCOMPARE(model.footerText(2), QStringLiteral("15.00"));
        QCOMPARE(model.totalRows(), 5);
        // A reload starts over; asking first computes at once, and the late signal still comes.
        hy::exec(db, QStringLiteral("UPDATE hy SET ye = 0 WHERE cardno = 'D5'"));
        model.reload();
        QVERIFY(!model.footersReady());
        QCOMPARE(model.footerText(2), QStringLiteral("10.00"));
        QVERIFY(ready.wait(1000));
        QCOMPARE(ready.count(), 2);
    }

    // Setting the same statement text again with other values (another head's lines) asks the engine
    // nothing first and runs the kept page statement: nothing is prepared. Another text, other value types or
    // a reopened database ask for the fields again; the rows are right each time.
    void sameStatementAgainRunsThePageOnly()
    {
        auto &db = m_db->db();
        for (int i = 1; i <= 6; ++i)
            addMember(db, QStringLiteral("E%1").arg(i), i <= 4 ? QStringLiteral("甲") : QStringLiteral("乙"), Money::fromYuan(i));
        const QString byName = kMembers + QStringLiteral(" WHERE mingcheng = :n");
        SqlListModel model(db);
        auto prepared = [&](const QString &sql, const hy::Params &params) {
            const int before = db.statementsPrepared();
            model.setQuery(sql, params, memberColumns(), QStringLiteral("id"));
            return db.statementsPrepared() - before;
        };
        QCOMPARE(prepared(byName, {{":n", QStringLiteral("甲")}}), 2); // the fields, the page
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(prepared(byName, {{":n", QStringLiteral("乙")}}), 0);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("E6"));
        QCOMPARE(model.value(0, QStringLiteral("mingcheng")).toString(), QStringLiteral("乙"));
        QCOMPARE(prepared(byName, {{":n", 5}}), 1); // the fields again; the page statement is the same
        QCOMPARE(model.rowCount(), 0);
        const QString byBalance = kMembers + QStringLiteral(" WHERE ye >= :y");
        QCOMPARE(prepared(byBalance, {{":y", Money::fromYuan(5).toDb()}}), 2);
        QCOMPARE(model.rowCount(), 2);
        emit db.reopened(); // the list reloads its page at once
        QCOMPARE(prepared(byBalance, {{":y", Money::fromYuan(3).toDb()}}), 1);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.footerText(2), QStringLiteral("18.00"));
    }

    void badQueryThrows()
    {
        SqlListModel model(m_db->db());
        QVERIFY_THROWS_EXCEPTION(hy::DbError, model.setQuery(QStringLiteral("SELECT nosuch FROM hy"), {}, memberColumns()));
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.canFetchMore({}));
    }

private:
    std::unique_ptr<hy::test::TestDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestListModel)
#include "tst_listmodel.moc"
