/*
 * Exercises the finance windows: the business summary Ttj_cw_frm, the other-income and
 * other-expense entry forms Tgsqtsr_frm and Tgsqtzc_frm, and the other-income list Tgsqtsrlb_frm.
 * init gives each test a new database, a ScriptedPrompter and one staff row, with the clock pinned
 * at 2024-05-10 15:30. Printing first meets "表格文件不存在"; shipTemplate then copies the real template
 * in, and closePreview counts and closes the preview that printing opens. failOn makes one
 * statement on one table fail, to check how the windows handle it.
 */
#include "core/chinesecapitals.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/inistore.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "members/dbfault.h"
#include "platform/report/report.h"
#include "records/recordsfixture.h"
#include "records/ui/otherfinance_frm.h"
#include "records/ui/tj_cw_frm.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "ui/modalhelper.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

// The business day the tests run on; yesterday and tomorrow are taken relative to it.
const QDate kDay(2024, 5, 10);

void shipTemplate(TestDatabase &t, const QString &stem)
{
    // The copy goes into the test database's report folder, where printing finds it once shipped.
    const QString target = t.path(QStringLiteral("report/") + stem + QStringLiteral(".html"));
    // QFile::copy does not overwrite, so any earlier file is removed first.
    QFile::remove(target);
    QVERIFY(QFile::copy(QStringLiteral(HY_TESTS_DIR "/../report/") + stem + QStringLiteral(".html"), target));
}

// Closes the next print preview and counts it.
void closePreview(int *count)
{
    // The handler bumps the caller's counter, which must outlive the preview, and rejects the
    // dialog so print returns without waiting on an operator.
    onModal<QPrintPreviewDialog>([count](QPrintPreviewDialog *d) {
        ++*count;
        d->reject();
    });
}

} // namespace

class TestFinanceWindows : public QObject {
    Q_OBJECT

