/*
 * Runs the member sale screen Txs_xs_frm end to end, on a new database in each test. The shop is
 * seeded, the screen is opened on a member, barcodes are scanned and OK is pressed. The rows
 * written to xs, xsjiezhang, sendSMS and hy are checked, along with what the prompter showed.
 * Every modal dialog the screen runs goes through a runner built from a Script, which fills boxes
 * by object name, records the dialog's name and accepts it. Receipts go to a fake printer that
 * records the copy count, unless a test puts the real printer back. The last tests reach the
 * screen and other member windows from the main window through the global saleScreenRunner.
 */
#include "core/datamodule.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/password.h"
#include "core/points.h"
#include "core/session.h"
#include "core/ui/commandregistry.h"
#include "app/mainform_frm.h"
#include "members/memberrules.h"
#include "members/ui/memberhandover.h"
#include "sales/ui/hunhejz_jz_frm.h"
#include "sales/ui/salecommands.h"
#include "sales/ui/xs_xs_frm.h"
#include "sales/ui/xs_xz_frm.h"
#include "support/saleshop.h"
#include "support/quantities.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace hy;

namespace {

// What the payment dialogs are given when the screen opens them.
struct Script {
    QString received;     // 收款金额 of the cash dialog
    QString password;     // typed into the member password prompt
    QString creditNumber; // the credit-card dialog
    // Called with the mixed payment dialog to tick parts and fill their amounts; when it is empty,
    // the dialog is accepted as it opened.
    std::function<void(Thunhejz_jz_frm &)> mixed;
    // Called the same way with the line edit dialog, xs_xz_frm.
    std::function<void(QDialog &)> lineDialog;
    // Object name of each dialog the screen ran, in order, whether or not the Script filled it.
    QStringList opened;
};

// Captures the Script by reference, so a test can change received or password after opening the
// screen and the next dialog still sees the change; the Script must outlive the screen. Dialogs
// whose names are not listed are accepted untouched, and result() then returns Accepted.
DialogRunner runnerFor(Script &s)
{
    return [&s](QDialog &d) {
        s.opened << d.objectName();
        const QString name = d.objectName();
        if (name == u"xianjinejz_frm") {
            d.findChild<QLineEdit *>(QStringLiteral("sEdit1"))->setText(s.received);
        } else if (name == u"hy_pass_frm") {
            d.findChild<QLineEdit *>(QStringLiteral("edtmm"))->setText(s.password);
        } else if (name == u"xinyongka_frm") {
            d.findChild<QLineEdit *>(QStringLiteral("sEdit1"))->setText(s.creditNumber);
        } else if (name == u"hunhejz_jz_frm") {
            if (s.mixed)
                s.mixed(static_cast<Thunhejz_jz_frm &>(d));
        } else if (name == u"xs_xz_frm") {
            if (s.lineDialog)
                s.lineDialog(d);
        }
        d.accept();
        return d.result();
    };
}

// The screen together with what its fakes collected: the copy count of each print call and the
// status texts.
struct Screen {
    std::unique_ptr<Txs_xs_frm> form;
    QList<int> printedCopies;
    QStringList statuses;
};

// The member is read from the database as it is at this moment; the fake printer reports success
// on POS58_Printer and records the copy count, so no printer is needed.
Screen openScreen(Database &db, qint64 memberId, Script &script)
{
    Screen s;
    s.form = std::make_unique<Txs_xs_frm>(db);
    s.form->takeMember(*memberById(db, memberId));
    s.form->dialogRunner = runnerFor(script);
    auto *printed = &s.printedCopies;
    s.form->receiptPrinter = [printed](const QString &, const ReportData &, int copies) {
        printed->append(copies);
        PrintOutcome o;
        o.status = PrintStatus::Printed;
        o.printer = QStringLiteral("POS58_Printer");
        return o;
    };
    return s;
}

// Typing alone does nothing; scanBarcode reads the box and adds or merges the line.
void scan(Txs_xs_frm &f, const QString &code)
{
    f.findChild<QLineEdit *>(QStringLiteral("edttiaoma"))->setText(code);
    f.scanBarcode();
}

// Returns nullptr when the screen has no child of that name.
QLineEdit *box(Txs_xs_frm &f, const char *name) { return f.findChild<QLineEdit *>(QString::fromLatin1(name)); }

// Counts sale heads, so each commit adds exactly one.
qint64 sales(Database &db) { return ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM xs")); }

Money balanceOf(Database &db, qint64 id) { return memberById(db, id)->ye; }

// Dereferences the parse result, so the text must be a valid amount.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

} // namespace

// The member sale screen: lines from barcodes, the amount charged, the payment kinds and their refusals,
// the one booking of a sale whatever happens after it, and the hand-over from the main window.
class TestMemberSale : public QObject {
    Q_OBJECT
private slots:
    // AutoUpgradeCardKind is global, so it is set again before every test function to keep one
    // test's value out of the next.
    void init() { AutoUpgradeCardKind = false; }

