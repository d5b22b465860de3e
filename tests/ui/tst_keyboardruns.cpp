// The counter's windows finished by keyboard alone: every step a real key press, from the box the window
// opens on to the row the database keeps.
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/inistore.h"
#include "core/ui/application.h"
#include "core/ui/commandregistry.h"
#include "core/ui/daohang_frm.h"
#include "app/mainform_frm.h"
#include "core/ui/fbackup.h"
#include "members/ui/card_operate_frm.h"
#include "members/ui/hy_add_frm.h"
#include "members/ui/hychongmoney_frm.h"
#include "members/ui/hycard_add_frm.h"
#include "members/ui/hycard_frm.h"
#include "members/ui/memberscreens.h"
#include "members/ui/hy_selected_frm.h"
#include "records/ui/memberrecords.h"
#include "sales/countedgoods.h"
#include "sales/productinfo.h"
#include "sales/saleline.h"
#include "sales/ticketstore.h"
#include "sales/ui/huiytk_frm.h"
#include "sales/ui/hy_chongsp_frm.h"
#include "sales/ui/main_pos_frm.h"
#include "sales/ui/xs_chongsp_frm.h"
#include "sales/ui/xs_xs_frm.h"
#include "sales/ui/xs_xz_frm.h"
#include "sales/ui/xs_zp_frm.h"
#include "sales/ui/zp_add_frm.h"
#include "sales/ui/zp_frm.h"
#include "support/formfixture.h"
#include "support/quantities.h"
#include "support/saleshop.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "modalhelper.h"
#include "../members/dbfault.h"

#include <QTableView>
#include <QApplication>
#include <QScreen>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QMenu>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace hy;
using hy::test::child;
using namespace hy::test;

namespace {

// Parses an amount written in the test, such as "10" or "300", into Money; the amounts used here
// are all written to parse.
Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Names the control that holds the keyboard focus, or an empty string when none does, so the tests
// can compare focus by object name.
QString focusName()
{
    // Qt's own inner children carry names that start with "qt_", so such a widget is reported as
    // the control that owns it.
    QWidget *at = QApplication::focusWidget();
    if (at && at->objectName().startsWith(u"qt_"))
        at = at->parentWidget(); // a date box's own text box is the box itself
    return at ? at->objectName() : QString();
}

// Sends one key press and release to whatever has the focus at that moment, so a key always lands
// where an operator's key would.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // With no focused control the test fails here and no key is sent.
    QWidget *to = QApplication::focusWidget();
    QVERIFY2(to, "no control has the keyboard focus");
    QTest::keyClick(to, key, modifiers);
}

// Typed into the focused control key by key; a Chinese character arrives as the text of a key press, as an
// input method commits it.
void type(const QString &text)
{
    // Each character is sent on its own, so a control sees the same run of key events it would get
    // from typing.
    for (const QChar c : text) {
        // ASCII characters, such as digits, '.' and '-', go through keyClick as real keys;
        // anything else is carried as the text of a key event with no key code.
        if (c.unicode() < 128)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Tab (or Shift+Tab) until the named control has the focus; false when it never comes within 30 presses.
bool tabTo(const QString &name, bool back = false)
{
    // Stops as soon as the named control has the focus; the 30-press cap ends a Tab chain that
    // never reaches it, so a missing control fails instead of looping.
    for (int i = 0; i < 30 && focusName() != name; ++i)
        press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    return focusName() == name;
}

// A dialog opened over another takes the keys once it is the active window; a window under a dialog that
// has gone is activated again, as the window manager does.
bool takesTheKeys(QWidget *dialog)
{
    // The dialog is activated only when no modal is up or the active modal is its own window; a
    // modal opened over it is left alone.
    if (!QApplication::activeModalWidget() || QApplication::activeModalWidget() == dialog->window())
        dialog->activateWindow();
    // Waits up to 2000 ms for the window system to make the dialog active; the result tells the
    // caller whether keys will now reach it.
    return QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 2000);
}

// The window, and on a real display the whole screen as the operator sees it (the window manager's frame too).
void shot(QWidget &w, const QString &name)
{
    // Screenshots are taken only when HY_SCREENSHOT_DIR is set; otherwise this returns at once and
    // the test runs unchanged.
    const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // The widget's own rendering is saved as <name>.png in that directory.
    w.grab().save(dir + u'/' + name + QStringLiteral(".png"));
    // The offscreen platform has no real screen to grab, so the full-screen picture is taken only
    // on a real display.
    if (QGuiApplication::platformName() != u"offscreen" && w.screen()) {
        // Pending paint events are handled first, so the screen grab shows the window as it now
        // stands.
        QCoreApplication::processEvents();
        w.screen()->grabWindow(0).save(dir + u'/' + name + QStringLiteral("-screen.png"));
    }
}

} // namespace

// Each slot builds its own Shop and ScriptedPrompter, drives one window through key presses, and
// checks the window's result, the prompts recorded and the rows the database now holds.
class TestKeyboardRuns : public QObject {
    Q_OBJECT

