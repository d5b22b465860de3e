/*
 * Drives the purchase windows against a scratch database: the line dialog that takes a cost and a
 * quantity, the voucher window that books purchases and returns, the query window that lists,
 * filters and deletes vouchers, and the goods import wizard opened from the products window. Each
 * test seeds its own tables, routes messages to a scripted prompter, and answers modal dialogs
 * through a dialogRunner callback instead of an event loop. The clock is pinned in init and
 * released in cleanup, so voucher numbers and dates are the same on every run. Save and delete
 * failures are forced with database triggers installed by failOn.
 */
#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/listmodel.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "core/ui/importwizard.h"
#include "members/dbfault.h"
#include "platform/sheet/sheetreader.h"
#include "sales/ui/categorytree.h"
#include "sales/ui/h_sp_fenlei.h"
#include "sales/ui/jh_ck_frm.h"
#include "sales/ui/jh_xs_frm.h"
#include "sales/ui/jh_xz_frm.h"
#include "sales/ui/zp_dr_frm.h"
#include "sales/ui/zp_frm.h"
#include "support/paddedworkbook.h"
#include "support/quantities.h"
#include "support/scriptedprompter.h"
#include "support/testdata.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace hy;

namespace {

// Runs a query that returns one integer; the tests use it for row counts.
qint64 count(Database &db, const QString &sql) { return ScalarInteger(db, sql); }

// Reads the seeded wine's stock as a Quantity. seed stores 100000 for it and the tests read that
// back as 10, so stored quantities are ten-thousandths of a unit.
Quantity wineStock(Database &db) { return test::quantityOf(db, QStringLiteral("SELECT shuliang FROM sp WHERE mingcheng = '葡萄酒'")); }

// Adds three goods (two stocked, one a service) and two staff rows. The return test checks that
// index 1 in the staff box books 赵六, the second row.
void seed(Database &db)
{
    exec(db, QStringLiteral("INSERT INTO sp (mingcheng, danwei, guige, xinghao, splx, danjia, shuliang) VALUES "
                            "('葡萄酒', '瓶', '750ml', '01', '计库存商品', 105000, 100000), ('洗剪吹', '次', '', '02', '服务项目', 0, 0), "
                            "('毛巾', '条', '', '03', '计库存商品', 30000, 0)"));
    exec(db, QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('王五'), ('赵六')"));
}

// Returns the names in the voucher window's goods grid in row order, so a test can compare which
// products are offered.
QStringList goodsNames(Tjh_xs_frm &w)
{
    auto *m = w.goods()->listModel();
    QStringList names;
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->value(r, QStringLiteral("mingcheng")).toString();
    return names;
}

// The line dialog's answers: price and quantity typed, then OK.
DialogRunner typeLine(const QString &price, const QString &quantity)
{
    // Fills the price and quantity boxes and calls accept(). The dialog's own accept check decides
    // the result, so bad text comes back as Rejected rather than being forced through.
    return [=](QDialog &d) {
        d.findChild<QLineEdit *>(QStringLiteral("edtjj"))->setText(price);
        d.findChild<QLineEdit *>(QStringLiteral("edtsl"))->setText(quantity);
        d.accept();
        return d.result();
    };
}

} // namespace

class TestPurchaseWindows : public QObject {
    Q_OBJECT
private slots:
    // Pins the clock to 2026-03-09 09:00, so new vouchers take that day's number and date. cleanup
    // clears the pin with an empty QDateTime.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 3, 9), QTime(9, 0))); }
    void cleanup() { Clock::setFixed({}); }

