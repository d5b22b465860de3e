/*
 * Checks the member record viewers against a new test database for each test function. A test
 * inserts rows through helpers or raw SQL, opens a viewer on a date range with open(), and
 * searches. It then checks the list model's raw values, shown texts, headers, footers and row
 * colours. values() and shown() load every pending row before reading, because the models fetch
 * lazily. Deletions ask the ScriptedPrompter held in m_p, whose answers and recorded questions let
 * a test follow both the refusal path and the error path, and their effects are read back as
 * balances, points and stock.
 */
#include "core/datamodule.h"
#include "core/inistore.h"
#include "core/ui/hygrid.h"
#include "members/dbfault.h"
#include "platform/report/report.h"
#include "records/recordsfixture.h"
#include "sales/ui/hytkinfo_frm.h"
#include "records/ui/memberrecords.h"
#include "members/memberdesk.h"
#include "sales/cardrefund.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

// Every fixture is dated on this day, and open() searches from and to it by default, so a row
// dated on another day is listed only when a test widens the range.
const QDate kDay(2024, 5, 10);

// Returns each row's raw value of the field as text, in model order, after loading every row.
QStringList values(const SqlListModel &m, const QString &field)
{
    QStringList out;
    // rowCount only counts rows already fetched, so every pending batch is fetched first; the
    // const_cast is needed because fetchMore is not const while the helper takes the model by
    // const reference.
    while (m.canFetchMore({}))
        const_cast<SqlListModel &>(m).fetchMore({});
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.value(r, field).toString();
    return out;
}

// The texts a shown column shows, row by row.
QStringList shown(const SqlListModel &m, const QString &field)
{
    QStringList out;
    while (m.canFetchMore({}))
        const_cast<SqlListModel &>(m).fetchMore({});
    // Unlike values(), this reads data() of each column bound to the field, so display formatting
    // such as sign, scale and decimals applies; a field with no column gives an empty list, and a
    // field in two columns gives both columns' texts one after the other.
    for (int c = 0; c < m.columnCount(); ++c)
        if (m.columns()[c].field == field)
            for (int r = 0; r < m.rowCount(); ++r)
                out << m.data(m.index(r, c)).toString();
    return out;
}

// The date range is set before the first search, so the model is already filled when the test gets
// the viewer; with both ends left at kDay the range is that single day.
template <typename Viewer>
std::unique_ptr<Viewer> open(Database &db, QDate from = kDay, QDate to = kDay)
{
    auto w = std::make_unique<Viewer>(db);
    w->fromDate()->setDate(from);
    w->toDate()->setDate(to);
    w->show();
    w->search();
    return w;
}

// Types the text and presses Return in the search box, so the key path is checked rather than a
// direct call to search().
void enter(TRecordViewer &w, const QString &text)
{
    w.searchBox()->setText(text);
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
}

} // namespace

