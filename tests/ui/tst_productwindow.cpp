/*
 * Tests the products window Tzp_frm outside picker mode, together with the dialogs it opens. The
 * tests cover: filtering by tree and search, hiding cost columns by operator right, formatting
 * stored stock and cost, the add/edit form Tzp_add_frm, refusing a delete, exporting with a log
 * row, and category add, delete and move. The category operations go through CategoryActions,
 * Tspfl_frm and the leaf-only picker Th_sp_fenlei. Each test seeds a small category tree and three
 * products in a fresh TestDatabase. Dialogs and file choice run through the dialogRunner and
 * exportFileChooser hooks, and ScriptedPrompter records every message and question, so refusals
 * are asserted by their text.
 */
#include "core/db.h"
#include "core/helpers.h"
#include "core/listmodel.h"
#include "core/session.h"
#include "core/ui/gridexport.h"
#include "core/ui/hygrid.h"
#include "sales/ui/categoryactions.h"
#include "sales/ui/categorytree.h"
#include "sales/ui/h_sp_fenlei.h"
#include "sales/ui/spfl_frm.h"
#include "sales/ui/zp_add_frm.h"
#include "sales/ui/zp_frm.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace hy;

namespace {

// Builds a tree with S1 on top holding S2 and S10, and S3 on top with a NULL parent. There are two
// services, in S2 and S10, and one stocked product in S3. The later tests show the stocked product
// as cost 5 and stock 4.
void seed(Database &db)
{
    exec(db, QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName, zk, isjf, jifenbiaozhun, jifenguize) VALUES "
                            "('S1', '', '美发', 10000, 1, 0, 1), ('S10', 'S1', '烫发', 10000, 1, 0, 1), ('S2', 'S1', '剪发', 10000, 1, 0, 1), "
                            "('S3', NULL, '美容', 10000, 1, 0, 1)"));
    // pinyin and xinghao are the search keys used below: "LZT" finds pinyin 'lzt' and "003" finds
    // the xinghao.
    exec(db, QStringLiteral("INSERT INTO sp (mingcheng, pinyin, xinghao, splx, spfl, leixing, danjia, shuliang) VALUES "
                            "('短发', 'df', '001', '服务项目', 'S2', '剪发', 0, 0), ('离子烫', 'lzt', '002', '服务项目', 'S10', '烫发', 0, 0), "
                            "('面膜', 'mm', '003', '计库存商品', 'S3', '美容', 50000, 40000)"));
}

// Fetches every batch first, then returns the mingcheng values in row order.
QStringList shownNames(Tzp_frm &w)
{
    SqlListModel *m = w.listModel();
    while (m->canFetchMore({}))
        m->fetchMore({});
    QStringList names;
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->value(r, QStringLiteral("mingcheng")).toString();
    return names;
}

// Returns database field names rather than captions, so a column can be checked for presence
// whatever it is titled.
QStringList fields(SqlListModel *m)
{
    QStringList f;
    for (const auto &c : m->columns())
        f << c.field;
    return f;
}

} // namespace

// The products window: tree, list, search, rights, the product form and the category operations.
class TestProductWindow : public QObject {
    Q_OBJECT
private slots:
    void treeAndSearchFilterTheList()
    {
        test::TestDatabase t;
        seed(t.db());
        Tzp_frm w(t.db());
        CategoryTree *tree = w.tree();
        QCOMPARE(tree->root()->text(0), QStringLiteral("全部分类"));
        QCOMPARE(tree->root()->childCount(), 2);                                     // the NULL and the empty parent are both top level
        QCOMPARE(tree->root()->child(0)->child(0)->text(0), QStringLiteral("剪发")); // S2 before S10
        // At start the root is current and all three products are listed.
        QCOMPARE(shownNames(w).size(), 3);
        // A parent category lists the products of its whole subtree: S1 itself has none, but shows
        // those of S2 and S10.
        tree->selectKey(QStringLiteral("S1"));
        QCOMPARE(shownNames(w), (QStringList{"短发", "离子烫"}));
        // The search ignores case and narrows the list within the selected category.
        w.findChild<QLineEdit *>("edtSearch")->setText(QStringLiteral("LZT"));
        QCOMPARE(shownNames(w), QStringList{"离子烫"});
        // With the root current again, a search on the xinghao finds the product in S3.
        tree->setCurrentItem(tree->root());
        w.findChild<QLineEdit *>("edtSearch")->setText(QStringLiteral("003"));
        QCOMPARE(shownNames(w), QStringList{"面膜"});
        QCOMPARE(w.listModel()->columns().first().caption, QStringLiteral("商品名称"));
    }

