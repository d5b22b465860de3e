/*
 * Drives the sales-desk windows on a fresh TestDatabase seeded by seedSaleShop. These are returns
 * in Tkhth_frm, with the refund split Tfrmtklx and the stored view Tkhth_xx_frm, the quick
 * checkout Tfrm_QuickJZ, and the gift redemption Txs_zp_frm with its picker Tzp_frm. They are
 * opened both directly and through commands on TMainForm_frm. Windows a test builds itself are
 * stubbed with dialogRunner; windows the main window opens go through the shared routeScreenRunner
 * and saleScreenRunner, which cleanup clears. Amounts are compared as Money built by m(), and
 * boxes and cells are read by object name and model index.
 */
#include "support/rates.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/listmodel.h"
#include "core/password.h"
#include "core/session.h"
#include "core/ui/commandregistry.h"
#include "core/ui/hygrid.h"
#include "app/mainform_frm.h"
#include "members/memberdesk.h"
#include "members/transfer.h"
#include "sales/ui/frm_quickjz.h"
#include "sales/ui/frmtklx.h"
#include "sales/ui/khth_frm.h"
#include "sales/ui/khth_xx_frm.h"
#include "sales/ui/khth_xz_frm.h"
#include "sales/ui/routecommands.h"
#include "sales/ui/salecommands.h"
#include "sales/ui/xs_zp_frm.h"
#include "sales/ui/zp_frm.h"
#include "support/counters.h"
#include "support/saleshop.h"
#include "support/quantities.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "support/transferelsewhere.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QtTest>

using namespace hy;

namespace {

// Parses a literal and dereferences the result, so the text must parse.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

QLineEdit *box(QWidget &w, const char *name) { return w.findChild<QLineEdit *>(QString::fromLatin1(name)); }

// Fetches every batch first so that a row past the first batch is found; returns -1 when no row
// carries the id.
int rowOf(Tzp_frm &w, qint64 id)
{
    SqlListModel *model = w.listModel();
    while (model->canFetchMore({}))
        model->fetchMore({});
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->value(r, QStringLiteral("id")).toLongLong() == id)
            return r;
    return -1;
}

QString cell(QTableView *grid, int row, int column) { return grid->model()->index(row, column).data().toString(); }

qint64 count(Database &db, const char *sql) { return ScalarInteger(db, QString::fromUtf8(sql)); }

// Types the text into sEdit1 and runs lookup, which selects the member the text finds, by card
// number or, as the gift test shows, by name.
void lookUp(TMainForm_frm &w, const QString &cardno)
{
    w.findChild<QLineEdit *>(QStringLiteral("sEdit1"))->setText(cardno);
    w.lookup();
}

} // namespace