    // From the totals below, 6901 sells at 50.00 and 6902 at 19.50.
    void barcodes_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("message");
        // " 6901 " with spaces joins the same line, so three scans give one line of quantity 3 at
        // 150.00.
        QTest::newRow("the same barcode three times") << QStringList{"6901", "6901", " 6901 "} << 1 << 3.0 << "";
        QTest::newRow("two products") << QStringList{"6901", "6902"} << 2 << 1.0 << "";
        QTest::newRow("no product") << QStringList{"0000"} << 0 << 0.0 << "不存在该条码的商品记录，或该条码商品有多条";
        // The test adds two products, 甲 and 乙, under 7777; the shared code is refused with the
        // same message as a missing one.
        QTest::newRow("two products share it") << QStringList{"7777"} << 0 << 0.0 << "不存在该条码的商品记录，或该条码商品有多条";
    }
    void barcodes()
    {
        QFETCH(QStringList, codes);
        QFETCH(int, lines);
        QFETCH(double, quantity);
        QFETCH(QString, message);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        test::addSaleProduct(t.db(), QStringLiteral("甲"), QStringLiteral("7777"), QStringLiteral("计库存商品"), m("1"), 1, s.category);
        test::addSaleProduct(t.db(), QStringLiteral("乙"), QStringLiteral("7777"), QStringLiteral("计库存商品"), m("2"), 1, s.category);
        Script script;
        Screen sc = openScreen(t.db(), s.member, script);
        for (const QString &c : codes)
            scan(*sc.form, c);
        QCOMPARE(sc.form->draft().lines.size(), lines);
        if (lines > 0)
            QCOMPARE(sc.form->draft().lines[0].quantity, test::q(quantity));
        QCOMPARE(prompts.last(), message);
        // A refusal empties the barcode box; otherwise the amount is 3 × 50 = 150.00, or 50 +
        // 19.50 = 69.50.
        if (!message.isEmpty())
            QVERIFY(box(*sc.form, "edttiaoma")->text().isEmpty());
        else
            QCOMPARE(box(*sc.form, "edtjine")->text(), lines == 1 ? QStringLiteral("150.00") : QStringLiteral("69.50"));
    }

