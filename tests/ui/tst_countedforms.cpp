/*
 * Drives the counted-use windows against a seeded test database: the top-up form Thy_chongsp_frm,
 * the consumption form Txs_chongsp_frm with its Txs_xz_frm line dialog, the record viewers
 * Tchongsp_xx_frm and Tchongsp_xsxx_frm, the stored-goods view Tchongsp_ck_frm and the main form's
 * commands. Most tests build a fresh Shop and a ScriptedPrompter that records the messages and
 * questions. They then type into the window's named children or call its methods, and check the
 * chongsp rows written. Child dialogs are steered through the form's dialogRunner hook, which
 * receives the dialog instead of it running modally.
 */
#include "core/clock.h"
#include "core/listmodel.h"
#include "core/session.h"
#include "core/ui/commandregistry.h"
#include "core/ui/hygrid.h"
#include "app/mainform_frm.h"
#include "sales/ui/chongsp_ck_frm.h"
#include "sales/ui/chongsp_xx_frm.h"
#include "sales/ui/hy_chongsp_frm.h"
#include "members/ui/memberhandover.h"
#include "sales/ui/xs_chongsp_frm.h"
#include "sales/ui/xs_xz_frm.h"
#include "sales/ui/zp_frm.h"
#include "support/formfixture.h"
#include "support/quantities.h"
#include "support/saleshop.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "../members/dbfault.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace hy;
using hy::test::child;
using namespace hy::test;

namespace {

// Clears the named box, then types the text key by key, so the window reacts to each keystroke as
// it does for an operator.
void type(QWidget &w, const char *box, const QString &text)
{
    auto *e = child(w, box);
    e->clear();
    QTest::keyClicks(e, text);
}

// Saves a picture only when HY_SCREENSHOT_DIR is set, as <dir>/<name>.png; without the variable
// nothing is written.
void shot(QWidget &w, const char *name)
{
    if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
        w.grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// Reads the shuliang value of the goods' sp row as a double; -999 comes back when no row matches,
// so a missing goods id fails any comparison with a real quantity.
double stockOf(Database &db, qint64 goods)
{
    Query q(db, QStringLiteral("SELECT shuliang FROM sp WHERE id = :id"), {{":id", goods}});
    q.exec();
    return q.next() ? Quantity::fromDb(q.value(0)).toDouble() : -999;
}

// Dereferences the parse result without a check, so it is only for literals known to parse, such
// as "300".
Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

} // namespace

class TestCountedForms : public QObject {
    Q_OBJECT

    struct Shop {
        // Each Shop owns its own TestDatabase, so no test sees another's rows.
        TestDatabase t;
        SaleShop s;
        qint64 second = 0; // a second staff member
        Shop()
        {
            s = seedSaleShop(t.db());
            second = insertReturningId(t.db(), QStringLiteral("INSERT INTO zy (mingcheng, ticheng, zyfwtc) VALUES ('小李', 0, 0)"));
            // Links the admin operator to the seeded staff member; the top-up form then shows that
            // member as handling staff, and the consumption booking records the same id as JingBR.
            exec(t.db(), QStringLiteral("UPDATE log SET ywyid = :s WHERE name = 'admin'"), {{":s", s.staff}});
        }
        Database &db() { return t.db(); }
        // Dereferences the lookup without a check; the seeded member id is expected to exist.
        MemberRecord member() { return *memberById(db(), s.member); }
        // Books a counted purchase straight through buyCountedUses, without the window, dated
        // Clock::today() and credited and handled by the seeded staff member. For example, 3 uses
        // for "30" make a group at 10 a use. QVERIFY here returns only from buy, so the calling
        // test carries on after a failed purchase.
        void buy(qint64 goods, double quantity, const char *amount)
        {
            CountedPurchaseInput in;
            in.memberId = s.member;
            in.goodsId = goods;
            in.quantity = test::q(quantity);
            in.amount = yuan(amount);
            in.staffId = in.handlingStaffId = s.staff;
            in.date = Clock::today();
            QVERIFY(buyCountedUses(db(), in).ok());
        }
        // Counts chongsp rows whose shuoming equals the kind given, which is how the tests tell
        // purchases (kCountedBought) from consumptions (kCountedConsumed).
        qint64 rows(const QString &kind)
        {
            return countRows(db(), QStringLiteral("SELECT COUNT(*) FROM chongsp WHERE shuoming = :k"), {{":k", kind}});
        }
    };

private slots:
    // Pins the clock at 2026-12-16 09:00 before each test, so Clock::today() in buy and in the
    // forms gives the same date; cleanup unpins it after each test.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 0))); }
    void cleanup() { Clock::setFixed({}); }

