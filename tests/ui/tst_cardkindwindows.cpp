/*
 * Drives the card-kind, member-grade and points-mode windows through their widgets against a fresh
 * TestDatabase per test, then checks the rows, settings and prompts they leave behind. Where
 * messages matter, a ScriptedPrompter records each prompt in shown and last() instead of showing a
 * box. A click that opens a modal child returns only after that child closes, so the handler is
 * registered with test::onModal before the click. Points, bounds and discounts are stored as
 * integers in ten-thousandths, and several checks read them back with count() queries.
 */
#include "core/datamodule.h"
#include "core/listmodel.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "members/ui/frm_jifenfangshi.h"
#include "members/ui/hycard_add_frm.h"
#include "members/ui/hycard_frm.h"
#include "support/formfixture.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "modalhelper.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace hy;
using hy::test::child;
using hy::test::count;

class TestCardKindWindows : public QObject {
    Q_OBJECT

    static void fillKind(QWidget *d, const QString &name, const QString &lower, const QString &upper, const QString &rule = "100")
    {
        child<QLineEdit>(d, "edtkaleixing")->setText(name);
        child<QLineEdit>(d, "edtJFXX")->setText(lower);
        child<QLineEdit>(d, "edtJFSX")->setText(upper);
        child<QLineEdit>(d, "edtjifen")->setText(rule);
    }

private slots:
    void addKindThroughTheDialog()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Thycard_add_frm d;
        // Mode 0 opens the dialog for a new kind, preset with the add title, a rule of 100 and the
        // first points option checked.
        d.SetEditMode(0);
        QCOMPARE(d.windowTitle(), QStringLiteral("增加卡类型"));
        QCOMPARE(child<QLineEdit>(&d, "edtjifen")->text(), QStringLiteral("100"));
        QVERIFY(child<QRadioButton>(&d, "rdgjifencz1")->isChecked());
        // Equal bounds of 100 and 100 are refused with the bounds message, and the dialog stays
        // open, so result() is still 0.
        fillKind(&d, "金卡", "100", "100");
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(prompts.last(), QStringLiteral("上线积分不能小于下线积分"));
        QCOMPARE(d.result(), 0);
        // An upper bound of -1 passes the same check even though it is below the lower bound of 0.
        // The rule 50 is stored as 500000 in ten-thousandths, and the description is built from
        // it.
        fillKind(&d, "金卡", "0", "-1", "50");
        child<QDoubleSpinBox>(&d, "edtspdz")->setValue(0.8);
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(count("SELECT COUNT(*) FROM hycard WHERE kaleixing = '金卡' AND jifen = 500000 AND shuoming = '消费50元积一分'"), 1);

