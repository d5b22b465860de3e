/*
 * Exercises the sale-record windows against a fresh database: the list Txs_ck_frm with its head
 * and line grids, the detail dialog Txs_xx_frm, and the export and filter window
 * Txs_xiangqing_frm. init seeds one member, one product and three of that member's sales today, at
 * 12:00:00, :01 and :02, for 10, 20 and 30 yuan, each with a single line. Every test builds its
 * windows on that data. Messages the windows show are read back from the ScriptedPrompter through
 * last() or errors. Modal dialogs and file choosers are replaced by lambdas assigned to
 * dialogRunner and exportFileChooser, so the tests run without user input.
 */
#include "core/ui/gridexport.h"
#include "core/datamodule.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "members/dbfault.h"
#include "platform/report/report.h"
#include "records/recordsfixture.h"
#include "records/ui/xs_ck_frm.h"
#include "records/ui/xs_xx_frm.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>

using namespace hy;
using namespace hy::test;

class TestRecordViewer : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_t = std::make_unique<TestDatabase>();
        m_p = std::make_unique<ScriptedPrompter>();
        Database &db = m_t->db();
        // The final 50 is the member's starting points: deleteGuards expects pointsOf to read 50
        // while a delete fails and 48 after one succeeds.
        m_member = addMember(db, QStringLiteral("张三"), QStringLiteral("0001"), Money::fromYuan(100), Money::fromYuan(20), 50);
        m_goods = addProduct(db, QStringLiteral("洗发水"), QStringLiteral("计库存商品"), 10);
        // All three sales fall on the current date one second apart, so their order is fixed; the
        // tests expect row i to hold m_sales[i].
        const QDateTime today(QDate::currentDate(), QTime(12, 0));
        for (int i = 0; i < 3; ++i) {
            // The last argument is i + 1, so the second sale is made with 2; deleting that sale
            // takes the member's points from 50 to 48 in deleteGuards.
            m_sales << addSale(db, m_member, QStringLiteral("0001"), today.addSecs(i), Money::fromYuan(10 * (i + 1)), i + 1);
            // One unit at the sale's own price, so each head has exactly one line whose amount
            // (jine) equals the head's amount.
            addLine(db, m_sales.back(), m_goods, 1, Money::fromYuan(10 * (i + 1)), Money::fromYuan(10 * (i + 1)).toDb());
        }
    }
    void cleanup()
    {
        // Released in the reverse order of init: the prompter goes before the test database.
        m_p.reset();
        m_t.reset();
    }

    void opensWithFootersAndLines()
    {
        Txs_ck_frm w(m_t->db());
        w.show();
        const QRect area = w.screen()->availableGeometry();
        // The window opens at 90% of the screen's available width and 85% of its height, truncated
        // to int, and is centred horizontally: on a 1920-wide area its width is 1728 and its x is
        // area.x() + 96.
        QCOMPARE(w.size(), QSize(int(area.width() * 0.9), int(area.height() * 0.85)));
        QCOMPARE(w.x(), area.x() + (area.width() - w.width()) / 2);
        QCOMPARE(w.listModel()->rowCount(), 3);
        // Column 0 of the footer carries the "合计" label, and column 8 the sum of the three
        // amounts, 10 + 20 + 30 = 60.00.
        QCOMPARE(w.listModel()->footerText(0), QStringLiteral("合计"));
        QCOMPARE(w.listModel()->footerText(8), QStringLiteral("60.00"));
        // Opening selects a head, and that head's single line fills the detail grid.
        QCOMPARE(w.detailModel()->rowCount(), 1);
        // Row 2 is the third seeded sale; its 30-yuan line amount is compared in the model's
        // stored units rather than as text.
        w.setCurrentRow(2);
        QCOMPARE(w.detailModel()->value(0, QStringLiteral("jine")).toLongLong(), Money::fromYuan(30).units());
        // Enter with an empty card box lists the range; a card found nowhere empties heads and lines.
        QTest::keyClick(w.searchBox(), Qt::Key_Return);
        QCOMPARE(w.listModel()->rowCount(), 3);
        w.searchBox()->setText(QStringLiteral("9999"));
        QTest::keyClick(w.searchBox(), Qt::Key_Return);
        QCOMPARE(w.listModel()->rowCount(), 0);
        QCOMPARE(w.detailModel()->rowCount(), 0);
    }

    // Quantities show as sold (1.5, 10), not as the ten-thousandths they are stored in, the footer too; the
    // line amount comes from the exact quantity.
    void quantitiesShowAsTyped()
    {
        Database &db = m_t->db();
        // A fourth sale at 13:00 for 115 yuan, made with 0 as its last argument, so the list now
        // holds four heads.
        const qint64 sale = addSale(db, m_member, QStringLiteral("0001"), QDateTime(QDate::currentDate(), QTime(13, 0)), Money::fromYuan(115), 0);
        // No amount is passed for this line, so the shown amount comes from 1.5 × 3.33 = 4.995 and
        // reads 5.00 below.
        addLine(db, sale, m_goods, 1.5, *Money::parse(u"3.33"));
        // The second line passes its amount in stored form: 100 yuan for 10 units.
        addLine(db, sale, m_goods, 10, Money::fromYuan(10), Money::fromYuan(100).toDb());
        Txs_ck_frm w(db);
        w.resize(1366, 700);
        w.show();
        SqlListModel *heads = w.listModel();
        // The new sale's row is found by id rather than by position, because the list now holds
        // four heads.
        for (int r = 0; r < heads->rowCount(); ++r)
            if (heads->value(r, QStringLiteral("id")).toLongLong() == sale)
                w.setCurrentRow(r);
        SqlListModel *lines = w.detailModel();
        QCOMPARE(lines->rowCount(), 2);
        int quantity = -1, amount = -1;
        // The quantity and amount columns are found by field name, so the checks hold whatever
        // column order the detail grid uses.
        for (int c = 0; c < lines->columnCount(); ++c) {
            if (lines->columns()[c].field == u"shuliang")
                quantity = c;
            if (lines->columns()[c].field == u"jine")
                amount = c;
        }
        QVERIFY(quantity >= 0 && amount >= 0);
        QCOMPARE(lines->data(lines->index(0, quantity)).toString(), QStringLiteral("1.5"));
        QCOMPARE(lines->data(lines->index(1, quantity)).toString(), QStringLiteral("10"));
        // The footer adds the quantities, 1.5 + 10 = 11.5, and also shows them without trailing
        // zeros.
        QCOMPARE(lines->footerText(quantity), QStringLiteral("11.5"));
        QCOMPARE(lines->data(lines->index(0, amount)).toString(), QStringLiteral("5.00")); // 3.33 × 1.5 = 4.995
        // Runs only when HY_SCREENSHOTS names a folder; the short wait lets the window paint
        // before it is grabbed.
        if (const QString folder = qEnvironmentVariable("HY_SCREENSHOTS"); !folder.isEmpty()) {
            QTest::qWait(50);
            w.grab().save(folder + QStringLiteral("/sale_records.png"));
        }
    }

    void deleteGuards()
    {
        Txs_ck_frm w(m_t->db());
        w.show();
        // Row 1 is the second sale, m_sales[1].
        w.setCurrentRow(1);
        // The current operator is copied so it can be restored afterwards; the clerk differs from
        // it only in Role "1", which the window treats as having no delete right.
        const Tlog admin = *CurrentOperator();
        Tlog clerk = admin;
        clerk.Role = QStringLiteral("1");
        setCurrentOperator(clerk);
        QVERIFY(!w.deleteCurrent());
        QCOMPARE(m_p->last(), QStringLiteral("您没有对数据进行删除的权限"));
        setCurrentOperator(admin);
        // The refused delete leaves all three heads in table xs.
        QCOMPARE(rows(m_t->db(), QStringLiteral("xs")), 3);

        // failOn makes DELETE on table xsc fail, so the delete must roll back: the head count, the
        // member's 50 points and the selected row all stay as they were.
        failOn(m_t->db(), QStringLiteral("xsc"), QStringLiteral("DELETE"));
        QVERIFY(!w.deleteCurrent());
        QCOMPARE(m_p->last(), QStringLiteral("删除失败"));
        QCOMPARE(rows(m_t->db(), QStringLiteral("xs")), 3);
        QCOMPARE(pointsOf(m_t->db(), m_member), 50.0);
        QCOMPARE(w.currentRow(), 1); // back on the same row
        // Drops the failing trigger so the next delete goes through; Postgres needs the table
        // named in DROP TRIGGER, and the other backend does not.
        exec(m_t->db(), m_t->db().backend() == Backend::Postgres ? QStringLiteral("DROP TRIGGER fail_xsc_delete ON xsc")
                                                                 : QStringLiteral("DROP TRIGGER fail_xsc_delete"));
        // Success removes the head and takes back the 2 points that sale carried (50 → 48); the
        // selection moves to the row that followed it, so row 1 is now m_sales[2].
        QVERIFY(w.deleteCurrent());
        QCOMPARE(w.listModel()->rowCount(), 2);
        QCOMPARE(w.currentRow(), 1); // the neighbour of the deleted row
        QCOMPARE(w.listModel()->value(1, QStringLiteral("id")).toLongLong(), m_sales[2]);
        QCOMPARE(pointsOf(m_t->db(), m_member), 48.0);
    }

    void detailOpensTheSale()
    {
        Txs_ck_frm w(m_t->db());
        QString opened;
        // The runner takes the place of the dialog's exec: it loads the detail form, records
        // "objectName:amount box", and returns Rejected so the form closes with no effect.
        w.dialogRunner = [&](QDialog &d) {
            auto *detail = qobject_cast<Txs_xx_frm *>(&d);
            detail->load();
            opened = d.objectName() + u':' + detail->box(QStringLiteral("edtjine"))->text();
            return int(QDialog::Rejected);
        };
        w.show();
        w.setCurrentRow(0);
        w.findChild<QAction *>(QStringLiteral("actDetail"))->trigger();
        // Row 0 is the first seeded sale, so its detail shows 10.00.
        QCOMPARE(opened, QStringLiteral("xs_xx_frm:10.00"));
        // A detail form built without a sale loads no lines and shows an empty card number.
        Txs_xx_frm empty(m_t->db());
        empty.load();
        QCOMPARE(empty.lines()->rowCount(), 0);
        QCOMPARE(empty.box(QStringLiteral("edthycardno"))->text(), QString());
    }

    void reportTitlesFollowTheColumns()
    {
        Txs_ck_frm w(m_t->db());
        w.show();
        // The test folders hold no report template, so print() fails and reports it.
        QVERIFY(!QFile::exists(m_t->path(QStringLiteral("report/3_会员消费查看.html"))));
        QVERIFY(!w.print());
        QCOMPARE(m_p->last(), QStringLiteral("表格文件不存在"));
        // moveSection changes only the visual order, and reportData follows that order: 列1 becomes
        // the amount column, 列2 the name column that used to be first, and 合计1 the amount footer
        // 60.00.
        w.grid()->horizontalHeader()->moveSection(8, 0); // 金额 first
        const ReportData data = w.reportData();
        // Each column title variable ends in "\r\n".
        QCOMPARE(data.variables.value(QStringLiteral("列1")), QStringLiteral("金额\r\n"));
        QCOMPARE(data.variables.value(QStringLiteral("列2")), QStringLiteral("会员姓名\r\n"));
        QCOMPARE(data.variables.value(QStringLiteral("合计1")), QStringLiteral("60.00"));
        QCOMPARE(data.rows.size(), 3);
        // Row values are keyed by field name (czhymc), not by caption or position.
        QCOMPARE(data.rows[0].value(QStringLiteral("czhymc")), QStringLiteral("张三"));
    }

    void layoutSurvivesReopen()
    {
        {
            Txs_ck_frm w(m_t->db());
            w.show();
            w.grid()->horizontalHeader()->resizeSection(1, 211);
            QVERIFY(w.grid()->saveLayout());
            QCOMPARE(m_p->last(), QStringLiteral("列状态保存成功!"));
        }
        Txs_ck_frm again(m_t->db());
        again.show();
        // Each grid saves under the form's object name followed by the grid's name, which gives
        // the head grid and the line grid separate sections.
        QCOMPARE(again.grid()->layoutSection(), QStringLiteral("xs_ck_frmDBGridEh1"));
        QCOMPARE(again.detailGrid()->layoutSection(), QStringLiteral("xs_ck_frmDBGridEh2"));
        QCOMPARE(again.grid()->horizontalHeader()->sectionSize(1), 211);
        // A file that cannot be rewritten (a folder in its place stops the rename even for root).
        QVERIFY(QFile::remove(m_t->path(QStringLiteral("data/config.ini"))));
        QVERIFY(QDir().mkpath(m_t->path(QStringLiteral("data/config.ini/x"))));
        QVERIFY(!again.grid()->saveLayout());
        QCOMPARE(m_p->last(), QStringLiteral("列状态保存失败!"));
    }

    void exportNamesAndFolder()
    {
        Txs_xiangqing_frm w(m_t->db());
        w.show();
        // The date range starts one month before today by default, which includes the three sales
        // made today.
        QCOMPARE(w.fromDate()->date(), QDate::currentDate().addMonths(-1));
        QCOMPARE(w.listModel()->rowCount(), 3);
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            w.grab().save(dir + QStringLiteral("/xs_xiangqing_frm.png"));
        QTemporaryDir out;
        QDir::setCurrent(out.path());
        // The chooser takes the place of the save dialog: it returns the chosen path and sets the
        // chosen filter, here the second entry of exportDialogFilter.
        w.exportFileChooser = [&](QString *filter) {
            *filter = exportDialogFilter().split(QStringLiteral(";;")).at(1); // text
            return out.filePath(QStringLiteral("a.txt"));
        };
        w.exportList();
        // A name that already ends in the text filter's extension does not get a second one.
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("a.txt"))));
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("a.txt.txt"))));
        // A workbook named with its extension is written under that name, once.
        w.exportFileChooser = [&](QString *filter) {
            *filter = exportDialogFilter().split(QStringLiteral(";;")).at(0); // workbook
            return out.filePath(QStringLiteral("sales.xlsx"));
        };
        w.exportList();
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("sales.xlsx"))));
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("sales.xlsx.xlsx"))));
        // After the export the working directory is the program folder, even though the test had
        // moved it to the output folder; the same is checked after a cancelled choice below.
        QCOMPARE(QDir::currentPath(), QDir(m_t->programDir()).canonicalPath());
        QDir::setCurrent(out.path());
        w.exportFileChooser = [](QString *) { return QString(); }; // cancelled
        w.exportList();
        QCOMPARE(QDir::currentPath(), QDir(m_t->programDir()).canonicalPath());
        // The quick filter: found rows only; a text found nowhere leaves the list whole.
        w.quickFilterBox()->setText(QStringLiteral("张三"));
        // All three rows name 张三, so the filter keeps all three.
        w.search();
        QCOMPARE(w.listModel()->rowCount(), 3);
        // Column 13's caption joins two header levels with "|".
        QCOMPARE(w.listModel()->headerData(13, Qt::Horizontal).toString(), QStringLiteral("技师|姓名"));
    }

    void databaseErrorLeavesTheWindowUsable()
    {
        // Without this table the window's query fails when the window opens.
        exec(m_t->db(), QStringLiteral("DROP TABLE TaoC_ZPJL"));
        Txs_xiangqing_frm w(m_t->db());
        w.show();
        // The failure is reported as exactly one error; the list stays empty and the window still
        // opens.
        QCOMPARE(m_p->errors.size(), 1);
        QCOMPARE(w.listModel()->rowCount(), 0);
        QVERIFY(w.isVisible());
        w.search(); // again: the same error, nothing else
        QCOMPARE(m_p->errors.size(), 2);
        // The grid's filter row can still be toggled after the failed loads.
        w.setFilterRowVisible(true);
        QVERIFY(w.grid()->isFilterRowVisible());
    }

private:
    // Built for each test in init and released in cleanup.
    std::unique_ptr<TestDatabase> m_t;
    // Scripted prompter; last() returns the most recent message a window showed.
    std::unique_ptr<ScriptedPrompter> m_p;
    // Ids of the seeded member and product, used by init's sale and line inserts and by pointsOf.
    qint64 m_member = 0, m_goods = 0;
    // Sale ids in the order init inserted them, which matches the list's row order.
    QVector<qint64> m_sales;
};

QTEST_MAIN(TestRecordViewer)
#include "tst_recordviewer.moc"