    void lineDialogStaysOnBadInput()
    {
        test::ScriptedPrompter prompter;
        ProductInfo p;
        p.id = 1;
        p.cost = *Money::parse(u"10.5");
        Tjh_xz_frm d(p);
        QCOMPARE(d.windowTitle(), QStringLiteral("进货选择"));
        // The cost 10.5 is shown with two decimals as 10.50, and the quantity box starts at 1.
        QCOMPARE(d.findChild<QLineEdit *>(QStringLiteral("edtjj"))->text(), QStringLiteral("10.50"));
        QCOMPARE(d.findChild<QLineEdit *>(QStringLiteral("edtsl"))->text(), QStringLiteral("1"));
        // A zero quantity makes accept() leave the result Rejected and show the bad-input message.
        // Changing the text to 1.5 then passes, and the fractional quantity is kept on the line.
        d.findChild<QLineEdit *>(QStringLiteral("edtsl"))->setText(QStringLiteral("0"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(prompter.last(), QStringLiteral("请填写正确的进价和数量"));
        d.findChild<QLineEdit *>(QStringLiteral("edtsl"))->setText(QStringLiteral("1.5"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.line().quantity, test::q(1.5));
    }

    // A price, a quantity or an amount beyond the money range, typed key by key, is refused as too large and the
    // dialog gives no line.
    void lineDialogRefusesFiguresBeyondTheRange_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        // 100000000000 is refused whether it is typed as the price or as the quantity. 100000000 ×
        // 1000 also gives 100000000000, so the line amount is checked against the bound as well as
        // each figure.
        QTest::newRow("price at the bound") << "100000000000"
                                            << "1";
        QTest::newRow("price of twenty nines") << "99999999999999999999"
                                               << "1";
        QTest::newRow("quantity at the bound") << "10"
                                               << "100000000000";
        QTest::newRow("amount beyond the bound") << "100000000"
                                                 << "1000";
    }
    void lineDialogRefusesFiguresBeyondTheRange()
    {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        test::ScriptedPrompter prompter;
        ProductInfo p;
        p.id = 1;
        p.cost = *Money::parse(u"10.5");
        Tjh_xz_frm d(p);
        // selectAll before typing makes the key clicks replace the prefilled 10.50 and 1 instead
        // of appending to them.
        for (const auto &[name, text] : {std::pair{"edtjj", price}, std::pair{"edtsl", quantity}}) {
            QLineEdit *e = d.findChild<QLineEdit *>(QString::fromLatin1(name));
            e->selectAll();
            QTest::keyClicks(e, text);
        }
        // Clicks the OK button instead of calling accept(), so the user's path is what runs. The
        // combined range message must be the only text shown.
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        QCOMPARE(prompter.shown, QStringList{QStringLiteral("进价、数量或金额超出范围，请填写正确的进价和数量")});
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    void voucherWindowBooksAReturn()
    {
        test::TestDatabase t;
        Database &db = t.db();
        seed(db);
        test::ScriptedPrompter prompter;
        Tjh_xs_frm w(db);
        // Only stocked goods, as the product form stores them.
        QCOMPARE(goodsNames(w), (QStringList{"葡萄酒", "毛巾"}));
        // The number is JH, then the pinned date written as 260309, then a four-digit sequence.
        // After one successful save the sequence moves to 0002.
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("edtbianhao"))->text(), QStringLiteral("JH2603090001"));
        QCOMPARE(w.findChild<QDateEdit *>(QStringLiteral("dtpriqi"))->date(), QDate(2026, 3, 9));

        // Saving with no lines is refused first. With a line added, saving is refused again until
        // a staff member is chosen.
        w.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        QCOMPARE(prompter.last(), QStringLiteral("请添加进货商品"));
        w.dialogRunner = typeLine(QStringLiteral("10.5"), QStringLiteral("1.5"));
        w.addLine(0);
        QCOMPARE(w.lines()->rowCount(), 1);
        // Column 5 holds the line amount: 10.5 × 1.5 = 15.75.
        QCOMPARE(w.lines()->item(0, 5)->text(), QStringLiteral("15.75"));
        w.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        QCOMPARE(prompter.last(), QStringLiteral("请添加职员信息"));

        // the staff box holds a long name whole
        auto *staff = w.findChild<QComboBox *>(QStringLiteral("cbbzy"));
        w.show();
        // The window is shown so the layout has real sizes. The staff box must be wider than a
        // six-character name plus 20 pixels.
        QVERIFY(staff->width() > staff->fontMetrics().horizontalAdvance(QStringLiteral("欧阳娜娜娜娜")) + 20);
        // When HY_SCREENSHOT_DIR is set, a picture of the window is saved there; when it is unset,
        // nothing is written.
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            w.grab().save(dir + QStringLiteral("/jh_xs_frm.png"));
        staff->setCurrentIndex(1);
        w.findChild<QComboBox *>(QStringLiteral("cbbjth"))->setCurrentText(QStringLiteral("退货"));
        // A failed save keeps the lines for another try.
        test::failOn(db, QStringLiteral("jh"), QStringLiteral("INSERT"));
        w.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        QCOMPARE(prompter.last(), QStringLiteral("添加失败"));
        QCOMPARE(w.lines()->rowCount(), 1);
        // Postgres needs the table named in DROP TRIGGER; the other backend takes only the trigger
        // name.
        exec(db,
             db.backend() == Backend::Postgres ? QStringLiteral("DROP TRIGGER fail_jh_insert ON jh") : QStringLiteral("DROP TRIGGER fail_jh_insert"));
        w.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        QCOMPARE(prompter.last(), QStringLiteral("添加成功"));
        QCOMPARE(w.lines()->rowCount(), 0);
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("edtbianhao"))->text(), QStringLiteral("JH2603090002"));
        // A return of 1.5 takes stock from 10 to 8.5. The row is stored with a negative quantity:
        // −1.5 as −15000 ten-thousandths.
        QCOMPARE(wineStock(db), test::q("8.5"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM jh WHERE zyxm = '赵六' AND jth = '退货' AND shuliang = -15000")), 1);
    }

    void removeLine()
    {
        test::TestDatabase t;
        seed(t.db());
        Tjh_xs_frm w(t.db());
        // Adds two identical lines. Removing the current row must shrink both the grid and
        // voucher(), so the two stay in step.
        w.dialogRunner = typeLine(QStringLiteral("1"), QStringLiteral("2"));
        w.addLine(0);
        w.addLine(0);
        QCOMPARE(w.lines()->rowCount(), 2);
        w.lines()->setCurrentCell(0, 0);
        w.removeCurrentLine();
        QCOMPARE(w.lines()->rowCount(), 1);
        QCOMPARE(w.voucher().lines.size(), 1);
    }

    void queryWindowListsAndDeletes()
    {
        test::TestDatabase t;
        Database &db = t.db();
        seed(db);
        test::ScriptedPrompter prompter;
        {
            // The voucher window lives only inside this block and is destroyed before the query
            // window is built on the same database.
            Tjh_xs_frm w(db);
            w.dialogRunner = typeLine(QStringLiteral("2"), QStringLiteral("3"));
            w.findChild<QComboBox *>(QStringLiteral("cbbzy"))->setCurrentIndex(0);
            w.addLine(0);
            // Books a purchase of 3 at 2, then, with the kind switched, a return of 3 at 2. Stock
            // goes 10 + 3 − 3 = 10.
            w.save();
            w.findChild<QComboBox *>(QStringLiteral("cbbjth"))->setCurrentText(QStringLiteral("退货"));
            w.addLine(0);
            w.save();
        }
        QCOMPARE(wineStock(db), test::q(10));
        Tjh_ck_frm q(db);
        auto *vouchers = q.vouchers()->listModel();
        // The list opens filtered to 进货, so one of the two vouchers shows, with its single line in
        // the lines grid.
        QCOMPARE(vouchers->rowCount(), 1);
        QCOMPARE(vouchers->value(0, QStringLiteral("jth")).toString(), QStringLiteral("进货"));
        QCOMPARE(q.lines()->listModel()->rowCount(), 1);
        q.kindBox()->setCurrentText(QStringLiteral("全部"));
        QCOMPARE(vouchers->rowCount(), 2);
        q.kindBox()->setCurrentText(QStringLiteral("退货"));
        QCOMPARE(vouchers->rowCount(), 1);
        // Column 3 is the return's total: 2 × 3 = 6.00.
        QCOMPARE(vouchers->data(vouchers->index(0, 3)).toString(), QStringLiteral("6.00"));
        QCOMPARE(Quantity::fromDb(q.lines()->listModel()->value(0, QStringLiteral("shuliang"))), test::q(3));
        // shown as typed, not as the stored ten-thousandths
        SqlListModel *lines = q.lines()->listModel();
        for (int c = 0; c < lines->columnCount(); ++c)
            if (lines->columns()[c].field == u"shuliang")
                QCOMPARE(lines->data(lines->index(0, c)).toString(), QStringLiteral("3"));
        for (int c = 0; c < vouchers->columnCount(); ++c)
            if (vouchers->columns()[c].field == u"zsl")
                QCOMPARE(vouchers->data(vouchers->index(0, c)).toString(), QStringLiteral("3"));

        // Deleting the return puts its stock back.
        q.deleteCurrent();
        // With the list on 退货, the current voucher is the return. Removing it gives back its 3
        // units: 10 + 3 = 13.
        QCOMPARE(vouchers->rowCount(), 0);
        QCOMPARE(q.lines()->listModel()->rowCount(), 0);
        QCOMPARE(wineStock(db), test::q(13));

        q.kindBox()->setCurrentText(QStringLiteral("进货"));
        // An operator whose rights string is all '1' is still refused deletion, and the list keeps
        // its row. The admin row with an empty rights string set next is allowed to try.
        setCurrentOperator(Tlog{7, QStringLiteral("店员"), QStringLiteral("1"), QString(kRightsLength, u'1')});
        q.deleteCurrent();
        QCOMPARE(prompter.last(), QStringLiteral("您没有对数据进行删除的权限"));
        QCOMPARE(vouchers->rowCount(), 1);
        setCurrentOperator(Tlog{1, QStringLiteral("admin"), QStringLiteral("a"), QString()});
        // With DELETE on jh made to fail, stock stays at 13. The stock change is not kept when
        // deleting the voucher fails.
        test::failOn(db, QStringLiteral("jh"), QStringLiteral("DELETE"));
        q.deleteCurrent();
        QCOMPARE(prompter.last(), QStringLiteral("删除失败"));
        QCOMPARE(wineStock(db), test::q(13));
    }

    void goodsWizardImportsFromProductsWindow()
    {
        test::TestDatabase t;
        Database &db = t.db();
        exec(db, QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName) VALUES ('S1', '', '酒水')"));
        test::ScriptedPrompter prompter;
        Tzp_frm products(db);
        bool wizardRan = false;
        // One runner serves both dialogs that importGoods opens, the category picker and then the
        // wizard, and tells them apart by type. Any other dialog is rejected.
        products.dialogRunner = [&](QDialog &d) {
            if (auto *picker = qobject_cast<Th_sp_fenlei *>(&d)) {
                // Selects the first child of the picker tree's first top-level item and accepts.
                // The imported rows are later expected to carry spfl S1 and leixing 酒水.
                picker->tree()->setCurrentItem(picker->tree()->topLevelItem(0)->child(0));
                picker->accept();
                return picker->result();
            }
            auto *w = qobject_cast<Tzp_dr_frm *>(&d);
            if (!w)
                return int(QDialog::Rejected);
            wizardRan = true;
            // QCOMPARE and QVERIFY return from the enclosing function on failure. That cannot
            // compile inside a lambda returning int, so each check is wrapped in a void lambda
            // called on the spot.
            [&] { QCOMPARE(w->windowTitle(), QStringLiteral("商品导入")); }();
            // Each wizard page has its own Next button, btnNext1 to btnNext3, found by page
            // number.
            auto next = [&](int page) { return w->findChild<QPushButton *>(QStringLiteral("btnNext%1").arg(page)); };
            // Sets a path in the test folder that was never created; page 1 must refuse it with a
            // message.
            w->findChild<QLineEdit *>(QStringLiteral("edtFile"))->setText(t.path(QStringLiteral("none.xls")));
            next(1)->click();
            [&] { QCOMPARE(prompter.last(), QStringLiteral("不存在该文件，请从新选择")); }();
            w->findChild<QLineEdit *>(QStringLiteral("edtFile"))->setText(test::testDataPath(QStringLiteral("sales/data/goods.xlsx")));
            next(1)->click();
            [&] { QCOMPARE(w->page(), 2); }();
            next(2)->click();
            // The sample workbook gives six rows to map.
            [&] { QCOMPARE(w->mappingEditor()->rowCount(), 6); }();
            // The pick list offers the product list's captions.
            w->chooseCaption(1, QStringLiteral("单位"));
            next(3)->click();
            [&] { QCOMPARE(prompter.last(), QStringLiteral("商品名称必须选择")); }();
            w->chooseCaption(0, QStringLiteral("商品名称"));
            w->chooseCaption(2, QStringLiteral("商品名称"));
            next(3)->click();
            [&] { QCOMPARE(prompter.last(), QStringLiteral("不能选择相同的字段")); }();
            w->chooseCaption(0, QStringLiteral("商品名称"));
            w->chooseCaption(2, QStringLiteral("成本价"));
            w->chooseCaption(5, QStringLiteral("条形码"));
            next(3)->click();
            [&] { QCOMPARE(w->page(), 4); }();
            auto *import = w->findChild<QPushButton *>(QStringLiteral("btnImport"));
            import->click();
            [&] {
                QVERIFY(!import->isEnabled());
                QVERIFY(prompter.last().startsWith(QStringLiteral("数据导入成功\n共导入3条商品。")));
                QCOMPARE(w->findChild<QProgressBar *>(QStringLiteral("pbImport"))->value(), 4);
            }();
            return w->result();
        };
        products.importGoods();
        QVERIFY(wizardRan);
        // All three goods carry the picked category. The products window's list already shows them
        // without the test reloading it.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp WHERE spfl = 'S1' AND leixing = '酒水'")), 3);
        QCOMPARE(products.listModel()->rowCount(), 3);
    }

    // The sp INSERT trigger makes the first row fail. The error names row 1 and says nothing was
    // imported. No shown text may contain the SQL or the injected fault's text, and the table
    // stays empty.
    void importFailureShowsNoStatement()
    {
        test::TestDatabase t;
        Database &db = t.db();
        test::failOn(db, QStringLiteral("sp"), QStringLiteral("INSERT"));
        test::ScriptedPrompter prompter;
        Tzp_dr_frm w(db, QStringLiteral("S1"), QStringLiteral("酒水"));
        w.findChild<QLineEdit *>(QStringLiteral("edtFile"))->setText(test::testDataPath(QStringLiteral("sales/data/goods.xlsx")));
        // Two next() calls move from the file page to the mapping page. Only 商品名称 is mapped before
        // moving on to page 4.
        w.next();
        w.next();
        w.chooseCaption(0, QStringLiteral("商品名称"));
        w.next();
        QCOMPARE(w.page(), 4);
        w.runImport();
        QCOMPARE(prompter.errors, QStringList{"数据导入失败，第1行：保存到数据库失败，没有导入任何数据"});
        for (const QString &text : prompter.shown)
            QVERIFY2(!text.contains(QStringLiteral("INSERT"), Qt::CaseInsensitive) && !text.contains(QStringLiteral("injected")), qPrintable(text));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), 0);
    }