        // Member prices switch the discount group off.
        Thycard_add_frm second;
        second.SetEditMode(0);
        // Choosing member prices disables grpFactors at once, before anything is filled in.
        child<QRadioButton>(&second, "rbMemberPrice")->setChecked(true);
        QVERIFY(!child<QWidget>(&second, "grpFactors")->isEnabled());
        fillKind(&second, "银卡", "0", "50");
        child<QPushButton>(&second, "btnOK")->click();
        // 银卡 from 0 to 50 is refused because its lower bound lies in the range of the 金卡 saved
        // above, which starts at 0 with upper bound -1.
        QCOMPARE(prompts.last(), QStringLiteral("积分下线在金卡的区间里"));
    }

    // A kind's stored bounds and factors come back into the boxes as they were typed, and what is typed
    // with the keys is stored exactly, in ten-thousandths.
    void editKeepsExactFigures()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 kind =
            insertReturningId(dm().db(), "INSERT INTO hycard (kaleixing, jifen, jifencz, spdzoption, spdz, spdz_jkc, JFXX, JFSX, jffs) "
                                         "VALUES ('金卡', 30000, 1, 0, 8500, 9500, 10000100, -10000, 0)");
        Thycard_add_frm d;
        // Mode 1 with the row id loads that kind into the boxes. show() and the exposure wait let
        // focus and key events reach the line edits.
        d.SetEditMode(1, kind);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Stored values divided by 10000: JFXX 10000100 shows as 1000.01, JFSX -10000 as -1, jifen
        // 30000 as 3 and spdz 8500 as 0.85.
        QCOMPARE(child<QLineEdit>(&d, "edtJFXX")->text(), QStringLiteral("1000.01"));
        QCOMPARE(child<QLineEdit>(&d, "edtJFSX")->text(), QStringLiteral("-1"));
        QCOMPARE(child<QLineEdit>(&d, "edtjifen")->text(), QStringLiteral("3"));
        QCOMPARE(child<QDoubleSpinBox>(&d, "edtspdz")->value(), 0.85);
        QLineEdit *lower = child<QLineEdit>(&d, "edtJFXX");
        QLineEdit *upper = child<QLineEdit>(&d, "edtJFSX");
        lower->setFocus();
        // Ctrl+A selects the loaded text, so the typed figure replaces it instead of being
        // appended.
        QTest::keyClick(lower, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(lower, "999.99");
        upper->setFocus();
        QTest::keyClick(upper, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(upper, "2000.0001");
        // Saves a picture of the edited dialog only when HY_SCREENSHOTS names a folder.
        if (const QString folder = qEnvironmentVariable("HY_SCREENSHOTS"); !folder.isEmpty())
            d.grab().save(folder + "/cardkind_edit.png");
        QTest::mouseClick(child<QPushButton>(&d, "btnOK"), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Typed 999.99 is stored as 9999900 and 2000.0001 as 20000001, with no rounding. spdz,
        // spdz_jkc and jifen were left alone and keep their values.
        QCOMPARE(count("SELECT COUNT(*) FROM hycard WHERE JFXX = 9999900 AND JFSX = 20000001 AND spdz = 8500 AND spdz_jkc = 9500 AND jifen = 30000"),
                 1);
    }

    void renameFromTheWindowCarriesToMembers()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 kind =
            insertReturningId(dm().db(), "INSERT INTO hycard (kaleixing, jifen, JFXX, JFSX, jffs) VALUES ('银卡', 1000000, 0, 1000000, 0)");
        // Both members name the kind by id in cardkindno and by text in cardkind; the text is what
        // the rename has to carry over.
        exec(dm().db(), "INSERT INTO hy (mingcheng, cardkindno, cardkind, state) VALUES ('甲', :k, '银卡', 0), ('乙', :k, '银卡', 0)",
             {{":k", kind}});
        Thycard_frm w;
        w.show();
        QCOMPARE(w.kindModel()->rowCount(), 1);
        QCOMPARE(w.kindModel()->footerText(0), QStringLiteral("合计："));
        // Registered before the click because the edit dialog is modal. It checks the title and
        // the prefilled name, renames the kind and accepts.
        test::onModal<Thycard_add_frm>([](Thycard_add_frm *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("修改卡类型"));
            QCOMPARE(child<QLineEdit>(d, "edtkaleixing")->text(), QStringLiteral("银卡"));
            child<QLineEdit>(d, "edtkaleixing")->setText("金卡");
            child<QPushButton>(d, "btnOK")->click();
        });
        // sSpeedButton2 opens the edit dialog for the current row, the only one here.
        child<QPushButton>(&w, "sSpeedButton2")->click();
        // Both members now carry the new name, and the window's model shows it without reopening.
        QCOMPARE(count("SELECT COUNT(*) FROM hy WHERE cardkind = '金卡'"), 2);
        QCOMPARE(w.kindModel()->value(0, "kaleixing").toString(), QStringLiteral("金卡"));

        // sSpeedButton3 deletes the current kind. While members still carry it, the delete is
        // refused.
        child<QPushButton>(&w, "sSpeedButton3")->click();
        QCOMPARE(prompts.last(), QStringLiteral("会员中存在该类型的会员卡，不能删除"));
        exec(dm().db(), "DELETE FROM hy");
        // With no members left, the delete removes the row from the model and writes one line to
        // record naming the deleted kind.
        child<QPushButton>(&w, "sSpeedButton3")->click();
        QCOMPARE(w.kindModel()->rowCount(), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM record WHERE content = '删除了会员卡类型：金卡'"), 1);
        w.reject();
    }

    void gradesEditedInPlace()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // A member already holds grade 银, so renaming that grade later can be checked against hy.
        exec(dm().db(), "INSERT INTO hy (mingcheng, CardDJ, state) VALUES ('甲', '银', 0)");
        Thycard_frm w;
        w.show();
        auto *name = child<QLineEdit>(&w, "edtHYDJ");
        auto *lower = child<QLineEdit>(&w, "edtDJJFXX");
        auto *upper = child<QLineEdit>(&w, "edtDJJFSX");
        auto *add = child<QPushButton>(&w, "rzBtnDJInsert");
        auto *save = child<QPushButton>(&w, "rzBtnDJEdit");
        // The save button stays hidden until a grade is taken into editing.
        QVERIFY(!save->isVisibleTo(&w));

        name->setText("银");
        lower->setText("0");
        upper->setText("100");
        // A valid grade is added without any prompt and empties the name box for the next entry.
        add->click();
        QCOMPARE(prompts.shown, QStringList());
        QVERIFY(name->text().isEmpty());
        // Eleven characters exceed the limit of ten, so this add is refused, while the bounds 200
        // and -1 stay in their boxes.
        name->setText("一二三四五六七八九十一");
        lower->setText("200");
        upper->setText("-1");
        add->click();
        QCOMPARE(prompts.last(), QStringLiteral("会员等级名称不能超过10个字符"));
        // With a short name the same bounds are accepted, which gives two grades.
        name->setText("金");
        add->click();
        QCOMPARE(w.gradeModel()->rowCount(), 2);

        // A grade with a discount rate of its own, edited and renamed.
        exec(dm().db(), "UPDATE DJJF SET XFZK = 8000 WHERE HYDJ = '银'");
        // N2 takes into editing the grade at the grid's current index, here row 0, which holds 银.
        w.gradeGrid()->setCurrentIndex(w.gradeModel()->index(0, 0));
        child<QAction>(&w, "N2")->trigger();
        QVERIFY(w.editingGrade());
        QCOMPARE(name->text(), QStringLiteral("银"));
        QCOMPARE(child<QLineEdit>(&w, "edtXFZK")->text(), QStringLiteral("0.8"));
        name->setText("白银");
        // Saving leaves edit mode and renames the grade both in DJJF and in members' CardDJ,
        // keeping its XFZK of 8000.
        save->click();
        QVERIFY(!w.editingGrade());
        QCOMPARE(count("SELECT COUNT(*) FROM hy WHERE CardDJ = '白银'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM DJJF WHERE HYDJ = '白银' AND XFZK = 8000"), 1);
        // A new grade starts from neutral terms, not those of the grade edited last.
        QCOMPARE(child<QLineEdit>(&w, "edtXFZK")->text(), QStringLiteral("1"));

        // Even an operator with role 1 and every right flag set gets the no-delete prompt from
        // MenuItem1, and both grades remain.
        asOperator1();
        child<QAction>(&w, "MenuItem1")->trigger();
        QCOMPARE(prompts.last(), QStringLiteral("您没有对数据进行删除的权限"));
        QCOMPARE(w.gradeModel()->rowCount(), 2);
        w.reject();
    }

    void closingStoresTheOptions()
    {
        test::TestDatabase t;
        Thycard_frm w;
        w.show();
        // Starting states with a fresh store: ckbautoUdp is unchecked and ckbIsInputCard is
        // checked.
        QVERIFY(!child<QCheckBox>(&w, "ckbautoUdp")->isChecked());
        QVERIFY(child<QCheckBox>(&w, "ckbIsInputCard")->isChecked());
        child<QCheckBox>(&w, "ckbautoUdp")->setChecked(true);
        child<QCheckBox>(&w, "ckbIsInputCard")->setChecked(false);
        // close() alone writes both options, under the section HyCark.
        w.close();
        // Each read passes the opposite of the expected value as its default, so a key that was
        // never written would fail the check.
        QCOMPARE(dm().settings().readBool("HyCark", "autoUdp", false), true);
        QCOMPARE(dm().settings().readBool("HyCark", "IsInputCard", true), false);
    }

    void pointsModeDialog()
    {
        test::TestDatabase t;
        Tfrm_jifenfangshi d;
        // With a fresh database, rdgJiFenFangShi1 starts checked while dm().PointsMode reads 0.
        QVERIFY(child<QRadioButton>(&d, "rdgJiFenFangShi1")->isChecked());
        QCOMPARE(dm().PointsMode, 0);
        child<QRadioButton>(&d, "rdgJiFenFangShi0")->setChecked(true);
        child<QCheckBox>(&d, "ckbYouHuiJiFen")->setChecked(true);
        // Accepting stores the choice in the data-module fields and in the option section of the
        // settings, where the mode is the string 0.
        child<QPushButton>(&d, "btnOK")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(dm().PointsMode, 0);
        QVERIFY(dm().DiscountEarnsPoints);
        QCOMPARE(dm().settings().readString("option", "JiFenFangShi"), QStringLiteral("0"));
    }

    void rightOfTheWindow()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // An operator with role 0 and every right flag cleared; open() answers with the no-right
        // prompt.
        Tlog op;
        op.Role = "0";
        op.Rights = QString(kRightsLength, u'0');
        setCurrentOperator(op);
        Thycard_frm::open(nullptr);
        QCOMPARE(prompts.last(), QStringLiteral("您没有权限操作此选项"));
    }

    void screenshots()
    {
        const QString folder = qEnvironmentVariable("HY_SCREENSHOTS");
        // Skipped unless HY_SCREENSHOTS names a folder, so ordinary runs write no files.
        if (folder.isEmpty())
            QSKIP("set HY_SCREENSHOTS to a folder to take the screenshots");
        test::TestDatabase t;
        // Three kinds, covering both jffs values and an upper bound of -1, so the grid shows each
        // style of row.
        exec(dm().db(), "INSERT INTO hycard (kaleixing, jifen, shuoming, bz, spdz, spdz_jkc, JFXX, JFSX, jffs) VALUES "
                        "('普通卡', 1000000, '消费100元积一分', '不满一分的消费金额不积分', 10000, 10000, 0, 9990000, 0), "
                        "('金卡', 500000, '消费50元积一分', '不满一分的消费金额不积分', 9000, 9500, 10000000, 49990000, 0), "
                        "('钻石卡', 200000, '消费20元积一分', '按消费金额的比例积分', 8000, 8500, 50000000, -10000, 1)");
        Thycard_frm w;
        w.resize(1200, 640);
        w.show();
        // A short wait lets the window lay out and paint before grab().
        QTest::qWait(50);
        w.grab().save(folder + "/cardkinds.png");
        Thycard_add_frm d;
        d.SetEditMode(0);
        d.show();
        QTest::qWait(50);
        d.grab().save(folder + "/cardkind_add.png");
        w.reject();
    }

private:
    // Makes the current operator one with role 1 and all kRightsLength right flags set to 1; it is
    // used before the delete-permission check.
    static void asOperator1()
    {
        Tlog op;
        op.Role = "1";
        op.Rights = QString(kRightsLength, u'1');
        setCurrentOperator(op);
    }
};

QTEST_MAIN(TestCardKindWindows)
#include "tst_cardkindwindows.moc"