// The windows of the desk's short roads: the customer return with its line and refund dialogs and its
// detail view, the quick checkout, the gift redemption, and their commands on the main window.
class TestRouteWindows : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // The runners are shared, and their lambdas capture the test's locals by reference;
        // clearing them stops a later test from calling into a finished one.
        routeScreenRunner() = nullptr;
        saleScreenRunner() = nullptr;
    }

    void returnScreenScansRefundsAndCloses()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        exec(t.db(), QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :id"), {{":id", s.member}}); // points a return can take back
        Tkhth_frm form(t.db());
        // takeMember stores the silver card kind id and the member id as "hint" properties of the
        // card box and the name box.
        form.takeMember(*memberById(t.db(), s.member));
        QCOMPARE(box(form, "edthycardno")->property("hint").toString(), QString::number(s.silver));
        QCOMPARE(box(form, "edthymingcheng")->property("hint").toString(), QString::number(s.member));
        QStringList opened;
        QString card = QStringLiteral("60");
        form.dialogRunner = [&](QDialog &d) {
            opened << d.objectName();
            if (d.objectName() == u"frmtklx") {
                auto &refund = static_cast<Tfrmtklx &>(d);
                // The refund dialog opens with the whole 100.00 return; 60 is put back on the
                // card, cardLeft recomputes the cash share, and the split is accepted.
                [&] { QCOMPARE(box(d, "edtzongtuikuan")->text(), QStringLiteral("100.00")); }();
                box(d, "edthuiyuanka")->setText(card);
                refund.cardLeft();
                refund.accept();
            }
            return d.result();
        };
        // With no lines, OK is refused before any dialog opens.
        form.okClicked();
        QCOMPARE(prompts.last(), QStringLiteral("请添加退货商品"));
        QVERIFY(opened.isEmpty());

        // An unknown barcode is reported, and the box is cleared for the next scan.
        box(form, "edttiaoma")->setText(QStringLiteral("0000"));
        form.scanBarcode();
        QCOMPARE(prompts.last(), QStringLiteral("不存在该条码的商品记录，或该条码商品有多条"));
        QVERIFY(box(form, "edttiaoma")->text().isEmpty());
        // Scanning the same barcode twice adds to one line: quantity 2 at 50 each makes 100.00.
        for (int i = 0; i < 2; ++i) {
            box(form, "edttiaoma")->setText(QStringLiteral("6901"));
            form.scanBarcode();
        }
        auto *grid = form.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(cell(grid, 0, 4), QStringLiteral("2"));
        QCOMPARE(cell(grid, 0, 6), QStringLiteral("100.00"));
        QCOMPARE(box(form, "edtjine")->text(), QStringLiteral("100.00"));
        QCOMPARE(box(form, "edtjifen")->text(), QStringLiteral("10")); // 10 yuan per point
        form.findChild<QPlainTextEdit *>(QStringLiteral("mmoms"))->setPlainText(QStringLiteral("尺码不合"));
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            form.grab().save(dir + QStringLiteral("/khth_frm.png"));

        form.okClicked();
        // If this check fails, its message lists every prompt shown, joined by "|".
        QVERIFY2(form.isCommitted(), qPrintable(prompts.shown.join(u'|')));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(opened, QStringList{QStringLiteral("frmtklx")});
        // The card share goes back to the balance, 100 + 60 = 160; a card-and-cash split is booked
        // as "联合结账", and the note typed in mmoms is stored in cpbianhao.
        QCOMPARE(memberById(t.db(), s.member)->ye, m("160"));
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT jzlx FROM xsjiezhang")), QStringLiteral("联合结账"));
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT cpbianhao FROM xs")), QStringLiteral("尺码不合"));

        // The detail view shows it with positive figures.
        Tkhth_xx_frm view(t.db(), form.committedSaleId());
        QCOMPARE(view.windowTitle(), QStringLiteral("客户退货查看详细"));
        QCOMPARE(box(view, "edtjine")->text(), QStringLiteral("100.00"));
        QCOMPARE(box(view, "edtjifen")->text(), QStringLiteral("10"));
        QCOMPARE(box(view, "edthymingcheng")->text(), QStringLiteral("张三"));
        auto *lines = view.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
        QCOMPARE(cell(lines, 0, 4), QStringLiteral("2"));
        QCOMPARE(cell(lines, 0, 6), QStringLiteral("100.00"));
        // The footer sums the amount column.
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("lblFooter"))->text(), QStringLiteral("合计：金额 100.00"));
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty()) {
            view.grab().save(dir + QStringLiteral("/khth_xx_frm.png"));
        }
    }

    // The refund dialog keeps the split honest: its parts add up to the total.
    void refundDialogRefusesWrongSplits()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Tfrmtklx d(m("100"));
        // The dialog opens with the whole refund as cash and nothing on the card.
        QCOMPARE(box(d, "edtxianjin")->text(), QStringLiteral("100.00"));
        QCOMPARE(box(d, "edthuiyuanka")->text(), QStringLiteral("0.00"));
        box(d, "edthuiyuanka")->setText(QStringLiteral("100"));
        box(d, "edtxianjin")->setText(QStringLiteral("100"));
        // 100 + 100 does not match the 100 total, so accept is refused.
        d.accept();
        QCOMPARE(prompts.last(), QStringLiteral("退款金额与总退款不符，请重新填写"));
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // A card share of 120 leaves cash at 100 − 120 = −20.00, and that split is refused too.
        box(d, "edthuiyuanka")->setText(QStringLiteral("120"));
        d.cardLeft();
        QCOMPARE(box(d, "edtxianjin")->text(), QStringLiteral("-20.00"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // A card share of 60 leaves 40 in cash, which matches the total and is accepted.
        box(d, "edthuiyuanka")->setText(QStringLiteral("60"));
        d.cardLeft();
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.card(), m("60"));
        QCOMPARE(d.cash(), m("40"));
    }

    // Typed, Tab, Enter: the split is taken as "确定" takes it.
    void refundDialogConfirmsWithEnterAfterTab()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Tfrmtklx d(m("100"));
        d.show();
        // Waiting until the window is active lets the key clicks reach the focused box.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        box(d, "edthuiyuanka")->setFocus();
        box(d, "edthuiyuanka")->selectAll();
        QTest::keyClicks(box(d, "edthuiyuanka"), QStringLiteral("30"));
        // Leaving the card box recomputes the cash: 100 − 30 = 70.00.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(box(d, "edtxianjin")->text(), QStringLiteral("70.00"));
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            d.grab().save(dir + QStringLiteral("/frmtklx.png"));
        // Enter accepts the dialog with the split as shown, and no message appears.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.card(), m("30"));
        QVERIFY(prompts.shown.isEmpty());
    }

    // "添加": the picker's double click opens the return line dialog; its total takes the category factor and
    // the cut, the line does not.
    void returnLinesFromThePicker()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        exec(t.db(), QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :id"), {{":id", s.member}}); // points a return can take back
        // zk 5000 on every category shows as 0.5 in the line dialog.
        exec(t.db(), QStringLiteral("UPDATE spfl SET zk = 5000"));
        // Turns rounding to whole yuan on.
        QVERIFY(t.module().settings().writeBool(QStringLiteral("取整设置"), QStringLiteral("是否取整"), true));
        Tkhth_frm form(t.db());
        form.takeMember(*memberById(t.db(), s.member));
        QStringList explanations, totals, categories;
        form.dialogRunner = [&](QDialog &d) {
            if (d.objectName() == u"zp_frm") {
                auto &picker = static_cast<Tzp_frm &>(d);
                // The second pick of the same product opens the line dialog on the existing line
                // instead of adding another.
                [&] { QVERIFY(picker.PickerMode()); }();
                picker.pickRow(rowOf(picker, s.conditioner));
                picker.pickRow(rowOf(picker, s.conditioner));
                return int(QDialog::Accepted);
            }
            explanations << d.findChild<QLabel *>(QStringLiteral("lbltext"))->text();
            categories << box(d, "edt_spzk")->text();
            box(d, "edtshuliang")->setText(QStringLiteral("3"));
            // setText does not emit textEdited, so the signal is emitted by hand to run the
            // dialog's recalculation.
            box(d, "edtshuliang")->textEdited(QStringLiteral("3"));
            totals << box(d, "edtjine")->text();
            d.accept();
            return d.result();
        };
        form.addLines();
        QCOMPARE(explanations, (QStringList{"请确认该商品的信息", "该商品已经存在，请选择要修改的内容"}));
        QCOMPARE(categories, (QStringList{"0.5", "0.5"}));
        QCOMPARE(totals, (QStringList{"29.00", "29.00"})); // 3 x 19.5 x 0.5 = 29.25, cut to whole yuan
        QCOMPARE(form.draft().lines.size(), 1);
        // The second dialog edited the same line, so the quantity is 3, not 6.
        QCOMPARE(form.draft().lines[0].quantity, test::q(3.0));
        QCOMPARE(form.draft().lines[0].amount, m("58.5")); // the list line: no category factor, no cut
        // The form's total follows the list line, not the dialog's total.
        QCOMPARE(box(form, "edtjine")->text(), QStringLiteral("58.50"));

        // "修改" with a discount that is not a number keeps 1; "删除" empties the list.
        form.dialogRunner = [&](QDialog &d) {
            // "." is not a number, so the member factor falls back to 1; a price of 10 for 3 units
            // gives 30.
            box(d, "edtzhekou")->setText(QStringLiteral("."));
            box(d, "edtdanjia")->setText(QStringLiteral("10"));
            d.accept();
            return d.result();
        };
        form.editLine();
        QCOMPARE(form.draft().lines[0].memberFactor, Rate::one());
        QCOMPARE(form.draft().lines[0].amount, m("30"));
        // Deleting the only line empties the draft, and the total reads 0.00.
        form.deleteLine();
        QVERIFY(form.draft().lines.isEmpty());
        QCOMPARE(box(form, "edtjine")->text(), QStringLiteral("0.00"));
    }

    // F8 on the desk: the right of the member sale, the checks, the member's password, then the dialog's
    // vouchers-first figures and the sale.
    void quickCheckoutFromTheDesk()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // The member's password is stored hashed; the password dialog checks what is typed against
        // it.
        exec(t.db(), QStringLiteral("UPDATE hy SET mm = :p WHERE id = :id"),
             {{":p", PasswordHasher::hash(QStringLiteral("1234"))}, {":id", s.member}});
        TMainForm_frm w;
        QString typed = QStringLiteral("1234");
        // The sale-screen runner answers the password dialog with whatever typed holds at that
        // moment.
        saleScreenRunner() = [&](QDialog &d) {
            box(d, "edtmm")->setText(typed);
            QMetaObject::invokeMethod(&d, "accept");
            return d.result();
        };
        QStringList seen;
        QString amount = QStringLiteral("50");
        // The route-screen runner types amount into the checkout dialog and records the balance
        // before and after and the vouchers before and after.
        routeScreenRunner() = [&](QDialog &d) {
            box(d, "edt_je")->setText(amount);
            seen << box(d, "edt_lastye")->text() << box(d, "edt_ye")->text() << box(d, "edt_lastDJQ")->text() << box(d, "edt_DJQ")->text();
            d.accept();
            return d.result();
        };
        // run returns true even when the command stops at a message; here no member is selected.
        QVERIFY(w.commands().run(QStringLiteral("快速结账(F8)")));
        QCOMPARE(prompts.last(), QStringLiteral("请先选择会员后进行此操作。"));
        lookUp(w, QStringLiteral("000000000000123"));
        QVERIFY(w.commands().run(QStringLiteral("快速结账(F8)")));
        // With a member selected but no product named 快速消费, the command stops before the dialog.
        QCOMPARE(prompts.last(), QStringLiteral("请在商品设置中增加名称为【快速消费】的商品。"));
        QVERIFY(seen.isEmpty());
        test::addSaleProduct(t.db(), QStringLiteral("快速消费"), QString(), QStringLiteral("服务项目"), Money(), 0, QStringLiteral("S1"));

        // A wrong password opens no dialog.
        typed = QStringLiteral("9999");
        QVERIFY(w.commands().run(QStringLiteral("快速结账(F8)")));
        QVERIFY(seen.isEmpty());
        typed = QStringLiteral("1234");
        // An amount above balance and vouchers keeps the dialog open.
        amount = QStringLiteral("120.01");
        // 120.01 is more than the balance of 100 plus the vouchers of 20, so a message is shown
        // and no sale is written.
        QVERIFY(w.commands().run(QStringLiteral("快速结账(F8)")));
        QCOMPARE(prompts.last(), QStringLiteral("会员卡余额小于消费金额。"));
        QCOMPARE(count(t.db(), "SELECT COUNT(*) FROM xs"), 0);
        // The refused attempt still opened the dialog and filled seen, so seen is emptied here.
        seen.clear();
        amount = QStringLiteral("50");
        QVERIFY(w.commands().run(QStringLiteral("快速结账(F8)")));
        // Vouchers are used first: 50 takes all 20 of them, and the remaining 30 comes off the
        // balance, 100 → 70.
        QCOMPARE(seen, (QStringList{"100.00", "70.00", "20.00", "0.00"}));
        QCOMPARE(count(t.db(), "SELECT COUNT(*) FROM xs"), 1);
        const MemberRecord after = *memberById(t.db(), s.member);
        QCOMPARE(after.ye, m("70"));
        QCOMPARE(after.DaiJQ, Money());
        QVERIFY(!w.selectedMember()); // the desk is cleared after the sale
    }

    void quickCheckoutNeedsTheMemberSaleRight()
    {
        test::TestDatabase t(false);
        test::ScriptedPrompter prompts;
        // The clerk has qx '0' and a rights string of 244 zeros; login succeeds with the empty
        // password, and the command then refuses.
        exec(t.db(), QStringLiteral("INSERT INTO log (name, password, qx, qxext) VALUES ('clerk', '', '0', :r)"), {{":r", QString(244, u'0')}});
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QString()), LoginResult::Ok);
        TMainForm_frm w;
        w.commands().run(QStringLiteral("快速结账(F8)"));
        QCOMPARE(prompts.last(), QStringLiteral("您没有权限操作此选项"));
    }

    void quickCheckoutDialogFigures()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        MemberRecord member;
        member.ye = m("100");
        member.DaiJQ = m("20");
        // A member record with a balance of 100 and vouchers of 20.
        Tfrm_QuickJZ d(t.db(), member);
        QCOMPARE(d.windowTitle(), QStringLiteral("会员快速结账"));
        // 15 is covered by the vouchers alone: 20 − 15 leaves 5.00 in vouchers, and the balance
        // stays at 100.00.
        box(d, "edt_je")->setText(QStringLiteral("15"));
        QCOMPARE(box(d, "edt_ye")->text(), QStringLiteral("100.00"));
        QCOMPARE(box(d, "edt_DJQ")->text(), QStringLiteral("5.00"));
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            d.grab().save(dir + QStringLiteral("/frm_quickjz.png"));
        // Letters never get into the amount.
        QLineEdit *amount = box(d, "edt_je");
        amount->clear();
        QTest::keyClicks(amount, QStringLiteral("1a2"));
        QCOMPARE(amount->text(), QStringLiteral("12"));
        // An empty amount is refused when the dialog is accepted.
        amount->clear();
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    // A quick checkout that loses to a transfer at another counter: its window shows the balance as it is
    // now and says another counter changed it, in one box; nothing is booked.
    void quickCheckoutLosingToATransferShowsTheFiguresNow()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db()); // 张三: balance 100.00, vouchers 20.00
        const qint64 receiver = test::addSaleMember(t.db(), QStringLiteral("王二"), QStringLiteral("B0002"), QStringLiteral("银卡"), s.silver,
                                                    Money(), Money(), 0, QStringLiteral("13900000001"));
        Tfrm_QuickJZ d(t.db(), *memberById(t.db(), s.member));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // 110 takes the 20 in vouchers and 90 from the balance, leaving 10.00.
        QTest::keyClicks(box(d, "edt_je"), QStringLiteral("110"));
        QCOMPARE(box(d, "edt_ye")->text(), QStringLiteral("10.00"));

        // A second connection, counter_b, opens the same database file and moves 95 out of the
        // member's balance, leaving 5.00.
        Database other(QStringLiteral("counter_b"));
        QString error;
        QVERIFY2(test::openLocation(other, t.module().DatabasePath, false, &error), qPrintable(error));
        QVERIFY(test::transferElsewhere(other, s.member, receiver, m("95")));

        // Enter finds the balance changed: exactly one message is shown, the dialog stays open
        // reloaded with a balance of 5.00 and vouchers of 20.00, and no sale is written.
        QTest::keyClick(box(d, "edt_je"), Qt::Key_Return);
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("该会员的余额已在其他收银台改变，页面已重新载入，请核对后重新操作")});
        QVERIFY(d.isVisible());
        QCOMPARE(box(d, "edt_lastye")->text(), QStringLiteral("5.00"));
        QCOMPARE(box(d, "edt_lastDJQ")->text(), QStringLiteral("20.00"));
        QCOMPARE(count(t.db(), "SELECT COUNT(*) FROM xs"), 0);
        // What the window computes from now on stands on the new figures.
        box(d, "edt_je")->clear();
        // 25 now takes all 20 vouchers and the last 5 of the balance, so both read 0.00.
        QTest::keyClicks(box(d, "edt_je"), QStringLiteral("25"));
        QCOMPARE(box(d, "edt_ye")->text(), QStringLiteral("0.00"));
        QCOMPARE(box(d, "edt_DJQ")->text(), QStringLiteral("0.00"));
    }

    // F4 on the desk: a card and the password are needed; the gift comes from the picker with its points.
    void giftRedemptionFromTheDesk()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // The stored 300000 shows as 30 points in the window, and the product's 250000 as 25.
        exec(t.db(), QStringLiteral("UPDATE hy SET jifen = 300000 WHERE id = :id"), {{":id", s.member}});
        exec(t.db(), QStringLiteral("UPDATE sp SET xhjifen = 250000 WHERE id = :id"), {{":id", s.shampoo}});
        TMainForm_frm w;
        lookUp(w, QStringLiteral("000000000000123"));
        QStringList shown;
        routeScreenRunner() = [&](QDialog &d) {
            // The picker branch serves the chooseGift call further down by picking the shampoo.
            if (d.objectName() == u"zp_frm") {
                auto &picker = static_cast<Tzp_frm &>(d);
                picker.pickRow(rowOf(picker, s.shampoo));
                return picker.result();
            }
            auto &f = static_cast<Txs_zp_frm &>(d);
            shown << box(d, "edtjifen")->text();
            // OK before a gift is chosen is refused.
            f.okClicked();
            shown << prompts.last();
            f.chooseGift();
            shown << box(d, "edtspmingcheng")->text() << box(d, "edtxfjifen")->text();
            if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
                d.grab().save(dir + QStringLiteral("/xs_zp_frm.png"));
            // The points to charge can be edited: 31 is more than the member's 30 and is refused;
            // 20 is accepted.
            box(d, "edtxfjifen")->setText(QStringLiteral("31"));
            f.okClicked();
            shown << prompts.last();
            box(d, "edtxfjifen")->setText(QStringLiteral("20"));
            f.okClicked();
            return f.result();
        };
        QVERIFY(w.commands().run(QStringLiteral("兑换赠品(F4)")));
        QCOMPARE(shown, (QStringList{"30", "请选择赠送的商品", "洗发水", "25", "该会员积分不足，不能兑换该商品"}));
        // 30 − 20 leaves 10 points, and the redemption row stores the 20 points as 200000.
        QCOMPARE(memberById(t.db(), s.member)->jifen, Points::fromWhole(10));
        QCOMPARE(count(t.db(), "SELECT COUNT(*) FROM dhsp WHERE xhjifen = 200000"), 1); // 20 points
        // The product's stored quantity reads 90000 after the redemption.
        QCOMPARE(count(t.db(), "SELECT shuliang FROM sp WHERE mingcheng = '洗发水'"), 90000);

        // A member without a card is refused before the window opens.
        lookUp(w, QStringLiteral("李四"));
        shown.clear();
        QVERIFY(w.commands().run(QStringLiteral("兑换赠品(F4)")));
        QCOMPARE(prompts.last(), QStringLiteral("无卡会员不能进行该操作"));
        QVERIFY(shown.isEmpty());
    }

    // "会员退货" hands the member over; the sale list's "查看明细" opens a stored return's detail view.
    void returnFromTheDeskAndItsDetail()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        exec(t.db(), QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :id"), {{":id", s.member}}); // points a return can take back
        TMainForm_frm w;
        lookUp(w, QStringLiteral("000000000000123"));
        routeScreenRunner() = [&](QDialog &d) {
            if (d.objectName() == u"khth_frm") {
                auto &f = static_cast<Tkhth_frm &>(d);
                // The return screen opens with the selected member's balance.
                [&] { QCOMPARE(box(d, "edtye")->text(), QStringLiteral("100.00")); }();
                box(d, "edttiaoma")->setText(QStringLiteral("8801"));
                f.scanBarcode();
                f.okClicked(); // the refund dialog: all cash
                return f.result();
            }
            // Any other dialog, here the refund split, is accepted as it opens, which puts the
            // whole refund in cash; the booking is "现金结账" and the balance stays at 100.
            d.accept();
            return d.result();
        };
        QVERIFY(w.commands().run(QStringLiteral("会员退货")));
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT jzlx FROM xsjiezhang")), QStringLiteral("现金结账"));
        QCOMPARE(memberById(t.db(), s.member)->ye, m("100"));

        lookUp(w, QStringLiteral("000000000000123"));
        QStringList opened;
        routeScreenRunner() = [&](QDialog &d) {
            opened << d.objectName() << box(d, "edtjine")->text();
            return int(QDialog::Rejected);
        };
        // Row 0 of the desk's sale list is the stored return; its detail action opens khth_xx_frm
        // with the return's amount, 30.00.
        auto *sales = w.findChild<HyGrid *>(QStringLiteral("DBGrideh1"));
        sales->selectRow(0);
        w.findChild<QAction *>(QStringLiteral("actSaleDetail"))->trigger();
        QCOMPARE(opened, (QStringList{"khth_xx_frm", "30.00"}));
    }
};

QTEST_MAIN(TestRouteWindows)
#include "tst_routewindows.moc"