    struct Shop {
        // The test database the shop's rows are seeded into; it lives as long as the Shop.
        TestDatabase t;
        // The ids of the seeded member, staff member, goods and card kinds, as seedSaleShop
        // returns them.
        SaleShop s;
        // A second member, 王二 with card B0002 on the silver card kind, that the transfer case
        // picks in the member picker.
        qint64 receiver = 0;
        Shop()
        {
            // Seeds the shop first, because the receiver and the updates below refer to its ids.
            s = seedSaleShop(t.db());
            receiver = addSaleMember(t.db(), QStringLiteral("王二"), QStringLiteral("B0002"), QStringLiteral("银卡"), s.silver, yuan("10"), Money(),
                                     0, QString());
            // Links the admin login to the seeded staff member.
            exec(t.db(), QStringLiteral("UPDATE log SET ywyid = :s WHERE name = 'admin'"), {{":s", s.staff}});
            // points in ten-thousandths: the member holds 500, the gift costs 120
            exec(t.db(), QStringLiteral("UPDATE hy SET jifen = 5000000 WHERE id = :id"), {{":id", s.member}});
            // The gift is the seeded shampoo; after the exchange the member holds 500 − 120 = 380
            // points, which is the 3800000 the gift query expects.
            exec(t.db(), QStringLiteral("UPDATE sp SET xhjifen = 1200000 WHERE id = :id"), {{":id", s.shampoo}});
            // The option jcxsprint is written false before any window reads the settings.
            t.module().settings().writeBool(QStringLiteral("option"), QStringLiteral("jcxsprint"), false);
        }
        // The shop's database, for the windows and queries that take one.
        Database &db() { return t.db(); }
        // Reads the seeded member again from the database, so a window built from it sees its
        // current balance and points.
        MemberRecord member() { return *memberById(db(), s.member); }
        // Binds :m to the seeded member only when the query mentions it; a query without :m, such
        // as the front-desk checks, runs with no binding.
        qint64 count(const QString &sql) { return sql.contains(u":m") ? countRows(db(), sql, {{":m", s.member}}) : countRows(db(), sql); }
        // Books counted uses for the seeded member straight through buyCountedUses, without a
        // window, so a case can start with goods already held.
        void buyUses(double quantity, const char *amount)
        {
            // The purchase is the haircut for the seeded member, served and handled by the seeded
            // staff member, dated on the fixed clock's day.
            CountedPurchaseInput in;
            in.memberId = s.member;
            in.goodsId = s.haircut;
            // test::q turns the plain number into the quantity type the input expects.
            in.quantity = test::q(quantity);
            in.amount = yuan(amount);
            in.staffId = in.handlingStaffId = s.staff;
            in.date = Clock::today();
            // A failed booking fails the test here.
            QVERIFY(buyCountedUses(db(), in).ok());
        }
    };

    // Shows a window at a size an operator's screen can hold and waits until it is active, so the
    // first key press reaches it.
    void showAndWait(QWidget &w, const QString &name)
    {
        // A window larger than 1366 by 740 is shrunk to fit; a smaller one keeps its own size.
        w.resize(w.size().boundedTo(QSize(1366, 740)));
        w.show();
        // Keys sent before the window is active would go nowhere, so the test fails here when it
        // never becomes active.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        shot(w, QStringLiteral("keys-") + name);
    }

private slots:
    // The look is installed once, before any window of any test is built.
    void initTestCase() { Application::installLook(); }
    // Every test runs with the clock fixed at the same morning, so "today" in windows and queries
    // is the same day across runs.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 0))); }
    // An empty date-time clears the fixed clock, so no test's time leaks into the next.
    void cleanup() { Clock::setFixed({}); }