    void buyingAServiceNeverHeld()
    {
        Shop shop;
        ScriptedPrompter prompts;
        // A top-up commission rate of 10, which turns the 300 typed below into 30.00 in edtygtc
        // (300 × 10 / 100).
        shop.t.module().CountedTopUpCommission = Rate::fromUnits(10 * Rate::kScale);
        Thy_chongsp_frm w(shop.member());
        QCOMPARE(w.windowTitle(), QStringLiteral("会员充次"));
        QCOMPARE(w.MemberId, shop.s.member);
        QCOMPARE(child(w, "edtarea")->property("hiddenValue").toLongLong(), qint64(0));
        QCOMPARE(child<QComboBox>(w, "cmbJingBR")->currentText(), QStringLiteral("王五"));
        // The handling staff box is filled from the operator's linked staff member, as set in
        // Shop, and locked.
        QVERIFY(!child<QComboBox>(w, "cmbJingBR")->isEnabled());
        // the product picker hands the goods back on a double click
        w.dialogRunner = [&](QDialog &d) {
            auto &picker = static_cast<Tzp_frm &>(d);
            picker.pickRow(picker.listModel()->findRow(QStringLiteral("id"), shop.s.haircut));
            return d.result();
        };
        w.show();
        // The focus check below needs the window active, not only shown.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QApplication::focusWidget(), child(w, "edtshuliang")); // the first box typed into
        QTest::mouseClick(child<QPushButton>(w, "btnFind"), Qt::LeftButton);
        // The member holds no haircut uses yet, so taking it asks nothing, unlike
        // goodsWithUsesLeftAsks.
        QVERIFY(prompts.questions.isEmpty());
        QCOMPARE(child(w, "edtspmingcheng")->text(), QStringLiteral("剪发"));
        QCOMPARE(child(w, "edtspmingcheng")->property("hiddenValue").toLongLong(), shop.s.haircut);
        // With no held price the amount starts empty; quantity 10 then computes 0.00, and the
        // typed 300 is kept as the total.
        QCOMPARE(child(w, "edtjine")->text(), QString());
        type(w, "edtshuliang", QStringLiteral("10"));
        QCOMPARE(child(w, "edtjine")->text(), QStringLiteral("0.00"));
        type(w, "edtjine", QStringLiteral("300"));
        QCOMPARE(child(w, "edtygtc")->text(), QStringLiteral("30.00"));
        shot(w, "hy_chongsp_frm");
        QTest::keyClick(child(w, "edtjine"), Qt::Key_Return); // Enter books, as "确定" does
        // Joining the shown messages into the failure text tells what was said if booking prompted
        // anything.
        QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.shown.join(u'|')));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        Query q(shop.db(), QStringLiteral("SELECT shuliang, jine, danjia FROM chongsp"));
        q.exec();
        QVERIFY(q.next());
        // The stored row: quantity 10, amount 300 and danjia 300 / 10 = 30.
        QCOMPARE(Quantity::fromDb(q.value(0)), test::q(10));
        QCOMPARE(Money::fromDb(q.value(1)), yuan("300"));
        QCOMPARE(Money::fromDb(q.value(2)), yuan("30"));
    }

    void goodsWithUsesLeftAsks()
    {
        Shop shop;
        ScriptedPrompter prompts;
        // Four uses for 120 leave a held unit price of 30.
        shop.buy(shop.s.haircut, 4, "120");
        Thy_chongsp_frm w(shop.member());
        w.takeGoods(shop.s.haircut); // unscripted: the operator cancels
        // The question quotes the 4 unused uses; with no scripted answer it counts as declined,
        // and the goods are not taken.
        QCOMPARE(prompts.questions, QStringList{QStringLiteral("本商品还有：4次数未用完,是否继续充次？")});
        QCOMPARE(child(w, "edtspmingcheng")->text(), QString());
        prompts.answer(Prompter::Answer::Yes);
        // Answered Yes, the goods are taken and the amount starts at the held price 30.00; ten
        // uses then give 10 × 30 = 300.00.
        w.takeGoods(shop.s.haircut);
        QCOMPARE(child(w, "edtspmingcheng")->text(), QStringLiteral("剪发"));
        QCOMPARE(child(w, "edtjine")->text(), QStringLiteral("30.00"));
        type(w, "edtshuliang", QStringLiteral("10"));
        QCOMPARE(child(w, "edtjine")->text(), QStringLiteral("300.00"));
    }

    void purchaseChecks_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("emptyStaffBox"); // a staff box left with nothing chosen
        QTest::addColumn<QString>("message");
        // Each row spoils one input and names the single message expected; an empty emptyStaffBox
        // leaves both staff boxes as the form set them.
        QTest::newRow("zero") << "0" << QString() << "请填写正确的充次数量";
        QTest::newRow("0.04") << "0.04" << QString() << "请填写正确的充次数量";
        QTest::newRow("letters") << "abc" << QString() << "请填写正确的充次数量";
        QTest::newRow("negative") << "-5" << QString() << "请填写正确的充次数量";
        QTest::newRow("no credited staff") << "1" << QStringLiteral("cbbzyxm") << "请选择会籍顾问";
        QTest::newRow("no handling staff") << "1" << QStringLiteral("cmbJingBR") << "请选择经办人！";
    }
    void purchaseChecks()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, emptyStaffBox);
        QFETCH(QString, message);
        Shop shop;
        ScriptedPrompter prompts;
        Thy_chongsp_frm w(shop.member());
        // Before any goods is taken, OK is refused with its own message, whatever the other boxes
        // hold.
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.last(), QStringLiteral("请选择充次的商品"));
        w.takeGoods(shop.s.haircut);
        // setText rather than typing, so the text reaches the check as given, even "abc" or "-5".
        child(w, "edtshuliang")->setText(quantity);
        if (!emptyStaffBox.isEmpty())
            child<QComboBox>(w, qPrintable(emptyStaffBox))->setCurrentIndex(-1);
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.last(), message);
        // A refusal writes nothing and leaves OK enabled for another try.
        QCOMPARE(shop.rows(kCountedBought), 0);
        QVERIFY(child<QPushButton>(w, "btnOk")->isEnabled());
    }

    // "消费金额：" as the window reads it when it books: a figure beyond the money range or a text that is no
    // amount is refused with its own message, and nothing is written (never a purchase of 0.00).
    void purchaseAmountThatIsNoAmount_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::newRow("a thousand billion") << "1000000000000000"
                                            << "消费金额超出范围，请填写正确的消费金额";
        QTest::newRow("twenty nines") << "99999999999999999999"
                                      << "消费金额超出范围，请填写正确的消费金额";
        // 100000000000 is itself refused, so the accepted range ends below it.
        QTest::newRow("the range itself") << "100000000000"
                                          << "消费金额超出范围，请填写正确的消费金额";
        // Text that is no number at all gets the shorter message, not the range one.
        QTest::newRow("letters after digits") << "12abc"
                                              << "请填写正确的消费金额";
        QTest::newRow("two points") << "1.2.3"
                                    << "请填写正确的消费金额";
    }
    void purchaseAmountThatIsNoAmount()
    {
        QFETCH(QString, amount);
        QFETCH(QString, message);
        Shop shop;
        ScriptedPrompter prompts;
        Thy_chongsp_frm w(shop.member());
        // Shown, so typing reaches the boxes as it would for an operator.
        w.show();
        w.takeGoods(shop.s.haircut);
        type(w, "edtshuliang", QStringLiteral("2"));
        type(w, "edtjine", amount);
        // The box keeps the typed text unchanged, so the refusal comes from the booking check and
        // not from filtering while typing.
        QCOMPARE(child(w, "edtjine")->text(), amount);
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.last(), message);
        QCOMPARE(shop.rows(kCountedBought), 0);
        QVERIFY(child<QPushButton>(w, "btnOk")->isEnabled());
    }

    void stockShortAsksAndAFailingReceiptBooksOnce()
    {
        Shop shop;
        ScriptedPrompter prompts;
        // Shampoo stock set to 3, so a purchase of 5 runs short.
        exec(shop.db(), QStringLiteral("UPDATE sp SET shuliang = :q WHERE id = :id"), {{":q", test::q(3).toDb()}, {":id", shop.s.shampoo}});
        Thy_chongsp_frm w(shop.member());
        child<QCheckBox>(w, "chkPrint")->setChecked(true); // the receipt's template is not installed
        w.takeGoods(shop.s.shampoo);
        child(w, "edtshuliang")->setText(QStringLiteral("5"));
        child(w, "edtjine")->setText(QStringLiteral("250"));
        w.save(); // No
        QCOMPARE(prompts.questions.last(), QStringLiteral("库存数量不足，是否继续？"));
        // The short-stock question defaults to No, and the unscripted answer declines it, so
        // nothing is booked.
        QCOMPARE(prompts.defaultNo.last(), QStringLiteral("库存数量不足，是否继续？"));
        QCOMPARE(shop.rows(kCountedBought), 0);
        prompts.answer(Prompter::Answer::Yes);
        w.save();
        QCOMPARE(shop.rows(kCountedBought), 1);
        // Confirmed, the booking takes 5 from 3 and leaves -2.
        QCOMPARE(stockOf(shop.db(), shop.s.shampoo), -2.0);
        // The receipt cannot print, yet the booking stands: one row, the window booked, OK
        // disabled and the dialog accepted.
        QVERIFY2(prompts.last().startsWith(QStringLiteral("小票未打印")), qPrintable(prompts.last()));
        QVERIFY(w.booked());
        QVERIFY(!child<QPushButton>(w, "btnOk")->isEnabled());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // A further save on a booked window writes no second row.
        w.save();
        QCOMPARE(shop.rows(kCountedBought), 1);
    }

    void consumptionTakesUsesFromTheChosenGroupWithTheFactorOnce()
    {
        Shop shop;
        ScriptedPrompter prompts;
        Tdm &m = shop.t.module();
        m.SaleCommissionMode = 2; // the line amount times the staff member's rate (services: 0.1)
        m.CardCheckoutCommission = QStringLiteral("1");
        m.CountedTopUpCommission = Rate::fromUnits(10 * Rate::kScale);
        shop.buy(shop.s.haircut, 3, "30");  // 10 a use
        shop.buy(shop.s.haircut, 5, "100"); // 20 a use
        Txs_chongsp_frm w(shop.member());
        QCOMPARE(w.windowTitle(), QStringLiteral("会员计次消费"));
        // The held grid has one row per unit price; row 1 is the 20-a-use group, with its price in
        // column 5.
        auto *held = child<QTableView>(w, "DBGridEh1");
        QCOMPARE(held->model()->rowCount(), 2);
        QCOMPARE(held->model()->index(1, 5).data().toString(), QStringLiteral("20.00"));
        QString quantity = QStringLiteral("5");
        QString price;
        bool discountsDisabled = false;
        // The line dialog is handed to this lambda, which reads the captured quantity by
        // reference, so setting quantity before each consumeHeld decides the next line. It records
        // the price shown and whether the discount boxes are locked, picks the credited staff and
        // accepts.
        w.dialogRunner = [&](QDialog &dialog) {
            auto &d = static_cast<Txs_xz_frm &>(dialog);
            price = d.findChild<QLineEdit *>("edtdanjia")->text();
            discountsDisabled = !d.findChild<QLineEdit *>("edtzhekou")->isEnabled() && !d.findChild<QLineEdit *>("edt_spzk")->isEnabled()
                                && d.findChild<QLineEdit *>("edtdanjia")->isReadOnly();
            d.findChild<QLineEdit *>("edtshuliang")->setText(quantity);
            d.recomputeAmount();
            d.findChild<QComboBox *>("cbbzyxm")->setCurrentText(QStringLiteral("王五"));
            d.accept();
            return d.result();
        };
        // Consumes from held row 1, the 20 group: five uses, all it holds.
        w.consumeHeld(1);
        QCOMPARE(price, QStringLiteral("20.00"));
        QVERIFY(discountsDisabled);
        QCOMPARE(w.draft().lines().size(), 1);
        // 5 × 20 × 0.1 = 10, less 10 % once: 9 (not 8.1)
        QCOMPARE(w.draft().lines()[0].commissions[0], yuan("9"));
        QCOMPARE(w.draft().lines()[0].held.unitPrice, yuan("20"));
        quantity = QStringLiteral("1");
        w.consumeHeld(1); // nothing left in the 20 group
        QCOMPARE(prompts.last(), QStringLiteral("会员剩余该商品数量不足，不能进行消费"));
        // The refused line leaves the first line's quantity at 5.
        QCOMPARE(w.draft().lines()[0].quantity, test::q(5.0));
        quantity = QStringLiteral("0");
        // Quantity 0 on the 10 group is refused with the quantity message and adds no line.
        w.consumeHeld(0);
        QCOMPARE(prompts.last(), QStringLiteral("请填写正确的充次数量"));
        quantity = QStringLiteral("2");
        // Two of the 10 group's three uses make the second line.
        w.consumeHeld(0);
        QCOMPARE(child(w, "edtshuliang")->text(), QStringLiteral("2"));
        auto *lines = child<QTableView>(w, "DBGridEh2");
        QCOMPARE(lines->model()->rowCount(), 2);
        // Totals: 5 + 2 = 7 uses, and 5 × 20 + 2 × 10 = 120.00.
        QCOMPARE(child<QLabel>(w, "lblTotals")->text(), QStringLiteral("合计：消费数量 7    合价 120.00"));
        shot(w, "xs_chongsp_frm");
        child(w, "edt1")->setText(QStringLiteral("x"));
        child<QCheckBox>(w, "chkPrint")->setChecked(false);
        // Clears earlier messages, so the check after OK sees only what booking shows.
        prompts.clear();
        QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.shown.join(u'|')));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(m.settings().readString(QStringLiteral("打印"), QStringLiteral("打印份数")), QStringLiteral("1"));
        // One consumed row per draft line.
        QCOMPARE(shop.rows(kCountedConsumed), 2);
        // After booking, the 20 group is empty and drops out; the 10 group keeps 3 − 2 = 1.
        const auto left = CountedGoodsLedger(shop.db()).heldByPrice(shop.s.member, CountedGoodsLedger::Grouping::Consumption);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].unitPrice, yuan("10"));
        QCOMPARE(left[0].remaining, test::q(1));
        Query jb(shop.db(), QStringLiteral("SELECT DISTINCT JingBR FROM chongsp WHERE shuoming = :k"), {{":k", kCountedConsumed}});
        jb.exec();
        QVERIFY(jb.next());
        QCOMPARE(jb.value(0).toLongLong(), shop.s.staff); // the operator's linked staff member handled it
    }

    void removeLineAndFailure()
    {
        Shop shop;
        ScriptedPrompter prompts;
        shop.buy(shop.s.haircut, 3, "30");
        Txs_chongsp_frm w(shop.member());
        // Accepts each line dialog unchanged, taking its defaults.
        w.dialogRunner = [](QDialog &d) {
            d.accept();
            return d.result();
        };
        w.consumeHeld(0);
        QCOMPARE(w.draft().lines().size(), 1);
        // Removing the only line empties the draft; the next consumeHeld adds one back for the
        // failing save.
        w.removeLine(0);
        QVERIFY(w.draft().lines().isEmpty());
        w.consumeHeld(0);
        // Makes inserts into chongspz fail, so the save breaks partway through.
        failOn(shop.db(), QStringLiteral("chongspz"), QStringLiteral("INSERT"));
        w.save();
        QCOMPARE(prompts.last(), QStringLiteral("添加失败"));
        QCOMPARE(w.draft().lines().size(), 1); // the lines stay
        QVERIFY(child<QPushButton>(w, "btnOk")->isEnabled());
        // No consumption row is left in chongsp either, so the failed save keeps nothing of the
        // booking.
        QCOMPARE(shop.rows(kCountedConsumed), 0);
    }

    void recordDeletesNeedTheDeleteRole()
    {
        Shop shop;
        ScriptedPrompter prompts;
        shop.buy(shop.s.shampoo, 4, "200");
        Tchongsp_xx_frm w(shop.member());
        QCOMPARE(w.windowTitle(), QStringLiteral("会员冲次记录"));
        QCOMPARE(w.grid()->model()->rowCount(), 1);
        w.grid()->setCurrentIndex(w.grid()->model()->index(0, 0));
        shot(w, "chongsp_xx_frm");
        // An operator with role "1" and every rights flag set; the refusal below shows the delete
        // check follows the role, not the rights string.
        Tlog op;
        op.OperatorId = 9;
        op.Role = QStringLiteral("1");
        op.Rights = QString(kRightsLength, u'1');
        // Kept so the current operator can be restored after each refused attempt.
        const Tlog admin = *CurrentOperator();
        setCurrentOperator(op);
        w.deleteCurrent();
        QCOMPARE(prompts.last(), QStringLiteral("您没有对数据进行删除的权限"));
        QCOMPARE(shop.rows(kCountedBought), 1);
        setCurrentOperator(admin);
        w.deleteCurrent();
        QCOMPARE(shop.rows(kCountedBought), 0);
        // Deleting the purchase undoes its stock change, so the shampoo value is 10 again.
        QCOMPARE(stockOf(shop.db(), shop.s.shampoo), 10.0);
        QCOMPARE(w.grid()->model()->rowCount(), 0);

        // a purchase whose uses were consumed stays
        shop.buy(shop.s.haircut, 10, "300");
        // Consumes 6 of the 10 haircut uses directly through commitConsumption; an empty list from
        // add means the line was accepted.
        ConsumptionDraft draft;
        QVERIFY(draft.add(CountedGoodsLedger(shop.db()).heldByPrice(shop.s.member, CountedGoodsLedger::Grouping::Consumption)[0], test::q(6), {}, {})
                    .isEmpty());
        ConsumptionInput in;
        in.memberId = shop.s.member;
        in.lines = draft.lines();
        in.date = Clock::today();
        QVERIFY(commitConsumption(shop.db(), in).ok());
        Tchongsp_xx_frm again(shop.member());
        again.grid()->setCurrentIndex(again.grid()->model()->index(0, 0));
        again.deleteCurrent();
        // With 6 of its 10 uses consumed, the purchase is refused for deletion and its row stays.
        QCOMPARE(prompts.last(), QStringLiteral("商品不足，不能进行删除"));
        QCOMPARE(shop.rows(kCountedBought), 1);

        // The consumption list shows the 6 uses in column 4.
        Tchongsp_xsxx_frm uses(shop.member());
        QCOMPARE(uses.grid()->model()->rowCount(), 1);
        QCOMPARE(uses.grid()->model()->index(0, 4).data().toString(), QStringLiteral("6"));
        uses.grid()->setCurrentIndex(uses.grid()->model()->index(0, 0));
        // Role "1" is refused here as well; the admin's delete then removes the consumption row
        // and its chongspz rows.
        setCurrentOperator(op);
        uses.deleteCurrent();
        QCOMPARE(shop.rows(kCountedConsumed), 1);
        setCurrentOperator(admin);
        uses.deleteCurrent();
        QCOMPARE(shop.rows(kCountedConsumed), 0);
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM chongspz")), 0);
    }

    void storedGoodsView()
    {
        Shop shop;
        shop.buy(shop.s.haircut, 3, "30");
        shop.buy(shop.s.haircut, 2, "50");
        // Three purchases of two goods give two rows, one per goods; the haircut's 3 + 2 = 5 uses
        // are summed.
        shop.buy(shop.s.shampoo, 1, "50");
        Tchongsp_ck_frm w(shop.member());
        QCOMPARE(w.windowTitle(), QStringLiteral("会员存储商品"));
        QCOMPARE(w.grid()->model()->rowCount(), 2);
        // The report data carries the member name as a variable and one row per goods, shampoo
        // first with its 500ml spec.
        const ReportData data = w.reportData();
        QCOMPARE(data.variables.value(QStringLiteral("会员姓名")), QStringLiteral("张三"));
        QCOMPARE(data.rows.size(), 2);
        QCOMPARE(data.rows[1].value(QStringLiteral("商品名称")), QStringLiteral("剪发"));
        QCOMPARE(data.rows[1].value(QStringLiteral("剩余数量")), QStringLiteral("5"));
        QCOMPARE(data.rows[0].value(QStringLiteral("规格")), QStringLiteral("500ml"));
        shot(w, "chongsp_ck_frm");
    }

    void commandsAreEnabled()
    {
        TestDatabase t;
        // The main form's command list must offer both counted-use commands by their captions, and
        // each counted-use member target must be registered.
        TMainForm_frm main;
        for (const char *id : {"计次消费(F5)", "会员充次(F6)"})
            QVERIFY2(main.commands().isAvailable(QString::fromUtf8(id)), id);
        for (MemberTarget target : {MemberTarget::StoredGoods, MemberTarget::CountedTopUps, MemberTarget::CountedUses})
            QVERIFY(hasMemberTarget(target));
    }
};

QTEST_MAIN(TestCountedForms)
#include "tst_countedforms.moc"
