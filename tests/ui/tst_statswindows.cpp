/*
 * Tests the statistics windows, which are the staff commission and staff sales queries, the system
 * log viewer and the member statement, plus the main window's commands for them. init gives each
 * test a clock fixed at 2024-03-31 15:00, a fresh database and a scripted prompter; cleanup
 * releases them and unfixes the clock. Tests seed staff, sales, lines and log rows through fixture
 * helpers and SQL, then read models back through values, which first fetches every pending batch.
 * Checks cover default date ranges, when queries run, footers, report data passed to the report
 * HTML templates, export, and the log viewer's rights check and clearing.
 */
#include "core/ui/gridexport.h"
#include "core/clock.h"
#include "core/session.h"
#include "core/ui/commandregistry.h"
#include "core/ui/hygrid.h"
#include "app/mainform_frm.h"
#include "members/dbfault.h"
#include "platform/report/report.h"
#include "records/recordsfixture.h"
#include "records/ui/frm_hyxf.h"
#include "records/ui/record_frm.h"
#include "records/ui/staffqueries_frm.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

// Every date check below is relative to this fixed day, the last day of a month in a leap year.
const QDate kToday(2024, 3, 31);

// Fetches all pending batches first, so the list holds every row of the query, not only those
// loaded so far.
QStringList values(SqlListModel *m, const QString &field)
{
    while (m->canFetchMore({}))
        m->fetchMore({});
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->value(r, field).toString();
    return out;
}

// Gives the first-column text of each direct child, in tree order.
QStringList childTexts(const QTreeWidgetItem *item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

qint64 addStaff(Database &db, const QString &name)
{
    // Inserts staff with an empty pinyin and returns the new id.
    return insertReturningId(db, QStringLiteral("INSERT INTO zy (mingcheng, pinyin) VALUES (:n, '')"), {{":n", name}});
}

void addLog(Database &db, const QString &name, const QDate &day)
{
    // Each row is a login entry by staff number 1 under the given name on the given day, converted
    // to the backend's date form.
    exec(db, QStringLiteral("INSERT INTO record (zybh, zymc, content, leixing, riqi, bz1, bz2) VALUES (1, :n, '登录系统', '基本操作', :d, '', '')"),
         {{":n", name}, {":d", db.toDb(day)}});
}

} // namespace

