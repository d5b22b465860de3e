/*
 * Drives the member dialogs for card transfer, card refund, gift exchange and points grant against
 * a freshly seeded test database, one fixture per test. Each test builds a Shop, a
 * ScriptedPrompter that records the last message shown, and the dialog. It then works the widgets
 * by object name through child<> and checks both the prompt text and the rows left in the
 * database. init pins the Clock and cleanup releases it, so stored dates never depend on the run.
 * The tests replace the modal member picker through dialogRunner, and failOn makes one table's
 * write fail so the failure paths can be reached.
 */
#include "core/clock.h"
#include "core/listmodel.h"
#include "core/ui/application.h"
#include "core/ui/commandregistry.h"
#include "core/ui/hygrid.h"
#include "app/mainform_frm.h"
#include "members/ui/card_operate_frm.h"
#include "sales/ui/huiytk_frm.h"
#include "members/ui/hy_selected_frm.h"
#include "members/ui/memberhandover.h"
#include "members/transfer.h"
#include "members/pointsgrant.h"
#include "members/ui/xs_jf_frm.h"
#include "sales/countedgoods.h"
#include "sales/ui/xs_zp_frm.h"
#include "support/formfixture.h"
#include "support/quantities.h"
#include "support/saleshop.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "../members/dbfault.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace hy;
using hy::test::child;
using namespace hy::test;

namespace {

// Dereferences the parsed value without a check, so it is only fed literal amounts that parse.
Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Reads the stored balance column ye of one member straight from the hy table, bypassing any
// dialog state.
Money balanceOf(Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT ye FROM hy WHERE id = :id"), {{":id", id}});
    q.exec();
    q.next();
    return Money::fromDb(q.value(0));
}

// Saves a PNG only when HY_SCREENSHOT_DIR is set and non-empty; otherwise it does nothing, so
// ordinary runs write no files.
void shot(QWidget &w, const char *name)
{
    if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
        w.grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

} // namespace

class TestMemberOpForms : public QObject {
    Q_OBJECT

    struct Shop {
        // Declared before s, so the database exists when the constructor body seeds it.
        TestDatabase t;
        SaleShop s;
        // A second silver-card member holding 10 yuan, used as the transfer and refund target.
        qint64 receiver = 0;
        // A third member whose card is paused by setting sfyinchang to 2 in the constructor.
        qint64 stopped = 0;
        Shop()
        {
            s = seedSaleShop(t.db());
            receiver = addSaleMember(t.db(), QStringLiteral("王二"), QStringLiteral("B0002"), QStringLiteral("银卡"), s.silver, yuan("10"), Money(),
                                     0, QStringLiteral("13900000001"));
            stopped = addSaleMember(t.db(), QStringLiteral("赵六"), QStringLiteral("B0003"), QStringLiteral("银卡"), s.silver, Money(), Money(), 0,
                                    QString());
            // sfyinchang = 2 is the state the picker refuses with the paused-card prompt.
            exec(t.db(), QStringLiteral("UPDATE hy SET sfyinchang = 2 WHERE id = :id"), {{":id", stopped}});
        }
        Database &db() { return t.db(); }
        // Dereferences the lookup, so the id must belong to a seeded member.
        MemberRecord member(qint64 id) { return *memberById(db(), id); }
    };

    // Finds the picker grid row whose id column matches, for pickRow to act on.
    static int pickerRow(Thy_selected_frm &p, qint64 id) { return p.grid()->listModel()->findRow(QStringLiteral("id"), id); }

private slots:
    void initTestCase() { Application::installLook(); }
    // Pins Clock to one moment before every test, so Clock::today() and stored dates match on
    // every run.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 0))); }
    // An empty QDateTime releases the pinned clock, so no test leaks it into the next.
    void cleanup() { Clock::setFixed({}); }

