/*
 * Drives the payment dialogs directly: each test sets the amount due and public fields such as
 * Balance, Vouchers and the member password before using the dialog. The mixed dialog opens the
 * password prompt and the credit-card dialog through its dialogRunner. Tests replace that runner
 * to answer those dialogs without a modal loop and to record which ones opened. Amounts are Money
 * values parsed from text, and results are read back through result(), amounts() and cardNumber().
 * jzmxMixed turns the accepted parts into the stored record whose sums are checked.
 */
#include "core/datamodule.h"
#include "core/db.h"
#include "core/password.h"
#include "sales/payment.h"
#include "sales/ui/hunhejz_jz_frm.h"
#include "sales/ui/hy_pass_frm.h"
#include "sales/ui/sz_xsjz_frm.h"
#include "sales/ui/xianjinejz_frm.h"
#include "sales/ui/xinyongka_frm.h"
#include "support/formfixture.h"
#include "support/saleshop.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace hy;
using hy::test::child;

namespace {

// Parses a literal amount and dereferences the result directly, so it is only called with text
// that parses.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

} // namespace

// The member password prompt, the cash, credit-card and mixed payment dialogs and the custom names.
class TestPaymentDialogs : public QObject {
    Q_OBJECT
private slots:
    void passwordPromptGivesElevenTries()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Thy_pass_frm d(t.db());
        // Password holds a hash, and the text typed in edtmm is checked against it.
        d.Password = PasswordHasher::hash(QStringLiteral("1234"));
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("会员输入密码"));
        QVERIFY(child<QLineEdit>(d, "edtmm")->echoMode() == QLineEdit::Password);
        // The operator presses Enter in the box: one key, one try, one message.
        for (int i = 1; i <= 10; ++i) {
            child<QLineEdit>(d, "edtmm")->setText(QStringLiteral("0000"));
            QTest::keyClick(child<QLineEdit>(d, "edtmm"), Qt::Key_Return);
            QVERIFY(d.isVisible());
            // WrongCount counts each failed try, and every try shows the same message once more.
            QCOMPARE(d.WrongCount, i);
            QCOMPARE(prompts.shown.count(QStringLiteral("密码不正确，请重新输入")), i);
        }
        child<QLineEdit>(d, "edtmm")->setText(QStringLiteral("0000"));
        // The eleventh wrong try, sent with Enter rather than Return, closes the dialog as
        // rejected.
        QTest::keyClick(child<QLineEdit>(d, "edtmm"), Qt::Key_Enter);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(prompts.shown.count(QStringLiteral("密码不正确，请重新输入")), 11);

        Thy_pass_frm right(t.db());
        right.Password = PasswordHasher::hash(QStringLiteral("1234"));
        right.show();
        child<QLineEdit>(right, "edtmm")->setText(QStringLiteral("1234"));
        QTest::keyClick(child<QLineEdit>(right, "edtmm"), Qt::Key_Return);
        QCOMPARE(right.result(), int(QDialog::Accepted));
        // No password: nothing is asked.
        QVERIFY(promptMemberPassword(t.db(), 1, QString(), nullptr, [](QDialog &) -> int { qFatal("asked"); }));
    }

    void cashDialog()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Txianjinejz_frm d;
        d.setDue(m("85"));
        QCOMPARE(child<QLabel>(d, "lbljine")->text(), QStringLiteral("85.00"));
        QLineEdit *received = child<QLineEdit>(d, "sEdit1");
        received->setText(QStringLiteral("100"));
        emit received->editingFinished();
        // Finishing the received box works out the change: 100 received against 85 due gives
        // 15.00, shown in a read-only box.
        QCOMPARE(child<QLineEdit>(d, "sEdit2")->text(), QStringLiteral("15.00"));
        QVERIFY(child<QLineEdit>(d, "sEdit2")->isReadOnly());
        received->setText(QStringLiteral("80"));
        d.accept(); // the change is worked out again on OK
        QCOMPARE(child<QLineEdit>(d, "sEdit2")->text(), QStringLiteral("-5.00"));
        QCOMPARE(prompts.last(), QStringLiteral("收款金额不够，不能结帐。"));
        // 80 received is 5.00 short, so accept refuses and the result stays rejected.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        received->setText(QStringLiteral("85"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Exactly the amount due is accepted with zero change.
        QCOMPARE(d.change(), Money());
        // The box takes amounts only.
        QLineEdit probe;
        probe.setValidator(received->validator());
        QTest::keyClicks(&probe, QStringLiteral("1a2.345"));
        // The received box's validator, reused on a plain box, drops the letter and the third
        // decimal, so "1a2.345" becomes "12.34".
        QCOMPARE(probe.text(), QStringLiteral("12.34"));
    }

    void creditCardDialog()
    {
        Txinyongka_frm d;
        d.setDue(m("58.5"));
        QCOMPARE(child<QLabel>(d, "lbljine")->text(), QStringLiteral("58.50"));
        // With the amount panel hidden, only the card number is left to fill in.
        d.setAmountPanelVisible(false);
        QVERIFY(child<QWidget>(d, "sPanel2")->isHidden());
        child<QLineEdit>(d, "sEdit1")->setText(QStringLiteral("6222021234567890"));
        QCOMPARE(d.cardNumber(), QStringLiteral("6222021234567890"));
    }

    void mixedDialogBoxes()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Thunhejz_jz_frm d(t.db());
        d.Balance = m("100");
        d.Vouchers = m("20");
        d.PointsPerYuan = Rate::fromUnits(10 * Rate::kScale);
        d.MemberPassword = PasswordHasher::hash(QStringLiteral("1234"));
        QStringList opened;
        QString password;
        bool creditOk = true;
        // Answers each sub-dialog in place of running it modally. The password prompt gets the
        // scripted password, and the card dialog gets a number and is accepted or rejected
        // according to creditOk. The mixed dialog acts on the returned result.
        d.dialogRunner = [&](QDialog &dialog) {
            opened << dialog.objectName();
            if (dialog.objectName() == u"hy_pass_frm") {
                dialog.findChild<QLineEdit *>(QStringLiteral("edtmm"))->setText(password);
                dialog.accept();
            } else if (dialog.objectName() == u"xinyongka_frm") {
                // QVERIFY returns from the enclosing function on failure, so it is wrapped in a
                // void lambda inside this int-returning one. The card dialog is expected with its
                // amount panel hidden.
                [&] { QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("sPanel2"))->isHidden()); }();
                dialog.findChild<QLineEdit *>(QStringLiteral("sEdit1"))->setText(QStringLiteral("6222 0212 3456 7890"));
                creditOk ? dialog.accept() : dialog.reject();
            }
            return dialog.result();
        };
        d.setDue(m("100"));
        // Nothing is paid yet, so the label shows paid minus due: 0 - 100 = -100.00.
        QCOMPARE(child<QLabel>(d, "lblzhaoling")->text(), QStringLiteral("-100.00"));
        QCOMPARE(d.check(Thunhejz_jz_frm::Custom1)->text(), QStringLiteral("自定义结账1"));
        for (int b = 0; b < Thunhejz_jz_frm::BoxCount; ++b) {
            QVERIFY(d.amountBox(Thunhejz_jz_frm::Box(b))->isReadOnly());
            // Every amount box starts read-only at 0 until its tick is accepted.
            QCOMPARE(d.amountBox(Thunhejz_jz_frm::Box(b))->text(), QStringLiteral("0"));
        }

        // The card box opens only after the member's password; a refused password takes the tick with it.
        password = QStringLiteral("9999");
        d.check(Thunhejz_jz_frm::Card)->setChecked(true);
        // The wrong password unticks Card, and its box stays read-only.
        QVERIFY(!d.check(Thunhejz_jz_frm::Card)->isChecked());
        QVERIFY(d.amountBox(Thunhejz_jz_frm::Card)->isReadOnly());
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            d.grab().save(dir + QStringLiteral("/hunhejz_jz_frm.png"));
        password = QStringLiteral("1234");
        d.check(Thunhejz_jz_frm::Card)->setChecked(true);
        QVERIFY(!d.amountBox(Thunhejz_jz_frm::Card)->isReadOnly());
        d.amountBox(Thunhejz_jz_frm::Card)->setText(QStringLiteral("60"));
        emit d.amountBox(Thunhejz_jz_frm::Card)->editingFinished();
        // 60 on the card against 100 due leaves -40.00.
        QCOMPARE(child<QLabel>(d, "lblzhaoling")->text(), QStringLiteral("-40.00"));

        // The credit-card box opens after its number; cancelled, nothing is kept.
        creditOk = false;
        d.check(Thunhejz_jz_frm::Credit)->setChecked(true);
        // A rejected card dialog unticks Credit and keeps no card number.
        QVERIFY(!d.check(Thunhejz_jz_frm::Credit)->isChecked());
        QVERIFY(d.amountBox(Thunhejz_jz_frm::Credit)->isReadOnly());
        QVERIFY(d.cardNumber().isEmpty());
        creditOk = true;
        d.check(Thunhejz_jz_frm::Credit)->setChecked(true);
        QCOMPARE(d.cardNumber(), QStringLiteral("6222 0212 3456 7890"));
        d.amountBox(Thunhejz_jz_frm::Credit)->setText(QStringLiteral("50"));
        emit d.amountBox(Thunhejz_jz_frm::Credit)->editingFinished();
        // 60 + 50 = 110 against 100 due shows 10.00 over.
        QCOMPARE(child<QLabel>(d, "lblzhaoling")->text(), QStringLiteral("10.00"));
        // No change is paid out of stored value: without a cash part the excess is refused, the dialog stays.
        d.accept();
        QCOMPARE(prompts.last(), QStringLiteral("卡内剩余金额不足，请选择联合结账"));
        QCOMPARE(d.result(), int(QDialog::Rejected));
        d.amountBox(Thunhejz_jz_frm::Credit)->setText(QStringLiteral("40"));
        emit d.amountBox(Thunhejz_jz_frm::Credit)->editingFinished();
        QCOMPARE(child<QLabel>(d, "lblzhaoling")->text(), QStringLiteral("0.00"));
        // With credit lowered to 40 the parts sum to the amount due, and the dialog accepts and
        // keeps 60 and 40.
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.amounts().card, m("60"));
        QCOMPARE(d.amounts().credit, m("40"));

        // Unticking puts the box back to 0 and forgets the number.
        d.check(Thunhejz_jz_frm::Credit)->setChecked(false);
        QCOMPARE(d.amountBox(Thunhejz_jz_frm::Credit)->text(), QStringLiteral("0"));
        QVERIFY(d.cardNumber().isEmpty());
        // Each tick attempt opened its sub-dialog once: two password prompts and two card dialogs.
        QCOMPARE(opened, (QStringList{"hy_pass_frm", "hy_pass_frm", "xinyongka_frm", "xinyongka_frm"}));
    }

    // The parts are read to cents, as the amount due is, whether typed key by key (the box takes two decimals)
    // or put there otherwise, so the parts stored add up to the amount due; a part beyond the money range is
    // refused as too large.
    void mixedPartsReadToCents_data()
    {
        QTest::addColumn<QString>("voucher");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<bool>("typed");      // real key events; else set as text
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::addColumn<QString>("storedVoucher");
        QTest::addColumn<QString>("storedCash");
        // Typed rows replace the box's "0" through selectAll, so the key filter judges each
        // character.
        QTest::newRow("cents typed") << "10.02"
                                     << "9.98" << true << ""
                                     << "10.02"
                                     << "9.98";
        // The filter drops the third decimals: 10.02 + 9.98 = 20.00, exactly the amount due.
        QTest::newRow("a third decimal is not taken") << "10.025"
                                                      << "9.985" << true << ""
                                                      << "10.02"
                                                      << "9.98";
        // Cut to two decimals, 10.02 + 9.97 = 19.99, one cent short.
        QTest::newRow("short by a cent") << "10.025"
                                         << "9.975" << true << "支付金额不足，请填写正确的支付金额"
                                         << ""
                                         << "";
        // Set as text, the values skip the key filter, and the dialog's own check refuses more
        // than two decimals.
        QTest::newRow("four decimals set") << "10.025"
                                           << "9.975" << false << "支付金额填写不正确，请填写最多两位小数的金额"
                                           << ""
                                           << "";
        // Both cash rows are refused as out of range, whatever the key filter leaves of the typed
        // digits.
        QTest::newRow("cash at the bound") << "0"
                                           << "100000000000" << true << "支付金额超出范围，请填写正确的支付金额"
                                           << ""
                                           << "";
        QTest::newRow("cash of twenty nines") << "0"
                                              << "99999999999999999999" << true << "支付金额超出范围，请填写正确的支付金额"
                                              << ""
                                              << "";
    }
    void mixedPartsReadToCents()
    {
        QFETCH(QString, voucher);
        QFETCH(QString, cash);
        QFETCH(bool, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, storedVoucher);
        QFETCH(QString, storedCash);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Thunhejz_jz_frm d(t.db());
        d.Balance = m("100");
        d.Vouchers = m("100");
        d.PointsPerYuan = Rate::fromUnits(10 * Rate::kScale);
        d.setDue(m("20"));
        // Voucher is filled before cash, and each box is ticked first so that it becomes writable.
        const QPair<Thunhejz_jz_frm::Box, QString> parts[] = {{Thunhejz_jz_frm::Voucher, voucher}, {Thunhejz_jz_frm::Cash, cash}};
        for (const auto &[b, text] : parts) {
            d.check(b)->setChecked(true);
            QLineEdit *e = d.amountBox(b);
            if (typed) {
                e->selectAll();
                QTest::keyClicks(e, text);
            } else {
                e->setText(text);
            }
            emit e->editingFinished();
        }
        // Clicking OK runs the same checks as accept, and a refused row must show exactly its one
        // message.
        QTest::mouseClick(child<QPushButton>(d, "btnOk"), Qt::LeftButton);
        if (!refusal.isEmpty()) {
            QCOMPARE(prompts.shown, QStringList{refusal});
            QCOMPARE(d.result(), int(QDialog::Rejected));
            return;
        }
        QCOMPARE(prompts.shown, QStringList());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const Jzmx j = jzmxMixed(m("20"), d.amounts(), d.cardNumber());
        QCOMPARE(j.daijinequan, *Money::parse(storedVoucher));
        QCOMPARE(j.xianjine, *Money::parse(storedCash));
        // The record balances: voucher plus cash minus change equals the consumed amount, which
        // equals the 20 due.
        QCOMPARE(j.daijinequan + j.xianjine - j.zhaoling, j.xfjine);
        QCOMPARE(j.xfjine, m("20"));
    }

    void mixedDialogWithoutCardKind()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Thunhejz_jz_frm d(t.db());
        // A negative points rate marks a member without a card kind, so ticking Card is refused
        // with a message.
        d.PointsPerYuan = Rate::fromUnits(-Rate::kScale);
        d.setDue(m("10"));
        d.check(Thunhejz_jz_frm::Card)->setChecked(true);
        QCOMPARE(prompts.last(), QStringLiteral("无卡会员不能用储值卡结账"));
        QVERIFY(!d.check(Thunhejz_jz_frm::Card)->isChecked());
        QVERIFY(d.amountBox(Thunhejz_jz_frm::Card)->isReadOnly());
        d.check(Thunhejz_jz_frm::Cash)->setChecked(true);
        d.amountBox(Thunhejz_jz_frm::Cash)->setText(QStringLiteral("5"));
        d.accept();
        // 5 in cash against 10 due is refused as not enough.
        QCOMPARE(prompts.last(), QStringLiteral("支付金额不足，请填写正确的支付金额"));
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    void customNamesDialog()
    {
        test::TestDatabase t;
        Tsz_xsjz_frm d(t.module().settings());
        QCOMPARE(d.windowTitle(), QStringLiteral("自定义结账"));
        QCOMPARE(child<QLineEdit>(d, "edtzdingyi1")->text(), QStringLiteral("自定义1"));
        // Names are trimmed on save, and an emptied name stays empty.
        child<QLineEdit>(d, "edtzdingyi1")->setText(QStringLiteral(" 美团 "));
        child<QLineEdit>(d, "edtzdingyi2")->setText(QString());
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        Thunhejz_jz_frm mixed(t.db());
        QCOMPARE(mixed.check(Thunhejz_jz_frm::Custom1)->text(), QStringLiteral("美团"));
        QCOMPARE(mixed.check(Thunhejz_jz_frm::Custom2)->text(), QString());
        // Custom3 shows this dialog's default rather than the mixed dialog's caption in a fresh
        // database, so accept saved all three boxes.
        QCOMPARE(mixed.check(Thunhejz_jz_frm::Custom3)->text(), QStringLiteral("自定义3"));
    }
};

QTEST_MAIN(TestPaymentDialogs)
#include "tst_paymentdialogs.moc"
