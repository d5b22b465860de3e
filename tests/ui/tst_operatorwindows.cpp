/*
 * Exercises the operator list and the add and edit dialogs against a test database whose log
 * table, by default, already holds an admin row. Rights are stored in qxext as a string of 244
 * characters, one position per right. The dialogs show that string as a tree of groups and items
 * with three check states. qx holds the role: "a" for the administrator, while "0" and "1" go with
 * the can-delete and no-delete buttons. Helpers insert clerks directly, read stored strings back
 * and find tree items by caption. The scripted prompter collects every message so that each
 * refusal, success and dialog result can be checked.
 */
#include "core/helpers.h"
#include "core/operators.h"
#include "core/password.h"
#include "core/rightscatalog.h"
#include "core/session.h"
#include "core/ui/logpass_edit_frm.h"
#include "core/ui/logpass_frm.h"
#include "members/dbfault.h"
#include "modalhelper.h"
#include "support/formfixture.h"
#include "support/hashmemoryrefused.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

using namespace hy;
using hy::test::child;

class TestOperatorWindows : public QObject {
    Q_OBJECT

    static QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
    {
        // Searches the whole tree for an exact caption and returns the first match, or null when
        // there is none, so a test can also assert that an item is absent.
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static qint64 addClerk(Database &db, const QString &name, const QString &rights, const QString &role = QStringLiteral("0"))
    {
        // Inserts straight into log with an empty password and returns the new id; the role
        // defaults to "0".
        return insertReturningId(db, "INSERT INTO log (name, password, qx, qxext) VALUES (:n, '', :q, :r)",
                                 {{":n", name}, {":q", role}, {":r", rights}});
    }
    static QString rightsOf(Database &db, qint64 id) { return ScalarText(db, "SELECT qxext FROM log WHERE id = :id", {{":id", id}}); }

private slots:
    void treeShowsThreeStatesFromTheStoredString()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // Every item of "基本设置" (positions 0-6) and only "进退货" (7) of "进货销售".
        const qint64 id = addClerk(t.db(), "clerk", QStringLiteral("11111111"));
        Tlogpass_modf_frm d(t.db(), id, false);
        auto *tree = child<QTreeWidget>(&d, "tvRights");
        QCOMPARE(node(tree, "基本设置")->checkState(0), Qt::Checked);
        QCOMPARE(node(tree, "进货销售")->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(node(tree, "统计报表")->checkState(0), Qt::Unchecked);
        QCOMPARE(node(tree, "进退货")->checkState(0), Qt::Checked);
        QCOMPARE(node(tree, "营业前台")->checkState(0), Qt::Unchecked);
        // For a non-administrator the delete group is visible, and role "0" selects the can-delete
        // button; the password box starts empty.
        QVERIFY(child<QWidget>(&d, "grpDelete")->isVisibleTo(&d));
        QVERIFY(child<QRadioButton>(&d, "rbCanDelete")->isChecked());
        QVERIFY(child<QLineEdit>(&d, "pass")->text().isEmpty());

        // Ticking a group ticks its items; the saved string follows.
        node(tree, "进货销售")->setCheckState(0, Qt::Checked);
        // Ticking the 进货销售 group ticks every item under it, 新增会员 among them.
        QCOMPARE(node(tree, "新增会员")->checkState(0), Qt::Checked);
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("修改成功"));
        // The group covers positions 7 to 15, so the saved string starts with 16 ones while
        // positions 16 and 17 stay 0. The string is padded to 244 characters although only 8 were
        // stored.
        QCOMPARE(rightsOf(t.db(), id).left(18), QString(16, u'1') + QStringLiteral("00"));
        QCOMPARE(rightsOf(t.db(), id).size(), 244);
        // Only the success message was shown, so loading the tree raised no warning.
        QCOMPARE(prompts.shown.size(), 1);
    }

    void addThroughTheDialog()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 s1 = insertReturningId(t.db(), "INSERT INTO zy (mingcheng) VALUES ('张三')");
        const qint64 s2 = insertReturningId(t.db(), "INSERT INTO zy (mingcheng) VALUES ('李四')");
        // 张三 is already linked to another operator through ywyid, so the add dialog leaves him out
        // of the staff list.
        exec(t.db(), "INSERT INTO log (name, password, qx, ywyid) VALUES ('linked', '', '0', :s)", {{":s", s1}});

        Tlogpass_add_frm d(t.db());
        QCOMPARE(d.windowTitle(), QStringLiteral("添加登陆用户"));
        auto *staff = child<QComboBox>(&d, "cbbywy");
        QCOMPARE(staff->count(), 1);
        QCOMPARE(staff->itemText(0), QStringLiteral("李四"));
        // No staff member is selected until the user picks one.
        QCOMPARE(staff->currentIndex(), -1);
        QVERIFY(child<QRadioButton>(&d, "rbCanDelete")->isChecked());