    void damagedWorkbookWritesNothing()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompter;
        QFile bad(t.path(QStringLiteral("bad.xls")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Writes an eight-byte header followed by 600 filler bytes under an .xls name. Opening it
        // must fail with a message and leave the wizard on page 1.
        bad.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\x7f'));
        bad.close();
        Tzp_dr_frm w(t.db(), QStringLiteral("S1"), QStringLiteral("酒水"));
        w.findChild<QLineEdit *>(QStringLiteral("edtFile"))->setText(bad.fileName());
        w.next();
        QCOMPARE(prompter.last(), QStringLiteral("无法读取该文件"));
        QCOMPARE(w.page(), 1);
    }

    // A workbook whose sheet unpacks past the bound (4 MiB here, far less than the program's own) is refused
    // with the import's message before anything is read into the shop.
    void workbookPastTheUnpackBoundImportsNothing()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompter;
        const qint64 before = count(t.db(), QStringLiteral("SELECT COUNT(*) FROM sp"));
        // Builds a workbook whose sheet unpacks to 5 MiB (5 << 20) and returns its path. An empty
        // path fails the test at the next line.
        const QString padded = test::paddedWorkbook(t.path(QString()), qint64(5) << 20);
        QVERIFY(!padded.isEmpty());
        // Lowers the reader limit to 4 MiB for this test. The scope guard sets it back to 0 on
        // every exit, including a failed QVERIFY, so later tests are not held to it.
        SheetReader::setEntryLimit(qint64(4) << 20);
        const auto restore = qScopeGuard([] { SheetReader::setEntryLimit(0); });
        Tzp_dr_frm w(t.db(), QStringLiteral("S1"), QStringLiteral("酒水"));
        w.show();
        // The path is typed and Next is clicked with real input events, which need the window
        // shown and exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClicks(w.findChild<QLineEdit *>(QStringLiteral("edtFile")), padded);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("btnNext1")), Qt::LeftButton);
        QCOMPARE(prompter.last(), QStringLiteral("无法读取该文件"));
        QCOMPARE(w.page(), 1);
        // Compares against the count taken before the import, so rows already present in a fresh
        // database do not matter.
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM sp")), before);
    }
};

QTEST_MAIN(TestPurchaseWindows)
#include "tst_purchasewindows.moc"