    void transferThroughThePicker()
    {
        Shop shop;
        ScriptedPrompter prompts;
        Tcard_operate_frm w(shop.member(shop.s.member));
        QCOMPARE(w.windowTitle(), QStringLiteral("会员卡转账"));
        // Neither "all" nor "part" is chosen when the window opens.
        QVERIFY(!child<QRadioButton>(w, "rbAll")->isChecked() && !child<QRadioButton>(w, "rbPart")->isChecked());
        qint64 pick = shop.stopped;
        // Stands in for showing the picker. pick is captured by reference, so reassigning it
        // before the second findReceiver changes which row is picked.
        w.dialogRunner = [&](QDialog &d) {
            auto &p = static_cast<Thy_selected_frm &>(d);
            p.pickRow(pickerRow(p, pick));
            // Returns whatever result pickRow left on the picker; for a paused card the picker is
            // not accepted.
            return d.result();
        };
        w.findReceiver(); // a stopped card is refused in the picker, which stays open
        QCOMPARE(prompts.last(), QStringLiteral("该会员卡暂停使用，不能进行操作"));
        QCOMPARE(child(w, "tcardno")->text(), QString());
        pick = shop.receiver;
        w.findReceiver();
        QCOMPARE(child(w, "tcardno")->text(), QStringLiteral("B0002"));
        QCOMPARE(child(w, "tjine")->text(), QStringLiteral("10.00"));
        // Choosing "all" fills in the payer's whole seeded balance of 100 and vouchers of 20.
        child<QRadioButton>(w, "rbAll")->click();
        QCOMPARE(child(w, "edtjine")->text(), QStringLiteral("100.00"));
        QCOMPARE(child(w, "edtdaijq")->text(), QStringLiteral("20.00"));
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        shot(w, "card_operate_frm");
        QTest::keyClick(child(w, "edtjine"), Qt::Key_Return); // Enter transfers, as "确定" does
        QCOMPARE(prompts.last(), QStringLiteral("转账成功"));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // 10 already on the receiver plus the 100 moved gives 110; the payer is left at zero.
        QCOMPARE(balanceOf(shop.db(), shop.receiver), yuan("110"));
        QCOMPARE(balanceOf(shop.db(), shop.s.member), Money());
    }

