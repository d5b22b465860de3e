/*
 * Exercises the staff editor, the staff list and the staff commission dialog against a fresh test
 * database in each test, with a scripted prompter recording each message. Tests insert rows
 * directly with SQL and drive the forms by finding child widgets by object name and clicking their
 * buttons. They then check both the dialog result and what landed in the zy, hy, xtsz and record
 * tables. Modal dialogs opened from the list are answered through onModal, which the tests
 * register before the call that opens them. Failure cases add triggers that abort writes, so the
 * forms' error paths run.
 */
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/listmodel.h"
#include "core/rate.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "members/dbfault.h"
#include "records/ui/ywy_tc_frm.h"
#include "records/ui/zy_add_frm.h"
#include "records/ui/zy_frm.h"
#include "support/formfixture.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "modalhelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace hy;
using hy::test::child;

class TestStaffWindows : public QObject {
    Q_OBJECT

    static qint64 staff(Database &db, const QString &name, const QString &department = {})
    {
        // Adds a staff row with a name and a department, which defaults to empty, and returns the
        // new id.
        return insertReturningId(db, "INSERT INTO zy (mingcheng, bumen) VALUES (:n, :b)", {{":n", name}, {":b", department}});
    }

private slots:
    void editorAddsWithInitialsAndDepartments()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        staff(t.db(), "甲", "前台");
        staff(t.db(), "乙", "前台");
        staff(t.db(), "丙", "");
        Tzy_add_frm d(t.db());
        // InitStaffEditor(0) sets the dialog up to add a new staff member, as the title checked
        // below shows.
        d.InitStaffEditor(0);
        QCOMPARE(d.windowTitle(), QStringLiteral("增加职员"));
        QCOMPARE(child<QComboBox>(&d, "cbbxingbie")->currentText(), QStringLiteral("男"));
        // Two staff share one department and one has none; the department box lists two entries.
        QCOMPARE(child<QComboBox>(&d, "cbbbumen")->count(), 2);
        QCOMPARE(child<QDateEdit>(&d, "dtpriqi")->date(), Clock::today());

