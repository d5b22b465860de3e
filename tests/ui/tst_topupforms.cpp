/*
 * Drives the member top-up windows end to end: single top-up, batch top-up, the bonus-rule windows
 * and the commands that open them. Shop seeds a card kind, two staff members, one member and one
 * fixed and one ratio bonus rule, and links the admin operator to the first staff member. Each
 * test builds its own Shop and a ScriptedPrompter that records every message. It then types into
 * the boxes with QTest key events and compares the boxes, the messages and the ledger and balance
 * rows in the database. init fixes the clock before each test and cleanup releases it, so dates
 * computed by the windows stay the same from run to run.
 */
#include "core/clock.h"
#include "core/ui/application.h"
#include "core/session.h"
#include "core/listmodel.h"
#include "core/ui/commandregistry.h"
#include "core/ui/hygrid.h"
#include "app/mainform_frm.h"
#include "members/ui/chongmoneygz_frm.h"
#include "members/ui/chongmoneygz_xz_frm.h"
#include "members/ui/hychongmoney2_frm.h"
#include "members/ui/hychongmoney_frm.h"
#include "members/ui/topupcommands.h"
#include "support/formfixture.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "../members/topupfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QtTest>

using namespace hy;
using hy::test::child;
using namespace hy::test::topup;

namespace {

// Clears the box and types key by key, so the window's per-key handlers run as they do for a user.
// Enter is optional because several tests check behaviour without it.
void type(QWidget &w, const char *box, const QString &text, bool enter = false)
{
    auto *e = child(w, box);
    e->clear();
    QTest::keyClicks(e, text);
    if (enter)
        QTest::keyClick(e, Qt::Key_Return);
}

// Saves a picture of the window only when HY_SCREENSHOT_DIR is set; otherwise it does nothing and
// cannot fail a test.
void shot(QWidget &w, const char *name)
{
    if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
        w.grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

int rows(HyGrid *g) { return g->model()->rowCount(); }
QString cell(HyGrid *g, int row, int column) { return g->model()->index(row, column).data().toString(); }
// Selects column 1 of the row; the ratio grid hides column 0, so the visible column is picked.
void pick(HyGrid *g, int row) { g->setCurrentIndex(g->model()->index(row, 1)); }
// Reads the row's id from the list model's "id" field, which no grid column shows.
qint64 idAt(HyGrid *g, int row) { return g->listModel()->value(row, QStringLiteral("id")).toLongLong(); }

// The member as the desk hands it over.
MemberRecord handed(Database &db, qint64 id) { return *memberById(db, id); }

} // namespace

// Each test is independent: it seeds its own Shop and prompter and leaves no window open once it
// returns.
class TestTopUpForms : public QObject {
    Q_OBJECT

    struct Shop {
        // Owns the test database and module; everything the Shop adds lives only as long as the
        // Shop.
        test::TestDatabase t;
        qint64 gold = 0;
        qint64 member = 0;
        qint64 staffA = 0;
        qint64 staffB = 0;
        // With linkOperator false the admin operator has no linked staff member, which the save
        // refuses with "请在添加登陆用户中关联业务员".
        Shop(bool linkOperator = true)
        {
            Database &db = t.db();
            gold = addCardKind(db, QStringLiteral("金卡"));
            staffA = addStaff(db, QStringLiteral("小王"));
            staffB = addStaff(db, QStringLiteral("小李"));
            MemberRow r;
            r.kind = gold;
            r.staffId = staffB;
            member = addMember(db, r);
            // Fixed rule: from 1000 to 3000 the bonus is 400. Ratio rule: from 100 with upper
            // bound -1 the bonus is 0.1 of the amount. The test data expects the description
            // "充值在100到-1之间赠送10%".
            addFixedRule(db, gold, "1000", "3000", "400");
            addRatioRule(db, gold, "100", "-1", 0.1);
            if (linkOperator)
                exec(db, QStringLiteral("UPDATE log SET ywyid = :s WHERE name = 'admin'"), {{":s", staffA}});
            // The commission is set so that 1000 paid gives 50.00 and 500 gives 25.00, that is 5%
            // of the amount paid. For 333.33, 5% is 16.6665, which is shown rounded as 16.67.
            t.module().TopUpCommission = Rate::fromUnits(5 * Rate::kScale);
        }
        Database &db() { return t.db(); }
    };

private slots:
    // Installs the application's look once for the whole class, so that colours and layout match
    // the real program.
    void initTestCase() { Application::installLook(); }
    // A fixed clock makes the dates the windows compute, such as the purchase date and expiry
    // checks, the same in every run.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 0))); }
    void cleanup() { Clock::setFixed({}); }

    // The window must show the member handed over, with hidden ids on the name and card boxes and
    // a card-number label taken from the settings with "：" appended.
    void handOverFillsTheWindow()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        s.t.module().settings().writeString(QStringLiteral("hy"), QStringLiteral("cardno"), QStringLiteral("卡号"));
        Thychongmoney_frm w(handed(s.db(), s.member));
        QCOMPARE(w.windowTitle(), QStringLiteral("会员充值"));
        QCOMPARE(child(w, "edthycardno")->text(), QStringLiteral("8001"));
        QCOMPARE(child(w, "edthymingcheng")->text(), QStringLiteral("张三"));
        QCOMPARE(child(w, "edthymingcheng")->property("hiddenValue").toLongLong(), s.member);
        QCOMPARE(child(w, "edthycardno")->property("hiddenValue").toLongLong(), s.gold);
        QVERIFY(child(w, "edthycardno")->isReadOnly());
        QCOMPARE(child<QLabel>(w, "lbl_cardno")->text(), QStringLiteral("卡号："));
        QCOMPARE(w.CardKindId, s.gold);
        // The member's balance as seeded; the later previews and receipts expect 1100.00, which is
        // this 100 plus the 1000 paid.
        QCOMPARE(w.Balance, m("100"));
        // the operator's linked staff member handles it, locked; the member's own staff member is credited
        QCOMPARE(child<QComboBox>(w, "cmbJingBR")->currentText(), QStringLiteral("小王"));
        QVERIFY(!child<QComboBox>(w, "cmbJingBR")->isEnabled());
        QCOMPARE(child<QComboBox>(w, "cbbzyxm")->currentText(), QStringLiteral("小李"));
        QVERIFY(child<QRadioButton>(w, "rbCash")->isChecked());
        w.show();
        type(w, "sEdit1", QStringLiteral("1000"), true);
        shot(w, "hychongmoney_frm");