    void costColumnsNeedTheRight()
    {
        test::TestDatabase t;
        seed(t.db());
        {
            Tzp_frm admin(t.db());
            QVERIFY(fields(admin.listModel()).contains(QStringLiteral("danjia")));
            QVERIFY(fields(admin.listModel()).contains(QStringLiteral("jine")));
        }
        // Copies the current operator and grants every right except the one cleared at that
        // position. The assertions show that this removes danjia and jine from the list and hides
        // the cost field in the product form.
        Tlog op = *CurrentOperator();
        op.Role = QStringLiteral("0");
        op.Rights = QString(kRightsLength, u'1');
        op.Rights[40] = u'0';
        setCurrentOperator(op);
        Tzp_frm w(t.db());
        QVERIFY(!fields(w.listModel()).contains(QStringLiteral("danjia")));
        QVERIFY(!fields(w.listModel()).contains(QStringLiteral("jine")));
        Tzp_add_frm form(t.db());
        QVERIFY(!form.findChild<QLineEdit *>("edtdanjia")->isVisibleTo(&form));
    }

    // Stock shows as counted (1.5, 10), its footer too, and the stock value is cost × stock exactly.
    void stockShowsAsCounted()
    {
        test::TestDatabase t;
        seed(t.db());
        // Stored 15000 displays as 1.5 below.
        exec(t.db(), QStringLiteral("UPDATE sp SET shuliang = 15000 WHERE mingcheng = '面膜'"));
        // Stored cost 33300 and stock 100000 display as 3.33 and 10 below.
        exec(t.db(), QStringLiteral("INSERT INTO sp (mingcheng, pinyin, xinghao, splx, spfl, leixing, danjia, shuliang) VALUES "
                                    "('洗面奶', 'xmn', '004', '计库存商品', 'S3', '美容', 33300, 100000)"));
        Tzp_frm w(t.db());
        // The window is shown at a fixed size; the optional screenshot at the end grabs it.
        w.resize(1366, 700);
        w.show();
        w.tree()->selectKey(QStringLiteral("S3"));
        SqlListModel *m = w.listModel();
        const int stock = int(fields(m).indexOf(QStringLiteral("shuliang")));
        const int value = int(fields(m).indexOf(QStringLiteral("jine")));
        QVERIFY(stock >= 0 && value >= 0);
        QCOMPARE(shownNames(w), (QStringList{"面膜", "洗面奶"}));
        // Trailing zeros are dropped from stock: 1.5 and 10, and the footer sums them to 11.5.
        QCOMPARE(m->data(m->index(0, stock)).toString(), QStringLiteral("1.5"));
        QCOMPARE(m->data(m->index(1, stock)).toString(), QStringLiteral("10"));
        QCOMPARE(m->footerText(stock), QStringLiteral("11.5"));
        // The value is cost × stock at two decimals: 5 × 1.5 = 7.50 and 3.33 × 10 = 33.30.
        QCOMPARE(m->data(m->index(0, value)).toString(), QStringLiteral("7.50"));
        QCOMPARE(m->data(m->index(1, value)).toString(), QStringLiteral("33.30"));
        // Runs only when HY_SCREENSHOTS names a folder. The short wait lets pending paints finish
        // before the grab.
        if (const QString folder = qEnvironmentVariable("HY_SCREENSHOTS"); !folder.isEmpty()) {
            QTest::qWait(50);
            w.grab().save(folder + QStringLiteral("/products.png"));
        }
    }