        // Saving without a name is refused with the required-field prompt, and the dialog is not
        // accepted.
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("职员姓名为必填项"));
        QCOMPARE(d.result(), 0);

        auto *name = child<QLineEdit>(&d, "edtmingcheng");
        name->setText(QStringLiteral("张三"));
        // The initials are filled on editingFinished, which setText alone does not emit.
        emit name->editingFinished();
        QCOMPARE(child<QLineEdit>(&d, "edtpinyin")->text(), QStringLiteral("zs"));
        // 1e2 is 100, outside the allowed 0 to 1 ratio, so the save is refused and no row is
        // written.
        child<QLineEdit>(&d, "edtticheng")->setText("1e2");
        child<QLineEdit>(&d, "edtzyfwtc")->setText("0.08");
        child<QCheckBox>(&d, "chkxiaogong")->setChecked(true);
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("计库存商品提成比率填写不正确，请填写0到1之间的数字（最多四位小数）"));
        QCOMPARE(d.result(), 0);
        QCOMPARE(ScalarInteger(t.db(), "SELECT COUNT(*) FROM zy WHERE mingcheng = '张三'"), 0);
        // An empty ratio is accepted and stored as zero.
        child<QLineEdit>(&d, "edtticheng")->clear();
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        Query q(t.db(), "SELECT pinyin, ticheng, zyfwtc, xiaogong FROM zy WHERE id = :id", {{":id", d.record().id}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("zs"));
        QCOMPARE(Rate::fromDb(q.value(1)).toDouble(), 0.0);
        QCOMPARE(Rate::fromDb(q.value(2)).toDouble(), 0.08);
        // The ticked checkbox is stored as text, not as a flag.
        QCOMPARE(q.value(3).toString(), QStringLiteral("小工"));
    }

    void listSortsFindsAndRefusesDeletes()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 b = staff(t.db(), "Bob");
        staff(t.db(), "Alice");
        staff(t.db(), "Carl");
        // A member row refers to Bob, which blocks his deletion.
        exec(t.db(), "INSERT INTO hy (mingcheng, zyid) VALUES ('m', :z)", {{":z", b}});
        Tzy_frm w(t.db());
        QCOMPARE(w.windowTitle(), QStringLiteral("职员信息"));
        SqlListModel *m = w.grid()->listModel();
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
        QCOMPARE(m->headerData(9, Qt::Horizontal).toString(), QStringLiteral("是否小工"));
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("Bob"));
        // Sorting by the name column reorders the model itself: row 0 becomes Alice in ascending
        // order and Carl in descending order.
        w.grid()->sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("Alice"));
        w.grid()->sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("Carl"));

        // The search ignores case: bo finds Bob, and carl below finds Carl.
        child<QLineEdit>(&w, "edtFind")->setText("bo");
        child<QPushButton>(&w, "btnFind")->click();
        QCOMPARE(m->rowCount(), 1);
        w.grid()->selectRow(0);
        // Deleting Bob is refused with the prompt about member records, and the list keeps its
        // row.
        child<QPushButton>(&w, "btnDelete")->click();
        QCOMPARE(prompts.last(), QStringLiteral("在会员信息中存在记录，不能删除"));
        QCOMPARE(m->rowCount(), 1);

        child<QLineEdit>(&w, "edtFind")->setText("carl");
        child<QPushButton>(&w, "btnFind")->click();
        w.grid()->selectRow(0);
        child<QPushButton>(&w, "btnDelete")->click();
        // Carl has no references, so he is deleted and two staff remain.
        QCOMPARE(ScalarInteger(t.db(), "SELECT COUNT(*) FROM zy"), 2);
    }

    void listEditsTheCurrentRow()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 id = staff(t.db(), "张三", "前台");
        // xiaogong holds the text 小工 when ticked, which the editor shows as a checked box.
        exec(t.db(), "UPDATE zy SET xiaogong = '小工' WHERE id = :id", {{":id", id}});
        Tzy_frm w(t.db());
        w.grid()->selectRow(0);
        QString title;
        bool ticked = false;
        // The handler runs on the modal editor that editClick opens for the selected row. It
        // records the title and the checkbox state, unticks the box and saves.
        test::onModal<Tzy_add_frm>([&](Tzy_add_frm *d) {
            title = d->windowTitle();
            ticked = child<QCheckBox>(d, "chkxiaogong")->isChecked();
            child<QCheckBox>(d, "chkxiaogong")->setChecked(false);
            child<QPushButton>(d, "btnOK")->click();
        });
        w.editClick();
        QCOMPARE(title, QStringLiteral("修改职员"));
        QVERIFY(ticked);
        // Unticking clears xiaogong to an empty value, while the untouched department is kept.
        QCOMPARE(ScalarText(t.db(), "SELECT xiaogong FROM zy WHERE id = :id", {{":id", id}}), QString());
        QCOMPARE(ScalarText(t.db(), "SELECT bumen FROM zy WHERE id = :id", {{":id", id}}), QStringLiteral("前台"));
        // Each edit appends a log row naming the staff member.
        QCOMPARE(ScalarText(t.db(), "SELECT content FROM record ORDER BY id DESC LIMIT 1"), QStringLiteral("修改了职员信息：张三"));
    }

    void commissionDialogSavesAndReloads()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Tywy_tc_frm d(t.module());
        QCOMPARE(d.windowTitle(), QStringLiteral("员工提成设置"));
        QVERIFY(child<QRadioButton>(&d, "rbMode0")->isChecked());
        QVERIFY(!child<QLineEdit>(&d, "edtTopUpBase")->isEnabled());
        auto *topUp = child<QLineEdit>(&d, "edtTopUp");
        topUp->clear();
        // Typed input is filtered: 1.234 is cut to two decimals.
        QTest::keyClicks(topUp, "1.234");
        QCOMPARE(topUp->text(), QStringLiteral("1.23"));
        auto *apprentice = child<QLineEdit>(&d, "edtApprentice");
        // The minus sign is dropped, so -2.5 arrives as 2.5.
        QTest::keyClicks(apprentice, "-2.5");
        QCOMPARE(apprentice->text(), QStringLiteral("2.5"));
        child<QLineEdit>(&d, "edtTechnician")->setText("2.50");
        // Non-numeric text is saved as 0, as the xtsz check below shows.
        child<QLineEdit>(&d, "edtAssistant")->setText("abc");
        child<QRadioButton>(&d, "rbMode6")->setChecked(true);
        child<QCheckBox>(&d, "chkCardCheckout")->setChecked(true);
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("修改成功"));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Rates are held in units of 1/10000: 1.23 becomes 12300 and 2.5 becomes 25000.
        QCOMPARE(t.module().TopUpCommission, Rate::fromUnits(12300));
        QCOMPARE(t.module().SaleCommissionMode, 6);
        QCOMPARE(t.module().TechnicianCommission, Rate::fromUnits(25000));
        // The ticked card checkout box is stored as the string 1.
        QCOMPARE(t.module().CardCheckoutCommission, QStringLiteral("1"));
        QCOMPARE(ScalarText(t.db(), "SELECT szvalue FROM xtsz WHERE szname = '助理提成'"), QStringLiteral("0"));
        QCOMPARE(ScalarText(t.db(), "SELECT szvalue FROM xtsz WHERE szname = '小工提成'"), QStringLiteral("2.5"));

        // Opened again, it shows what is in use.
        Tywy_tc_frm again(t.module());
        // Values are shown normalised: the 2.50 typed earlier reads back as 2.5.
        QCOMPARE(child<QLineEdit>(&again, "edtTechnician")->text(), QStringLiteral("2.5"));
        QCOMPARE(child<QLineEdit>(&again, "edtApprentice")->text(), QStringLiteral("2.5"));
        QVERIFY(child<QRadioButton>(&again, "rbMode6")->isChecked());
        QVERIFY(child<QCheckBox>(&again, "chkCardCheckout")->isChecked());
    }

    void commissionDialogFailureClosesWithItsMessage()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // Both branches make each insert or update on xtsz abort, so saving the dialog fails
        // whichever row it writes.
        if (t.backend() == Backend::Postgres) {
            exec(t.db(), "CREATE FUNCTION fail_x() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'injected'; END $$ LANGUAGE plpgsql");
            exec(t.db(), "CREATE TRIGGER fail_x BEFORE INSERT OR UPDATE ON xtsz FOR EACH ROW EXECUTE FUNCTION fail_x()");
        } else {
            exec(t.db(), "CREATE TRIGGER fail_x BEFORE INSERT ON xtsz BEGIN SELECT RAISE(ABORT, 'injected'); END");
            exec(t.db(), "CREATE TRIGGER fail_y BEFORE UPDATE ON xtsz BEGIN SELECT RAISE(ABORT, 'injected'); END");
        }
        Tywy_tc_frm d(t.module());
        child<QRadioButton>(&d, "rbMode3")->setChecked(true);
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("修改失败"));
        // On failure the dialog shows its message and closes rejected, and the module keeps mode 0
        // rather than the mode picked.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(t.module().SaleCommissionMode, 0);
    }

    void editorFailureShowsNoStatement()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // failOn makes inserts into zy fail, so the save takes its error path.
        test::failOn(t.db(), QStringLiteral("zy"), QStringLiteral("INSERT"));
        Tzy_add_frm d(t.db());
        d.InitStaffEditor(0);
        child<QLineEdit>(&d, "edtmingcheng")->setText(QStringLiteral("张三"));
        child<QPushButton>(&d, "btnOK")->click();
        // The form's message; the engine's words and the statement only in the log.
        QCOMPARE(prompts.errors, QStringList{"保存失败"});
        QCOMPARE(d.result(), 0);
    }
};

QTEST_MAIN(TestStaffWindows)
#include "tst_staffwindows.moc"