    // The amount may be lowered: the difference is the discount, the points still come from the lines.
    void typedAmountIsChargedAndTheRestIsDiscount()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        Script script;
        // The cash dialog receives exactly the typed amount of 90.
        script.received = QStringLiteral("90");
        Screen sc = openScreen(t.db(), s.member, script);
        scan(*sc.form, QStringLiteral("6901"));
        scan(*sc.form, QStringLiteral("6901"));
        // Two 6901 at 50 make 100 and earn 10 points.
        QCOMPARE(box(*sc.form, "edtjifen")->text(), QStringLiteral("10"));
        QLineEdit *amount = box(*sc.form, "edtjine");
        amount->setText(QStringLiteral("90"));
        // While typing, the points follow the typed 90 and show 9; editingFinished recomputes them
        // from the lines, giving 10 again.
        emit amount->textEdited(amount->text());
        QCOMPARE(box(*sc.form, "edtjifen")->text(), QStringLiteral("9"));
        emit amount->editingFinished();
        QCOMPARE(box(*sc.form, "edtjifen")->text(), QStringLiteral("10"));
        sc.form->setPaymentKind(int(PaymentKind::Cash));
        sc.form->okClicked();
        QVERIFY2(sc.form->isCommitted(), qPrintable(prompts.shown.join(u'|')));
        Query q(t.db(), QStringLiteral("SELECT jine, yhjine, jifen FROM xs"));
        q.exec();
        QVERIFY(q.next());
        // jine is the typed 90, yhjine the 10 below the lines' 100, and jifen the lines' 10
        // points.
        QCOMPARE(Money::fromDb(q.value(0)), m("90"));
        QCOMPARE(Money::fromDb(q.value(1)), m("10"));
        QCOMPARE(Points::fromDb(q.value(2)).toDouble(), 10.0);
        QCOMPARE(sc.form->result(), int(QDialog::Accepted));
    }

    // "确定" pressed again, after the sale or from inside its own after-commit steps, and a receipt that
    // fails: one sale each time, the screen closed, its lines gone.
    void oneSaleWhateverHappensAfterTheCommit_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("pressed twice") << "twice";
        QTest::newRow("pressed again while printing") << "reentrant";
        QTest::newRow("receipt fails") << "receipt fails";
        QTest::newRow("receipt template missing") << "template missing";
    }
    void oneSaleWhateverHappensAfterTheCommit()
    {
        QFETCH(QString, scenario);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // Turns on a cash drawer whose port is a file in the test directory, created empty, so the
        // drawer step after the commit writes to that file.
        t.module().settings().writeBool(QStringLiteral("CashBoxSetting"), QStringLiteral("Avaiable"), true);
        t.module().settings().writeString(QStringLiteral("CashBoxSetting"), QStringLiteral("Port"), t.path(QStringLiteral("drawer")));
        QFile(t.path(QStringLiteral("drawer"))).open(QIODevice::WriteOnly);
        Script script;
        Screen sc = openScreen(t.db(), s.member, script);
        Txs_xs_frm *form = sc.form.get();
        if (scenario == u"reentrant") {
            // Presses OK again from inside the print step of the commit that is still running.
            sc.form->receiptPrinter = [form](const QString &, const ReportData &, int) {
                form->okClicked();
                PrintOutcome o;
                o.status = PrintStatus::Printed;
                return o;
            };
        } else if (scenario == u"receipt fails") {
            sc.form->receiptPrinter = [](const QString &, const ReportData &, int) {
                PrintOutcome o;
                o.status = PrintStatus::Failed;
                o.error = QStringLiteral("纸用完了");
                return o;
            };
        } else if (scenario == u"template missing") {
            sc.form->receiptPrinter = nullptr; // the real printing, without report/提货单.html
        }
        scan(*sc.form, QStringLiteral("6901"));
        // OK is pressed twice in every case, yet one sale, one checkout and one card charge are
        // recorded: 100 - 50 leaves 50.
        sc.form->okClicked();
        sc.form->okClicked();
        QVERIFY(sc.form->isCommitted());
        QCOMPARE(sales(t.db()), 1);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM xsjiezhang")), 1);
        QCOMPARE(balanceOf(t.db(), s.member), m("50"));
        QCOMPARE(sc.form->result(), int(QDialog::Accepted));
        QVERIFY(sc.form->draft().lines.isEmpty());
        QCOMPARE(script.opened.count(), 0); // the member card without a password opens no dialog
        // Print failures reach the prompter's errors while the sale stays committed.
        if (scenario == u"receipt fails")
            QCOMPARE(prompts.errors, QStringList{QStringLiteral("小票未打印：打印失败：纸用完了")});
        if (scenario == u"template missing")
            QCOMPARE(prompts.errors, QStringList{QStringLiteral("小票未打印：表格文件不存在")});
        if (scenario == u"twice" || scenario == u"reentrant")
            QVERIFY(prompts.errors.isEmpty());
    }

    // Each row holds a payment kind, a setup name read by the test body, and the message expected
    // among the shown texts.
    void refusedPaymentsStoreNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("card above the balance") << int(PaymentKind::MemberCard) << "three shampoo"
                                                << "卡内剩余金额不足，请选择联合结账";
        QTest::newRow("card without a card kind") << int(PaymentKind::MemberCard) << "no card"
                                                  << "无卡客户，不能进行储值卡结账";
        QTest::newRow("wrong member password") << int(PaymentKind::MemberCard) << "password"
                                               << "密码不正确，请重新输入";
        QTest::newRow("cash received below the amount") << int(PaymentKind::Cash) << "received 49.99"
                                                        << "收款金额不够，不能结帐。";
        QTest::newRow("no cash received") << int(PaymentKind::Cash) << "received nothing"
                                          << "收款金额不够，不能结帐。";
        QTest::newRow("mixed parts short") << int(PaymentKind::Mixed) << "mixed short"
                                           << "支付金额不足，请填写正确的支付金额";
        QTest::newRow("mixed vouchers above theirs") << int(PaymentKind::Mixed) << "mixed vouchers"
                                                     << "卡内代金券金额不足，请选择联合结账";
        QTest::newRow("amount beyond the range") << int(PaymentKind::Cash) << "huge amount"
                                                 << "金额填写不正确，请填写正确的金额";
        QTest::newRow("a line of quantity 0") << int(PaymentKind::Cash) << "quantity 0"
                                              << "数量填写不正确，请填写大于0的数字";
    }
    void refusedPaymentsStoreNothing()
    {
        QFETCH(int, kind);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        if (setup == u"password")
            exec(t.db(), QStringLiteral("UPDATE hy SET mm = :mm WHERE id = :id"),
                 {{":mm", PasswordHasher::hash(QStringLiteral("1234"))}, {":id", s.member}});
        Script script;
        script.password = QStringLiteral("4321");
        // 49.99 is one cent under the 50 owed; the quantity-0 case receives 100, so only the
        // quantity can refuse it.
        script.received = setup == u"received nothing" ? QString() : setup == u"quantity 0" ? QStringLiteral("100") : QStringLiteral("49.99");
        // "mixed short" pays 30 in cash against 50. The other mixed case pays 25 in vouchers plus
        // 25 in cash, which covers the 50 but asks for more vouchers than the member holds.
        script.mixed = [&](Thunhejz_jz_frm &d) {
            if (setup == u"mixed short") {
                d.check(Thunhejz_jz_frm::Cash)->setChecked(true);
                d.amountBox(Thunhejz_jz_frm::Cash)->setText(QStringLiteral("30"));
            } else {
                d.check(Thunhejz_jz_frm::Voucher)->setChecked(true);
                d.amountBox(Thunhejz_jz_frm::Voucher)->setText(QStringLiteral("25"));
                d.check(Thunhejz_jz_frm::Cash)->setChecked(true);
                d.amountBox(Thunhejz_jz_frm::Cash)->setText(QStringLiteral("25"));
            }
        };
        // The "no card" case opens the screen on the seeded member who has no card kind.
        Screen sc = openScreen(t.db(), setup == u"no card" ? s.noCard : s.member, script);
        scan(*sc.form, QStringLiteral("6901"));
        // Three scans make 150 against a balance of 100.
        if (setup == u"three shampoo") {
            scan(*sc.form, QStringLiteral("6901"));
            scan(*sc.form, QStringLiteral("6901"));
        }
        if (setup == u"huge amount")
            box(*sc.form, "edtjine")->setText(QStringLiteral("99999999999999999999"));
        // Sets quantity 0 directly in the draft, skipping the line dialog's own check.
        if (setup == u"quantity 0")
            sc.form->draft().lines[0].quantity = test::q(0);
        sc.form->setPaymentKind(kind);
        sc.form->okClicked();
        // On failure, every message the prompter showed is printed.
        QVERIFY2(prompts.shown.contains(message), qPrintable(prompts.shown.join(u'|')));
        QVERIFY(!sc.form->isCommitted());
        QCOMPARE(sales(t.db()), 0);
        // A refusal changes neither the member nor the draft, and the result stays Rejected, so OK
        // can be pressed again.
        QCOMPARE(balanceOf(t.db(), s.member), m("100"));
        QCOMPARE(sc.form->draft().lines.size(), 1); // the screen stays as it was, OK usable again
        QCOMPARE(sc.form->result(), int(QDialog::Rejected));
        QVERIFY(sc.printedCopies.isEmpty());
    }

    void passwordGuardsTheCard_data()
    {
        // The plain row stores 1234 without hashing.
        QTest::addColumn<bool>("legacyPlain");
        QTest::newRow("hashed") << false;
        QTest::newRow("plain from an older database") << true;
    }
    void passwordGuardsTheCard()
    {
        QFETCH(bool, legacyPlain);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        exec(t.db(), QStringLiteral("UPDATE hy SET mm = :mm WHERE id = :id"),
             {{":mm", legacyPlain ? QStringLiteral("1234") : PasswordHasher::hash(QStringLiteral("1234"))}, {":id", s.member}});
        Script script;
        script.password = QStringLiteral("1234");
        Screen sc = openScreen(t.db(), s.member, script);
        scan(*sc.form, QStringLiteral("6902"));
        sc.form->okClicked();
        // Only the password dialog opens; with the right password the card pays 19.50, so 100 -
        // 19.50 leaves 80.5.
        QCOMPARE(script.opened, QStringList{QStringLiteral("hy_pass_frm")});
        QVERIFY(sc.form->isCommitted());
        QCOMPARE(balanceOf(t.db(), s.member), m("80.5"));
        const QString stored = ScalarText(t.db(), QStringLiteral("SELECT mm FROM hy WHERE id = :id"), {{":id", s.member}});
        // The stored value is a hash in both cases, so a plain password is replaced when it is
        // checked.
        QVERIFY(PasswordHasher::isHash(stored));
    }

    void mixedPaymentBooksEachPart()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        Script script;
        script.creditNumber = QStringLiteral("6222021234567890");
        // The parts add up to 20 + 10 + 10 + 5 + 10 = 55 against 50 owed.
        script.mixed = [](Thunhejz_jz_frm &d) {
            d.check(Thunhejz_jz_frm::Card)->setChecked(true);
            d.amountBox(Thunhejz_jz_frm::Card)->setText(QStringLiteral("20"));
            d.check(Thunhejz_jz_frm::Voucher)->setChecked(true);
            d.amountBox(Thunhejz_jz_frm::Voucher)->setText(QStringLiteral("10"));
            d.check(Thunhejz_jz_frm::Credit)->setChecked(true);
            d.amountBox(Thunhejz_jz_frm::Credit)->setText(QStringLiteral("10"));
            d.check(Thunhejz_jz_frm::Custom1)->setChecked(true);
            d.amountBox(Thunhejz_jz_frm::Custom1)->setText(QStringLiteral("5"));
            // The change comes out of the cash part.
            d.check(Thunhejz_jz_frm::Cash)->setChecked(true);
            d.amountBox(Thunhejz_jz_frm::Cash)->setText(QStringLiteral("10"));
        };
        Screen sc = openScreen(t.db(), s.member, script);
        scan(*sc.form, QStringLiteral("6901"));
        sc.form->setPaymentKind(int(PaymentKind::Mixed));
        sc.form->okClicked();
        QVERIFY2(sc.form->isCommitted(), qPrintable(prompts.shown.join(u'|')));
        Query q(t.db(),
                QStringLiteral("SELECT jzlx, chuzhika, daijinequan, xinyongka, zdingyi1, zhaoling, yhkkh, bcye, scye, xianjine FROM xsjiezhang"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("联合结账"));
        QCOMPARE(Money::fromDb(q.value(1)), m("20"));
        QCOMPARE(Money::fromDb(q.value(2)), m("10"));
        QCOMPARE(Money::fromDb(q.value(3)), m("10"));
        QCOMPARE(Money::fromDb(q.value(4)), m("5"));
        // zhaoling is 55 - 50 = 5, while xianjine keeps the 10 entered.
        QCOMPARE(Money::fromDb(q.value(5)), m("5"));
        QCOMPARE(Money::fromDb(q.value(9)), m("10"));
        // Every digit of the credit number except the last four is replaced by '*'.
        QCOMPARE(q.value(6).toString(), QStringLiteral("************7890"));
        // bcye is the balance after the sale (100 - 20 = 80) and scye the balance before; the
        // member row agrees with both.
        QCOMPARE(Money::fromDb(q.value(7)), m("80"));
        QCOMPARE(Money::fromDb(q.value(8)), m("100"));
        const MemberRecord after = *memberById(t.db(), s.member);
        QCOMPARE(after.ye, m("80"));
        QCOMPARE(after.DaiJQ, m("10"));
    }

    void messageIsQueuedWithItsTemplate()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        IniStore &ini = t.module().settings();
        // Turns on the consumption message and sets a template with bracketed fields.
        ini.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("xf"), true);
        ini.writeString(QStringLiteral("SMSInfo"), QStringLiteral("xfinfo"), QStringLiteral("[会员姓名]本次消费[消费金额]元，卡内余额[会员余额]元"));
        Script script;
        Screen sc = openScreen(t.db(), s.member, script);
        scan(*sc.form, QStringLiteral("6902"));
        scan(*sc.form, QStringLiteral("6902"));
        scan(*sc.form, QStringLiteral("6902"));
        sc.form->okClicked();
        QVERIFY(sc.form->isCommitted());
        Query q(t.db(), QStringLiteral("SELECT shouji, info, flag FROM sendSMS"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("13800000000"));
        // Three 6902 at 19.50 make 58.5, leaving 100 - 58.5 = 41.5; the fields are filled without
        // trailing zeros, and the single row waits as 未发.
        QCOMPARE(q.value(1).toString(), QStringLiteral("张三本次消费58.5元，卡内余额41.5元"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("未发"));
        QVERIFY(!q.next());
        // With no copy count typed, one receipt is printed.
        QCOMPARE(sc.printedCopies, QList<int>{1});
    }

    // Each row holds the print setting, the text in edt1, the copies the fake printer received,
    // and the count saved under 打印/打印份数.
    void receiptCopies_data()
    {
        QTest::addColumn<bool>("print");
        QTest::addColumn<QString>("copies");
        QTest::addColumn<QList<int>>("printed");
        QTest::addColumn<int>("stored");
        QTest::newRow("three copies") << true << "3" << QList<int>{3} << 3;
        QTest::newRow("no copies") << true << "0" << QList<int>{} << 0;
        // Empty text counts as 1 copy and 0 prints nothing; with printing off, the typed 2 is
        // still saved.
        QTest::newRow("not a number") << true << "" << QList<int>{1} << 1;
        QTest::newRow("printing switched off") << false << "2" << QList<int>{} << 2;
    }
    void receiptCopies()
    {
        QFETCH(bool, print);
        QFETCH(QString, copies);
        QFETCH(QList<int>, printed);
        QFETCH(int, stored);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        t.module().settings().writeBool(QStringLiteral("option"), QStringLiteral("xsprint"), print);
        Script script;
        Screen sc = openScreen(t.db(), s.member, script);
        box(*sc.form, "edt1")->setText(copies);
        scan(*sc.form, QStringLiteral("6902"));
        sc.form->okClicked();
        QVERIFY(sc.form->isCommitted());
        QCOMPARE(sc.printedCopies, printed);
        QCOMPARE(t.module().settings().readInteger(QStringLiteral("打印"), QStringLiteral("打印份数"), -1), stored);
    }

    // After a refusal for an old balance the screen shows the member's balance as it is now.
    void refusedCardShowsTheBalanceAsItIs()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        Script script;
        Screen sc = openScreen(t.db(), s.member, script);
        scan(*sc.form, QStringLiteral("6901"));
        // The screen loaded a balance of 100; it is now lowered underneath it to 30, below the 50
        // owed.
        exec(t.db(), QStringLiteral("UPDATE hy SET ye = :ye WHERE id = :id"), {{":ye", m("30").toDb()}, {":id", s.member}}); // spent elsewhere
        sc.form->okClicked();
        QCOMPARE(prompts.last(), QStringLiteral("卡内剩余金额不足，请选择联合结账"));
        QCOMPARE(sales(t.db()), 0);
        // The refusal reloads the balance into both edtye and BalanceCur.
        QCOMPARE(box(*sc.form, "edtye")->text(), QStringLiteral("30.00"));
        QCOMPARE(sc.form->BalanceCur, m("30"));
        // The same sale by cash goes through.
        script.received = QStringLiteral("50");
        sc.form->setPaymentKind(int(PaymentKind::Cash));
        sc.form->okClicked();
        QVERIFY(sc.form->isCommitted());
        // A cash payment leaves the card balance at 30.
        QCOMPARE(balanceOf(t.db(), s.member), m("30"));
    }

    // The receipt goes to a PDF when its printer is not installed; the text read back holds the sale.
    void receiptIsRenderedWithItsVariables()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // QFINDTESTDATA gives an empty path when the template is not found.
        const QString shipped = QFINDTESTDATA("../../report/提货单.html");
        QVERIFY(!shipped.isEmpty());
        // The real printing reads the template from the test directory's report folder; the
        // template-missing case above shows the error when it is absent.
        QVERIFY(QFile::copy(shipped, t.path(QStringLiteral("report/提货单.html"))));
        // A printer name that is not installed makes the real printing write a PDF under print/.
        t.module().settings().writeString(QStringLiteral("option"), QStringLiteral("pos_setting"), QStringLiteral("没有装的打印机"));
        t.module().BranchName = QStringLiteral("美发总店");
        Script script;
        Screen sc = openScreen(t.db(), s.member, script);
        // Removes the fake so the real printing runs; statusSink collects the status texts.
        sc.form->receiptPrinter = nullptr;
        sc.form->statusSink = [&](const QString &text) { sc.statuses << text; };
        box(*sc.form, "edt1")->setText(QStringLiteral("2"));
        scan(*sc.form, QStringLiteral("6902"));
        scan(*sc.form, QStringLiteral("6902"));
        scan(*sc.form, QStringLiteral("6902"));
        sc.form->okClicked();
        QVERIFY(sc.form->isCommitted());
        // The copy count of 2 is saved even though the output went to a PDF.
        QCOMPARE(t.module().settings().readInteger(QStringLiteral("打印"), QStringLiteral("打印份数"), 1), 2);
        const QStringList pdfs = QDir(t.path(QStringLiteral("print"))).entryList({QStringLiteral("*.pdf")});
        QCOMPARE(pdfs.size(), 1);
        QVERIFY(sc.statuses.join(u'|').contains(QStringLiteral("已保存为")));
        QProcess p;
        // The external pdftotext tool writes the PDF's text to stdout; the test waits up to 20
        // seconds for it.
        p.start(QStringLiteral("pdftotext"), {t.path(QStringLiteral("print/") + pdfs[0]), QStringLiteral("-")});
        QVERIFY(p.waitForFinished(20000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // Branch, member, card number, product, amount 58.50, balance after 41.50, balance before
        // 100.00 and the payment kind.
        for (const char *expected : {"美发总店", "张三", "000000000000123", "护发素", "58.50", "41.50", "100.00", "会员卡结账"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }

    void staffLinkedToTheOperatorIsChosenAndLocked()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // An unlinked staff member is added first, so the linked one is not simply the first
        // entry.
        insertReturningId(t.db(), QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('赵六')"));
        const qint64 linked = insertReturningId(t.db(), QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('钱七')"));
        // Links the current operator's log row to 钱七.
        exec(t.db(), QStringLiteral("UPDATE log SET ywyid = :z WHERE id = :id"), {{":z", linked}, {":id", CurrentOperator()->OperatorId}});
        Script script;
        Screen sc = openScreen(t.db(), s.member, script);
        auto *staff = sc.form->findChild<QComboBox *>(QStringLiteral("cbbJingBR"));
        QCOMPARE(staff->currentText(), QStringLiteral("钱七"));
        // The linked staff member is preselected and the combo is disabled.
        QVERIFY(!staff->isEnabled());
        scan(*sc.form, QStringLiteral("8801"));
        // The sale row carries the linked staff member's id as zyid.
        sc.form->setPaymentKind(int(PaymentKind::CreditCard));
        sc.form->okClicked();
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT zyid FROM xs")), linked);
        // A service changes no stock.
        QCOMPARE(test::stockOf(t.db(), s.haircut), Quantity());
    }

    void editedLineKeepsAQuantityAboveZero()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        Script script;
        QString quantity = QStringLiteral("0");
        // Sets the quantity text and recomputes before the runner accepts; quantity is read by
        // reference, so the second editLine uses 2.
        script.lineDialog = [&](QDialog &d) {
            d.findChild<QLineEdit *>(QStringLiteral("edtshuliang"))->setText(quantity);
            static_cast<Txs_xz_frm &>(d).recomputeAmount();
        };
        Screen sc = openScreen(t.db(), s.member, script);
        scan(*sc.form, QStringLiteral("6901"));
        sc.form->editLine();
        // Zero is refused and the line keeps quantity 1.
        QCOMPARE(prompts.last(), QStringLiteral("数量填写不正确，请填写大于0的数字"));
        QCOMPARE(sc.form->draft().lines[0].quantity, test::q(1.0));
        quantity = QStringLiteral("2");
        sc.form->editLine();
        QCOMPARE(sc.form->draft().lines[0].quantity, test::q(2.0));
        // 2 × 50 = 100.00; deleting the only line takes the amount down to 0.00.
        QCOMPARE(box(*sc.form, "edtjine")->text(), QStringLiteral("100.00"));
        sc.form->deleteLine();
        QVERIFY(sc.form->draft().lines.isEmpty());
        QCOMPARE(box(*sc.form, "edtjine")->text(), QStringLiteral("0.00"));
    }

    void handOverFromTheMainWindow()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // The member holds grade VIP while the DJJF row is keyed 'vip'; its XFDX of 2000000 and
        // XFZK of 9500 are shown below as 满200 and 0.95.
        exec(t.db(), QStringLiteral("UPDATE hy SET CardDJ = 'VIP', bkriqi = '2026-01-02 00:00:00' WHERE id = :id"), {{":id", s.member}});
        exec(t.db(), QStringLiteral("INSERT INTO DJJF (HYDJ, JFXX, JFSX, XFDX, XFZK) VALUES ('vip', 0, -10000, 2000000, 9500)"));
        TMainForm_frm w;
        QVERIFY(w.commands().isAvailable(QStringLiteral("会员消费(F2)")));
        w.findChild<QLineEdit *>(QStringLiteral("sEdit1"))->setText(QStringLiteral("000000000000123"));
        // Looks up the member whose card number is typed in sEdit1.
        w.lookup();
        QStringList seen;
        // The global runner reads what the screen shows and returns Rejected; it is cleared after
        // each use so nothing later runs this lambda.
        saleScreenRunner() = [&](QDialog &d) {
            auto &f = static_cast<Txs_xs_frm &>(d);
            seen << f.findChild<QLineEdit *>(QStringLiteral("edthycardno"))->text()
                 << f.findChild<QLineEdit *>(QStringLiteral("edthycardno"))->property("hint").toString()
                 << f.findChild<QLineEdit *>(QStringLiteral("edthymingcheng"))->property("hint").toString()
                 << f.findChild<QLineEdit *>(QStringLiteral("edthybkriqi"))->text() << f.findChild<QLineEdit *>(QStringLiteral("edtye"))->text()
                 << f.findChild<QLineEdit *>(QStringLiteral("edtHYDJ"))->text() << f.findChild<QLineEdit *>(QStringLiteral("edtXFGZ"))->text()
                 << f.findChild<QLineEdit *>(QStringLiteral("edtdianhua"))->text();
            return int(QDialog::Rejected);
        };
        QVERIFY(w.commands().run(QStringLiteral("会员消费(F2)")));
        saleScreenRunner() = nullptr;
        // Expected values: the card number, the card box's hint holding s.silver, the name box's
        // hint holding the member id, the card date without its time, the balance, the grade, the
        // grade's rule and the phone.
        QCOMPARE(seen, (QStringList{"000000000000123", QString::number(s.silver), QString::number(s.member), "2026-01-02", "100.00", "VIP",
                                    "最低消费满200打0.95折", "13800000000"}));
        // The global GradeDiscountRate takes the grade row's 9500 units.
        QCOMPARE(GradeDiscountRate, Rate::fromUnits(9500));

        // A stopped card never reaches the screen.
        exec(t.db(), QStringLiteral("UPDATE hy SET sfyinchang = 2 WHERE id = :id"), {{":id", s.member}});
        // The lookup reloads the member, now stopped by sfyinchang 2, before the command runs.
        w.lookup();
        bool opened = false;
        saleScreenRunner() = [&](QDialog &) {
            opened = true;
            return int(QDialog::Rejected);
        };
        w.commands().run(QStringLiteral("会员消费(F2)"));
        saleScreenRunner() = nullptr;
        QVERIFY(!opened);
        QCOMPARE(prompts.last(), QStringLiteral("该会员卡暂停使用，不能进行操作"));
    }

    // F5 in the barcode box opens the drawer whatever the cash box setting says; "保存布局" keeps the grid's
    // columns under the screen's name.
    void drawerKeyAndLayout()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        const QString drawer = t.path(QStringLiteral("drawer"));
        QFile(drawer).open(QIODevice::WriteOnly);
        // The drawer setting is off, and its port is a file in the test directory.
        t.module().settings().writeBool(QStringLiteral("CashBoxSetting"), QStringLiteral("Avaiable"), false);
        t.module().settings().writeString(QStringLiteral("CashBoxSetting"), QStringLiteral("Port"), drawer);
        Script script;
        Screen sc = openScreen(t.db(), s.member, script);
        QTest::keyClick(box(*sc.form, "edttiaoma"), Qt::Key_F5);
        // QTRY_COMPARE keeps the event loop running until the file holds the five bytes written
        // for F5, or the timeout is reached.
        QTRY_COMPARE(QFileInfo(drawer).size(), qint64(5));
        QVERIFY(sc.form->saveLayout());
        QCOMPARE(prompts.last(), QStringLiteral("列状态保存成功!"));
        // The layout is written to data/config.ini under section xs_xs_frm, key state.
        IniStore layout(t.path(QStringLiteral("data/config.ini")));
        QVERIFY(!layout.readString(QStringLiteral("xs_xs_frm"), QStringLiteral("state")).isEmpty());
    }

    // Escape on a screen with lines asks before it drops them; on an empty screen it closes. The picker has
    // a visible button and its key.
    void escapeAsksWithLinesAndThePickerHasAButton()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        Script script;
        Screen sc = openScreen(t.db(), s.member, script);
        sc.form->show();
        // The picker button must be visible and carry F3 as its shortcut.
        auto *add = sc.form->findChild<QPushButton *>(QStringLiteral("btnAddLines"));
        QVERIFY(add && add->isVisible());
        QCOMPARE(add->shortcut(), QKeySequence(Qt::Key_F3));
        scan(*sc.form, QStringLiteral("6901"));
        QTest::keyClick(sc.form.get(), Qt::Key_Escape); // the question answers No
        QCOMPARE(prompts.questions.size(), 1);
        QVERIFY(sc.form->isVisible());
        QCOMPARE(sc.form->draft().lines.size(), 1);
        // With Yes, the second Escape closes the screen as Rejected without writing a sale.
        prompts.answer(Prompter::Answer::Yes);
        QTest::keyClick(sc.form.get(), Qt::Key_Escape);
        QVERIFY(!sc.form->isVisible());
        QCOMPARE(sc.form->result(), int(QDialog::Rejected));
        QCOMPARE(sales(t.db()), 0);

        Screen empty = openScreen(t.db(), s.member, script);
        empty.form->show();
        QTest::keyClick(empty.form.get(), Qt::Key_Escape);
        QVERIFY(!empty.form->isVisible());
        // The empty screen closes without asking, so the count of 2 is the first screen's two
        // questions.
        QCOMPARE(prompts.questions.size(), 2);
    }

    // The desk's commands that ask for the member's password, and the member list's card replacement, use the
    // windows this unit gives them.
    void passwordPromptAndCardReplacementForOtherScreens()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // The member's password is stored hashed as 1234.
        exec(t.db(), QStringLiteral("UPDATE hy SET mm = :mm WHERE id = :id"),
             {{":mm", PasswordHasher::hash(QStringLiteral("1234"))}, {":id", s.member}});
        TMainForm_frm w;
        w.findChild<QLineEdit *>(QStringLiteral("sEdit1"))->setText(QStringLiteral("000000000000123"));
        w.lookup();
        QString typed;
        // One runner serves every dialog: the password prompt gets typed, buka_frm gets card N900,
        // and all of them are accepted.
        saleScreenRunner() = [&](QDialog &d) {
            if (d.objectName() == u"hy_pass_frm")
                d.findChild<QLineEdit *>(QStringLiteral("edtmm"))->setText(typed);
            if (d.objectName() == u"buka_frm")
                d.findChild<QLineEdit *>(QStringLiteral("edtcardno"))->setText(QStringLiteral("N900"));
            d.accept();
            return d.result();
        };
        int opened = 0;
        typed = QStringLiteral("0000");
        // With both flags true, the password is asked before the callback; the wrong 0000 never
        // reaches the callback.
        w.handOver(true, true, [&](const MemberRecord &) {
            ++opened;
            return false;
        });
        QCOMPARE(opened, 0);
        QCOMPARE(prompts.last(), QStringLiteral("密码不正确，请重新输入"));
        typed = QStringLiteral("1234");
        // The right password reaches the callback exactly once.
        w.handOver(true, true, [&](const MemberRecord &) {
            ++opened;
            return false;
        });
        QCOMPARE(opened, 1);

        // Both replacement targets must be registered before one is opened.
        QVERIFY(hasMemberTarget(MemberTarget::CardReplacement));
        QVERIFY(hasMemberTarget(MemberTarget::ReplacementRecords));
        MemberHandOver h;
        h.member = *memberById(t.db(), s.member);
        // Opened with no parent window: the runner enters N900, and the member's card number and
        // password are rewritten.
        QVERIFY(openMemberTarget(MemberTarget::CardReplacement, nullptr, h));
        saleScreenRunner() = nullptr;
        QCOMPARE(memberById(t.db(), s.member)->cardno, QStringLiteral("N900"));
        QVERIFY(memberById(t.db(), s.member)->mm.isEmpty()); // both password boxes were left empty
    }

    // Paying by member card takes the card-checkout factor off the technician's commission, any other
    // payment leaves it whole; switching back and forth never drifts.
    void commissionFollowsThePayment()
    {
        test::TestDatabase t;
        // Both commission settings are put on the module before the shop is seeded.
        t.module().CardCheckoutCommission = QStringLiteral("1");
        t.module().TopUpCommission = Rate::fromUnits(10 * Rate::kScale);
        const test::SaleShop s = test::seedSaleShop(t.db());
        Script script;
        Screen sc = openScreen(t.db(), s.member, script);
        scan(*sc.form, QStringLiteral("6901"));
        // Gives the technician a commission of 10 on the first line.
        sc.form->draft().lines[0].staff[Technician] = {s.staff, QStringLiteral("王五"), m("10")};
        QLineEdit *commission = box(*sc.form, "edtzytc");
        // Three round trips: every card payment shows 9.00 and every cash payment 10.00, so a
        // reduction stacked on an earlier one would show on the second round.
        for (int round = 0; round < 3; ++round) {
            sc.form->setPaymentKind(int(PaymentKind::MemberCard));
            QCOMPARE(commission->text(), QStringLiteral("9.00"));
            sc.form->setPaymentKind(int(PaymentKind::Cash));
            QCOMPARE(commission->text(), QStringLiteral("10.00"));
        }
    }
};

QTEST_MAIN(TestMemberSale)
#include "tst_membersale.moc"