    void productFormAddsAndEdits()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        seed(t.db());
        Tzp_frm w(t.db());
        w.tree()->selectKey(QStringLiteral("S3"));
        // Any other dialog is rejected. The form gets the name, then editingFinished is emitted,
        // and the stored pinyin 'xmn' below is checked. The sale price is 10, and the cost percent
        // is typed key by key with the percent option ticked.
        w.dialogRunner = [&](QDialog &dialog) {
            auto *form = qobject_cast<Tzp_add_frm *>(&dialog);
            if (!form)
                return int(QDialog::Rejected);
            form->findChild<QLineEdit *>("edtmingcheng")->setText(QStringLiteral("洗面奶"));
            emit form->findChild<QLineEdit *>("edtmingcheng")->editingFinished();
            form->findChild<QLineEdit *>("edtxsjia")->setText(QStringLiteral("10"));
            form->findChild<QCheckBox *>("chkCostPercent")->setChecked(true);
            QTest::keyClicks(form->findChild<QLineEdit *>("edtCostPercent"), QStringLiteral("60"));
            form->accept();
            return form->result();
        };
        w.addProduct();
        // A valid form shows no message at all.
        QVERIFY(prompts.shown.isEmpty());
        // With S3 selected in the tree, the new product is filed under S3 and 美容 and appears next
        // to 面膜.
        QCOMPARE(shownNames(w), (QStringList{"面膜", "洗面奶"}));
        Query q(t.db(), QStringLiteral("SELECT pinyin, danjia, hyjia, splx, spfl, leixing FROM sp WHERE mingcheng = '洗面奶'"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("xmn"));
        QCOMPARE(Money::fromDb(q.value(1)), Money::fromYuan(6));  // 60 % of 10, from the value typed, not the one before
        QCOMPARE(Money::fromDb(q.value(2)), Money::fromYuan(10)); // member price 0 takes the non-member price
        QCOMPARE(q.value(3).toString(), QStringLiteral("计库存商品"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("S3"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("美容"));

        // Editing: the kind option follows the stored kind; a service sets the stock to 0, read-only.
        Tzp_add_frm edit(t.db());
        // Loads the stored product 面膜 into the form for editing.
        edit.SetEditMode(1, ScalarInteger(t.db(), QStringLiteral("SELECT id FROM sp WHERE mingcheng = '面膜'")));
        QCOMPARE(edit.windowTitle(), QStringLiteral("修改商品"));
        QVERIFY(edit.findChild<QRadioButton *>("rbStocked")->isChecked());
        // Stored stock 40000 displays as 4.
        QCOMPARE(edit.findChild<QLineEdit *>("edtshuliang")->text(), QStringLiteral("4"));
        edit.findChild<QRadioButton *>("rbService")->setChecked(true);
        // Switching the kind to service forces stock to 0 and makes the field read-only.
        QCOMPARE(edit.findChild<QLineEdit *>("edtshuliang")->text(), QStringLiteral("0"));
        QVERIFY(edit.findChild<QLineEdit *>("edtshuliang")->isReadOnly());
        // Barcode 001 already belongs to 短发, so accept is refused with the duplicate message and
        // the form stays open as Rejected.
        edit.findChild<QLineEdit *>("edtxinghao")->setText(QStringLiteral("001"));
        edit.accept();
        QCOMPARE(prompts.last(), QStringLiteral("该条形码已经存在，不能重复添加"));
        QCOMPARE(edit.result(), int(QDialog::Rejected));
    }

    void deleteShowsTheRefusal()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        seed(t.db());
        const qint64 id = ScalarInteger(t.db(), QStringLiteral("SELECT id FROM sp WHERE mingcheng = '面膜'"));
        // A tempxsc row referencing the product marks it as used in an unsettled front-desk
        // consumption.
        exec(t.db(), QStringLiteral("INSERT INTO tempxsc (pid, spbianhao) VALUES (1, :id)"), {{":id", id}});
        Tzp_frm w(t.db());
        w.findChild<QLineEdit *>("edtSearch")->setText(QStringLiteral("面膜"));
        w.grid()->setCurrentIndex(w.listModel()->index(0, 0));
        w.deleteProduct();
        // The delete is refused with that reason, and the product is still listed.
        QCOMPARE(prompts.last(), QStringLiteral("营业前台未结账的消费中存在该商品，不能删除"));
        QCOMPARE(shownNames(w), QStringList{"面膜"});
    }

    void exportWritesTheListAndLogs()
    {
        test::TestDatabase t;
        seed(t.db());
        Tzp_frm w(t.db());
        const QString chosen = t.path(QStringLiteral("products"));
        // Returns a path without an extension and picks the second filter of the export dialog.
        // The file is then found with ".txt" appended.
        w.exportFileChooser = [&](QString *filter) {
            *filter = exportDialogFilter().split(QStringLiteral(";;")).at(1); // text
            return chosen;
        };
        w.exportList();
        QFile file(chosen + QStringLiteral(".txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("离子烫")));
        QVERIFY(text.contains(QStringLiteral("商品名称")));
        // A successful export writes exactly one record row with that content.
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '导出商品数据'")), 1);
        // Cancelled: no file, no log row.
        w.exportFileChooser = [](QString *) { return QString(); };
        w.exportList();
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '导出商品数据'")), 1);
    }

    void categoryOperationsFromTheTree()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        seed(t.db());
        Tzp_frm w(t.db());
        CategoryActions *actions = w.categoryActions();
        QString node;
        // Handles only the category dialog. It records the dialog's title, so an empty node later
        // proves the dialog never opened, then enters 染发 with discount 0.85.
        actions->dialogRunner = [&](QDialog &dialog) {
            auto *d = qobject_cast<Tspfl_frm *>(&dialog);
            if (!d)
                return int(QDialog::Rejected);
            node = d->windowTitle();
            d->findChild<QLineEdit *>("edtName")->setText(QStringLiteral("染发"));
            d->findChild<QLineEdit *>("edtDiscount")->setText(QStringLiteral("0.85"));
            d->accept();
            return d->result();
        };
        // Under a category holding products: refused before the dialog opens.
        w.tree()->selectKey(QStringLiteral("S2"));
        // S2 holds 短发, so adding a child is refused as a leaf before any dialog opens.
        actions->addCategory();
        QCOMPARE(prompts.last(), QStringLiteral("不能在叶子节点添加分类"));
        QVERIFY(node.isEmpty());
        w.tree()->selectKey(QStringLiteral("S1"));
        // S1 holds only subcategories. The new category is added under 美发 and becomes the current
        // item.
        actions->addCategory();
        QCOMPARE(node, QStringLiteral("产品分类"));
        QCOMPARE(w.tree()->currentItem()->text(0), QStringLiteral("染发"));
        QCOMPARE(w.tree()->currentItem()->parent()->text(0), QStringLiteral("美发"));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT zk FROM spfl WHERE CataName = '染发'")), 8500); // 0.85

        // Deleting asks first; a category with products is refused, an empty one goes.
        w.tree()->selectKey(QStringLiteral("S2"));
        // A Yes answer is queued before each delete because deleting asks first. The question
        // names the category.
        prompts.answer(Prompter::Answer::Yes);
        actions->deleteCategory();
        QCOMPARE(prompts.questions.last(), QStringLiteral("分类名称：剪发"));
        QCOMPARE(prompts.last(), QStringLiteral("该分类下还有产品，如果要删除，请先删除该分类下面的产品！"));
        // The new category is found by name because its keyid is assigned by the code under test.
        w.tree()->selectKey(ScalarText(t.db(), QStringLiteral("SELECT keyid FROM spfl WHERE CataName = '染发'")));
        prompts.answer(Prompter::Answer::Yes);
        actions->deleteCategory();
        QCOMPARE(prompts.last(), QStringLiteral("删除分类，成功!"));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM spfl WHERE CataName = '染发'")), 0);

        // Moving a category below itself is refused; below another category it moves with its products.
        QString target;
        // Handles only the category picker dialog. It selects the key held in target and accepts.
        actions->dialogRunner = [&](QDialog &dialog) {
            auto *picker = qobject_cast<Th_sp_fenlei *>(&dialog);
            if (!picker)
                return int(QDialog::Rejected);
            picker->tree()->selectKey(target);
            picker->accept();
            return picker->result();
        };
        // S10 lies below S1, so moving S1 there is refused.
        target = QStringLiteral("S10");
        w.tree()->selectKey(QStringLiteral("S1"));
        actions->moveCategory();
        QCOMPARE(prompts.last(), QStringLiteral("不能把分类移到它自己或它的下级分类下面"));
        target = QStringLiteral("S1");
        w.tree()->selectKey(QStringLiteral("S3"));
        // S3 is moved under S1. The tree re-parents it, and S1 now lists three products because 面膜
        // moved along with S3.
        actions->moveCategory();
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT parentid FROM spfl WHERE keyid = 'S3'")), QStringLiteral("S1"));
        QCOMPARE(w.tree()->currentItem()->parent()->text(0), QStringLiteral("美发"));
        w.tree()->selectKey(QStringLiteral("S1"));
        QCOMPARE(shownNames(w).size(), 3);
    }

    void categoryDialogChecksAndPointsMode()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // The dialog is built without a database; only its own checks and the module settings are
        // exercised.
        Tspfl_frm d;
        QVERIFY(!d.findChild<QLineEdit *>("edtStandard")->isEnabled()); // points by card kind
        // Checks run in order: name, then points standard, then discount. Each accept stops at the
        // first failing field, and a whitespace-only name counts as empty.
        d.findChild<QLineEdit *>("edtName")->setText(QStringLiteral("  "));
        d.accept();
        QCOMPARE(prompts.last(), QStringLiteral("分类名称不能为空！"));
        d.findChild<QLineEdit *>("edtName")->setText(QStringLiteral("护肤"));
        d.findChild<QLineEdit *>("edtStandard")->setText(QStringLiteral("x"));
        d.accept();
        QCOMPARE(prompts.last(), QStringLiteral("积分金额标准填写不正确！"));
        d.findChild<QLineEdit *>("edtStandard")->setText(QStringLiteral("100"));
        // A discount of 8 is outside 0 to 1 and is refused; after three refusals the dialog is
        // still Rejected.
        d.findChild<QLineEdit *>("edtDiscount")->setText(QStringLiteral("8"));
        d.accept();
        QCOMPARE(prompts.last(), QStringLiteral("该类商品折扣必须是0到1之间的数字！"));
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // Changing JiFenFangShi in the module settings has no effect until ApplyPointsMode reads
        // it again. After that call, the standard field and the rule group are enabled.
        t.module().settings().writeInteger(QStringLiteral("option"), QStringLiteral("JiFenFangShi"), 1);
        d.ApplyPointsMode();
        QVERIFY(d.findChild<QLineEdit *>("edtStandard")->isEnabled());
        QVERIFY(d.findChild<QGroupBox *>("rgRule")->isEnabled());
        QCOMPARE(d.pointsMode(), 1);
    }

    void categoryPickerChoosesLeavesOnly()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        seed(t.db());
        Th_sp_fenlei picker(t.db());
        // Both the root and a category with children are refused with the same message, so the
        // refusal appears twice.
        picker.tree()->setCurrentItem(picker.tree()->root());
        picker.accept();
        const QString refusal = QStringLiteral("不能选择\"全部分类\"或者有下层的分类，请选择其中的一类");
        QCOMPARE(prompts.last(), refusal);
        picker.tree()->selectKey(QStringLiteral("S1"));
        picker.accept();
        QCOMPARE(prompts.shown.count(refusal), 2);
        QCOMPARE(picker.result(), int(QDialog::Rejected));
        // A category added in the picker gets the defaults and marks the picker changed.
        picker.actions()->dialogRunner = [](QDialog &dialog) {
            dialog.findChild<QLineEdit *>("edtName")->setText(QStringLiteral("染发"));
            dialog.accept();
            return dialog.result();
        };
        picker.tree()->selectKey(QStringLiteral("S1"));
        picker.actions()->addCategory();
        // Adding a category inside the picker marks it changed and selects the new leaf, which can
        // then be accepted.
        QVERIFY(picker.changed());
        QCOMPARE(picker.tree()->currentItem()->text(0), QStringLiteral("染发"));
        picker.accept();
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(picker.selectedName(), QStringLiteral("染发"));
        // No record row mentions the category added through the picker.
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM record WHERE content LIKE '%染发%'")), 0);
    }
};

// Builds the Qt test application and runs each private slot as a test.
QTEST_MAIN(TestProductWindow)
#include "tst_productwindow.moc"