        child<QLineEdit>(&d, "pname")->setText("ADMIN");
        child<QPushButton>(&d, "btnOK")->click();
        // The name check ignores case, so "ADMIN" clashes with the existing admin, and the dialog
        // stays open with result 0.
        QCOMPARE(prompts.last(), QStringLiteral("登陆账号不能重复"));
        QCOMPARE(d.result(), 0);

        child<QLineEdit>(&d, "pname")->setText("小王");
        child<QLineEdit>(&d, "pass")->setText("abc");
        // The apostrophe in the memo checks that the text is stored exactly as typed.
        child<QLineEdit>(&d, "beizhu")->setText("it's");
        staff->setCurrentIndex(0);
        child<QRadioButton>(&d, "rbNoDelete")->setChecked(true);
        node(child<QTreeWidget>(&d, "tvRights"), "数据备份/恢复")->setCheckState(0, Qt::Checked);
        // One ticked item makes its group partly checked.
        QCOMPARE(node(child<QTreeWidget>(&d, "tvRights"), "系统设置")->checkState(0), Qt::PartiallyChecked);
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("添加成功"));
        QCOMPARE(d.result(), int(QDialog::Accepted));

        Query q(t.db(), "SELECT qx, qxext, ywyid, ywymc, memo FROM log WHERE name = '小王'");
        q.exec();
        QVERIFY(q.next());
        // qx "1" follows the no-delete button, and in qxext only position 18 is ticked.
        QCOMPARE(q.value(0).toString(), QStringLiteral("1"));
        QCOMPARE(q.value(1).toString(), QString(18, u'0') + u'1' + QString(225, u'0'));
        QCOMPARE(q.value(2).toLongLong(), s2);
        // The staff name is stored in ywymc alongside the id in ywyid.
        QCOMPARE(q.value(3).toString(), QStringLiteral("李四"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("it's"));
    }

    // A password that cannot be hashed is never stored as "no password": the operator reads why, the add stores
    // no operator, and the changed operator keeps the password they had.
    void unhashablePasswordIsRefused()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const QString refused = QStringLiteral("密码加密所需的内存不足，密码没有保存，请关闭其他程序后重试");
        exec(t.db(), "INSERT INTO log (name, password, qx, qxext) VALUES ('clerk', :p, '0', :r)",
             {{":p", PasswordHasher::hash(PasswordHasher::operatorForm("old1"))}, {":r", QString(244, u'0')}});
        const qint64 clerk = ScalarInteger(t.db(), "SELECT id FROM log WHERE name = 'clerk'");
        const QString before = ScalarText(t.db(), "SELECT password FROM log WHERE id = :id", {{":id", clerk}});
        {
            // While this object lives, hashing fails for lack of memory, so both dialogs are built
            // and confirmed inside its scope.
            test::HashMemoryRefused noMemory;
            Tlogpass_modf_frm edit(t.db(), clerk, false);
            QTest::keyClicks(child<QLineEdit>(&edit, "pass"), "new2");
            QTest::mouseClick(child<QPushButton>(&edit, "btnOK"), Qt::LeftButton);
            QCOMPARE(prompts.last(), refused);
            QCOMPARE(edit.result(), 0);

            Tlogpass_add_frm add(t.db());
            QTest::keyClicks(child<QLineEdit>(&add, "pname"), "newcomer");
            QTest::keyClicks(child<QLineEdit>(&add, "pass"), "abc");
            QTest::mouseClick(child<QPushButton>(&add, "btnOK"), Qt::LeftButton);
            QCOMPARE(prompts.last(), refused);
            QCOMPARE(add.result(), 0);
        }
        // After the scope ends, the stored hash is unchanged: the old password still logs in and
        // the new one is refused.
        QCOMPARE(ScalarText(t.db(), "SELECT password FROM log WHERE id = :id", {{":id", clerk}}), before);
        QCOMPARE(ScalarInteger(t.db(), "SELECT COUNT(*) FROM log WHERE name = 'newcomer'"), 0);
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QStringLiteral("old1")), LoginResult::Ok);
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QStringLiteral("new2")), LoginResult::WrongPassword);
    }

    void enterMovesToTheNextField()
    {
        test::TestDatabase t;
        Tlogpass_add_frm d(t.db());
        d.show();
        // The window must be active before focus moves can be observed.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto *name = child<QLineEdit>(&d, "pname");
        name->setFocus();
        // Return in the name box moves focus to the password box instead of accepting, so the
        // dialog stays open.
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&d, "pass"));
        QCOMPARE(d.result(), 0);
        QVERIFY(d.isVisible());
    }

    void administratorEditKeepsEveryRight()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 admin = ScalarInteger(t.db(), "SELECT id FROM log WHERE name = 'admin'");
        // The third argument opens the dialog in administrator mode, which hides the delete group.
        Tlogpass_modf_frm d(t.db(), admin, true);
        QCOMPARE(d.windowTitle(), QStringLiteral("修改登陆用户"));
        QVERIFY(!child<QWidget>(&d, "grpDelete")->isVisibleTo(&d));
        auto *tree = child<QTreeWidget>(&d, "tvRights");
        QTreeWidgetItem *cost = node(tree, "查看商品进价");
        QCOMPARE(cost->checkState(0), Qt::Checked);
        // In this mode the items are shown ticked and the user cannot untick them.
        QVERIFY(!(cost->flags() & Qt::ItemIsUserCheckable));
        QCOMPARE(node(tree, "统计报表")->checkState(0), Qt::Checked);
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("修改成功"));
        QCOMPARE(ScalarText(t.db(), "SELECT qx FROM log WHERE id = :id", {{":id", admin}}), QStringLiteral("a"));
        const QString rights = rightsOf(t.db(), admin);
        // compasses holds 1-based right numbers, so position p is compared with p + 1. Saving the
        // administrator writes 1 at exactly those positions and keeps role "a".
        const QSet<int> compasses = RightsCatalog::load(t.db()).compasses();
        QCOMPARE(rights.size(), 244);
        for (int p = 0; p < 244; ++p)
            QCOMPARE(rights.at(p), compasses.contains(p + 1) ? u'1' : u'0');
    }

    void editRefusesAnotherOperatorsName()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 id = addClerk(t.db(), "clerk", {});
        Tlogpass_modf_frm d(t.db(), id, false);
        // Another operator's name is refused even in a different case, and the row keeps its old
        // name.
        child<QLineEdit>(&d, "pname")->setText("Admin");
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("登陆账号不能重复"));
        QCOMPARE(d.result(), 0);
        QCOMPARE(ScalarText(t.db(), "SELECT name FROM log WHERE id = :id", {{":id", id}}), QStringLiteral("clerk"));
    }

    void databaseFailureKeepsTheDialogOpen()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // failOn makes INSERTs into log fail, so the message starts with 添加失败 and the dialog stays
        // open.
        test::failOn(t.db(), "log", "INSERT");
        Tlogpass_add_frm d(t.db());
        child<QLineEdit>(&d, "pname")->setText("new");
        child<QPushButton>(&d, "btnOK")->click();
        QVERIFY(prompts.last().startsWith(QStringLiteral("添加失败")));
        QCOMPARE(d.result(), 0);
    }

    void outOfOrderTableLosesNoRightOnSave()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // "进退货" names a group that does not exist: the tree stops there, after "基本设置".
        exec(t.db(), "UPDATE pass SET pid = 9999 WHERE name = '进退货'");
        const qint64 id = addClerk(t.db(), "clerk", QString(41, u'1'));
        Tlogpass_modf_frm d(t.db(), id, false);
        QCOMPARE(prompts.last(), QStringLiteral("错误的权限排序，请联系开发商。。。。"));
        auto *tree = child<QTreeWidget>(&d, "tvRights");
        // Groups after the break, such as 营业前台, have no tree item.
        QVERIFY(!node(tree, "营业前台"));
        node(tree, "商品设置")->setCheckState(0, Qt::Unchecked);
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("修改成功"));
        // Only position 0, 商品设置, is cleared. Positions 1 to 40 keep their ones even where they
        // have no tree item, so no stored right is lost.
        QCOMPARE(rightsOf(t.db(), id).left(41), u'0' + QString(40, u'1'));
    }

    void editListsTheCurrentLinkFirst()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 zhang = insertReturningId(t.db(), "INSERT INTO zy (mingcheng) VALUES ('张三')");
        const qint64 li = insertReturningId(t.db(), "INSERT INTO zy (mingcheng) VALUES ('李四')");
        const qint64 id =
            insertReturningId(t.db(), "INSERT INTO log (name, password, qx, ywyid, ywymc) VALUES ('clerk', '', '1', :s, '张三')", {{":s", zhang}});
        Tlogpass_modf_frm d(t.db(), id, false);
        auto *staff = child<QComboBox>(&d, "cbbywy");
        // The linked staff member is listed first and selected, followed by the unlinked one; qx
        // "1" selects the no-delete button.
        QCOMPARE(staff->count(), 2);
        QCOMPARE(staff->itemText(0), QStringLiteral("张三"));
        QCOMPARE(staff->itemText(1), QStringLiteral("李四"));
        QCOMPARE(staff->currentIndex(), 0);
        QVERIFY(child<QRadioButton>(&d, "rbNoDelete")->isChecked());
        staff->setCurrentIndex(1);
        child<QPushButton>(&d, "btnOK")->click();
        // Picking the other entry saves its id, and qx stays "1".
        QCOMPARE(ScalarInteger(t.db(), "SELECT ywyid FROM log WHERE id = :id", {{":id", id}}), li);
        QCOMPARE(ScalarText(t.db(), "SELECT qx FROM log WHERE id = :id", {{":id", id}}), QStringLiteral("1"));
    }

    void listDeletes()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addClerk(t.db(), "clerk", {});
        const qint64 second = addClerk(t.db(), "second", {});
        Tlogpass_frm w(t.db());
        QCOMPARE(w.windowTitle(), QStringLiteral("权限管理"));
        auto *list = child<QTreeWidget>(&w, "tvOperators");
        // There are three rows, admin and the two clerks, and admin is selected first.
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("admin"));
        // Delete is disabled while the administrator is selected, but modify is enabled.
        QVERIFY(!child<QPushButton>(&w, "btnDelete")->isEnabled());
        QVERIFY(child<QPushButton>(&w, "btnModify")->isEnabled());
        // The rules refuse an administrator even when the button is pressed anyway.
        w.deleteClick();
        QCOMPARE(prompts.last(), QStringLiteral("管理员不能删除"));
        QCOMPARE(list->topLevelItemCount(), 3);

        list->setCurrentItem(list->topLevelItem(1));
        QVERIFY(child<QPushButton>(&w, "btnDelete")->isEnabled());
        child<QPushButton>(&w, "btnDelete")->click();
        // After row 1 (clerk) is deleted the list shrinks and second moves up into row 1.
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("second"));

        // With DELETE failing, the list prompts and the row stays in the table.
        test::failOn(t.db(), "log", "DELETE");
        list->setCurrentItem(list->topLevelItem(1));
        child<QPushButton>(&w, "btnDelete")->click();
        QCOMPARE(prompts.last(), QStringLiteral("删除失败"));
        QCOMPARE(ScalarInteger(t.db(), "SELECT COUNT(*) FROM log WHERE id = :id", {{":id", second}}), 1);

        // With no selection, modify is disabled and a direct delete asks the user to choose an
        // operator.
        list->setCurrentItem(nullptr);
        QVERIFY(!child<QPushButton>(&w, "btnModify")->isEnabled());
        w.deleteClick();
        QCOMPARE(prompts.last(), QStringLiteral("请选择要删除的操作员"));
    }

    void listEditOpensTheRightMode()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addClerk(t.db(), "clerk", {});
        Tlogpass_frm w(t.db());
        auto *list = child<QTreeWidget>(&w, "tvOperators");
        list->setCurrentItem(list->topLevelItem(1));
        bool normalMode = false;
        // onModal runs the callback when modifyClick opens the edit dialog modally, so the test
        // can inspect and confirm the dialog from inside.
        test::onModal<Tlogpass_modf_frm>([&](Tlogpass_modf_frm *d) {
            normalMode = child<QWidget>(d, "grpDelete")->isVisibleTo(d);
            child<QLineEdit>(d, "pname")->setText("renamed");
            child<QPushButton>(d, "btnOK")->click();
        });
        w.modifyClick();
        QVERIFY(normalMode);
        // Once the dialog is accepted, the selected row shows the new name.
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("renamed"));
    }

    void commandRefusedBeforeAnyWindow()
    {
        test::TestDatabase t(false);
        test::ScriptedPrompter prompts;
        // Right "操作员设置" ticked but not an administrator.
        addClerk(t.db(), "clerk", QStringLiteral("00001"));
        // In "00001", position 4 grants the Operators right, as hasRight confirms, yet
        // openOperators refuses a non-administrator before building any window.
        QCOMPARE(login(t.db(), "clerk", ""), LoginResult::Ok);
        QVERIFY(hasRight(Right::Operators));
        QVERIFY(!openOperators(t.db(), nullptr));
        QCOMPARE(prompts.last(), QStringLiteral("您没有权限操作此选项"));
        addClerk(t.db(), "nobody", QString());
        QCOMPARE(login(t.db(), "nobody", ""), LoginResult::Ok);
        // An operator with no rights is refused the same way, one message each, two in total.
        QVERIFY(!openOperators(t.db(), nullptr));
        QCOMPARE(prompts.shown.size(), 2);
    }
};

QTEST_MAIN(TestOperatorWindows)
#include "tst_operatorwindows.moc"