class TestStatsWindows : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        Clock::setFixed(QDateTime(kToday, QTime(15, 0)));
        m_t = std::make_unique<TestDatabase>();
        m_p = std::make_unique<ScriptedPrompter>();
    }
    void cleanup()
    {
        // The prompter and the database are released before the clock, in reverse order of init.
        m_p.reset();
        m_t.reset();
        Clock::setFixed({});
    }

    void staffCommissionWindow()
    {
        Database &db = m_t->db();
        const qint64 a = addStaff(db, QStringLiteral("技师甲"));
        const qint64 b = addStaff(db, QStringLiteral("助理乙"));
        const qint64 member = addMember(db, QStringLiteral("张三"), QStringLiteral("0001"));
        const qint64 goods = addProduct(db, QStringLiteral("洗发"), QStringLiteral("服务项目"), 0);
        const qint64 sale = addSale(db, member, QStringLiteral("0001"), QDateTime(kToday.addDays(-3), QTime(10, 0)), Money::fromYuan(50), 0);
        const qint64 line = addLine(db, sale, goods, 1, Money::fromYuan(50), Money::fromYuan(50).toDb());
        // One line carries a 5 yuan commission for staff a in the first slot and 3 yuan for staff
        // b in the second.
        exec(db, QStringLiteral("UPDATE xsc SET zyid = :a, zytc = :t, zyid2 = :b, zytc2 = :t2 WHERE id = :i"),
             {{":a", a}, {":t", Money::fromYuan(5).toDb()}, {":b", b}, {":t2", Money::fromYuan(3).toDb()}, {":i", line}});

        Tygtc_ck_frm w(db);
        w.show();
        // The default range runs one month back: March 31 less a month clamps to February 29 in
        // 2024.
        QCOMPARE(w.fromDate()->date(), QDate(2024, 2, 29));
        QCOMPARE(w.toDate()->date(), kToday);
        QCOMPARE(w.staffTree()->topLevelItem(0)->text(0), QStringLiteral("全部"));
        QCOMPARE(childTexts(w.staffTree()->topLevelItem(0)), (QStringList{"技师甲", "助理乙"}));
        QCOMPARE(values(w.page(0)->listModel(), QStringLiteral("zymc")), (QStringList{"技师甲", "助理乙"})); // shown: its query ran
        // The footer of column 4 sums both commissions: 5 + 3 = 8.00.
        QCOMPARE(w.page(0)->listModel()->footerText(4), QStringLiteral("8.00"));
        // The second page has no columns yet, because its query has not run.
        QVERIFY(w.page(1)->listModel()->columns().isEmpty());

        // A tree click alone runs nothing; "查询" does.
        QTreeWidgetItem *nodeB = w.staffTree()->topLevelItem(0)->child(1);
        w.staffTree()->setCurrentItem(nodeB);
        emit w.staffTree()->itemClicked(nodeB, 0);
        // Still two rows: the click alone did not run the query again.
        QCOMPARE(w.page(0)->listModel()->rowCount(), 2);
        w.findChild<QPushButton *>(QStringLiteral("RzBitBtn1"))->click();
        // With b selected, only b's second-slot commission remains.
        QCOMPARE(values(w.page(0)->listModel(), QStringLiteral("shuoming")), QStringList{"职员销售提成(助理)"});

        // Changing the page runs its query; "职务：" picks the slot.
        w.pages()->setCurrentIndex(1);
        QCOMPARE(values(w.page(1)->listModel(), QStringLiteral("zlmc")), QStringList{"助理乙"});
        w.roleBox()->setCurrentText(QStringLiteral("技师"));
        w.query();
        // With b selected and the role set to 技师, nothing matches, since b only holds the second
        // slot.
        QVERIFY(values(w.page(1)->listModel(), QStringLiteral("zlmc")).isEmpty());
        w.staffTree()->setCurrentItem(w.staffTree()->topLevelItem(0)); // the root: every staff member
        w.query();
        // With the root selected, a's row as 技师 appears.
        QCOMPARE(w.page(1)->listModel()->rowCount(), 1);
        QCOMPARE(w.page(1)->listModel()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("技师|提成"));

        // The second page's report has no column titles; the first page's has them. No layout saving.
        QVERIFY(!w.page(1)->reportData().variables.contains(QStringLiteral("列1")));
        QCOMPARE(w.page(1)->reportData().rows.size(), 1);
        QVERIFY(!w.page(1)->grid()->saveLayoutAction()->isVisible());
        Report shipped(QStringLiteral(HY_TESTS_DIR "/../report/15_会员消费员工提成查询.html"));
        QVERIFY(shipped.isLoaded());
        shipped.setData(w.page(1)->reportData());
        QVERIFY(shipped.html().contains(QStringLiteral("<td align=\"right\">5.00</td><td>助理乙</td>")));
        // print() returns false with the prompt that the table file does not exist.
        QVERIFY(!w.print());
        QCOMPARE(m_p->last(), QStringLiteral("表格文件不存在"));
        w.pages()->setCurrentIndex(0);
        // Column titles reach the first page's report as variables; the second title ends in CRLF.
        QCOMPARE(w.page(0)->reportData().variables.value(QStringLiteral("列2")), QStringLiteral("职员编号\r\n"));
        Report total(QStringLiteral(HY_TESTS_DIR "/../report/13_员工提成.html"));
        total.setData(w.page(0)->reportData());
        QVERIFY(total.html().contains(QStringLiteral("<th>职员编号")));
        QVERIFY(total.html().contains(QStringLiteral("职员销售提成(技师)")));

        // "导出" writes the page shown.
        QTemporaryDir out;
        // The chooser picks the text filter and a name without extension; the export adds .txt, as
        // the file opened below shows.
        w.page(0)->exportFileChooser = [&](QString *filter) {
            *filter = exportDialogFilter().split(QStringLiteral(";;")).at(1); // text
            return out.filePath(QStringLiteral("tc"));
        };
        w.exportPage();
        QFile file(out.filePath(QStringLiteral("tc.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("职员销售提成(技师)")));
    }

    void staffSalesWindow()
    {
        Database &db = m_t->db();
        const qint64 a = addStaff(db, QStringLiteral("甲"));
        addStaff(db, QStringLiteral("乙"));
        const qint64 member = addMember(db, QStringLiteral("张三"), QStringLiteral("0001"));
        // A stocked product with a unit cost of 6, sold twice at 10 each.
        const qint64 goods = addProduct(db, QStringLiteral("护发素"), QStringLiteral("计库存商品"), 5, Money::fromYuan(6));
        const qint64 sale = addSale(db, member, QStringLiteral("0001"), QDateTime(kToday, QTime(9, 0)), Money::fromYuan(20), 0);
        // The staff member is set on the sale header, not on the line.
        exec(db, QStringLiteral("UPDATE xs SET zyid = :a WHERE id = :i"), {{":a", a}, {":i", sale}});
        addLine(db, sale, goods, 2, Money::fromYuan(10), Money::fromYuan(20).toDb());

        Tzy_xsck_frm w(db);
        w.show();
        // Shown at open, the page has already run its query for all staff.
        QCOMPARE(values(w.currentPage()->listModel(), QStringLiteral("jbzy")), QStringList{"甲"});
        QCOMPARE(w.currentPage()->listModel()->footerText(9), QStringLiteral("8.00")); // 20 − 2 × 6
        // A click on a node runs the query.
        QTreeWidgetItem *other = w.staffTree()->topLevelItem(0)->child(1);
        w.staffTree()->setCurrentItem(other);
        emit w.staffTree()->itemClicked(other, 0);
        // 乙 has no sales, so the query for that node returns nothing.
        QCOMPARE(w.currentPage()->listModel()->rowCount(), 0);
        QCOMPARE(w.objectName(), QStringLiteral("zy_xsck_frm"));
    }

    void logViewer()
    {
        Database &db = m_t->db();
        // Starts from an empty log so the counts below are exact.
        exec(db, QStringLiteral("DELETE FROM record"));
        for (int i = 0; i < 12; ++i)
            addLog(db, i < 4 ? QStringLiteral("甲") : QStringLiteral("乙"), QDate(2024, 3, 5));
        addLog(db, QStringLiteral("甲"), kToday);
        addLog(db, QStringLiteral("乙"), QDate(2023, 12, 31));

        Trecord_frm w(db);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("系统日志"));
        QCOMPARE(w.operatorBox()->count(), 3); // 全部, 乙, 甲
        QCOMPARE(w.operatorBox()->itemText(0), QStringLiteral("全部"));
        QCOMPARE(values(w.list()->listModel(), QStringLiteral("zymc")), QStringList{"甲"}); // today
        // There are two year nodes, 2023 and then 2024 at index 1, whose first child is March.
        QCOMPARE(w.tree()->topLevelItemCount(), 2);
        QTreeWidgetItem *march = w.tree()->topLevelItem(1)->child(0);
        QCOMPARE(march->text(0), QStringLiteral("3"));
        QCOMPARE(childTexts(march), (QStringList{"05(12条记录)", "31(1条记录)"}));
        w.nodeClicked(march->child(0));
        QCOMPARE(w.list()->listModel()->rowCount(), 12);
        // A year node sets the range from January 1 and lists all 13 entries of 2024 up to today.
        w.nodeClicked(w.tree()->topLevelItem(1));
        QCOMPARE(w.fromDate()->date(), QDate(2024, 1, 1));
        QCOMPARE(w.list()->listModel()->rowCount(), 13);
        w.rangeMenu()->actions().at(6)->trigger(); // 上月
        // The previous month of March 2024 runs from February 1 to 29.
        QCOMPARE(w.fromDate()->date(), QDate(2024, 2, 1));
        QCOMPARE(w.toDate()->date(), QDate(2024, 2, 29));

        // Role "0" may not erase the log.
        w.nodeClicked(march->child(0));
        // Role 0 is refused here even with every rights flag set.
        setCurrentOperator(Tlog{7, QStringLiteral("收银员"), QStringLiteral("0"), QString(kRightsLength, u'1')});
        QVERIFY(!w.clear());
        QCOMPARE(m_p->last(), QStringLiteral("您没有权限操作此选项"));
        QCOMPARE(rows(db, QStringLiteral("record")), 14);

        // The administrator clears one name's rows of the range; the others stay; the clearing is logged.
        setCurrentOperator(Tlog{1, QStringLiteral("admin"), QStringLiteral("a"), QString(kRightsLength, u'1')});
        w.operatorBox()->setCurrentText(QStringLiteral("甲"));
        w.query();
        // Filtering to 甲 on March 5 leaves four rows.
        QCOMPARE(w.list()->listModel()->rowCount(), 4);
        w.fromDate()->setDate(QDate(1990, 1, 1)); // changed but not searched: the list's conditions count
        QVERIFY(!w.clear());                      // No
        QCOMPARE(m_p->questions.last(), QStringLiteral("是否清除查询到的记录？"));
        // failOn installs the trigger fail_record_delete, which makes deletes from record fail.
        failOn(db, QStringLiteral("record"), QStringLiteral("DELETE"));
        m_p->answer(Prompter::Answer::Yes);
        // Confirmed but failing: one error is shown and no row is removed.
        QVERIFY(!w.clear());
        QCOMPARE(m_p->errors.size(), 1);
        QCOMPARE(rows(db, QStringLiteral("record")), 14);
        exec(db, db.backend() == Backend::Postgres ? QStringLiteral("DROP TRIGGER fail_record_delete ON record")
                                                   : QStringLiteral("DROP TRIGGER fail_record_delete"));
        // The answer is set again before the next clear asks its question.
        m_p->answer(Prompter::Answer::Yes);
        w.fromDate()->setDate(QDate(2024, 3, 5));
        w.query();
        QVERIFY(w.clear());
        QCOMPARE(w.list()->listModel()->rowCount(), 0);
        // Four rows are deleted and one row logging the clearing is added: 14 − 4 + 1 = 11.
        QCOMPARE(rows(db, QStringLiteral("record")), 14 - 4 + 1);
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE zymc = 'admin' AND content = :c"),
                           {{":c", QStringLiteral("清除系统日志：2024-03-05至2024-03-05")}}),
                 1);
        QCOMPARE(childTexts(march), (QStringList{"05(12条记录)", "31(1条记录)"})); // the tree keeps its counts
    }

    void memberStatementWindow()
    {
        Database &db = m_t->db();
        const qint64 a = addMember(db, QStringLiteral("张三"), QStringLiteral("0001"));
        const qint64 b = addMember(db, QStringLiteral("李四"), QStringLiteral("0002"));
        for (qint64 m : {a, b}) {
            // Each member gets a 30 yuan sale today, settled in cash.
            const qint64 sale = addSale(db, m, {}, QDateTime(kToday, QTime(9, 0)), Money::fromYuan(30), 0);
            addCheckout(db, sale, m, {}, QStringLiteral("现金结账"), Money(), Money(), Money::fromYuan(30));
        }
        Tfrm_hyxf w(db);
        w.show();
        QCOMPARE(w.fromDate()->date(), kToday);
        QCOMPARE(w.toDate()->date(), kToday);
        QCOMPARE(w.listModel()->rowCount(), 0); // opens empty
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("btnPrint")));
        QVERIFY(!w.grid()->isFilterRowVisible());
        w.findChild<QPushButton *>(QStringLiteral("sbtbtnsearch"))->click();
        // The search lists both members, and the cash column's footer totals 30 + 30.
        QCOMPARE(values(w.listModel(), QStringLiteral("MINGCHENG")), (QStringList{"张三", "李四"}));
        QCOMPARE(w.listModel()->footerText(0), QStringLiteral("合计："));
        QCOMPARE(w.listModel()->footerText(8), QStringLiteral("60.00"));
        QCOMPARE(w.listModel()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("消费明细|现金"));
        QCOMPARE(w.grid()->layoutSection(), QStringLiteral("frm_hyxf"));
        w.searchBox()->setText(QStringLiteral("0002"));
        // A card number in the search box narrows the list to that member.
        w.search();
        QCOMPARE(values(w.listModel(), QStringLiteral("MINGCHENG")), QStringList{"李四"});
    }

    void mainWindowCommands()
    {
        TMainForm_frm w;
        // Each statistics window must be reachable by its command id, and the id is printed when
        // it is not.
        for (const char *id : {"员工提成查询", "员工销售查询", "操作日志", "会员消费统计"})
            QVERIFY2(w.commands().isAvailable(QString::fromUtf8(id)), id);
    }

private:
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<ScriptedPrompter> m_p;
};

QTEST_MAIN(TestStatsWindows)
#include "tst_statswindows.moc"