// Each slot adds its own records on top of the two members that init() creates.
class TestMemberRecords : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function: a new database and prompter, then two members whose cards
    // 0001 and 00012 share a prefix, so a card search for 0001 can show whether 00012 rows are let
    // through.
    void init()
    {
        m_t = std::make_unique<TestDatabase>();
        m_p = std::make_unique<ScriptedPrompter>();
        Database &db = m_t->db();
        m_a = addMember(db, QStringLiteral("张三"), QStringLiteral("0001"), Money::fromYuan(100), Money::fromYuan(20), 50, 0, QStringLiteral("zs"));
        m_b = addMember(db, QStringLiteral("李四"), QStringLiteral("00012"), Money::fromYuan(10), Money(), 5, 0, QStringLiteral("ls"));
    }
    // Releases the prompter and then the database, so the next init() starts from nothing.
    void cleanup()
    {
        m_p.reset();
        m_t.reset();
    }

    // Two sales with their checkouts, one per member, and a checkout pointing at sale id 9999,
    // which has no sale row; only the two checkouts with a sale are listed.
    void bills()
    {
        Database &db = m_t->db();
        const QDateTime at(kDay, QTime(18, 0));
        const qint64 s1 = addSale(db, m_a, QStringLiteral("0001"), at, Money::fromYuan(80), 8);
        const qint64 b1 = addCheckout(db, s1, m_a, QStringLiteral("0001"), QStringLiteral("联合结账"), Money::fromYuan(60), Money::fromYuan(10),
                                      Money::fromYuan(10));
        // The card number is stored in full; the list shows only its last four digits, 7890.
        exec(db, QStringLiteral("UPDATE xsjiezhang SET yhkkh = '6222021234567890' WHERE id = :i"), {{":i", b1}});
        const qint64 s2 = addSale(db, m_b, QStringLiteral("00012"), at, Money::fromYuan(20), 2);
        addCheckout(db, s2, m_b, QStringLiteral("00012"), QStringLiteral("现金结账"), Money(), Money(), Money::fromYuan(20));
        addCheckout(db, 9999, m_b, QStringLiteral("00012"), QStringLiteral("现金结账"), Money(), Money(), Money::fromYuan(5)); // no head
        // Header 13 takes this configured text, while header 14 has no setting and keeps its
        // default text.
        dm().settings().writeString(QStringLiteral("jzsz"), QStringLiteral("zdingyi1"), QStringLiteral("微信"));

        auto w = open<Tjz_ck_frm>(db);
        QCOMPARE(values(*w->listModel(), QStringLiteral("hymc")), (QStringList{"张三", "李四"}));
        QCOMPARE(w->listModel()->headerData(13, Qt::Horizontal).toString(), QStringLiteral("微信"));
        QCOMPARE(w->listModel()->headerData(14, Qt::Horizontal).toString(), QStringLiteral("自定义2"));
        QVERIFY(w->grid()->isColumnHidden(12));
        QCOMPARE(w->listModel()->value(0, QStringLiteral("yhkkh")).toString(), QStringLiteral("7890"));
        // Footer 9 sums the listed rows: 60 from 张三's checkout plus 0 from 李四's; the headless
        // checkout adds nothing because it is not listed.
        QCOMPARE(w->listModel()->footerText(9), QStringLiteral("60.00"));
        w->choice(0)->setCurrentIndex(4); // 联合结账
        w->search();
        QCOMPARE(values(*w->listModel(), QStringLiteral("hymc")), QStringList{"张三"});
        // Index 0 clears the kind filter before the text searches.
        w->choice(0)->setCurrentIndex(0);
        // Each text reaches only 李四: spaces around a name part are trimmed, the full card 00012
        // matches, and the pinyin matches in upper case.
        for (const QString &typed : {QStringLiteral(" 李 "), QStringLiteral("00012"), QStringLiteral("LS")}) {
            enter(*w, typed); // Enter searches as "查找" does
            QCOMPARE(values(*w->listModel(), QStringLiteral("hymc")), QStringList{"李四"});
        }
        // The empty search brings both rows back, so row 0 is 张三 for the deletes below.
        enter(*w, QString());

        // "No" at the question: nothing changes; a failing log row: the window's message, nothing changes.
        w->setCurrentRow(0);
        // The question names the member, and the balance stays at 100.
        QVERIFY(!w->deleteCurrent());
        QCOMPARE(m_p->questions.last(), QStringLiteral("您确定要删除 张三 的账单吗？"));
        QCOMPARE(balanceOf(db, m_a), Money::fromYuan(100));
        // Makes every insert into record fail through the trigger fail_record_insert; the delete
        // writes such a row, so even with Yes the whole delete is undone, leaving the balance at
        // 100 and both rows listed.
        failOn(db, QStringLiteral("record"), QStringLiteral("INSERT"));
        m_p->answer(Prompter::Answer::Yes);
        QVERIFY(!w->deleteCurrent());
        QCOMPARE(m_p->last(), QStringLiteral("删除 张三 的账单失败。"));
        QCOMPARE(balanceOf(db, m_a), Money::fromYuan(100));
        QCOMPARE(w->listModel()->rowCount(), 2);
        // PostgreSQL's DROP TRIGGER needs the table named, while the other backend takes the
        // trigger name alone.
        exec(db, db.backend() == Backend::Postgres ? QStringLiteral("DROP TRIGGER fail_record_insert ON record")
                                                   : QStringLiteral("DROP TRIGGER fail_record_insert"));
        m_p->answer(Prompter::Answer::Yes);
        QVERIFY(w->deleteCurrent());
        // A successful delete gives the bill back to the member: the balance goes from 100 to 160,
        // which is the bill's 60, vouchers end at 30, and the list is refreshed to the other
        // member only.
        QCOMPARE(balanceOf(db, m_a), Money::fromYuan(160));
        QCOMPARE(vouchersOf(db, m_a), Money::fromYuan(30));
        QCOMPARE(values(*w->listModel(), QStringLiteral("hymc")), QStringList{"李四"});
    }

    // All eight top-ups belong to m_a and are timed at 23:59:59 on kDay, so a one-day range still
    // includes its last second; only the card text and the remark vary between rows.
    void topUps()
    {
        Database &db = m_t->db();
        auto row = [&](const QString &card, const QVariant &text) {
            exec(db,
                 QStringLiteral(
                     "INSERT INTO hychongmoney (hybianhao, hycardno, riqi, sfmoney, czmoney, DaiJQ, shuoming) VALUES (:m, :c, :d, 1, 1, 0, :s)"),
                 {{":m", m_a}, {":c", card}, {":d", db.toDb(QDateTime(kDay, QTime(23, 59, 59)))}, {":s", text}});
        };
        row(QStringLiteral("0001"), QStringLiteral("充100送10"));
        row(QStringLiteral("0001"), QStringLiteral(""));
        // A null remark, next to the empty one above; both are shown as empty text.
        row(QStringLiteral("0001"), QVariant(QMetaType(QMetaType::QString)));
        row(QStringLiteral("0001"), QStringLiteral("会员期初金额"));
        row(QStringLiteral("0001"), QStringLiteral("会员退卡"));
        row(QStringLiteral("0001"), QStringLiteral("套餐充值"));
        row(QStringLiteral("00012"), QStringLiteral("充50"));
        row(QString(), QStringLiteral("临时"));
        auto w = open<Tchongmoneyck_frm>(db);
        // The default list leaves out the "会员退卡" and "套餐充值" rows and keeps the others in insertion
        // order.
        QCOMPARE(values(*w->listModel(), QStringLiteral("shuoming")), (QStringList{"充100送10", "", "", "会员期初金额", "充50", "临时"}));
        // A search for 0001 keeps only rows whose card is 0001, even though the 00012 row belongs
        // to the same member.
        enter(*w, QStringLiteral("0001"));
        QCOMPARE(values(*w->listModel(), QStringLiteral("shuoming")), (QStringList{"充100送10", "", "", "套餐充值"}));
        // An empty search lists only the row that has no card.
        enter(*w, QString());
        QCOMPARE(values(*w->listModel(), QStringLiteral("shuoming")), QStringList{"临时"});
        // The opening-balance viewer, on the same day, lists only the "会员期初金额" row.
        auto opening = open<Thyk_chushije_frm>(db);
        QCOMPARE(values(*opening->listModel(), QStringLiteral("shuoming")), QStringList{"会员期初金额"});
    }

    // One transfer of 30 from card 0001 to card 00012; the sender's card, the receiver's card and
    // the receiver's name each find it.
    void transfers()
    {
        Database &db = m_t->db();
        exec(db,
             QStringLiteral(
                 "INSERT INTO changehymoney (fkhbh, fcardno, tkhbh, tcardno, jine, DaiJQ, riqi, bz) VALUES (:f, '0001', :t, '00012', :j, 0, :d, '')"),
             {{":f", m_a}, {":t", m_b}, {":j", Money::fromYuan(30).toDb()}, {":d", db.toDb(QDateTime(kDay, QTime(9, 0)))}});
        auto w = open<Tck_cardoperate_frm>(db);
        for (const QString &typed : {QStringLiteral("0001"), QStringLiteral("00012"), QStringLiteral("李四")}) {
            // Here search() is called directly instead of pressing Return.
            w->searchBox()->setText(typed);
            w->search();
            QCOMPARE(w->listModel()->rowCount(), 1);
        }
        // Report variables hold each column's header text followed by \r\n, while the grid header
        // joins the group and column names with '|'.
        const ReportData data = w->reportData();
        QCOMPARE(data.variables.value(QStringLiteral("列1")), QStringLiteral("会员姓名\r\n"));
        QCOMPARE(data.variables.value(QStringLiteral("列5")), QStringLiteral("会员卡号\r\n"));
        QCOMPARE(w->listModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("转出会员|会员姓名"));
        w->resize(1200, 500);
        w->show();
        // The screenshot is saved only when HY_SCREENSHOT_DIR is set and not empty; otherwise
        // nothing is written.
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            (*w).grab().save(dir + QStringLiteral("/ck_cardoperate_frm.png"));
    }

    // Three uses of a stored product, with negative quantities and pids 7, 5 and 7, plus one 会员充次
    // purchase stored as 100000.
    void countedGoods()
    {
        Database &db = m_t->db();
        const qint64 goods = addProduct(db, QStringLiteral("护理"), QStringLiteral("计库存商品"), 0);
        auto use = [&](qint64 pid, double qty) {
            exec(db,
                 QStringLiteral("INSERT INTO chongsp (hybianhao, spbianhao, shuoming, shuliang, jine, riqi, pid) VALUES (:m, :s, '会员消费预存商品', "
                                ":q, 1, :d, :p)"),
                 {{":m", m_a}, {":s", goods}, {":q", test::q(qty).toDb()}, {":d", db.toDb(QDateTime(kDay, QTime(9, 0)))}, {":p", pid}});
        };
        use(7, -3);
        use(5, -1);
        use(7, -2);
        exec(db,
             QStringLiteral("INSERT INTO chongsp (hybianhao, spbianhao, shuoming, shuliang, jine, riqi) VALUES (:m, :s, '会员充次', 100000, :j, :d)"),
             {{":m", m_a}, {":s", goods}, {":j", Money::fromYuan(300).toDb()}, {":d", db.toDb(QDateTime(kDay, QTime(9, 0)))}});
        auto used = open<Tchongsp_xsck_frm>(db);
        // Uses are shown as positive quantities and ordered by pid, with equal pids kept in
        // insertion order: -1 for pid 5, then -3 and -2 for pid 7.
        QCOMPARE(shown(*used->listModel(), QStringLiteral("sl")), (QStringList{"1", "3", "2"}));
        QCOMPARE(values(*used->listModel(), QStringLiteral("pid")), (QStringList{"5", "7", "7"}));
        auto sold = open<Tchongsp_xxck_frm>(db);
        // Footer 8 sums jine, which is the purchase's 300.
        QCOMPARE(sold->listModel()->footerText(8), QStringLiteral("300.00"));
        // the quantity and its footer as bought, not in stored ten-thousandths
        QCOMPARE(shown(*sold->listModel(), QStringLiteral("shuliang")), QStringList{"10"});
        // 100000 divided by 10000 gives the 10 shown both in the cell and in the footer.
        QCOMPARE(sold->listModel()->footerText(7), QStringLiteral("10"));
    }

    // Sets the card date (bkriqi), staff link and sfyinchang of both members and adds a cardless
    // temporary member, then opens a range starting three days before kDay.
    void cardDates()
    {
        Database &db = m_t->db();
        const qint64 staff = insertReturningId(db, QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('王五')"));
        exec(db, QStringLiteral("UPDATE hy SET bkriqi = :d, zyid = :z, sfyinchang = 2 WHERE id = :i"),
             {{":d", db.toDb(QDateTime(kDay, QTime(18, 0)))}, {":z", staff}, {":i", m_a}});
        exec(db, QStringLiteral("UPDATE hy SET bkriqi = :d, zyid = 0, sfyinchang = 3 WHERE id = :i"),
             {{":d", db.toDb(QDateTime(kDay, QTime(8, 0)))}, {":i", m_b}});
        const qint64 temp = addMember(db, QStringLiteral("临时"), QString(), {}, {}, 0, 2);
        exec(db, QStringLiteral("UPDATE hy SET bkriqi = :d WHERE id = :i"), {{":d", db.toDb(QDateTime(kDay, QTime(9, 0)))}, {":i", temp}});
        auto w = open<Thy_ck_frm>(db, kDay.addDays(-3), kDay);
        // Rows come in card-time order: 李四 at 08:00, 临时 at 09:00, 张三 at 18:00.
        QCOMPARE(values(*w->listModel(), QStringLiteral("mingcheng")), (QStringList{"李四", "临时", "张三"}));
        // 李四, whose sfyinchang is 3, is red; 张三, whose sfyinchang is 2, is orange; the temporary
        // member has no foreground colour.
        QCOMPARE(w->listModel()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(!w->listModel()->index(1, 0).data(Qt::ForegroundRole).isValid());
        QCOMPARE(w->listModel()->index(2, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 128, 0));
        // The first staff choice, "所有", applies no filter; choosing 王五 keeps only the member whose
        // zyid points to him.
        QCOMPARE(w->choice(0)->itemText(0), QStringLiteral("所有"));
        w->choice(0)->setCurrentIndex(w->choice(0)->findText(QStringLiteral("王五")));
        w->search();
        QCOMPARE(values(*w->listModel(), QStringLiteral("mingcheng")), QStringList{"张三"});
    }

    // Two redemptions of the gift by m_a, on cards 0001 and 00012, and one points grant on 0001; a
    // search for 0001 finds one redemption.
    void points()
    {
        Database &db = m_t->db();
        const qint64 gift = addProduct(db, QStringLiteral("毛巾"), QStringLiteral("计库存商品"), 3);
        for (const char *card : {"0001", "00012"})
            exec(db, QStringLiteral("INSERT INTO dhsp (hybianhao, hycardno, xhjifen, riqi, spbianhao) VALUES (:m, :c, 50000, :d, :s)"),
                 {{":m", m_a}, {":c", QString::fromLatin1(card)}, {":d", db.toDb(QDateTime(kDay, QTime(9, 0)))}, {":s", gift}});
        exec(db, QStringLiteral("INSERT INTO addjf (hybianhao, hycardno, jifen, riqi) VALUES (:m, '0001', 2000000, :d)"),
             {{":m", m_a}, {":d", db.toDb(QDateTime(kDay, QTime(9, 0)))}});
        auto red = open<Tdhsp_ck_frm>(db);
        enter(*red, QStringLiteral("0001"));
        QCOMPARE(red->listModel()->rowCount(), 1);
        enter(*red, QStringLiteral("  "));
        QCOMPARE(red->listModel()->rowCount(), 2); // blank: the whole range
        // The filter toggle action is looked up by its object name.
        QVERIFY(red->findChild<QAction *>(QStringLiteral("actShowFilter"))->text() == QStringLiteral("显示过滤"));
        red->setCurrentRow(0);
        QVERIFY(red->deleteCurrent());
        // Deleting the redemption gives back its points and its one unit of stock, so stock goes
        // from 3 to 4.
        QCOMPARE(pointsOf(db, m_a), 55.0);
        QCOMPARE(stockOf(db, gift), test::q(4.0));
        auto grants = open<Taddjf_ck_frm>(db);
        grants->setCurrentRow(0);
        QVERIFY(grants->deleteCurrent());
        // Deleting the grant of 2000000 (200 points at 10000 per point) takes 55 down to -145; the
        // delete still succeeds and the list becomes empty.
        QCOMPARE(pointsOf(db, m_a), -145.0);
        QCOMPARE(grants->listModel()->rowCount(), 0);
    }

    // A 会员充次 purchase made nine days earlier: 50000 stored, meaning 5 uses, at 20 each for 100.
    // Then three refunds follow, dated kDay-1, kDay and kDay+1, with 王五 as staff.
    void cardRefunds()
    {
        Database &db = m_t->db();
        const qint64 staff = insertReturningId(db, QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('王五')"));
        const qint64 care = addProduct(db, QStringLiteral("护理"), QStringLiteral("服务项目"), 0);
        exec(db,
             QStringLiteral(
                 "INSERT INTO chongsp (hybianhao, spbianhao, shuoming, shuliang, jine, danjia, riqi) VALUES (:m, :s, '会员充次', 50000, :j, :p, :d)"),
             {{":m", m_a}, {":s", care}, {":j", Money::fromYuan(100).toDb()}, {":p", Money::fromYuan(20).toDb()}, {":d", db.toDb(kDay.addDays(-9))}});
        const qint64 c = insertReturningId(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, ye, DaiJQ, state, sfyinchang, cardkindno) "
                                                              "VALUES ('王小', 'C9', 'wx', 0, 0, 0, 0, 1)"));
        // Fills the refund from the member's current balance and the stored refund parsed from
        // text; a failing QVERIFY inside the lambda only returns from the lambda.
        auto refund = [&](qint64 member, QDate day, const char *stored, QVector<RefundGoods> goods = {}) {
            CardRefundInput in;
            in.memberId = member;
            in.shownBalance = memberById(db, member)->ye;
            in.storedRefund = *Money::parse(QString::fromLatin1(stored));
            in.goods = goods;
            in.staffId = staff;
            in.staffName = QStringLiteral("王五");
            in.remark = QStringLiteral("搬家");
            in.date = day;
            QVERIFY(commitCardRefund(db, in).ok());
        };
        // 张三 gets 150 back from the balance and 80 for the 护理 uses priced at 20.
        refund(m_a, kDay, "150", {{care, Money::fromYuan(20), Money::fromYuan(80)}});
        refund(m_b, kDay.addDays(-1), "10");
        refund(c, kDay.addDays(1), "0");

        // The range holds whole days, both ends included; the next day's refund stays out.
        auto w = open<Thytk_frm>(db);
        // This viewer has a quick filter box instead of a search box.
        QVERIFY(w->quickFilterBox());
        QVERIFY(!w->searchBox());
        QCOMPARE(values(*w->listModel(), QStringLiteral("mingcheng")), QStringList{"张三"});
        // Column 4 holds the refund total, 150 + 80 = 230.00; column 6 holds the staff name.
        QCOMPARE(w->listModel()->index(0, 4).data().toString(), QStringLiteral("230.00"));
        QCOMPARE(w->listModel()->index(0, 6).data().toString(), QStringLiteral("王五"));
        w->fromDate()->setDate(kDay.addDays(-1));
        w->search();
        QCOMPARE(values(*w->listModel(), QStringLiteral("mingcheng")), (QStringList{"李四", "张三"}));
        // With from after to, that is kDay+1 to kDay, nothing is listed.
        w->fromDate()->setDate(kDay.addDays(1));
        w->search();
        QCOMPARE(values(*w->listModel(), QStringLiteral("mingcheng")), QStringList{});

        // "查找条件：" narrows the list by a name or card part, also on Enter; a text in no row lists all.
        w->fromDate()->setDate(kDay.addDays(-1));
        w->toDate()->setDate(kDay.addDays(1));
        // "c9" finds card C9 whatever the case; "没有" matches nothing, so all three rows are listed
        // in date order: 李四 on kDay-1, 张三 on kDay, 王小 on kDay+1.
        for (const auto &[typed, names] : {std::pair{QStringLiteral("李"), QStringList{"李四"}}, std::pair{QStringLiteral("c9"), QStringList{"王小"}},
                                           std::pair{QStringLiteral("没有"), QStringList{"李四", "张三", "王小"}}}) {
            w->quickFilterBox()->setText(typed);
            QTest::keyClick(w->quickFilterBox(), Qt::Key_Return);
            QCOMPARE(values(*w->listModel(), QStringLiteral("mingcheng")), names);
        }

        // A double-click opens the refund's info: the member now, what was held and what came back for it.
        w->quickFilterBox()->setText(QStringLiteral("张"));
        // Narrows the list to 张三, so row 0 is his refund.
        w->search();
        QHash<QString, QString> shown;
        QStringList cells;
        int goodsRows = -1;
        // Runs in place of showing the dialog: it records the title, the line edits and the info
        // window's goods grid, then returns Rejected so no modal loop starts.
        w->dialogRunner = [&](QDialog &d) {
            shown.insert(QStringLiteral("title"), d.windowTitle());
            for (const char *name : {"edtmingcheng", "edtye", "edttkye", "edtzje", "edtjbr", "edtbz", "edtriqi"})
                shown.insert(QString::fromLatin1(name), d.findChild<QLineEdit *>(QString::fromLatin1(name))->text());
            if (auto *info = qobject_cast<THyTKInfo_Frm *>(&d)) {
                if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty()) {
                    d.show();
                    d.grab().save(dir + QStringLiteral("/hytkinfo_frm.png"));
                }
                const QAbstractItemModel *goods = info->goodsGrid()->model();
                goodsRows = goods->rowCount();
                for (int col = 0; col < goods->columnCount(); ++col)
                    cells << goods->index(0, col).data().toString();
            }
            return int(QDialog::Rejected);
        };
        // The grid must be laid out on screen before visualRect and the mouse events can hit the
        // cell.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QRect cell = w->grid()->visualRect(w->listModel()->index(0, 1));
        // The click selects the row; the double-click then opens its refund info.
        QTest::mouseClick(w->grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w->grid()->viewport(), Qt::LeftButton, {}, cell.center());
        const QHash<QString, QString> expected{{"title", "会员退卡信息"}, {"edtmingcheng", "张三"},
                                               {"edtye", "100.00"},       {"edttkye", "150.00"},
                                               {"edtzje", "230.00"},      {"edtjbr", "王五"},
                                               {"edtbz", "搬家"},         {"edtriqi", kDay.toString(QStringLiteral("yyyy-MM-dd"))}};
        QCOMPARE(shown, expected);
        // The single goods row reads name, price 20.00, uses 5 (stored as 50000), value 100.00 and
        // the 80.00 given back.
        QCOMPARE(goodsRows, 1);
        QCOMPARE(cells, (QStringList{"护理", "20.00", "5", "100.00", "80.00"}));
    }

private:
    // init() rebuilds both for each test function.
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<ScriptedPrompter> m_p;
    // Ids of the two members made in init(): m_a holds card 0001, m_b holds card 00012.
    qint64 m_a = 0, m_b = 0;
};

QTEST_MAIN(TestMemberRecords)
#include "tst_memberrecords.moc"