    void fillEntry(TOtherFinanceEntry &w, const QString &amount, const QString &item = QStringLiteral("房租"))
    {
        // Fills every box of an entry form with valid values and takes the amount and item from
        // the caller, so each data row can spoil one field.
        w.staffBox()->setCurrentIndex(w.staffBox()->findText(QStringLiteral("王五")));
        w.companyBox()->setText(QStringLiteral("东风公司"));
        w.itemBox()->setEditText(item);
        w.amountBox()->setText(amount);
        w.memoBox()->setText(QStringLiteral("五月"));
    }

private slots:
    void init()
    {
        Clock::setFixed(QDateTime(kDay, QTime(15, 30)));
        m_t = std::make_unique<TestDatabase>();
        m_p = std::make_unique<ScriptedPrompter>();
        // The only staff row, with the name fillEntry selects; its id is checked later as ywybh.
        m_staff = insertReturningId(m_t->db(), QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('王五')"));
    }
    void cleanup()
    {
        // Reset in reverse order of creation, then the clock is unpinned.
        m_p.reset();
        m_t.reset();
        Clock::setFixed({});
    }

    void summaryWindow()
    {
        Database &db = m_t->db();
        // Names custom checkout 1 through the settings, so the window captions it with that name.
        dm().settings().writeString(QStringLiteral("jzsz"), QStringLiteral("zdingyi1"), QStringLiteral("微信"));
        // One cash sale of 100 today and an other expense of 30 dated yesterday, outside the
        // window's default range.
        const qint64 sale = addSale(db, 0, QStringLiteral("0001"), QDateTime(kDay, QTime(9, 0)), Money::fromYuan(100), 0);
        addCheckout(db, sale, 0, QStringLiteral("0001"), QStringLiteral("现金结账"), Money(), Money(), Money::fromYuan(100));
        exec(db, QStringLiteral("INSERT INTO gsqtzc (jine, rq) VALUES (:j, :d)"),
             {{":j", Money::fromYuan(30).toDb()}, {":d", db.toDb(kDay.addDays(-1))}});

        Ttj_cw_frm w(db);
        w.show();
        QCOMPARE(w.size(), QSize(760, 520)); // the designed size, centred
        const QRect area = w.screen()->availableGeometry();
        // Centred: for an available area of 1920×1080 at the origin, the window sits at (580,
        // 280).
        QCOMPARE(w.pos(), QPoint(area.x() + (area.width() - 760) / 2, area.y() + (area.height() - 520) / 2));
        // Shown: today's figures.
        QCOMPARE(w.fromDate()->date(), kDay);
        QCOMPARE(w.figure(QStringLiteral("cashSales"))->text(), QStringLiteral("100.00"));
        QCOMPARE(w.figure(QStringLiteral("otherExpense"))->text(), QStringLiteral("0.00"));
        // With no refunds, the refund figure stays blank rather than 0.00.
        QCOMPARE(w.figure(QStringLiteral("refundTotal"))->text(), QString());
        QCOMPARE(w.figure(QStringLiteral("grandTotal"))->text(), QStringLiteral("100.00"));
        QVERIFY(w.findChild<QLabel *>(QStringLiteral("lblRange"))->text().startsWith(QStringLiteral("从：2024-05-10 ")));
        bool captioned = false;
        for (QLabel *l : w.findChildren<QLabel *>())
            captioned = captioned || l->text() == u"微信";
        QVERIFY(captioned);
        // "统计" over a wider range.
        w.fromDate()->setDate(kDay.addDays(-1));
        // Widened to yesterday, the 30 expense counts: otherNet is −30 with no other income, and
        // cashTotal is 100 − 30 = 70.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("RzBitBtn1")), Qt::LeftButton);
        QCOMPARE(w.figure(QStringLiteral("otherExpense"))->text(), QStringLiteral("30.00"));
        QCOMPARE(w.figure(QStringLiteral("otherNet"))->text(), QStringLiteral("-30.00"));
        QCOMPARE(w.figure(QStringLiteral("cashTotal"))->text(), QStringLiteral("70.00"));
        const ReportData data = w.reportData();
        // Report variables carry a trailing "\r\n".
        QCOMPARE(data.variables.value(QStringLiteral("其他支出")), QStringLiteral("30.00\r\n"));
        QCOMPARE(data.variables.value(QStringLiteral("自定义结账1名称")), QStringLiteral("微信\r\n"));
        QCOMPARE(data.variables.value(QStringLiteral("统计时间")), QStringLiteral("从：2024-05-09    到：2024-05-10 \r\n"));
        // The template: missing, then shipped.
        QVERIFY(!w.print());
        QVERIFY(!w.design());
        QCOMPARE(m_p->last(), QStringLiteral("表格文件不存在"));
        shipTemplate(*m_t, QStringLiteral("8_营业额汇总"));
        int previews = 0;
        closePreview(&previews);
        QVERIFY(w.print());
        QCOMPARE(previews, 1);
        // Rendering the shipped template with the same data checks that the placeholders were
        // filled: no "[其他支出]" remains and the custom caption appears.
        Report shipped(m_t->path(QStringLiteral("report/8_营业额汇总.html")));
        shipped.setData(data);
        const QString html = shipped.html();
        QVERIFY(!html.contains(QStringLiteral("[其他支出]")));
        QVERIFY(html.contains(QStringLiteral("微信")));
        if (const QString shots = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !shots.isEmpty())
            w.grab().save(shots + QStringLiteral("/business-summary.png"));
    }

    void entryChecksAndAmounts_data()
    {
        QTest::addColumn<bool>("staff");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("refusal");
        // Each row spoils one thing; the checks run in the order staff, item, amount, then the
        // amount's form, and only the first failing one is shown.
        QTest::newRow("no staff") << false << "房租"
                                  << "5"
                                  << "请填写经办职员";
        QTest::newRow("no item") << true << ""
                                 << "5"
                                 << "请添加公司收支项目";
        QTest::newRow("no amount") << true << "房租"
                                   << ""
                                   << "请添加公司收支金额";
        QTest::newRow("abc") << true << "房租"
                             << "abc"
                             << "请填写正确的收支金额";
        QTest::newRow("0") << true << "房租"
                           << "0"
                           << "请填写正确的收支金额";
        QTest::newRow("-5") << true << "房租"
                            << "-5"
                            << "请填写正确的收支金额";
        // More than two decimals is refused, like zero and negatives.
        QTest::newRow("1.234") << true << "房租"
                               << "1.234"
                               << "请填写正确的收支金额";
    }
    void entryChecksAndAmounts()
    {
        QFETCH(bool, staff);
        QFETCH(QString, item);
        QFETCH(QString, amount);
        QFETCH(QString, refusal);
        Tgsqtsr_frm w(m_t->db());
        QCOMPARE(w.staffBox()->currentIndex(), -1); // none chosen at first
        fillEntry(w, amount, item);
        if (!staff)
            w.staffBox()->setCurrentIndex(-1);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("RzBitBtn1")), Qt::LeftButton);
        // Exactly one message, the refusal; nothing is stored and the typed amount stays in the
        // box.
        QCOMPARE(m_p->shown, QStringList{refusal});
        QCOMPARE(rows(m_t->db(), QStringLiteral("gsqtsr")), 0);
        QCOMPARE(w.amountBox()->text(), amount);
    }

    // A figure beyond the money range, typed key by key, is refused as too large and nothing is booked (the box
    // takes no more digits than an amount can hold, so twenty nines arrive as the box keeps them).
    void amountBeyondTheRangeSaysTooLarge_data()
    {
        QTest::addColumn<QString>("typed");
        // The bound itself is out of range, as are cents above it.
        QTest::newRow("the bound itself") << "100000000000";
        QTest::newRow("bound with cents") << "100000000000.01";
        QTest::newRow("twenty nines") << "99999999999999999999";
    }
    void amountBeyondTheRangeSaysTooLarge()
    {
        QFETCH(QString, typed);
        Tgsqtsr_frm w(m_t->db());
        fillEntry(w, QString());
        // Typed key by key, so each key passes through the box's validator.
        QTest::keyClicks(w.amountBox(), typed);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("RzBitBtn1")), Qt::LeftButton);
        QCOMPARE(m_p->shown, QStringList{QStringLiteral("收支金额超出范围，请填写正确的收支金额")});
        QCOMPARE(rows(m_t->db(), QStringLiteral("gsqtsr")), 0);
    }

    void entryBooksOnceAndClears()
    {
        Database &db = m_t->db();
        Tgsqtzc_frm w(db);
        QCOMPARE(w.windowTitle(), QStringLiteral("公司其它支出"));
        QVERIFY(w.amountBox()->validator()); // the money validator keeps letters out as typed
        fillEntry(w, QString());
        w.dateBox()->setDate(kDay.addDays(-1));
        // The validator drops the x, leaving 1234.5.
        QTest::keyClicks(w.amountBox(), QStringLiteral("12x34.5"));
        QCOMPARE(w.amountBox()->text(), QStringLiteral("1234.5"));
        QTest::keyClick(w.amountBox(), Qt::Key_Return); // leaving the box
        // The capitals follow from the amount: 1234.5 is 12345000 units, at 10000 units to the
        // yuan.
        QCOMPARE(w.capitalsBox()->text(), MoneyToChineseCapitals(Money::fromUnits(12345000)));

        // No voucher: booked, amount, capitals and memo cleared, the rest kept.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("RzBitBtn1")), Qt::LeftButton);
        // Asked whether to print the voucher; unanswered, the question counts as No.
        QCOMPARE(m_p->questions, QStringList{"是否打印单据"});
        QCOMPARE(m_p->shown, QStringList{"添加成功"});
        QCOMPARE(rows(db, QStringLiteral("gsqtzc")), 1);
        // The stored date is the chosen day at midnight; the 15:30 clock time is not kept.
        QCOMPARE(Database::dateTimeFromDb(scalar(db, QStringLiteral("SELECT rq FROM gsqtzc"))), QDateTime(kDay.addDays(-1), QTime(0, 0)));
        QCOMPARE(Money::fromDb(scalar(db, QStringLiteral("SELECT jine FROM gsqtzc"))), Money::fromUnits(12345000));
        // ywybh holds the chosen staff id.
        QCOMPARE(scalar(db, QStringLiteral("SELECT ywybh FROM gsqtzc")).toLongLong(), m_staff);
        QVERIFY(w.amountBox()->text().isEmpty() && w.capitalsBox()->text().isEmpty() && w.memoBox()->text().isEmpty());
        QCOMPARE(w.companyBox()->text(), QStringLiteral("东风公司"));
        QCOMPARE(w.itemBox()->currentText(), QStringLiteral("房租"));
        QCOMPARE(w.staffBox()->currentText(), QStringLiteral("王五"));
        // A second "确定" books nothing more: the amount is gone.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("RzBitBtn1")), Qt::LeftButton);
        QCOMPARE(m_p->last(), QStringLiteral("请添加公司收支金额"));
        QCOMPARE(rows(db, QStringLiteral("gsqtzc")), 1);

        // The voucher with its template missing: "表格文件不存在", and the row stays booked once.
        m_p->clear();
        w.amountBox()->setText(QStringLiteral("8"));
        m_p->answer(Prompter::Answer::Yes);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("RzBitBtn1")), Qt::LeftButton);
        // The missing template is reported before "添加成功", and the row is still stored.
        QCOMPARE(m_p->shown, (QStringList{"表格文件不存在", "添加成功"}));
        QCOMPARE(rows(db, QStringLiteral("gsqtzc")), 2);
        // With its template: the preview of the stored row.
        shipTemplate(*m_t, QStringLiteral("公司其他支出"));
        m_p->clear();
        w.amountBox()->setText(QStringLiteral("9"));
        w.itemBox()->setEditText(QStringLiteral("水电"));
        m_p->answer(Prompter::Answer::Yes);
        int previews = 0;
        closePreview(&previews);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("RzBitBtn1")), Qt::LeftButton);
        // One preview, for the row just stored.
        QCOMPARE(previews, 1);
        QCOMPARE(m_p->shown, QStringList{"添加成功"});
        QCOMPARE(rows(db, QStringLiteral("gsqtzc")), 3);

        // A failing insert: "添加失败", nothing booked, the entry kept.
        failOn(db, QStringLiteral("gsqtzc"), QStringLiteral("INSERT"));
        m_p->clear();
        w.amountBox()->setText(QStringLiteral("7"));
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("RzBitBtn1")), Qt::LeftButton);
        // The insert fails; the entered amount stays for another try and the count stays 3.
        QCOMPARE(m_p->shown, QStringList{"添加失败"});
        QCOMPARE(w.amountBox()->text(), QStringLiteral("7"));
        QCOMPARE(rows(db, QStringLiteral("gsqtzc")), 3);

        // The next window offers each stored item once; the income twin has none of them.
        Tgsqtzc_frm next(db);
        QStringList items;
        for (int i = 0; i < next.itemBox()->count(); ++i)
            items << next.itemBox()->itemText(i);
        // The stored expense rows hold 房租 twice and 水电 once; each is offered once, and nothing is
        // preselected.
        QCOMPARE(items, (QStringList{"房租", "水电"}));
        QCOMPARE(next.itemBox()->currentText(), QString());
        // Items are kept per kind: the income form lists none of the expense items.
        QCOMPARE(Tgsqtsr_frm(db).itemBox()->count(), 0);
        if (const QString shots = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !shots.isEmpty()) {
            next.show();
            next.grab().save(shots + QStringLiteral("/other-expense.png"));
        }
    }

    void listTotalsAndDelete()
    {
        Database &db = m_t->db();
        const OtherFinance income(OtherFinanceKind::income());
        // Stores income rows through OtherFinance directly, with item and staff fixed and the
        // amount as text.
        auto book = [&](const char *amount, QDate day) {
            OtherFinanceEntry e;
            e.item = QStringLiteral("房租");
            e.amountText = QString::fromLatin1(amount);
            e.date = day;
            e.staffId = m_staff;
            return income.store(db, e);
        };
        book("100", kDay.addDays(-1)); // yesterday's entry
        book("1234.5", kDay);
        // Tomorrow's row lies past today, so no range used below includes it.
        book("5", kDay.addDays(1));
        Tgsqtsrlb_frm w(db);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("其它收入列表"));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("sbtbtnsearch"))->text(), QStringLiteral("查询"));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("btnDesign"))->text(), QStringLiteral("打印设计"));
        QCOMPARE(w.listModel()->rowCount(), 1); // today
        w.fromDate()->setDate(kDay.addDays(-1));
        w.search();
        // From yesterday to today: 100 and 1234.5, so the footer reads 1334.50.
        QCOMPARE(w.listModel()->rowCount(), 2);
        QVERIFY(w.grid()->isColumnHidden(0));
        QCOMPARE(w.listModel()->footerText(1), QStringLiteral("合计："));
        QCOMPARE(w.listModel()->footerText(2), QStringLiteral("1334.50"));
        QCOMPARE(w.listModel()->value(0, QStringLiteral("ywymc")).toString(), QStringLiteral("王五"));

        const ReportData data = w.reportData();
        // The dates carry their "从： " and "到： " prefixes; the company name variable exists but is
        // empty here.
        QCOMPARE(data.variables.value(QStringLiteral("开始日期")), QStringLiteral("从： 2024-05-09"));
        QCOMPARE(data.variables.value(QStringLiteral("结束日期")), QStringLiteral("到： 2024-05-10"));
        QVERIFY(data.variables.contains(QStringLiteral("公司名称")) && data.variables.value(QStringLiteral("公司名称")).isEmpty());
        QCOMPARE(data.variables.value(QStringLiteral("列1")), QStringLiteral("收入项目\r\n"));
        QVERIFY(!w.print());
        QCOMPARE(m_p->last(), QStringLiteral("表格文件不存在"));

        // "查看": the voucher of the row, its template missing first.
        w.setCurrentRow(1);
        QAction *view = w.findChild<QAction *>(QStringLiteral("actView"));
        view->trigger();
        QCOMPARE(m_p->last(), QStringLiteral("表格文件不存在"));
        shipTemplate(*m_t, QStringLiteral("公司其他收入"));
        int previews = 0;
        closePreview(&previews);
        view->trigger();
        QCOMPARE(previews, 1);

        // Delete: role "1" refused; "No" keeps; an injected failure shows "删除失败"; then the total drops.
        const Tlog admin = *CurrentOperator();
        // A copy of the admin with role "1", which is refused for deletes.
        Tlog clerk = admin;
        clerk.Role = QStringLiteral("1");
        setCurrentOperator(clerk);
        QVERIFY(!w.deleteCurrent());
        QCOMPARE(m_p->last(), QStringLiteral("您没有对数据进行删除的权限"));
        setCurrentOperator(admin);
        // Unanswered, the confirmation counts as No and nothing is deleted.
        QVERIFY(!w.deleteCurrent());
        QCOMPARE(m_p->questions.last(), QStringLiteral("确认要删除？"));
        // Deletes from gsqtsr now fail, so "删除失败" is shown and all three rows stay.
        failOn(db, QStringLiteral("gsqtsr"), QStringLiteral("DELETE"));
        m_p->answer(Prompter::Answer::Yes);
        QVERIFY(!w.deleteCurrent());
        QCOMPARE(m_p->last(), QStringLiteral("删除失败"));
        QCOMPARE(rows(db, QStringLiteral("gsqtsr")), 3);
        // Drops the trigger failOn installed, fail_gsqtsr_delete; Postgres needs the table named
        // in DROP TRIGGER, while the other backend takes the name alone.
        exec(db, db.backend() == Backend::Postgres ? QStringLiteral("DROP TRIGGER fail_gsqtsr_delete ON gsqtsr")
                                                   : QStringLiteral("DROP TRIGGER fail_gsqtsr_delete"));
        m_p->answer(Prompter::Answer::Yes);
        // Answered Yes, row 1 goes: the footer drops to 100.00 and the current row moves to 0.
        QVERIFY(w.deleteCurrent());
        QCOMPARE(w.listModel()->rowCount(), 1);
        QCOMPARE(w.listModel()->footerText(2), QStringLiteral("100.00"));
        QCOMPARE(w.currentRow(), 0);
        if (const QString shots = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !shots.isEmpty())
            w.grab().save(shots + QStringLiteral("/other-income-list.png"));
    }

private:
    // Recreated in init and reset in cleanup, so each test has its own database and prompter.
    std::unique_ptr<TestDatabase> m_t;
    std::unique_ptr<ScriptedPrompter> m_p;
    qint64 m_staff = 0;
};

QTEST_MAIN(TestFinanceWindows)
#include "tst_financewindows.moc"