    // Each window from its first box to "确定" by keys alone; the saved row is checked in the database.
    void keyboardOnly_data()
    {
        // The window column picks the branch of keyboardOnly that drives the window.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("first"); // the box the window opens on
        QTest::addColumn<QString>("saved"); // a query counting the saved rows (:m the member), expected 1
        // Amounts are stored in ten-thousandths: the 10 typed as the refund becomes SFKaNYE =
        // 100000.
        QTest::newRow("会员退卡") << "refund"
                                  << "edttkye"
                                  << "SELECT COUNT(*) FROM HuiYTK h JOIN hy ON hy.id = h.HYid WHERE h.HYid = :m AND h.SFKaNYE = 100000 "
                                     "AND h.BZ = '退卡' AND hy.sfyinchang = 3";
        // The points stored are the gift's 120 (1200000), and the member is left with 380
        // (3800000) of the 500 set up in Shop.
        QTest::newRow("兑换赠品") << "gift"
                                  << "edtxfjifen"
                                  << "SELECT COUNT(*) FROM dhsp d JOIN hy ON hy.id = d.hybianhao WHERE d.hybianhao = :m AND d.xhjifen = 1200000 "
                                     "AND d.bz = '生日礼' AND hy.jifen = 3800000";
        // Two uses taken from the held goods are stored as a negative quantity: 2 becomes shuliang
        // = -20000.
        QTest::newRow("会员计次消费") << "counted use"
                                      << "DBGridEh1"
                                      << "SELECT COUNT(*) FROM chongsp WHERE hybianhao = :m AND shuoming = '会员消费预存商品' AND shuliang = -20000";
        // The 40 typed is moved out of the seeded member's card, leaving the balance the query
        // expects: 600000, that is 60.
        QTest::newRow("会员卡转账 by the member picker") << "transfer"
                                                         << "edtjine"
                                                         << "SELECT COUNT(*) FROM hy WHERE id = :m AND ye = 600000";
        // 100.2 and 100.8 typed into the two boxes become 1002000 and 1008000.
        QTest::newRow("增加卡类型") << "card kind"
                                    << ""
                                    << "SELECT COUNT(*) FROM hycard WHERE kaleixing = '钻石卡' AND JFXX = 1002000 AND JFSX = 1008000";
        // An empty first box means the case does not check where the focus starts; -1 typed
        // becomes JFSX = -10000.
        QTest::newRow("会员卡等级 添加") << "grade"
                                         << ""
                                         << "SELECT COUNT(*) FROM DJJF WHERE HYDJ = 'VIP' AND JFXX = 0 AND JFSX = -10000";
        // The 80 typed as the price is stored as 800000, with the category picked in the tree and
        // the service kind picked by the arrows.
        QTest::newRow("增加商品, 服务项目 by the arrows") << "product"
                                                          << "edtmingcheng"
                                                          << "SELECT COUNT(*) FROM sp WHERE mingcheng = '染发' AND splx = '服务项目' AND spfl = 'S1' "
                                                             "AND xsjia = 800000 AND shuliang = 0";
        // The 50 typed as the opening money becomes ye = 500000 on the new member.
        QTest::newRow("增加会员 with 会员卡初始金额")
            << "member"
            << ""
            << "SELECT COUNT(*) FROM hy WHERE cardno = 'A9001' AND mingcheng = '赵六' AND cardkind = '银卡' "
               "AND ye = 500000";
        // The 140 typed is added to the member's balance, which the query expects to reach
        // 2400000, that is 240.
        QTest::newRow("会员充值") << "top-up"
                                  << "sEdit1"
                                  << "SELECT COUNT(*) FROM hy WHERE id = :m AND ye = 2400000";
        // The sale line's amount is stored as 300000, that is 30, with the description as
        // cpbianhao.
        QTest::newRow("会员消费, Tab out of 消费描述") << "member sale"
                                                       << "edttiaoma"
                                                       << "SELECT COUNT(*) FROM xs WHERE hybianhao = :m AND cpbianhao = '烫发' AND jine = 300000";
        // The ticket's 300 less the 20 typed into edtyhje is stored as jine = 2800000, that is
        // 280, for the temporary customer.
        QTest::newRow("前台结账, cash") << "front desk"
                                        << ""
                                        << "SELECT COUNT(*) FROM xs x JOIN hy ON hy.id = x.hybianhao "
                                           "WHERE x.jine = 2800000 AND hy.mingcheng = '临时客户'";
        // Ten uses bought for 300 are stored as 100000 and 3000000.
        QTest::newRow("会员充次, the goods by the picker") << "counted purchase"
                                                           << "edtshuliang"
                                                           << "SELECT COUNT(*) FROM chongsp c JOIN sp ON sp.id = c.spbianhao WHERE c.hybianhao = :m "
                                                              "AND sp.mingcheng = '剪发' AND c.shuliang = 100000 AND c.jine = 3000000";
        // The backup case returns before the saved-row check, so its empty query is never run.
        QTest::newRow("数据备份") << "backup"
                                  << ""
                                  << "";
    }
    void keyboardOnly()
    {
        QFETCH(QString, window);
        QFETCH(QString, first);
        QFETCH(QString, saved);
        // A fresh shop and prompt recorder for each row, so no row sees another row's data or
        // messages.
        Shop shop;
        ScriptedPrompter prompts;
        if (window == u"card kind") {
            Thycard_add_frm w;
            // The adding mode 0 is set before the window is shown, as the product and member cases
            // also do.
            w.SetEditMode(0);
            showAndWait(w, window);
            QVERIFY(tabTo(QStringLiteral("edtkaleixing")));
            type(QStringLiteral("钻石卡"));
            for (const auto &[box, text] : {std::pair{"edtJFXX", "100.2"}, std::pair{"edtJFSX", "100.8"}}) {
                QVERIFY(tabTo(QString::fromLatin1(box)));
                // Ctrl+A selects what the box already holds, so the typed number replaces it
                // instead of being appended.
                press(Qt::Key_A, Qt::ControlModifier);
                type(QString::fromLatin1(text));
            }
            QVERIFY(tabTo(QStringLiteral("btnOK")));
            press(Qt::Key_Return);
            // No message of any kind may have been raised on the way to "确定".
            QCOMPARE(prompts.shown, QStringList());
            // The window closed as accepted, not merely hidden.
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else if (window == u"grade") {
            Thycard_frm w;
            showAndWait(w, window);
            // Tab stops on the tab bar itself, where Right moves to the next page.
            QVERIFY(tabTo(QStringLiteral("RzPageControl1"))); // the page tabs, then the arrow to the grades
            press(Qt::Key_Right);
            // The grades page must be current before its boxes are reached by Tab.
            QCOMPARE(child<QTabWidget>(w, "RzPageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
            for (const auto &[box, text] : {std::pair{"edtHYDJ", "VIP"}, std::pair{"edtDJJFXX", "0"}, std::pair{"edtDJJFSX", "-1"}}) {
                QVERIFY(tabTo(QString::fromLatin1(box)));
                press(Qt::Key_A, Qt::ControlModifier);
                type(QString::fromLatin1(text));
            }
            QVERIFY(tabTo(QStringLiteral("rzBtnDJInsert")));
            shot(w, QStringLiteral("keys-grade"));
            press(Qt::Key_Return);
            // This window has no result to check; only the absence of prompts and the saved grade
            // row show success.
            QCOMPARE(prompts.shown, QStringList());
        } else if (window == u"product") {
            Tzp_add_frm w(shop.db());
            w.SetEditMode(0);
            bool picked = false;
            // The product window runs its category picker through this hook instead of its own
            // exec, so the test can drive the picker by keys and see how it ended.
            w.dialogRunner = [&](QDialog &picker) {
                picker.show();
                if (!takesTheKeys(&picker))
                    return int(QDialog::Rejected);
                auto *tree = picker.findChild<QTreeWidget *>();
                // Moves down the tree at most six rows, stopping on the row whose first column
                // reads 洗护.
                for (int i = 0; i < 6 && !(tree->currentItem() && tree->currentItem()->text(0) == u"洗护"); ++i)
                    press(Qt::Key_Down);
                press(Qt::Key_Return); // "确认"
                picked = picker.result() == QDialog::Accepted;
                // A picker still open after Enter is rejected, so a failed pick never leaves a
                // window up.
                if (picker.isVisible())
                    picker.reject();
                return picker.result();
            };
            showAndWait(w, window);
            // The window must open with the name box focused, so typing starts at once.
            QCOMPARE(focusName(), first);
            type(QStringLiteral("染发"));
            QVERIFY(tabTo(QStringLiteral("edtxsjia")));
            press(Qt::Key_A, Qt::ControlModifier);
            type(QStringLiteral("80"));
            // Enter from the price on: the boxes, the category's "...", then the kind of goods.
            for (int i = 0; i < 12 && focusName() != u"btnCategory"; ++i)
                press(Qt::Key_Return);
            QCOMPARE(focusName(), QStringLiteral("btnCategory"));
            press(Qt::Key_Return); // opens the picker
            // After the picker closes the product window must be active again before the next key.
            QVERIFY(takesTheKeys(&w));
            QVERIFY(picked);
            QCOMPARE(child(w, "edtleixing")->text(), QStringLiteral("洗护"));
            // Focus moves on past "...", so Enter does not open the picker again.
            QCOMPARE(focusName(), QStringLiteral("rbStocked")); // on from "...", not back to it
            // Right inside the radio group moves to the next button and checks it.
            press(Qt::Key_Right);
            QCOMPARE(focusName(), QStringLiteral("rbService"));
            QVERIFY(child<QRadioButton>(w, "rbService")->isChecked());
            press(Qt::Key_Tab);
            // Tab and Shift+Tab show that the chain now returns to the checked button rather than
            // the first one.
            press(Qt::Key_Tab, Qt::ShiftModifier); // Tab comes back to the kind of goods, now 服务项目
            QCOMPARE(focusName(), QStringLiteral("rbService"));
            // At most 8 further Enter presses to reach "确定".
            for (int i = 0; i < 8 && focusName() != u"btnOk"; ++i)
                press(Qt::Key_Return);
            QCOMPARE(focusName(), QStringLiteral("btnOk")); // the chain ends on "确定"
            shot(w, QStringLiteral("keys-product"));
            press(Qt::Key_Return);
            QCOMPARE(prompts.shown, QStringList());
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else if (window == u"member") {
            Thy_add_frm w;
            w.SetEditMode(0);
            showAndWait(w, window);
            QVERIFY(tabTo(QStringLiteral("edtcardno")));
            type(QStringLiteral("A9001"));
            QVERIFY(tabTo(QStringLiteral("edtmingcheng")));
            type(QStringLiteral("赵六"));
            QVERIFY(tabTo(QStringLiteral("cbbcardkind")));
            auto *kinds = child<QComboBox>(w, "cbbcardkind");
            // At most four Down presses; the first entry that reads 银卡 stops the loop.
            for (int i = 0; i < 4 && kinds->currentText() != u"银卡"; ++i)
                press(Qt::Key_Down); // past 非会员散客, which has no money
            QCOMPARE(kinds->currentText(), QStringLiteral("银卡"));
            QVERIFY(tabTo(QStringLiteral("edtye")));
            press(Qt::Key_A, Qt::ControlModifier);
            type(QStringLiteral("50"));
            // The box must hold exactly the 50 typed, not 50 added to an earlier value.
            QCOMPARE(child(w, "edtye")->text(), QStringLiteral("50"));
            QVERIFY(tabTo(QStringLiteral("sBitBtn1")));
            shot(w, QStringLiteral("keys-member"));
            press(Qt::Key_Return);
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else if (window == u"top-up") {
            // The top-up window is built from the member as the database now holds it.
            Thychongmoney_frm w(shop.member());
            showAndWait(w, window);
            QVERIFY(tabTo(first));
            // The 140 typed here raises the balance to the 240 that the saved-row query checks.
            type(QStringLiteral("140"));
            QVERIFY(tabTo(QStringLiteral("btnOk")));
            press(Qt::Key_Return);
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else if (window == u"member sale") {
            Txs_xs_frm w(shop.db());
            w.takeMember(shop.member());
            showAndWait(w, window);
            QCOMPARE(focusName(), first);
            // The haircut's barcode; Enter adds it to the draft as one sale line.
            type(QStringLiteral("8801"));
            press(Qt::Key_Return);
            QCOMPARE(w.draft().lines.size(), 1);
            QVERIFY(tabTo(QStringLiteral("memMiaoShu")));
            type(QStringLiteral("烫发"));
            // In a plain-text box Tab could insert a tab character; here it must move the focus on
            // and leave the text as typed.
            press(Qt::Key_Tab); // leaves the description, takes no tab character
            QVERIFY(focusName() != u"memMiaoShu");
            QCOMPARE(child<QPlainTextEdit>(w, "memMiaoShu")->toPlainText(), QStringLiteral("烫发"));
            QVERIFY(tabTo(QStringLiteral("btnOk")));
            shot(w, QStringLiteral("keys-member-sale"));
            press(Qt::Key_Return);
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else if (window == u"front desk") {
            Tmain_pos_frm page(shop.db());
            // The receipt printer is replaced by one that reports Printed without printing, so
            // checkout never waits on a printer.
            page.receiptPrinter = [](const QString &, const ReportData &, int) {
                PrintOutcome o;
                o.status = PrintStatus::Printed;
                return o;
            };
            // Records each dialog's object name as it is accepted; the order is compared after
            // checkout.
            QStringList finished; // the dialogs accepted, in their order
            // Every dialog the front desk would exec comes through here and is driven by keys
            // according to its object name.
            page.dialogRunner = [&](QDialog &d) {
                d.resize(d.size().boundedTo(QSize(1366, 740)));
                d.show();
                if (!takesTheKeys(&d))
                    return int(QDialog::Rejected);
                // Runs on every return path, including the early Rejected return, so no dialog is
                // left open after the runner returns.
                const auto closeAfter = qScopeGuard([&d] {
                    if (d.isVisible())
                        d.reject();
                });
                const QString name = d.objectName();
                if (name == u"hy_tempadd_frm") {
                    type(QStringLiteral("临时客户")); // the name, where the dialog opens
                } else if (name == u"pos_jz_frm") {
                    // Without the box the dialog is given up as rejected, and the guard closes it.
                    if (!tabTo(QStringLiteral("edtyhje")))
                        return int(QDialog::Rejected);
                    press(Qt::Key_A, Qt::ControlModifier);
                    type(QStringLiteral("20"));
                    press(Qt::Key_Return); // moves on, the amount charged follows
                    // Tabs at most 20 times until a radio button has the focus, which is where the
                    // payment kinds are.
                    for (int i = 0; i < 20 && !qobject_cast<QRadioButton *>(QApplication::focusWidget()); ++i)
                        press(Qt::Key_Tab);
                    auto *cash = d.findChild<QRadioButton *>(QStringLiteral("rbJieZhang1"));
                    // At most six Right presses, stopping once 现金结账 (rbJieZhang1) is checked.
                    for (int i = 0; i < 6 && !cash->isChecked(); ++i)
                        press(Qt::Key_Right); // from the member card to 现金结账
                    shot(d, QStringLiteral("keys-front-desk-checkout"));
                } else if (name == u"xianjinejz_frm") {
                    // 300 received against the 280 charged leaves the change of 20 that the
                    // xsjiezhang query expects.
                    type(QStringLiteral("300")); // received, where the dialog opens
                }
                // Enter walks on from box to box to "确定", and presses it.
                for (int i = 0; i < 16 && d.isVisible(); ++i)
                    press(Qt::Key_Return);
                // Only an accepted dialog is added to the list.
                if (d.result() == QDialog::Accepted)
                    finished << name;
                return d.result();
            };
            // Loads the tickets before adding one, so the new ticket is the only one open.
            page.loadOpenTickets();
            page.addTemporaryCustomer();
            QCOMPARE(page.tickets().size(), 1);
            // The line is built from the stored haircut and written straight into the ticket, so
            // checkout has 10 units at 300 to charge.
            SaleLine line = lineFromProduct(*loadProduct(shop.db(), shop.s.haircut));
            line.quantity = test::q(10);
            line.amount = yuan("300");
            TicketStore(shop.db()).writePickedLine(page.tickets().first(), 0, line);
            page.selectTicket(0);
            page.checkout(); // the ticket menu's "结账"
            // The cash dialog is listed before the checkout dialog because it is accepted before
            // the checkout dialog's own Enter loop ends.
            QCOMPARE(finished, (QStringList{"hy_tempadd_frm", "xianjinejz_frm", "pos_jz_frm"}));
            // zhaoling = 200000 is the change of 20: 300 received less 280 charged.
            QCOMPARE(shop.count(QStringLiteral("SELECT COUNT(*) FROM xsjiezhang WHERE zhaoling = 200000")), 1);
        } else if (window == u"counted purchase") {
            Thy_chongsp_frm w(shop.member());
            bool picked = false;
            // The goods picker is run through this hook and driven by the same keys an operator
            // would use.
            w.dialogRunner = [&](QDialog &picker) {
                picker.show();
                if (!takesTheKeys(&picker))
                    return int(QDialog::Rejected);
                // The barcode finds the haircut, whose name 剪发 is checked once the picker closes.
                type(QStringLiteral("8801")); // the service's barcode, into the search box
                press(Qt::Key_Return);        // the list, its first row
                press(Qt::Key_Return);        // picked
                picked = picker.result() == QDialog::Accepted;
                if (picker.isVisible())
                    picker.reject();
                return picker.result();
            };
            showAndWait(w, window);
            QCOMPARE(focusName(), first);
            QVERIFY(tabTo(QStringLiteral("btnFind")));
            press(Qt::Key_Return);
            // The purchase window must be active again before its own boxes take keys.
            QVERIFY(takesTheKeys(&w));
            QVERIFY(picked);
            QCOMPARE(child(w, "edtspmingcheng")->text(), QStringLiteral("剪发"));
            // Back to the quantity box the window opened on, which the picker did not fill.
            QVERIFY(tabTo(first));
            type(QStringLiteral("10"));
            QVERIFY(tabTo(QStringLiteral("edtjine")));
            press(Qt::Key_A, Qt::ControlModifier);
            type(QStringLiteral("300"));
            // Enter in the amount box is expected to book and close the window as accepted.
            press(Qt::Key_Return); // books, as "确定" does
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else if (window == u"backup") {
            // The backup window opens straight on its backup page.
            TFbackup w(shop.t.module(), nullptr, TFbackup::BackupPage);
            showAndWait(w, window);
            QVERIFY(tabTo(QStringLiteral("btnBackup")));
            press(Qt::Key_Return);
            // A successful backup is shown by its last prompt and a full progress bar; there is no
            // row to count.
            QCOMPARE(prompts.last(), QStringLiteral("数据库备份成功！"));
            QCOMPARE(child<QProgressBar>(w, "pbBackup")->value(), 100);
            // Returns early, so the empty saved-row query of this case is never run.
            return;
        } else if (window == u"refund") {
            // The refund window takes the member's id, not the member record.
            THuiYTK_Frm w(shop.s.member);
            showAndWait(w, window);
            QCOMPARE(focusName(), first);
            // The 10 typed as the refund amount is stored as 100000.
            type(QStringLiteral("10"));
            press(Qt::Key_Return);
            QCOMPARE(focusName(), QStringLiteral("cmbJingBR"));
            // Down from the empty choice picks the first staff member listed.
            press(Qt::Key_Down); // the first staff member
            press(Qt::Key_Return);
            QCOMPARE(focusName(), QStringLiteral("dtpriqi")); // the date before the remark, as on the screen
            press(Qt::Key_Return);
            QCOMPARE(focusName(), QStringLiteral("edtbz"));
            type(QStringLiteral("退卡"));
            press(Qt::Key_Return);
            QCOMPARE(focusName(), QStringLiteral("btnOk"));
            press(Qt::Key_Return);
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else if (window == u"gift") {
            Txs_zp_frm w(shop.db());
            w.takeMember(shop.member());
            showAndWait(w, window);
            QCOMPARE(focusName(), first);
            // Shift+Tab from the points box, so the test also shows the picker button sits just
            // before it.
            QVERIFY(tabTo(QStringLiteral("btnSelectGift"), true));
            QString pickerFirst;
            // The handler is registered before the key that opens the picker, because the picker's
            // exec blocks until it closes.
            test::onModal<Tzp_frm>([&](Tzp_frm *picker) {
                QVERIFY(takesTheKeys(picker));
                pickerFirst = focusName();
                type(QStringLiteral("6901")); // the gift's barcode
                press(Qt::Key_Return);        // the list, its first row
                press(Qt::Key_Return);        // picked
                // Rejects the picker only if the two Enter presses left it open.
                if (picker->isVisible())
                    picker->reject();
            });
            // Enter on the button opens the picker; control returns once the handler has closed
            // it.
            press(Qt::Key_Return); // "..." opens the picker
            QVERIFY(takesTheKeys(&w));
            QCOMPARE(pickerFirst, QStringLiteral("edtSearch"));
            QCOMPARE(child(w, "edtspmingcheng")->text(), QStringLiteral("洗发水"));
            QCOMPARE(focusName(), QStringLiteral("edtxfjifen")); // on to the points, not back to "..."
            // The points box is filled from the gift's own 1200000, that is 120.
            QCOMPARE(child(w, "edtxfjifen")->text(), QStringLiteral("120"));
            press(Qt::Key_Return);
            QCOMPARE(focusName(), QStringLiteral("dtpriqi"));
            press(Qt::Key_Return);
            QCOMPARE(focusName(), QStringLiteral("mmobz"));
            type(QStringLiteral("生日礼"));
            // Tab must leave the note without inserting a tab character.
            press(Qt::Key_Tab); // Tab leaves the note too, and comes back
            QCOMPARE(focusName(), QStringLiteral("btnOK"));
            press(Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(focusName(), QStringLiteral("mmobz"));
            // Enter in the note moves on to "确定" rather than adding a new line, as the unchanged
            // text below shows.
            press(Qt::Key_Return);
            QCOMPARE(child<QPlainTextEdit>(w, "mmobz")->toPlainText(), QStringLiteral("生日礼"));
            QCOMPARE(focusName(), QStringLiteral("btnOK"));
            press(Qt::Key_Return);
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else if (window == u"counted use") {
            // Three uses of the haircut bought for 30 give the counted-use window a held row to
            // consume.
            shop.buyUses(3, "30");
            Txs_chongsp_frm w(shop.member());
            showAndWait(w, window);
            QCOMPARE(focusName(), first);
            bool dialogShown = false;
            // The line dialog is opened by Enter on the held goods and is driven inside this
            // handler.
            test::onModal<Txs_xz_frm>([&](Txs_xz_frm *d) {
                QVERIFY(takesTheKeys(d));
                dialogShown = true;
                QCOMPARE(focusName(), QStringLiteral("edtshuliang"));
                // The quantity box may hold a value already; Ctrl+A makes the 2 replace it, so two
                // uses are taken.
                press(Qt::Key_A, Qt::ControlModifier);
                type(QStringLiteral("2"));
                press(Qt::Key_Return);
                if (d->isVisible())
                    d->reject();
            });
            press(Qt::Key_Return); // Enter on the held goods row
            QVERIFY(takesTheKeys(&w));
            QVERIFY(dialogShown);
            // One line must be on the draft after the line dialog closes.
            QCOMPARE(w.draft().lines().size(), 1);
            QVERIFY(tabTo(QStringLiteral("btnOk")));
            press(Qt::Key_Return);
            QCOMPARE(w.result(), int(QDialog::Accepted));
        } else if (window == u"transfer") {
            Tcard_operate_frm w(shop.member());
            showAndWait(w, window);
            QCOMPARE(focusName(), first);
            // Shift+Tab from the amount box back to "查找".
            QVERIFY(tabTo(QStringLiteral("btnFind"), true));
            QString afterSearchBox;
            test::onModal<Thy_selected_frm>([&](Thy_selected_frm *picker) {
                QVERIFY(takesTheKeys(picker));
                QCOMPARE(focusName(), QStringLiteral("edtfind"));
                type(QStringLiteral("B0002"));
                // Enter in the search box only searches; the picker staying visible shows nothing
                // was picked.
                press(Qt::Key_Return); // searches, and nothing else
                QVERIFY(picker->isVisible());
                // Tab leaves the search box for the result list, whose name is checked after the
                // picker closes.
                press(Qt::Key_Tab);
                afterSearchBox = focusName();
                press(Qt::Key_Return); // the member under the cursor
                if (picker->isVisible())
                    picker->reject();
            });
            // Space presses the focused "查找" button, as an operator's space bar would.
            press(Qt::Key_Space); // "查找"
            QVERIFY(takesTheKeys(&w));
            QCOMPARE(afterSearchBox, QStringLiteral("DBGridEh1"));
            // The picked member's card number is filled in as the receiving card.
            QCOMPARE(child(w, "tcardno")->text(), QStringLiteral("B0002"));
            QVERIFY(tabTo(QStringLiteral("edtjine")));
            press(Qt::Key_A, Qt::ControlModifier);
            type(QStringLiteral("40"));
            // Enter in the amount box is expected to move the 40 and close the window as accepted.
            press(Qt::Key_Return);
            QCOMPARE(w.result(), int(QDialog::Accepted));
        }
        // Every case but backup ends here: the saved-row query must count exactly one row.
        QCOMPARE(shop.count(saved), 1);
    }

    // A line scanned by barcode opens in the line dialog by Enter (and by a double click), where it is given
    // its technician; the line then carries the technician and the commission.
    void scannedLineTakesATechnicianByKeyboard_data()
    {
        // The same line dialog must open whether the line is reached by Enter or by a double
        // click.
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("Enter on the line") << false;
        QTest::newRow("double click on the line") << true;
    }
    void scannedLineTakesATechnicianByKeyboard()
    {
        QFETCH(bool, doubleClick);
        Shop shop;
        ScriptedPrompter prompts;
        Txs_xs_frm w(shop.db());
        w.takeMember(shop.member());
        showAndWait(w, QStringLiteral("member-sale"));
        QCOMPARE(focusName(), QStringLiteral("edttiaoma"));
        type(QStringLiteral("8801"));
        press(Qt::Key_Return);
        // The barcode adds exactly one line, and it starts with no technician (id 0).
        QCOMPARE(w.draft().lines.size(), 1);
        QCOMPARE(w.draft().lines[0].staff[0].id, 0);
        // The list of sale lines, which takes both the Enter and the double click.
        auto *grid = w.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
        QVERIFY(grid);
        bool opened = false;
        // Registered before the line is opened, because the line dialog's exec blocks.
        test::onModal<Txs_xz_frm>([&](Txs_xz_frm *d) {
            QVERIFY(takesTheKeys(d));
            opened = true;
            QVERIFY(tabTo(QStringLiteral("cbbzyxm")));
            // The first entry of the staff box is empty, so one Down selects 王五.
            press(Qt::Key_Down); // past the empty entry: 王五
            QCOMPARE(child<QComboBox>(*d, "cbbzyxm")->currentText(), QStringLiteral("王五"));
            // Enter walks on past the staff boxes; in the first plain box it confirms.
            for (int i = 0; i < 6 && d->isVisible(); ++i)
                press(Qt::Key_Return);
            // Rejects the dialog only if Enter never confirmed it.
            if (d->isVisible())
                d->reject();
        });
        if (doubleClick) {
            int column = 0;
            // Skips hidden columns, so the click lands on a cell that is shown.
            while (grid->isColumnHidden(column))
                ++column;
            // The first visible cell of the first row, the line just scanned.
            const QRect cell = grid->visualRect(grid->model()->index(0, column));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center()); // the first click of the two
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            QVERIFY(tabTo(grid->objectName()));
            press(Qt::Key_Return);
        }
        // The sale window must be active again once the line dialog has closed.
        QVERIFY(takesTheKeys(&w));
        QVERIFY(opened);
        QCOMPARE(w.draft().lines.size(), 1);
        // The line now carries the seeded staff member as its first technician.
        QCOMPARE(w.draft().lines[0].staff[0].id, shop.s.staff);
        QCOMPARE(w.draft().lines[0].staff[0].name, QStringLiteral("王五"));
    }

    // The viewers' "从" box takes a typed date, however the box was entered.
    void viewerDatesTakeTypedDigits_data()
    {
        // how says whether the date box is entered by a click on its year, a click on its day, or
        // by Tab.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QDate>("from");
        // Typing all eight digits from the year fills the whole date.
        QTest::newRow("clicked on the year, the whole date typed") << "click year"
                                                                   << "20261201" << QDate(2026, 12, 1);
        // Only the day section is replaced; the year and month stay as the box showed them.
        QTest::newRow("clicked on the day, the day typed") << "click day"
                                                           << "09" << QDate(2026, 12, 9);
        QTest::newRow("Tab into the box, the whole date typed") << "tab"
                                                                << "20261205" << QDate(2026, 12, 5);
    }
    void viewerDatesTakeTypedDigits()
    {
        QFETCH(QString, how);
        QFETCH(QString, keys);
        QFETCH(QDate, from);
        Shop shop;
        ScriptedPrompter prompts;
        // The gift exchange row is dated six days before the fixed clock's day, so a search for
        // today alone finds nothing.
        exec(shop.db(), QStringLiteral("INSERT INTO dhsp (hybianhao, hycardno, xhjifen, riqi, spbianhao) VALUES (:m, 'A', 50000, :d, :s)"),
             {{":m", shop.s.member}, {":d", shop.db().toDb(QDateTime(QDate(2026, 12, 10), QTime(9, 0)))}, {":s", shop.s.shampoo}});
        Tdhsp_ck_frm w(shop.db());
        showAndWait(w, QStringLiteral("viewer"));
        w.search();
        // The list starts from today's date only, so the earlier row is not shown yet.
        QCOMPARE(w.listModel()->rowCount(), 0); // today only
        auto *box = child<QDateEdit>(w, "DateTimePicker1");
        // The date box's own text box, where the clicks land.
        QLineEdit *text = box->findChild<QLineEdit *>();
        if (how == u"tab") {
            QVERIFY(tabTo(QStringLiteral("DateTimePicker1")));
        } else {
            // A click near the left edge lands in the year section, one near the right edge in the
            // day section.
            const int x = how == u"click year" ? 8 : text->width() - 12;
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
        }
        // The digits go to whichever section the click or Tab left current.
        type(keys);
        QCOMPARE(box->date(), from);
        QVERIFY(tabTo(QStringLiteral("sbtbtnsearch")));
        press(Qt::Key_Space);
        // With the from date moved back to or before the row's day, the search finds the row.
        QCOMPARE(w.listModel()->rowCount(), 1);
    }

    // A record viewer's list exported by keys: Tab to "导出", Enter, the file's name typed into the save dialog,
    // Enter; the workbook is written.
    void viewerExportsByKeys()
    {
        Shop shop;
        ScriptedPrompter prompts;
        // The export is written into this temporary folder, which is removed when the test ends.
        QTemporaryDir dir;
        exec(shop.db(),
             QStringLiteral("INSERT INTO HuiYTK (HYid, SFKaNYE, SFCongCYE, SFZongJE, TuiKRQ, BZ) VALUES (:m, 100000, 0, 100000, :d, '退卡')"),
             {{":m", shop.s.member}, {":d", shop.db().toDb(QDateTime(QDate(2026, 12, 16), QTime(9, 0)))}});
        Thytk_frm w(shop.db()); // 会员退卡记录
        showAndWait(w, QStringLiteral("viewer-export"));
        QVERIFY(tabTo(QStringLiteral("sbtbtnsearch")));
        press(Qt::Key_Return);
        // The one refund row inserted above must be on the list before it is exported.
        QCOMPARE(w.listModel()->rowCount(), 1);
        bool typed = false;
        // Registered before "导出" is pressed, because the save dialog blocks while it is open.
        test::onModal<QFileDialog>([&](QFileDialog *d) {
            // A dialog that never takes the keys is rejected, and the test fails when typed stays
            // false.
            if (!takesTheKeys(d))
                return d->reject();
            // The path is typed without a suffix; the file checked below is the same name with
            // .xlsx.
            type(dir.filePath(QStringLiteral("gifts"))); // into the file name, where the dialog opens
            press(Qt::Key_Return);
            typed = true;
            if (d->isVisible())
                d->reject();
        });
        QVERIFY(tabTo(QStringLiteral("sBitBtn4")));
        press(Qt::Key_Return);
        QVERIFY(typed);
        // The workbook must exist under that name and not be empty.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("gifts.xlsx"))).size() > 0);
    }

    // The quick sale page opens with the card box ready: a card number typed at once finds the member.
    void quickSalePageTakesTheCardAtOnce()
    {
        Shop shop;
        ScriptedPrompter prompts;
        // ksxs is turned on before the main window reads the settings, and tishi is turned off.
        shop.t.module().settings().writeBool(QStringLiteral("option"), QStringLiteral("ksxs"), true);
        shop.t.module().settings().writeBool(QStringLiteral("tishi"), QStringLiteral("tishi"), false);
        TMainForm_frm w;
        w.resize(1366, 740);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // firstShow(true) must succeed before the toolbar buttons are looked for.
        QVERIFY(w.firstShow(true)); // embeds the pages; the window stands on the front desk
        auto *button = w.findChild<QToolButton *>(QStringLiteral("btn_ksxs"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // The card box may take the focus only after the page has finished showing, so the
        // comparison is retried until it does.
        QTRY_COMPARE(focusName(), QStringLiteral("edt_hyk"));
        // The card number is typed at once, with no click into the box first.
        type(QStringLiteral("000000000000123"));
        press(Qt::Key_Return);
        QCOMPARE(prompts.shown, QStringList());
        // A card number that finds a member moves the focus on to the barcode box, with no prompt.
        QCOMPARE(focusName(), QStringLiteral("edt_tiaoma")); // the member found: on to the goods
        shot(w, QStringLiteral("keys-quick-sale"));
    }

    // The main window by keys: every left-bar button is in the Tab chain and has the key written on it, a
    // command tile is reached by Tab and run by Enter, a menu opened by key opens under its button.
    void mainWindowByKeys()
    {
        Shop shop;
        ScriptedPrompter prompts;
        shop.t.module().settings().writeBool(QStringLiteral("tishi"), QStringLiteral("tishi"), false);
        TMainForm_frm w;
        // Installs the member list page and the card settings tile, without which the tile and the
        // member menu button below are not there.
        installMemberScreens(w); // the member list page and the card settings, as the program has them
        w.resize(1366, 740);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.firstShow(true));
        auto *pages = child<QStackedWidget>(w, "RzPageControl1");
        // Each bar button with the page it shows; the order here is the order of Ctrl+1 to Ctrl+5.
        const std::pair<const char *, int> bar[] = {{"RzBmpButton1", 0},
                                                    {"RzBmpButton6", 4},
                                                    {"RzBmpButton2", 1},
                                                    {"RzBmpButton3", 2},
                                                    {"RzBmpButton15", 3}};
        // Each button must be reachable by Tab from where the previous one was.
        for (const auto &[name, page] : bar)
            QVERIFY2(tabTo(QString::fromLatin1(name)), name);
        for (int place = 0; place < int(std::size(bar)); ++place) {
            const auto [name, page] = bar[place];
            // place 0 sends Ctrl+1, place 4 sends Ctrl+5.
            press(Qt::Key(Qt::Key_1 + place), Qt::ControlModifier);
            QTRY_COMPARE(pages->currentIndex(), page); // a button's key presses it as a short click does
            // and the keys go to the page shown, not to the bar button the focus was on
            QVERIFY2(pages->currentWidget()->isAncestorOf(QApplication::focusWidget()), name);
            auto *button = child<QToolButton>(w, name);
            // The button's text ends with a new line and its key, such as "\nCtrl+2" for the
            // second button.
            QVERIFY(button->text().endsWith(QStringLiteral("\nCtrl+%1").arg(place + 1)));
            // Only the button of the page shown may be checked.
            for (const auto &[other, otherPage] : bar)
                QCOMPARE(child<QToolButton>(w, other)->isChecked(), otherPage == page);
        }
        shot(w, QStringLiteral("keys-main-settings"));

        // 系统设置 (Ctrl+5): the card settings tile by Tab, run by Enter
        bool opened = false;
        // Catches whatever dialog the tile opens, records whether it is hycard_frm, and rejects it
        // at once.
        test::onModal<QDialog>([&](QDialog *d) {
            opened = d->objectName() == u"hycard_frm";
            d->reject();
        });
        // The tile is named tile_ followed by its command, here 会员卡设置.
        QVERIFY(tabTo(QStringLiteral("tile_会员卡设置")));
        shot(w, QStringLiteral("keys-main-tile"));
        press(Qt::Key_Return);
        QVERIFY(opened);
        // Once the dialog is gone the main window must take the keys again.
        QVERIFY(takesTheKeys(&w));

        // 会员管理 (Ctrl+3): "会员其它操作" by Tab and Enter opens its menu under the button
        press(Qt::Key_3, Qt::ControlModifier);
        // Ctrl+3 is the third entry of the bar, page 1.
        QTRY_COMPARE(pages->currentIndex(), 1);
        QVERIFY(tabTo(QStringLiteral("btnHuiYOther")));
        auto *other = child<QPushButton>(w, "btnHuiYOther");
        QPoint menuAt;
        // The menu's own loop blocks the test while it is open, so a timer looks for the open
        // popup, notes where it stands, and closes it.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                menuAt = menu->pos();
                shot(*menu, QStringLiteral("keys-member-menu"));
                menu->close();
            }
        });
        // The popup is polled every 20 ms.
        poll.start(20);
        press(Qt::Key_Return);
        QTRY_VERIFY(!menuAt.isNull());
        // The menu's top-left corner must be at the bottom-left corner of the button, in screen
        // coordinates.
        QCOMPARE(menuAt, other->mapToGlobal(QPoint(0, other->height())));
    }

    // The navigation window by keys: the page tabs by the arrows, each command button by Tab, run by Enter.
    void navigationByKeys()
    {
        ScriptedPrompter prompts;
        QTemporaryDir dir;
        // A settings file in a temporary folder, so the navigation window reads and writes nothing
        // outside the test.
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        CommandRegistry commands;
        // Counters that show which handler Enter ran, and how many times.
        int cards = 0, stock = 0;
        // Registers the command under its name with -1, then gives it a handler that counts runs.
        commands.add(QStringLiteral("会员卡设置"), -1);
        commands.setHandler(QStringLiteral("会员卡设置"), [&cards] { ++cards; });
        // The last argument is the window's own stock action; it counts too.
        Tdaohang_frm nav(commands, settings, {}, [&stock] { ++stock; });
        showAndWait(nav, QStringLiteral("navigation"));
        // The command's button is named btn_ followed by its command name.
        QVERIFY(tabTo(QStringLiteral("btn_会员卡设置")));
        press(Qt::Key_Return);
        QCOMPARE(cards, 1);
        QVERIFY(tabTo(QStringLiteral("PageControl1")));
        // Two Right presses on the tab bar move two pages on, to 商品管理.
        press(Qt::Key_Right);
        press(Qt::Key_Right); // 商品管理
        QVERIFY(tabTo(QStringLiteral("btn_库存")));
        press(Qt::Key_Return);
        // Enter on the stock button ran the stock action exactly once.
        QCOMPARE(stock, 1);
    }

    // A hand-over key on a desk the last form cleared says so, instead of doing nothing.
    void handOverKeyOnAnEmptyDesk()
    {
        Shop shop;
        ScriptedPrompter prompts;
        TMainForm_frm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The card box, focused by hand because nothing has been done on the desk yet.
        auto *card = child<QLineEdit>(&w, "sEdit1");
        card->setFocus();
        // F5 is sent to the card box itself, not to whatever has the focus.
        QTest::keyClick(card, Qt::Key_F5);
        // Exactly one prompt, asking for a member to be found first.
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("请先查找会员")});
        // After the prompt the focus is still in the card box.
        QCOMPARE(focusName(), QStringLiteral("sEdit1"));
    }
};

// Builds the application object, then runs each private slot of the class, with its data rows, in
// order.
QTEST_MAIN(TestKeyboardRuns)
#include "tst_keyboardruns.moc"