    // A figure beyond the money range, typed key by key and sent with Enter, is refused as too large and moves
    // nothing.
    void transferFiguresBeyondTheRangeAreTooLarge_data()
    {
        // boxName is the object name of the line edit; typed is the text sent key by key.
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("typed");
        // The bound itself is refused, so it lies outside the accepted range.
        QTest::newRow("amount at the bound") << "edtjine"
                                             << "100000000000";
        QTest::newRow("amount of twenty nines") << "edtjine"
                                                << "99999999999999999999";
        QTest::newRow("vouchers at the bound") << "edtdaijq"
                                               << "100000000000";
    }
    void transferFiguresBeyondTheRangeAreTooLarge()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, typed);
        Shop shop;
        ScriptedPrompter prompts;
        Tcard_operate_frm w(shop.member(shop.s.member));
        // Sets the receiver directly, bypassing the picker.
        w.takeReceiver(shop.member(shop.receiver));
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Object names are ASCII, so toLatin1 keeps them intact.
        QLineEdit *box = child(w, boxName.toLatin1().constData());
        box->setFocus();
        // Selecting first makes the typed keys replace the box's current text.
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(prompts.last(), QStringLiteral("转账金额或代金券超出范围，请填写正确的金额"));
        QVERIFY(w.isVisible());
        // Both balances keep their seeded values of 100 and 10.
        QCOMPARE(balanceOf(shop.db(), shop.s.member), yuan("100"));
        QCOMPARE(balanceOf(shop.db(), shop.receiver), yuan("10"));
    }

    void transferRefusalsKeepTheWindowOpen()
    {
        Shop shop;
        ScriptedPrompter prompts;
        Tcard_operate_frm w(shop.member(shop.s.member));
        w.show();
        // 600 exceeds the payer's balance of 100.
        child(w, "edtjine")->setText(QStringLiteral("600"));
        // A synthetic FocusOut runs the leave-the-box check without moving focus.
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(child(w, "edtjine"), &leave); // leaving the box warns
        QCOMPARE(prompts.last(), QStringLiteral("会员卡内金额不足，不能进行相应的转入"));
        w.takeReceiver(shop.member(shop.receiver));
        // Even with a receiver set, the 600 is still refused with the same text.
        w.save();
        QCOMPARE(prompts.last(), QStringLiteral("会员卡内金额不足，不能进行相应的转入"));
        // The picker is rejected, as when the operator cancels it.
        w.dialogRunner = [](QDialog &d) {
            d.reject();
            return d.result();
        };
        w.findReceiver(); // the picker cancelled: no receiver any more
        // With the receiver cleared, the receiver balance reads "0", not "0.00".
        QCOMPARE(child(w, "tjine")->text(), QStringLiteral("0"));
        child(w, "edtjine")->setText(QStringLiteral("50"));
        w.save();
        QCOMPARE(prompts.last(), QStringLiteral("请输入正确的会员卡编号"));
        w.takeReceiver(shop.member(shop.receiver));
        // Makes the INSERT into changehymoney fail, so the transfer's write fails; the payer's 100
        // shows nothing was moved.
        failOn(shop.db(), QStringLiteral("changehymoney"), QStringLiteral("INSERT"));
        w.save();
        QCOMPARE(prompts.last(), QStringLiteral("转账失败"));
        QVERIFY(w.isVisible());
        QCOMPARE(balanceOf(shop.db(), shop.s.member), yuan("100"));
    }

    // Each window opens on the first box an operator types into, and Tab never stops on a read-only box.
    void keyboardFlow_data()
    {
        // window picks the dialog built in the switch below, from 0 to 3.
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("first");
        QTest::newRow("会员卡转账") << 0 << QStringLiteral("edtjine");
        QTest::newRow("会员退卡") << 1 << QStringLiteral("edttkye");
        QTest::newRow("兑换赠品") << 2 << QStringLiteral("edtxfjifen");
        QTest::newRow("积分赠送") << 3 << QStringLiteral("edtjifen");
    }
    void keyboardFlow()
    {
        QFETCH(int, window);
        QFETCH(QString, first);
        Shop shop;
        ScriptedPrompter prompts;
        // Held as a QDialog so any of the four windows fits in one variable.
        std::unique_ptr<QDialog> w;
        switch (window) {
        case 0:
            w = std::make_unique<Tcard_operate_frm>(shop.member(shop.s.member));
            break;
        case 1:
            w = std::make_unique<THuiYTK_Frm>(shop.s.member);
            break;
        // Braces scope gifts, which needs takeMember before it is moved into w.
        case 2: {
            auto gifts = std::make_unique<Txs_zp_frm>(shop.db());
            gifts->takeMember(shop.member(shop.s.member));
            w = std::move(gifts);
            break;
        }
        // Index 3 and anything else build the points-grant window.
        default:
            w = std::make_unique<Txs_jf_frm>(shop.member(shop.s.member));
        }
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QCOMPARE(QApplication::focusWidget()->objectName(), first);
        shot(*w, qPrintable(w->objectName() + QStringLiteral("-focus")));
        // Tab round the window (up to a grid or memo, which keep Tab for themselves): never a read-only box
        QStringList readOnly;
        QWidget *start = QApplication::focusWidget();
        // Capped at 40 presses so the loop ends even if focus never comes back to the start.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *at = QApplication::focusWidget();
            // Records every read-only line edit that Tab lands on.
            if (auto *e = qobject_cast<QLineEdit *>(at); e && e->isReadOnly())
                readOnly << e->objectName();
            // Stops on returning to the start, or at a grid or memo, since those keep Tab for
            // themselves.
            if (at == start || qobject_cast<QAbstractItemView *>(at) || qobject_cast<QPlainTextEdit *>(at))
                break;
        }
        // On failure the message lists the names of the read-only boxes reached.
        QVERIFY2(readOnly.isEmpty(), qPrintable(readOnly.join(u',')));
        if (window == 0) {
            // from the window's first button back: past the eight read-only member boxes to "查找"
            child<QPushButton>(*w, "btnFind")->setFocus();
            // Shift+Tab from btnFind must land on a focusable widget before the read-only boxes,
            // so the following Tab comes straight back.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btnFind"));
        }
    }

    void pointsGrantWindow()
    {
        Shop shop;
        ScriptedPrompter prompts;
        Txs_jf_frm w(shop.member(shop.s.member));
        QCOMPARE(w.windowTitle(), QStringLiteral("积分赠送"));
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // the reason is one line: Enter in it moves on and types no line break
        child<QPlainTextEdit>(w, "memobz")->setFocus();
        QTest::keyClicks(child<QPlainTextEdit>(w, "memobz"), QStringLiteral("abc"));
        QTest::keyClick(child<QPlainTextEdit>(w, "memobz"), Qt::Key_Return);
        // Return types no line break into the one-line reason.
        QCOMPARE(child<QPlainTextEdit>(w, "memobz")->toPlainText(), QStringLiteral("abc"));
        QVERIFY(QApplication::focusWidget() != child<QPlainTextEdit>(w, "memobz"));
        child(w, "edtjifen")->setText(QStringLiteral("50"));
        child<QPlainTextEdit>(w, "memobz")->setPlainText(QStringLiteral("生日"));
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // 50 points are stored in ten-thousandths: 50 × 10000 = 500000.
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM addjf WHERE jifen = 500000")), 1);
        Txs_jf_frm again(shop.member(shop.s.member));
        // A second window over the same member has its addjf INSERT fail, so its save reports
        // failure.
        failOn(shop.db(), QStringLiteral("addjf"), QStringLiteral("INSERT"));
        again.save();
        QCOMPARE(prompts.last(), QStringLiteral("添加失败"));
    }

    // A figure the points cannot hold (more than four decimals) is refused with its own text, typed key by key,
    // and nothing is written; four decimals are granted to the last one.
    void pointsGrantRefusesMoreThanFourDecimals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        // For a grant, 1.2345 points is stored as 12345.
        QTest::addColumn<qlonglong>("stored"); // addjf.jifen in ten-thousandths when granted
        QTest::newRow("1.23456") << "1.23456" << pointsGrantTooPreciseText() << 0LL;
        // Five decimals are refused even for a negative figure, not only for grants.
        QTest::newRow("a deduction of -0.00001") << "-0.00001" << pointsGrantTooPreciseText() << 0LL;
        QTest::newRow("1.2345 granted") << "1.2345" << QString() << 12345LL;
    }
    void pointsGrantRefusesMoreThanFourDecimals()
    {
        // COALESCE counts a member with no points yet as 0.
        const auto pointsOf = [](Database &db, qint64 member) {
            return ScalarInteger(db, QStringLiteral("SELECT COALESCE(jifen, 0) FROM hy WHERE id = :id"), {{":id", member}});
        };
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(qlonglong, stored);
        Shop shop;
        ScriptedPrompter prompts;
        const qint64 before = pointsOf(shop.db(), shop.s.member);
        Txs_jf_frm w(shop.member(shop.s.member));
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClicks(child(w, "edtjifen"), typed);
        // The box takes every key, so any refusal comes from the save and not from input
        // filtering.
        QCOMPARE(child(w, "edtjifen")->text(), typed);
        child<QPlainTextEdit>(w, "memobz")->setPlainText(QStringLiteral("生日"));
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        const qint64 after = pointsOf(shop.db(), shop.s.member);
        if (refusal.isEmpty()) {
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(ScalarInteger(shop.db(), QStringLiteral("SELECT COUNT(*) FROM addjf WHERE jifen = :j"), {{":j", stored}}), 1);
            // The member's jifen rises by the same ten-thousandth units written to addjf.
            QCOMPARE(after, before + qint64(stored));
            return;
        }
        QCOMPARE(prompts.last(), refusal);
        QVERIFY(w.isVisible());
        // A refusal leaves no addjf row at all.
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM addjf")), 0);
        QCOMPARE(after, before);
    }

    void refundAmountsStayOnTheirGoodsAfterSorting()
    {
        Shop shop;
        ScriptedPrompter prompts;
        // Two counted purchases for the payer: five uses of haircut for 100 and two of shampoo for
        // 100.
        for (auto [goods, amount] : {std::pair{shop.s.haircut, "100"}, std::pair{shop.s.shampoo, "100"}}) {
            CountedPurchaseInput in;
            in.memberId = shop.s.member;
            in.goodsId = goods;
            in.quantity = test::q(goods == shop.s.haircut ? 5 : 2);
            in.amount = yuan(amount);
            in.staffId = in.handlingStaffId = shop.s.staff;
            in.date = Clock::today();
            QVERIFY(buyCountedUses(shop.db(), in).ok());
        }
        THuiYTK_Frm w(shop.s.member);
        QCOMPARE(w.windowTitle(), QStringLiteral("会员退卡"));
        QCOMPARE(child(w, "edtcardkind")->text(), QStringLiteral("银卡"));
        // The cast relies on the goods grid being backed by a QStandardItemModel.
        auto *model = static_cast<QStandardItemModel *>(w.goodsGrid()->model());
        QCOMPARE(model->rowCount(), 2);
        // Sorting reorders the rows away from goods order; the save must still tie each amount to
        // its own goods.
        w.goodsGrid()->sortByColumn(0, Qt::AscendingOrder); // 剪发 before 洗发水, unlike the goods order
        QCOMPARE(model->item(0, 0)->text(), QStringLiteral("剪发"));
        // Column 3 shows what was paid for the goods; column 4 holds the editable refund amount.
        QCOMPARE(model->item(0, 3)->text(), QStringLiteral("100.00"));
        model->item(0, 4)->setText(QStringLiteral("80"));
        model->item(1, 4)->setText(QStringLiteral("100"));
        child(w, "edttkye")->setText(QStringLiteral("150"));
        w.recompute();
        // 80 + 100 for the goods plus 150 of stored value gives 330.00.
        QCOMPARE(child(w, "edtzje")->text(), QStringLiteral("330.00"));
        shot(w, "huiytk_frm");
        w.save();
        // With no staff member chosen, the save stops before checking amounts.
        QCOMPARE(prompts.last(), QStringLiteral("请选择经办人！"));
        child<QComboBox>(w, "cmbJingBR")->setCurrentIndex(0);
        // A negative refund on any row is refused.
        model->item(1, 4)->setText(QStringLiteral("-1"));
        w.save();
        QCOMPARE(prompts.last(), QStringLiteral("退还金额不能为负数"));
        model->item(1, 4)->setText(QStringLiteral("100"));
        w.save();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // Ordered by goods id, so shampoo comes first and must carry 100 while haircut carries 80,
        // matching the amounts entered on the sorted rows.
        Query q(shop.db(), QStringLiteral("SELECT spbianhao, jine FROM chongsp WHERE shuoming = '会员退卡' ORDER BY spbianhao"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), shop.s.shampoo);
        QCOMPARE(Money::fromDb(q.value(1)), yuan("100"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), shop.s.haircut);
        QCOMPARE(Money::fromDb(q.value(1)), yuan("80"));
    }

    // The balance the window showed was moved to another card at another counter before 确定: the refund of
    // that balance writes nothing and says why; the window stays open.
    void refundOfABalanceMovedElsewhere()
    {
        Shop shop;
        ScriptedPrompter prompts;
        THuiYTK_Frm w(shop.s.member);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(child(w, "edtye")->text(), QStringLiteral("100.00"));
        TransferInput move;
        // A snapshot of the payer as it stood when the window opened, with its 100 balance.
        move.payer = {shop.s.member, QStringLiteral("000000000000123"), QStringLiteral("张三"), yuan("100"), Money(), QString()};
        const MemberRecord r = shop.member(shop.receiver);
        move.receiver = {r.id, r.cardno, r.mingcheng, r.ye, r.DaiJQ, r.dianhua};
        move.amount = yuan("100");
        move.date = Clock::today();
        // Moves the balance in the database while the window still shows 100.
        QVERIFY(commitTransfer(shop.db(), move).ok());
        child<QComboBox>(w, "cmbJingBR")->setCurrentIndex(0);
        QLineEdit *stored = child(w, "edttkye");
        stored->setFocus();
        stored->selectAll();
        QTest::keyClicks(stored, QStringLiteral("100"));
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        // The save sees that the balance differs from the one shown, refuses, and writes nothing.
        QCOMPARE(prompts.last(), QStringLiteral("会员卡余额已在其他收银台变动，请核对后重新操作"));
        QVERIFY(w.isVisible());
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM HuiYTK")), 0);
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM hychongmoney WHERE shuoming = '会员退卡'")), 0);
        // The card is not marked with sfyinchang = 3.
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM hy WHERE id = :id AND sfyinchang = 3"), {{":id", shop.s.member}}), 0);
        // The outside transfer itself stays committed: 10 + 100 = 110.
        QCOMPARE(balanceOf(shop.db(), shop.receiver), yuan("110"));
    }

    // The stored-value refund box read as the save reads it, typed key by key: beyond the money range it is too
    // large, text that is no amount is refused (never taken as 0); nothing is written either way.
    void refundBoxRefusals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("at the bound") << "100000000000"
                                      << "退还金额超出范围，请填写正确的退还金额";
        QTest::newRow("twenty nines") << "99999999999999999999"
                                      << "退还金额超出范围，请填写正确的退还金额";
        // Text that is no amount gets its own refusal rather than being read as 0.
        QTest::newRow("two points") << "1.2.3"
                                    << "请填写正确的退还金额";
    }
    void refundBoxRefusals()
    {
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Shop shop;
        ScriptedPrompter prompts;
        // The receiver holds 10 and no counted goods.
        THuiYTK_Frm w(shop.receiver);
        child<QComboBox>(w, "cmbJingBR")->setCurrentIndex(0);
        QLineEdit *box = child(w, "edttkye");
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.last(), refusal);
        // The window was never accepted, so it reports Rejected.
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM HuiYTK")), 0);
    }

    void refundWithoutHeldGoodsShowsOneEmptyRow()
    {
        Shop shop;
        ScriptedPrompter prompts;
        THuiYTK_Frm w(shop.receiver);
        // With no counted goods held, the grid still shows one empty row.
        QCOMPARE(w.goodsGrid()->model()->rowCount(), 1);
        child<QComboBox>(w, "cmbJingBR")->setCurrentIndex(0);
        // Makes the UPDATE on hy fail, so the refund fails and must leave no HuiYTK row behind.
        failOn(shop.db(), QStringLiteral("hy"), QStringLiteral("UPDATE"));
        w.save();
        QCOMPARE(prompts.last(), QStringLiteral("退卡失败"));
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM HuiYTK")), 0);
    }

    void commandsAreEnabled()
    {
        // The main form needs a database to exist before it is built.
        TestDatabase t;
        TMainForm_frm main;
        // The points-grant command must be available from the main form's registry.
        QVERIFY(main.commands().isAvailable(QStringLiteral("积分赠送(F3)")));
        QVERIFY(hasMemberTarget(MemberTarget::Transfer));
        QVERIFY(hasMemberTarget(MemberTarget::Refund));
    }
};

// QTEST_MAIN creates the application object and runs every private slot in turn; the moc include
// supplies the Q_OBJECT code.
QTEST_MAIN(TestMemberOpForms)
#include "tst_memberopforms.moc"