        // "打印设计": the receipt's template in the designer, previewed with this member and amounts
        QVERIFY(QFile::copy(QFINDTESTDATA("../../report/会员充值.html"), s.t.path(QStringLiteral("report/会员充值.html"))));
        QString preview;
        // The designer opens modally, so the click below blocks. This timer fires inside the
        // designer's event loop, reads its preview and closes it so the click can return.
        QTimer::singleShot(0, [&] {
            QWidget *d = QApplication::activeModalWidget();
            if (d && d->objectName() == u"ReportDesigner") {
                preview = d->findChild<QTextBrowser *>("browserPreview")->toPlainText();
                d->close();
            }
        });
        QTest::mouseClick(child<QPushButton>(w, "btnDesign"), Qt::LeftButton);
        QVERIFY2(preview.contains(QStringLiteral("张三")), qPrintable(preview));
        QVERIFY(preview.contains(QStringLiteral("1100.00")));
    }

    // Typing, Enter, the bonus of each mode, and the save: ledger and balances equal to the shown amounts.
    void typeEnterAndSave_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QString>("vouchers");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("commission");
        // Rows named "fixed" use mode "1" and rows named "ratio" use mode "-1", set with setMode
        // before the window is built.
        QTest::newRow("fixed 1000 with Enter") << "1"
                                               << "1000" << true << "400"
                                               << "充值在1000到3000之间赠送400"
                                               << "50.00";
        // Ratio mode: 500 × 0.1 = 50 in vouchers, and 5% commission gives 25.00.
        QTest::newRow("ratio 500 with Enter") << "-1"
                                              << "500" << true << "50"
                                              << "充值在100到-1之间赠送10%"
                                              << "25.00";
        // 333.33 × 0.1 = 33.333, shown to the cent as 33.33; the commission 16.6665 is shown as
        // 16.67.
        QTest::newRow("ratio 333.33 to the cent") << "-1"
                                                  << "333.33" << true << "33.33"
                                                  << "充值在100到-1之间赠送10%"
                                                  << "16.67";
        // In fixed mode 300 is below the only fixed rule's lower bound of 1000, so no bonus
        // applies. Without Enter the bonus must still be looked up from the typing alone.
        QTest::newRow("300 without Enter, outside every rule") << "1"
                                                               << "300" << false << "0"
                                                               << "不再赠送区间内，无优惠充值"
                                                               << "15.00";
    }
    // The window's boxes are compared first, then the saved ledger and balances must match what
    // the boxes showed.
    void typeEnterAndSave()
    {
        QFETCH(QString, mode);
        QFETCH(QString, paid);
        QFETCH(bool, enter);
        QFETCH(QString, vouchers);
        QFETCH(QString, description);
        QFETCH(QString, commission);
        Shop s;
        test::ScriptedPrompter prompts;
        setMode(s.db(), mode);
        Thychongmoney_frm w(handed(s.db(), s.member));
        type(w, "sEdit1", paid, enter);
        // sEdit2 is the credited amount and follows the amount paid unless it is edited by hand.
        QCOMPARE(child(w, "sEdit2")->text(), paid);
        QCOMPARE(child(w, "edtygtc")->text(), commission);
        QCOMPARE(child(w, "edtDaiJQ")->text(), vouchers);
        QCOMPARE(child(w, "sEdit3")->text(), description);
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("充值成功")});
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(w.booked());
        QCOMPARE(ledgerRows(s.db(), s.member), 1);
        // The balance grows by the amount paid only; the bonus goes to the member's vouchers, not
        // to the balance.
        QCOMPARE(balanceOf(s.db(), s.member), m("100") + m(paid.toLatin1()));
        QCOMPARE(vouchersOf(s.db(), s.member), vouchers.isEmpty() ? Money() : m(vouchers.toLatin1()));
    }

    // The rule's bonus follows the amount however it was entered or changed, and the save books the rule's
    // bonus for the amount saved. Rules of the member's card kind: 100 to 999.99 gives 20, 1000 to 3000 gives 400.
    void bonusFollowsTheAmount_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("shown");  // the voucher box before the save
        QTest::addColumn<QString>("booked"); // hy.DaiJQ and the ledger's DaiJQ after it
        QTest::addColumn<QString>("description");
        const QString low = QStringLiteral("充值在100到999.99之间赠送20"), high = QStringLiteral("充值在1000到3000之间赠送400");
        QTest::newRow("typed, Tab, saved by click") << "tab"
                                                    << "20"
                                                    << "20" << low;
        QTest::newRow("typed, Enter") << "enter"
                                      << "20"
                                      << "20" << low;
        QTest::newRow("pasted") << "paste"
                                << "20"
                                << "20" << low;
        QTest::newRow("1500 shown, then a 0 taken away") << "backspace"
                                                         << "20"
                                                         << "20" << low;
        QTest::newRow("150 shown, then a 0 added") << "grow"
                                                   << "400"
                                                   << "400" << high;
        QTest::newRow("vouchers typed by hand after the amount") << "by hand"
                                                                 << "35"
                                                                 << "35" << low;
    }
    // Uses real focus and key events, so the window must be active before typing.
    void bonusFollowsTheAmount()
    {
        QFETCH(QString, how);
        QFETCH(QString, shown);
        QFETCH(QString, booked);
        QFETCH(QString, description);
        Shop s;
        test::ScriptedPrompter prompts;
        // Adds a second fixed rule: from 100 to 999.99 the bonus is 20, beside the Shop's 1000 to
        // 3000 rule giving 400.
        addFixedRule(s.db(), s.gold, "100", "999.99", "20");
        Thychongmoney_frm w(handed(s.db(), s.member));
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *paid = child(w, "sEdit1");
        paid->setFocus();
        if (how == u"paste") {
            QGuiApplication::clipboard()->setText(QStringLiteral("150"));
            // Ctrl+V pastes "150" in one step, with no key-by-key typing, and the bonus must still
            // become 20.
            QTest::keyClick(paid, Qt::Key_V, Qt::ControlModifier);
        } else if (how == u"backspace") {
            // 1500 falls under the 400 rule; Backspace leaves 150, which must switch the bonus
            // back to 20.
            QTest::keyClicks(paid, QStringLiteral("1500"));
            QCOMPARE(child(w, "edtDaiJQ")->text(), QStringLiteral("400"));
            QTest::keyClick(paid, Qt::Key_Backspace);
        } else if (how == u"grow") {
            QTest::keyClicks(paid, QStringLiteral("150"));
            QCOMPARE(child(w, "edtDaiJQ")->text(), QStringLiteral("20"));
            // Moving left one place and typing 0 turns "150" into "1500", which must switch the
            // bonus from 20 to 400.
            QTest::keyClick(paid, Qt::Key_Left);
            QTest::keyClick(paid, Qt::Key_0); // 1500
        } else {
            QTest::keyClicks(paid, QStringLiteral("150"));
        }
        if (how == u"enter")
            QTest::keyClick(paid, Qt::Key_Return);
        // Tab is sent to whichever widget has focus, moving on from the amount, as a user would
        // before clicking OK.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The hand-typed 35 must survive the save unchanged, while the description stays that of
        // the 100 to 999.99 rule.
        if (how == u"by hand") {
            auto *vouchers = child(w, "edtDaiJQ");
            vouchers->setFocus();
            vouchers->selectAll();
            QTest::keyClicks(vouchers, QStringLiteral("35"));
        }
        QCOMPARE(child(w, "edtDaiJQ")->text(), shown);
        QCOMPARE(child(w, "sEdit3")->text(), description);
        if (how == u"tab")
            shot(w, "hychongmoney_frm-bonus-after-tab");
        QVERIFY(w.isVisible()); // Enter finished the amount, it pressed no button
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("充值成功")});
        QCOMPARE(vouchersOf(s.db(), s.member), m(booked.toLatin1()));
        // The ledger row's DaiJQ must equal the member's new vouchers, so both record the same
        // bonus.
        QCOMPARE(moneyOf(s.db(), QStringLiteral("SELECT DaiJQ FROM hychongmoney WHERE hybianhao = :id"), s.member), m(booked.toLatin1()));
        QCOMPARE(ScalarText(s.db(), QStringLiteral("SELECT shuoming FROM hychongmoney")), description);
    }

    // Tab walks the boxes row by row as they stand on the screen, past every read-only box (the member's,
    // the paid amount until "手动修改", the description, the commission); a box made editable takes Tab again.
    void tabFollowsTheScreen()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        Thychongmoney_frm w(handed(s.db(), s.member));
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The expected order of focus stops, leaving out every read-only box.
        QStringList expected{"sEdit1", "sCheckBox1", "edtDaiJQ", "sEdit4", "rbCash", "dtpbuyriqi", "cbbzyxm", "cmbJingBR", "sCheckBox2"};
        // The handling-staff combo is locked when the operator has a linked staff member, and a
        // locked combo takes no Tab.
        if (!w.findChild<QWidget *>(QStringLiteral("cmbJingBR"))->isEnabled())
            expected.removeOne(QStringLiteral("cmbJingBR")); // locked to the operator's own staff member
        // The boxes Tab visits in turn (a date box takes a Tab for each of its parts before it lets go).
        const auto walk = [&w](const char *from, qsizetype boxes) {
            child(w, from)->setFocus();
            QStringList walked;
            for (int i = 0; i < 3 * boxes && walked.size() < boxes; ++i) {
                QWidget *at = QApplication::focusWidget();
                // Qt names the inner editor of a date box with a "qt_" prefix, so its parent is
                // recorded instead.
                if (at && at->objectName().startsWith(u"qt_"))
                    at = at->parentWidget(); // a date box's own text box is the box itself
                if (const QString name = at ? at->objectName() : QString(); walked.isEmpty() || walked.last() != name)
                    walked << name;
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            return walked;
        };
        QCOMPARE(walk("sEdit1", expected.size()), expected);
        child<QCheckBox>(w, "sCheckBox1")->setChecked(true); // "手动修改"
        // Once "手动修改" is checked, the credited amount sEdit2 becomes editable and is the next Tab
        // stop after the amount.
        QCOMPARE(walk("sEdit1", 2), (QStringList{"sEdit1", "sEdit2"}));
    }

    // Boxes that take nothing look so (grey), and one made editable ("手动修改") turns white at once.
    void readOnlyBoxesLookReadOnly()
    {
        Application::installLook();
        Shop s;
        test::ScriptedPrompter prompts;
        Thychongmoney_frm w(handed(s.db(), s.member));
        w.resize(1366 * 2 / 3, 768 * 2 / 3);
        w.show();
        // Samples a pixel 4 px in from the right edge at mid-height, where the background shows
        // and the text usually does not.
        const auto background = [](QWidget *box) { return box->grab().toImage().pixelColor(box->width() - 4, box->height() / 2); };
        const QColor editable = background(child(w, "sEdit1"));
        QVERIFY(background(child(w, "edtygtc")) != editable);
        QVERIFY(background(child(w, "edthycardno")) != editable);
        QVERIFY(background(child(w, "sEdit2")) != editable);
        shot(w, "hychongmoney_frm");
        child<QCheckBox>(w, "sCheckBox1")->setChecked(true);
        // Checking the box must repaint sEdit2 at once with the editable background, without
        // waiting for focus.
        QCOMPARE(background(child(w, "sEdit2")), editable);
    }

    void manualCreditAndStaleBonus()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        Thychongmoney_frm w(handed(s.db(), s.member));
        // 1000 matches the 1000 to 3000 rule, so the bonus is 400.
        type(w, "sEdit1", QStringLiteral("1000"), true);
        QCOMPARE(child(w, "edtDaiJQ")->text(), QStringLiteral("400"));
        // a changed amount replaces the bonus looked up for the old one
        type(w, "sEdit1", QStringLiteral("100"));
        QCOMPARE(child(w, "edtDaiJQ")->text(), QStringLiteral("0"));
        QCOMPARE(child(w, "sEdit3")->text(), QStringLiteral("不再赠送区间内，无优惠充值"));
        type(w, "sEdit1", QStringLiteral("1000"));
        QVERIFY(child(w, "sEdit2")->isReadOnly());
        child<QCheckBox>(w, "sCheckBox1")->click();
        QVERIFY(!child(w, "sEdit2")->isReadOnly());
        // With "手动修改" on, 1000 paid is credited as 1100 with 20 in vouchers typed by hand.
        type(w, "sEdit2", QStringLiteral("1100"));
        type(w, "edtDaiJQ", QStringLiteral("20"));
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.last(), QStringLiteral("充值成功"));
        // The balance is 100 + 1100 = 1200 and the vouchers are the typed 20. The commission stays
        // 5% of the 1000 paid, that is 50, not 5% of the 1100 credited.
        QCOMPARE(balanceOf(s.db(), s.member), m("1200"));
        QCOMPARE(vouchersOf(s.db(), s.member), m("20"));
        QCOMPARE(moneyOf(s.db(), QStringLiteral("SELECT zytc FROM hychongmoney WHERE hybianhao = :id"), s.member), m("50"));
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("vouchers");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing paid") << ""
                                      << "" << true << "请填写交付金额";
        QTest::newRow("letters") << "abc"
                                 << "" << true << "实际交付应为大于0的金额，最多两位小数";
        QTest::newRow("zero") << "0"
                              << "" << true << "实际交付应为大于0的金额，最多两位小数";
        QTest::newRow("negative") << "-100"
                                  << "" << true << "实际交付应为大于0的金额，最多两位小数";
        QTest::newRow("three decimals") << "100.126"
                                        << "" << true << "实际交付应为大于0的金额，最多两位小数";
        QTest::newRow("negative vouchers") << "100"
                                           << "-5" << true << "赠送金额(代金券)应为不小于0的金额，最多两位小数";
        // Figures beyond the money range say so; the box takes no more digits than an amount can hold.
        QTest::newRow("paid at the bound") << "100000000000"
                                           << "" << true << "实际交付超出范围，请填写正确的实际交付金额";
        // Twenty nines must give the same out-of-range message as the bound.
        QTest::newRow("paid of twenty nines") << "99999999999999999999"
                                              << "" << true << "实际交付超出范围，请填写正确的实际交付金额";
        QTest::newRow("vouchers at the bound") << "100"
                                               << "100000000000" << true << "赠送金额(代金券)超出范围，请填写正确的赠送金额";
        QTest::newRow("no handling staff") << "100"
                                           << "" << false << "请在添加登陆用户中关联业务员";
    }
    // Each row must show its message and leave the window open with OK enabled, with no ledger row
    // written.
    void saveRefusals()
    {
        QFETCH(QString, paid);
        QFETCH(QString, vouchers);
        QFETCH(bool, linked);
        QFETCH(QString, message);
        Shop s(linked);
        test::ScriptedPrompter prompts;
        Thychongmoney_frm w(handed(s.db(), s.member));
        if (!linked) {
            // Without a linked operator the handling-staff combo is enabled and empty, so the save
            // must refuse.
            QVERIFY(child<QComboBox>(w, "cmbJingBR")->isEnabled());
            QCOMPARE(child<QComboBox>(w, "cmbJingBR")->currentIndex(), -1);
        }
        type(w, "sEdit1", paid);
        // Letters must leave the credited amount at 0 and the commission at 0.00 before the save
        // is tried.
        if (paid == u"abc") {
            QCOMPARE(child(w, "sEdit2")->text(), QStringLiteral("0"));
            QCOMPARE(child(w, "edtygtc")->text(), QStringLiteral("0.00"));
        }
        type(w, "edtDaiJQ", vouchers);
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.last(), message);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(child<QPushButton>(w, "btnOk")->isEnabled());
        QCOMPARE(ledgerRows(s.db()), 0);
    }

    void databaseFailureKeepsTheWindow()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        Thychongmoney_frm w(handed(s.db(), s.member));
        // Makes updates to this member fail, so the save runs into a database error partway
        // through.
        breakMemberUpdates(s.db(), s.member);
        type(w, "sEdit1", QStringLiteral("100"));
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        // Only the failure message is shown; no success message comes first.
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("充值失败")});
        QVERIFY(!w.booked());
        QVERIFY(child<QPushButton>(w, "btnOk")->isEnabled());
        // The typed amount stays in the box, and neither the ledger nor the balance changes.
        QCOMPARE(child(w, "sEdit1")->text(), QStringLiteral("100"));
        QCOMPARE(ledgerRows(s.db()), 0);
        QCOMPARE(balanceOf(s.db(), s.member), m("100"));
    }

    // The receipt and the message come after the commit; their failure never lets "确定" book again.
    void noSecondBookingAfterAFailedReceiptOrMessage()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        IniStore &settings = s.t.module().settings();
        // Printing is switched on with no receipt template copied in, so the receipt fails after
        // the commit.
        settings.writeBool(QStringLiteral("option"), QStringLiteral("czprint"), true); // no template: the receipt fails
        settings.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("cz"), true);
        settings.writeString(QStringLiteral("SMSInfo"), QStringLiteral("czinfo"), QStringLiteral("[会员姓名]充值[充值金额]元"));
        // Breaks the SMS queue so that queuing the message fails after the commit as well.
        breakSmsQueue(s.db());
        Thychongmoney_frm w(handed(s.db(), s.member));
        QVERIFY(child<QCheckBox>(w, "sCheckBox2")->isChecked());
        type(w, "sEdit1", QStringLiteral("100"));
        auto *ok = child<QPushButton>(w, "btnOk");
        QTest::mouseClick(ok, Qt::LeftButton);
        // Success comes first, then one message that reports both the receipt failure and the SMS
        // failure.
        QCOMPARE(prompts.shown.value(0), QStringLiteral("充值成功"));
        QVERIFY(prompts.shown.value(1).contains(QStringLiteral("小票未打印：表格文件不存在")));
        QVERIFY(prompts.shown.value(1).contains(QStringLiteral("短信未加入发送队列")));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(!ok->isEnabled());
        // OK is forced on again to prove the window itself refuses a second booking.
        ok->setEnabled(true); // even forced, the window books nothing more
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(ledgerRows(s.db()), 1);
        // One ledger row, and a balance of 100 + 100 = 200: the top-up is booked only once.
        QCOMPARE(balanceOf(s.db(), s.member), m("200"));
    }

    void messageQueuedAfterTheCommit()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        IniStore &settings = s.t.module().settings();
        settings.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("cz"), true);
        settings.writeString(QStringLiteral("SMSInfo"), QStringLiteral("czinfo"),
                             QStringLiteral("尊敬的[会员姓名]，您本次充值[充值金额]元，充值前余额[充值前余额]元，现余额[充值后余额]元"));
        Thychongmoney_frm w(handed(s.db(), s.member));
        // the print switch is written back when clicked
        child<QCheckBox>(w, "sCheckBox2")->click();
        QVERIFY(settings.readBool(QStringLiteral("option"), QStringLiteral("czprint"), false));
        child<QCheckBox>(w, "sCheckBox2")->click();
        QVERIFY(!settings.readBool(QStringLiteral("option"), QStringLiteral("czprint"), true));
        type(w, "sEdit1", QStringLiteral("50"));
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("充值成功")});
        Query q(s.db(), QStringLiteral("SELECT shouji, info, flag FROM sendSMS"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("13800000001"));
        // The placeholders are filled with the member's name, 50 paid, 100 before and 150 after.
        QCOMPARE(q.value(1).toString(), QStringLiteral("尊敬的张三，您本次充值50元，充值前余额100元，现余额150元"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("未发"));
    }

    void receiptPrintedAfterTheCommit()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        const QString shipped = QFINDTESTDATA("../../report/会员充值.html");
        QVERIFY(!shipped.isEmpty());
        QVERIFY(QFile::copy(shipped, s.t.path(QStringLiteral("report/会员充值.html"))));
        IniStore &settings = s.t.module().settings();
        settings.writeBool(QStringLiteral("option"), QStringLiteral("czprint"), true);
        // The printer setting names a printer the test does not install; the test expects the
        // receipt to end up as one PDF in the print folder.
        settings.writeString(QStringLiteral("option"), QStringLiteral("pos_setting"), QStringLiteral("没有装的打印机"));
        Thychongmoney_frm w(handed(s.db(), s.member));
        type(w, "sEdit1", QStringLiteral("1000"), true);
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("充值成功")});
        const QStringList pdfs = QDir(s.t.path(QStringLiteral("print"))).entryList({QStringLiteral("*.pdf")});
        QCOMPARE(pdfs.size(), 1);
        QProcess p;
        // Reads the PDF's text with the external pdftotext tool, which must be on PATH, with a 20
        // s limit.
        p.start(QStringLiteral("pdftotext"), {s.t.path(QStringLiteral("print/")) + pdfs[0], QStringLiteral("-")});
        QVERIFY(p.waitForFinished(20000));
        // the narrow slip wraps long lines
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
        // Card number, name, 1000.00 paid, 400.00 bonus, 1100.00 new balance, the rule's
        // description and the member's staff member.
        for (const char *expected : {"8001", "张三", "1000.00", "400.00", "1100.00", "充值在1000到3000之间赠送400", "小李"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }

    // A batch with a member stopped in the middle: the others are booked, the stopped one stays listed, and
    // "确定" again books only the members still listed.
    void batchRetriesOnlyTheFailed()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        MemberRow r;
        r.kind = s.gold;
        r.name = QStringLiteral("李四"), r.card = QStringLiteral("8002");
        const qint64 b = addMember(s.db(), r);
        r.name = QStringLiteral("王五"), r.card = QStringLiteral("8003");
        const qint64 c = addMember(s.db(), r);
        // The batch window is given member ids only: the Shop's member and the two just added.
        Thychongmoney2_frm w({s.member, b, c});
        QCOMPARE(w.windowTitle(), QStringLiteral("会员批量充值"));
        QCOMPARE(child<QListWidget>(w, "lstMembers")->count(), 3);
        QVERIFY(child<QComboBox>(w, "cmbJingBR")->isEnabled()); // preselected, not locked
        QCOMPARE(child<QComboBox>(w, "cmbJingBR")->currentText(), QStringLiteral("小王"));
        QCOMPARE(child<QComboBox>(w, "cbbzyxm")->currentIndex(), -1);
        type(w, "sEdit1", QStringLiteral("1000"), true);
        QCOMPARE(child(w, "edtDaiJQ")->text(), QStringLiteral("400"));
        // No member staff member is chosen, so the save is refused before anything is booked.
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.last(), QStringLiteral("请选择会籍顾问"));
        // Picks the second entry in the member staff list; the saved zyid is checked against
        // staffB further down.
        child<QComboBox>(w, "cbbzyxm")->setCurrentIndex(1);
        shot(w, "hychongmoney2_frm");

        // Sets this member's sfyinchang to 2, which the save below must reject with the
        // card-stopped message.
        exec(s.db(), QStringLiteral("UPDATE hy SET sfyinchang = 2 WHERE id = :id"), {{":id", b}});
        prompts.clear();
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.shown.size(), 1);
        // One message lists each failed member as card number, name and reason after the failure
        // line.
        QVERIFY(prompts.last().startsWith(QStringLiteral("充值失败\n8002 李四：该会员卡暂停使用，不能进行操作")));
        QCOMPARE(w.result(), int(QDialog::Rejected));
        // Only the refused member stays in the list and among the pending ids; the other two are
        // booked with 100 + 1000 = 1100 and 400 in vouchers.
        QCOMPARE(w.pendingMembers(), QVector<qint64>{b});
        QCOMPARE(child<QListWidget>(w, "lstMembers")->count(), 1);
        QCOMPARE(balanceOf(s.db(), s.member), m("1100"));
        QCOMPARE(vouchersOf(s.db(), s.member), m("400"));
        QCOMPARE(balanceOf(s.db(), c), m("1100"));
        QCOMPARE(balanceOf(s.db(), b), m("100"));

        // With the member usable again, a second OK must book only that member: the ledger reaches
        // 3 and the first member stays at 1100.
        exec(s.db(), QStringLiteral("UPDATE hy SET sfyinchang = 0 WHERE id = :id"), {{":id", b}});
        prompts.clear();
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QVERIFY(prompts.shown.isEmpty()); // the batch shows no success message
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(ledgerRows(s.db()), 3);
        QCOMPARE(balanceOf(s.db(), s.member), m("1100"));
        QCOMPARE(balanceOf(s.db(), b), m("1100"));
        Query staff(s.db(), QStringLiteral("SELECT zyid, JingBR FROM hychongmoney WHERE hybianhao = :id"), {{":id", b}});
        staff.exec();
        QVERIFY(staff.next());
        // zyid is the member staff member picked in the combo and JingBR is the operator's linked
        // staff member, staffA.
        QCOMPARE(staff.value(0).toLongLong(), s.staffB);
        QCOMPARE(staff.value(1).toLongLong(), s.staffA);
    }

    void batchOfMixedCardKindsAndNone()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        const qint64 silver = addCardKind(s.db(), QStringLiteral("银卡"));
        addFixedRule(s.db(), silver, "500", "-1", "80");
        MemberRow r;
        r.kind = silver;
        r.card = QStringLiteral("8009");
        const qint64 other = addMember(s.db(), r);
        {
            Thychongmoney2_frm w({s.member, other});
            type(w, "sEdit1", QStringLiteral("1000"), true);
            // With card kinds mixed, the batch shows no single bonus in the box and says that each
            // card kind's own rule applies.
            QCOMPARE(child(w, "edtDaiJQ")->text(), QString());
            QCOMPARE(child(w, "sEdit3")->text(), QStringLiteral("按各会员卡类型的充值规则赠送"));
            child<QComboBox>(w, "cbbzyxm")->setCurrentIndex(0);
            QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(vouchersOf(s.db(), s.member), m("400"));
            // For 1000, the gold card's rule gives 400 and the silver card's rule, from 500 with
            // upper bound -1, gives 80.
            QCOMPARE(vouchersOf(s.db(), other), m("80"));
        }
        // An empty batch is accepted and books nothing, so the ledger still holds only the two
        // rows.
        Thychongmoney2_frm empty({});
        QTest::mouseClick(child<QPushButton>(empty, "btnOk"), Qt::LeftButton);
        QCOMPARE(empty.result(), int(QDialog::Accepted));
        QCOMPARE(ledgerRows(s.db()), 2);
    }

    // The rule dialog's checks through its boxes, and the list after OK.
    void ruleWindowAddEditDelete()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        Tchongmoneygz_frm w;
        QCOMPARE(w.windowTitle(), QStringLiteral("充值规则设置"));
        auto *fixedList = child<HyGrid>(w, "fixedList");
        auto *ratioList = child<HyGrid>(w, "ratioList");
        QCOMPARE(rows(fixedList), 1);
        QCOMPARE(cell(fixedList, 0, 0), QStringLiteral("金卡"));
        QCOMPARE(cell(fixedList, 0, 3), QStringLiteral("400.00"));
        QVERIFY(ratioList->isColumnHidden(0));
        QCOMPARE(cell(ratioList, 0, 3), QStringLiteral("-1.00"));
        QCOMPARE(cell(ratioList, 0, 4), QStringLiteral("0.1"));

        QStringList seen;
        struct Step {
            QString lower, upper, value;
            int kind;
        };
        QList<Step> steps;
        // The rule editor runs through this runner instead of a real modal loop. Each step fills
        // the boxes and clicks OK; every refusal's message is collected until a step is accepted.
        w.setDialogRunner([&](QDialog &d) {
            for (const Step &st : steps) {
                type(d, "edtLower", st.lower);
                type(d, "edtUpper", st.upper);
                type(d, "edtValue", st.value);
                child<QComboBox>(d, "cmbCardKind")->setCurrentIndex(st.kind);
                QTest::mouseClick(child<QPushButton>(d, "btnOk"), Qt::LeftButton);
                if (d.result() == QDialog::Accepted)
                    return int(QDialog::Accepted);
                seen << prompts.last();
            }
            return int(QDialog::Rejected);
        });
        // The steps in order: no card kind, an upper bound equal to the lower bound, a lower bound
        // inside the existing 1000 to 3000 rule, letters as the lower bound, and finally a rule
        // from 3000.01 with upper bound -1, which is accepted.
        steps = {{"1000", "2000", "5", -1}, {"5000", "5000", "5", 0}, {"2000", "4000", "5", 0}, {"abc", "1", "5", 0}, {"3000.01", "-1", "500", 0}};
        QTest::mouseClick(child<QPushButton>(w, "fixedAdd"), Qt::LeftButton);
        QCOMPARE(seen, (QStringList{"请选择卡类型", "上线应该大于下线", "充值下线在1000至3000的区间里", "充值下限应为不小于0的金额"}));
        QCOMPARE(rows(fixedList), 2);
        QCOMPARE(cell(fixedList, 1, 2), QStringLiteral("-1.00"));

        // edit the ratio rule: its own range is no clash; the fixed table is untouched
        seen.clear();
        // 0.126 is stored and shown rounded to 0.13. Editing a rule over its own range raises no
        // clash message.
        steps = {{"100", "-1", "0.126", 0}};
        pick(ratioList, 0);
        QTest::mouseClick(child<QPushButton>(w, "ratioEdit"), Qt::LeftButton);
        QVERIFY(seen.isEmpty());
        QCOMPARE(cell(ratioList, 0, 4), QStringLiteral("0.13"));
        QCOMPARE(rows(fixedList), 2);

        // the edit dialog shows the stored rule
        Tchongmoneygz_xz_frm missing(TopUpBonusTable::Ratio, idAt(ratioList, 0) + 1000);
        QCOMPARE(child(missing, "edtLower")->text(), QString());
        Tchongmoneygz_xz_frm ratioEdit(TopUpBonusTable::Ratio, idAt(ratioList, 0));
        QCOMPARE(child(ratioEdit, "edtValue")->text(), QStringLiteral("0.13"));
        QCOMPARE(child(ratioEdit, "edtUpper")->text(), QStringLiteral("-1"));
        QCOMPARE(child<QLabel>(ratioEdit, "lblValue")->text(), QStringLiteral("赠送比率："));
        QCOMPARE(child<QLabel>(ratioEdit, "lblExample")->text(), QStringLiteral("例0.1表示赠送10%"));
        QCOMPARE(child<QComboBox>(ratioEdit, "cmbCardKind")->currentText(), QStringLiteral("金卡"));
        // With the card kinds deleted, the stored rule's kind matches no entry and the combo is
        // left with nothing selected.
        exec(s.db(), QStringLiteral("DELETE FROM hycard"));
        Tchongmoneygz_xz_frm kindGone(TopUpBonusTable::Ratio, idAt(ratioList, 0));
        QCOMPARE(child<QComboBox>(kindGone, "cmbCardKind")->currentIndex(), -1);

        // Row 1 is the rule added above from 3000.01; once it is deleted only the 1000 rule is
        // left.
        pick(fixedList, 1);
        // Deleting a rule needs the delete role.
        Tlog op = *CurrentOperator();
        // Role "1" is refused the delete and role "0" is allowed it, so the row count must stay at
        // 2 and then drop to 1.
        op.Role = QStringLiteral("1");
        setCurrentOperator(op);
        QTest::mouseClick(child<QPushButton>(w, "fixedDelete"), Qt::LeftButton);
        QCOMPARE(prompts.last(), QStringLiteral("您没有对数据进行删除的权限"));
        QCOMPARE(rows(fixedList), 2);
        op.Role = QStringLiteral("0");
        setCurrentOperator(op);
        QTest::mouseClick(child<QPushButton>(w, "fixedDelete"), Qt::LeftButton);
        QCOMPARE(rows(fixedList), 1);
        QCOMPARE(cell(fixedList, 0, 1), QStringLiteral("1000.00"));
        QTest::mouseClick(child<QPushButton>(w, "ratioDelete"), Qt::LeftButton);
        QCOMPARE(rows(ratioList), 0);
        QTest::mouseClick(child<QPushButton>(w, "ratioDelete"), Qt::LeftButton); // empty: nothing happens
        // Edit on an empty list opens nothing and changes neither list.
        QTest::mouseClick(child<QPushButton>(w, "ratioEdit"), Qt::LeftButton);
        QCOMPARE(rows(ratioList), 0);
        QCOMPARE(rows(fixedList), 1);
    }

    void ruleWindowSwitchAndRefresh()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        setMode(s.db(), QStringLiteral("0"));
        Tchongmoneygz_frm w;
        // the mode the top-up uses: 0 is the fixed table
        QVERIFY(child<QRadioButton>(w, "rbFixed")->isChecked());
        child<QRadioButton>(w, "rbRatio")->click();
        // Clicking the radio button only changes the window; the table in use is stored only when
        // OK is clicked.
        QCOMPARE(readTopUpBonusTable(s.db()), TopUpBonusTable::Fixed); // a click alone stores nothing
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.last(), QStringLiteral("修改成功"));
        QCOMPARE(readTopUpBonusTable(s.db()), TopUpBonusTable::Ratio);

        w.show();
        shot(w, "chongmoneygz_frm");
        auto *ratioList = child<HyGrid>(w, "ratioList");
        // Rows written straight to the database, outside this window, must reach the open lists
        // within 2 s without reopening them.
        addRatioRule(s.db(), s.gold, "0", "50", 0.05); // written by another window
        addRatioRule(s.db(), s.gold, "60", "90", 0.07);
        QTRY_COMPARE_WITH_TIMEOUT(rows(ratioList), 3, 2000);
        pick(ratioList, 2);
        exec(s.db(), QStringLiteral("DELETE FROM chongmoneybl WHERE zsbl = 500")); // a ratio of 0.05
        QTRY_COMPARE_WITH_TIMEOUT(rows(ratioList), 2, 2000);
        QCOMPARE(ratioList->currentIndex().row(), 1); // the same row number, as far as the list reaches
        exec(s.db(), QStringLiteral("DELETE FROM chongmoneygz"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(child<HyGrid>(w, "fixedList")), 0, 2000);
        // A list that has become empty must still pick up a new row.
        addFixedRule(s.db(), s.gold, "1", "2", "3"); // an empty list follows too
        QTRY_COMPARE_WITH_TIMEOUT(rows(child<HyGrid>(w, "fixedList")), 1, 2000);
    }

    // The same right and guards from the desk and from the member list.
    void entrancesTestTheRightAndTheCard()
    {
        Shop s;
        test::ScriptedPrompter prompts;
        // Adds an operator named clerk whose rights field is 244 zeros; after logging in as clerk,
        // every entrance is expected to refuse.
        exec(s.db(), QStringLiteral("INSERT INTO log (name, password, qx, qxext) VALUES ('clerk', '', '0', :r)"), {{":r", QString(244, u'0')}});
        {
            TMainForm_frm w;
            QVERIFY(w.commands().action(QStringLiteral("会员充值(F7)"))->isEnabled());
            QVERIFY(w.commands().action(QStringLiteral("充值方式及规则设置"))->isEnabled());
            child(w, "sEdit1")->setText(QStringLiteral("8001"));
            // Looks up the card typed in sEdit1 so that F7 has a member to open the top-up window
            // for.
            w.lookup();
            QString opened;
            // F7 opens the top-up window modally. This timer reads the name it shows and cancels
            // it, so that the key press returns.
            QTimer::singleShot(0, [&] {
                if (auto *d = qobject_cast<Thychongmoney_frm *>(QApplication::activeModalWidget())) {
                    opened = d->findChild<QLineEdit *>("edthymingcheng")->text();
                    d->reject();
                }
            });
            QTest::keyClick(child(w, "sEdit1"), Qt::Key_F7);
            QCOMPARE(opened, QStringLiteral("张三"));
            QVERIFY(w.selectedMember()); // cancelled: the member stays on the desk

            // Sets sfyinchang to 3, which the single top-up entrance must refuse with the
            // refunded-card message.
            exec(s.db(), QStringLiteral("UPDATE hy SET sfyinchang = 3 WHERE id = :id"), {{":id", s.member}});
            w.lookup(); // refunded cards are not found at the desk; the list's entrance refuses them
        }
        QVERIFY(!openMemberTopUp(s.member, nullptr));
        QCOMPARE(prompts.last(), QStringLiteral("该会员已退卡，不能进行操作"));
        // A validity date earlier than the fixed clock, which the batch entrance must refuse as
        // expired.
        exec(s.db(), QStringLiteral("UPDATE hy SET sfyinchang = 0, yxriqi = :y WHERE id = :id"),
             {{":y", s.db().toDb(QDate(2026, 12, 1))}, {":id", s.member}});
        QVERIFY(!openBatchTopUp({s.member}, nullptr));
        QCOMPARE(prompts.last(), QStringLiteral("该会员卡已过有效期，不能进行操作"));

        QCOMPARE(login(s.db(), QStringLiteral("clerk"), QString()), LoginResult::Ok);
        prompts.clear();
        QVERIFY(!openMemberTopUp(s.member, nullptr));
        QVERIFY(!openBatchTopUp({s.member}, nullptr));
        openTopUpRules(nullptr);
        // Each of the three entrances shows the same no-right message once.
        QCOMPARE(prompts.shown, QStringList(3, QStringLiteral("您没有权限操作此选项")));
        TMainForm_frm w;
        // The desk's command runner refuses both commands too, and nothing is booked in the whole
        // test.
        QVERIFY(!w.commands().run(QStringLiteral("会员充值(F7)")));
        QVERIFY(!w.commands().run(QStringLiteral("充值方式及规则设置")));
        QCOMPARE(ledgerRows(s.db()), 0);
    }
};

QTEST_MAIN(TestTopUpForms)
#include "tst_topupforms.moc"
