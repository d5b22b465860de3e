/*
 * Drives the quick-sale page against a seeded shop: finding the customer, adding lines by barcode
 * through the line dialog, the amount as shown and typed, and checkout with its payment dialog,
 * faults, receipt and cash drawer. It also covers temporary customers and the simulated card
 * reader. open builds the page, answers every modal dialog from a Script, and sends every receipt
 * to a stub that counts calls and can be made to fail. Tests change the Script between steps to
 * steer the next dialog, then read the outcome from the page's state and from the xs, xsjiezhang
 * and hy tables.
 */
#include "core/datamodule.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/ui/application.h"
#include "members/memberdesk.h"
#include "members/memberrules.h"
#include "platform/cardreader/cardimage.h"
#include "sales/ui/ksxs_frm.h"
#include "support/saleshop.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace hy;

namespace {

// Builds a Money from a literal used in the expected values.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Counts sale rows; each booked checkout is expected to add one.
qint64 sales(Database &db) { return ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM xs")); }

// Holds the answers for the page's dialogs. Tests edit these fields between steps, because the
// runner reads them at the moment each dialog opens.
struct Script {
    // Text typed into the received box of the xianjinejz_frm dialog.
    QString received;
    // When set, the hy_tempadd_frm dialog is rejected instead of accepted.
    bool cancelTemp = false;
    // Sets the line dialog's 累计 box. When it is cleared, scanning a product already on the page
    // adds a separate line.
    bool accumulate = true;
    // Quantity typed into the line dialog; when empty, the dialog keeps its own value.
    QString quantity;
    // Object names of every dialog opened, in order, so tests can tell which payment dialog
    // checkout used.
    QStringList opened;
};

// Holds the page plus the printer stub's state. The stub captures the Page by reference, so a Page
// must not move while its page exists.
struct Page {
    std::unique_ptr<Tksxs_frm> page;
    // When true, the stub reports a failed print.
    bool printerFails = false;
    // Number of receipts sent to the stub, whether they failed or not.
    int printed = 0;
};

// The runner captures s by reference and the printer stub captures p, so both must outlive the
// page. The page is shown so the focus and keyboard tests act on real widgets.
void open(Page &p, Database &db, Script &s)
{
    p.page = std::make_unique<Tksxs_frm>(db);
    // Records each dialog, fills it according to its object name, then accepts it. The one
    // exception is the temporary-customer dialog while cancelTemp is set.
    p.page->dialogRunner = [&s](QDialog &d) {
        s.opened << d.objectName();
        if (d.objectName() == u"xianjinejz_frm")
            d.findChild<QLineEdit *>(QStringLiteral("sEdit1"))->setText(s.received);
        if (d.objectName() == u"hy_tempadd_frm" && s.cancelTemp) {
            d.reject();
            return d.result();
        }
        if (d.objectName() == u"xs_xz_frm") {
            d.findChild<QCheckBox *>(QStringLiteral("chbLeiJ"))->setChecked(s.accumulate);
            if (!s.quantity.isEmpty())
                d.findChild<QLineEdit *>(QStringLiteral("edtshuliang"))->setText(s.quantity);
        }
        d.accept();
        return d.result();
    };
    p.page->receiptPrinter = [&p](const QString &, const ReportData &, int) {
        ++p.printed;
        PrintOutcome o;
        o.status = p.printerFails ? PrintStatus::Failed : PrintStatus::Printed;
        // The error text is set on every call but only matters when the status is Failed.
        o.error = QStringLiteral("纸用完了");
        return o;
    };
    p.page->show();
}

void find(Tksxs_frm &page, const QString &text)
{
    // Puts the text in the customer box as is, then calls search() directly instead of sending a
    // key.
    page.findChild<QLineEdit *>(QStringLiteral("edt_hyk"))->setText(text);
    page.search();
}

void scan(Tksxs_frm &page, const QString &code)
{
    // The code is set without trimming, so a test can pass a padded barcode.
    page.findChild<QLineEdit *>(QStringLiteral("edt_tiaoma"))->setText(code);
    page.scanBarcode();
}

// An SLE4442 card holding the number, in the simulated reader on com1.
void insertCard(test::TestDatabase &t, const QByteArray &number)
{
    // Points the reader at a readers folder inside the test directory and turns IC cards on. It
    // sets mm to 010203, the same bytes the blank card is made with below.
    IniStore &ini = t.module().settings();
    ini.writeString(QStringLiteral("CardReader"), QStringLiteral("simdir"), QStringLiteral("readers"));
    ini.writeBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), true);
    ini.writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("010203"));
    QVERIFY(QDir().mkpath(t.path(QStringLiteral("readers/com1"))));
    CardImage card = CardImage::blankSle4442(QByteArray::fromHex("010203"));
    // Writes the number into the card's memory at offset 32, then saves the card where the com1
    // reader looks for it.
    card.memory.replace(32, number.size(), number);
    QVERIFY(card.save(t.path(QStringLiteral("readers/com1/card.txt"))));
}

} // namespace

// The quick-sale page: the customer, lines by barcode, 金额 as shown and typed, the checkout through the
// engine with the page empty before the receipt, and the card read.
class TestQuickSalePage : public QObject {
    Q_OBJECT
private slots:
    // The program's keyboard flow: Tab leaves the description box, Enter presses a focused button.
    void initTestCase() { Application::installLook(); }
    // Resets AutoUpgradeCardKind to false before each test, so no earlier test can leave it on.
    void init() { AutoUpgradeCardKind = false; }

    // A checkout whose commit stays unknown leaves the page empty, so the same lines are not booked again; one
    // that surely failed keeps them for another try. The text is the failure's own.
    void failedCheckout_data()
    {
        QTest::addColumn<InjectedFault>("fault");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("linesLeft");
        QTest::addColumn<qint64>("stored");
        // Each row gives the message shown, the lines left on the page and the sales stored. Only
        // ServerGone, whose commit may have gone through, leaves one stored sale and an empty
        // page.
        QTest::newRow("busy") << InjectedFault::Conflict << QStringLiteral("其他收银台正在同时修改相同的数据，操作没有保存，请重试") << 1
                              << qint64(0);
        QTest::newRow("unreachable") << InjectedFault::ConnectionLost
                                     << QStringLiteral("无法连接到数据库服务器，操作没有保存，请检查网络和服务器后重试") << 1 << qint64(0);
        QTest::newRow("commit unknown") << InjectedFault::ServerGone
                                        << QStringLiteral("与数据库服务器的连接在保存时中断，无法确认操作是否已保存，请查看记录后再操作") << 0
                                        << qint64(1);
        QTest::newRow("other") << InjectedFault::Other << QStringLiteral("添加失败") << 1 << qint64(0);
    }

    void failedCheckout()
    {
        QFETCH(InjectedFault, fault);
        QFETCH(QString, shown);
        QFETCH(int, linesLeft);
        QFETCH(qint64, stored);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        test::seedSaleShop(t.db());
        // Zero patience makes a conflict fail at once instead of retrying. The 3000 ms value is
        // set back below.
        setConflictPatienceMs(0);
        Script script;
        script.received = QStringLiteral("100");
        Page p;
        open(p, t.db(), script);
        find(*p.page, QStringLiteral("张三"));
        scan(*p.page, QStringLiteral("6901"));
        prompts.clear();
        // Each try meets the fault; after an unknown commit there is no further try.
        setFaultHook([fault] { return fault; });
        QTest::mouseClick(p.page->findChild<QAbstractButton *>(QStringLiteral("btnCheckout")), Qt::LeftButton);
        setFaultHook({});
        setConflictPatienceMs(3000);
        QCOMPARE(prompts.shown, QStringList{shown});
        QCOMPARE(sales(t.db()), stored);
        QCOMPARE(int(p.page->state().draft().lines.size()), linesLeft);
        // Checks out again with no fault. Kept lines are booked exactly once; an emptied page has
        // no customer, so nothing new is stored.
        QTest::mouseClick(p.page->findChild<QAbstractButton *>(QStringLiteral("btnCheckout")), Qt::LeftButton);
        if (linesLeft == 0) {
            QVERIFY(!p.page->state().hasCustomer()); // the page starts again empty
            QCOMPARE(sales(t.db()), stored);
        } else {
            QCOMPARE(sales(t.db()), qint64(1)); // the fault gone, the kept lines are booked once
        }
    }

    void amountAsShownIsCharged()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // Sets both prices of s.shampoo to 123.45 and raises its stock so ten units fit. 10 ×
        // 123.45 = 1234.5, shown as 1,234.5 with a thousands separator.
        exec(t.db(), QStringLiteral("UPDATE sp SET xsjia = :p, hyjia = :p, shuliang = 10000000 WHERE id = :id"),
             {{":p", m("123.45").toDb()}, {":id", s.shampoo}});
        Script script;
        script.received = QStringLiteral("2000");
        Page p;
        open(p, t.db(), script);
        // Checks out with no customer yet. Only after a customer is found does checkout give the
        // no-lines message.
        p.page->checkout();
        find(*p.page, QStringLiteral("张三"));
        QVERIFY(p.page->state().hasCustomer());
        p.page->checkout();
        QCOMPARE(prompts.last(), QStringLiteral("没有消费明细！"));
        script.quantity = QStringLiteral("10");
        scan(*p.page, QStringLiteral("6901"));
        auto *amount = p.page->findChild<QLineEdit *>(QStringLiteral("edtjine"));
        QCOMPARE(amount->text(), QStringLiteral("1,234.5"));
        // "累计" cleared: the same product again gives a second line.
        script.accumulate = false;
        script.quantity = QStringLiteral("1");
        // The padded code finds the same product as the plain one, and with 累计 off each scan adds
        // a line. 6901 plus two 6902 lines gives 3.
        scan(*p.page, QStringLiteral(" 6902 "));
        scan(*p.page, QStringLiteral("6902"));
        QCOMPARE(p.page->state().draft().lines.size(), 3);
        scan(*p.page, QStringLiteral("0000"));
        QCOMPARE(prompts.last(), QStringLiteral("不存在该条码的商品记录，或该条码商品有多条"));
        p.page->editLine(2);
        QCOMPARE(p.page->state().draft().lines.size(), 4);
        // Cuts the draft back to its first line by hand. linesChanged must follow so the page
        // picks up the edit before checkout.
        p.page->state().draft().lines.resize(1);
        p.page->state().linesChanged();
        p.page->checkout();
        QCOMPARE(sales(t.db()), 1);
        QCOMPARE(Money::fromDb(ScalarInteger(t.db(), QStringLiteral("SELECT jine FROM xs"))), m("1234.5"));
        // Change is the 2000 received minus 1234.5, which is 765.5.
        QCOMPARE(Money::fromDb(ScalarInteger(t.db(), QStringLiteral("SELECT zhaoling FROM xsjiezhang"))), m("765.5"));
    }

    // A sale is finished from the keyboard: Tab walks from the barcode box past the grids and the
    // description to the payment choice and "结  账", and the key shown on its caption checks out.
    void checkoutByKeyboard()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        test::seedSaleShop(t.db());
        Script script;
        script.received = QStringLiteral("100");
        Page p;
        open(p, t.db(), script);
        QApplication::setActiveWindow(p.page.get());
        QVERIFY(QTest::qWaitForWindowActive(p.page.get()));
        auto *button = p.page->findChild<QAbstractButton *>(QStringLiteral("btnCheckout"));
        QVERIFY(button->text().contains(u"F9"));
        QVERIFY(!button->isEnabled()); // no customer: the sale area, and its key, rest
        find(*p.page, QStringLiteral("张三"));
        scan(*p.page, QStringLiteral("6901"));
        QWidget *barcode = p.page->findChild<QWidget *>(QStringLiteral("edt_tiaoma"));
        barcode->setFocus();
        QStringList stops;
        // Presses Tab at most 20 times. On the empty list stops.value(-1) gives an empty string,
        // so the loop starts.
        for (int i = 0; i < 20 && stops.value(stops.size() - 1) != u"btnCheckout"; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget()->objectName();
        }
        const bool payment = std::any_of(stops.begin(), stops.end(), [](const QString &n) { return n.startsWith(u"rbJieZhang"); });
        QVERIFY2(payment && stops.last() == u"btnCheckout", qPrintable(stops.join(u' ')));
        // The points box is read-only and must never take Tab focus.
        QVERIFY2(!stops.contains(QStringLiteral("edtjifen")), qPrintable(stops.join(u' '))); // read-only
        // The key presses the button the way a click does (shown pressed for a moment, then released).
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        barcode->setFocus(); // scanned, then the key
        QTest::keyClick(barcode, Qt::Key_F9);
        // wait() runs the event loop, because the key shows the button pressed before clicked is
        // emitted.
        QVERIFY(clicked.wait());
        QCOMPARE(script.opened.last(), QStringLiteral("xianjinejz_frm")); // Tab left 现金结账 chosen
        QCOMPARE(sales(t.db()), 1);
        // The scanned 6901 line comes to 50, paid in cash from the 100 received.
        QCOMPARE(Money::fromDb(ScalarInteger(t.db(), QStringLiteral("SELECT jine FROM xs"))), m("50"));
    }

    void typedAmount()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        Script script;
        script.received = QStringLiteral("100");
        Page p;
        open(p, t.db(), script);
        find(*p.page, QStringLiteral("张三"));
        scan(*p.page, QStringLiteral("6901"));
        auto *amount = p.page->findChild<QLineEdit *>(QStringLiteral("edtjine"));
        // Text that is not a number is refused with a message, and no sale is booked.
        amount->setText(QStringLiteral("abc"));
        p.page->checkout();
        QCOMPARE(prompts.last(), QStringLiteral("金额填写不正确，请填写正确的金额"));
        QCOMPARE(sales(t.db()), 0);
        amount->setText(QStringLiteral("45"));
        p.page->checkout();
        QCOMPARE(sales(t.db()), 1);
        // The difference between the line's 50 and the typed 45, which is 5, is stored in yhjine.
        QCOMPARE(Money::fromDb(ScalarInteger(t.db(), QStringLiteral("SELECT yhjine FROM xs"))), m("5"));
        Q_UNUSED(s);
    }

    void failingReceiptLeavesOneSaleAndNoDrawer()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // The drawer port is an empty file in the test folder; its size shows whether anything was
        // written to it.
        const QString drawer = t.path(QStringLiteral("drawer"));
        QFile(drawer).open(QIODevice::WriteOnly);
        t.module().settings().writeBool(QStringLiteral("CashBoxSetting"), QStringLiteral("Avaiable"), true);
        t.module().settings().writeString(QStringLiteral("CashBoxSetting"), QStringLiteral("Port"), drawer);
        Script script;
        script.received = QStringLiteral("100");
        Page p;
        p.printerFails = true;
        open(p, t.db(), script);
        find(*p.page, QStringLiteral("张三"));
        scan(*p.page, QStringLiteral("6901"));
        // The print fails, yet the sale is booked once, an error is shown and the page is cleared.
        // The next checkout therefore finds no lines.
        p.page->checkout();
        QCOMPARE(sales(t.db()), 1);
        QCOMPARE(p.printed, 1);
        QVERIFY(!prompts.errors.isEmpty());
        QVERIFY(!p.page->state().hasCustomer());
        p.page->checkout();
        QCOMPARE(prompts.last(), QStringLiteral("没有消费明细！"));
        QCOMPARE(sales(t.db()), 1);
        // With a working printer the drawer opens after the receipt: the failure above is what kept it shut.
        p.printerFails = false;
        find(*p.page, QStringLiteral("张三"));
        scan(*p.page, QStringLiteral("6901"));
        // The drawer file is still empty here, so the failed print sent it nothing.
        QCOMPARE(QFileInfo(drawer).size(), qint64(0));
        p.page->checkout();
        QCOMPARE(sales(t.db()), 2);
        // QTRY_COMPARE polls, because five bytes reach the drawer some time after the working
        // receipt.
        QTRY_COMPARE(QFileInfo(drawer).size(), qint64(5));
        Q_UNUSED(s);
    }

    void balanceLoweredAfterTheCustomerWasShown()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        Script script;
        Page p;
        open(p, t.db(), script);
        find(*p.page, QStringLiteral("张三"));
        scan(*p.page, QStringLiteral("6901"));
        p.page->findChild<QAbstractButton *>(QStringLiteral("rbJieZhang0"))->setChecked(true);
        // Lowers the balance in the table after the customer is already on screen; 20 * 10000 is
        // shown as 20.00.
        exec(t.db(), QStringLiteral("UPDATE hy SET ye = 20 * 10000 WHERE id = :id"), {{":id", s.member}});
        // With rbJieZhang0 chosen, checkout reads the balance again and refuses. The line stays on
        // the page and the shown balance is refreshed.
        p.page->checkout();
        QCOMPARE(prompts.last(), QStringLiteral("卡内剩余金额不足，请选择联合结账"));
        QCOMPARE(sales(t.db()), 0);
        QCOMPARE(p.page->state().draft().lines.size(), 1);
        QCOMPARE(p.page->findChild<QLabel *>(QStringLiteral("val_ye"))->text(), QStringLiteral("20.00"));
    }

    void cancelledTemporaryCustomerClearsThePage()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        test::seedSaleShop(t.db());
        Script script;
        Page p;
        open(p, t.db(), script);
        find(*p.page, QStringLiteral("张三"));
        scan(*p.page, QStringLiteral("6901"));
        // Cancelling the dialog empties the page and disables the sale panel, and no member row is
        // added.
        script.cancelTemp = true;
        const qint64 before = ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy"));
        p.page->addTemporaryCustomer();
        QVERIFY(!p.page->state().hasCustomer());
        QVERIFY(p.page->state().draft().lines.isEmpty());
        QVERIFY(!p.page->findChild<QWidget *>(QStringLiteral("pnlSale"))->isEnabled());
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")), before);
        script.cancelTemp = false;
        p.page->addTemporaryCustomer();
        QVERIFY(p.page->state().hasCustomer());
        // An accepted temporary customer has state 2, temppid 0 and a name starting with 临时客户.
        // TempXS stays empty and the page has no edtYuFJinE box.
        const MemberRecord c = p.page->state().customer();
        QCOMPARE(c.state, 2);
        QCOMPARE(c.temppid, 0);
        QVERIFY(c.mingcheng.startsWith(QStringLiteral("临时客户")));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM TempXS")), 0);
        QVERIFY(script.opened.contains(QStringLiteral("hy_tempadd_frm")));
        QVERIFY(!p.page->findChild<QLineEdit *>(QStringLiteral("edtYuFJinE")));
    }

    void cardReads()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // Adds a second member, 张四, with a different number, so searching for 张 matches more than
        // one member and opens the pick list.
        test::addSaleMember(t.db(), QStringLiteral("张四"), QStringLiteral("000000000000999"), QStringLiteral("银卡"), s.silver, Money(), Money(), 0,
                            {});
        insertCard(t, QByteArray("000000000000123"));
        Script script;
        Page p;
        open(p, t.db(), script);
        // A pick list open from an earlier search; the card's own member is shown, not the highlighted one.
        find(*p.page, QStringLiteral("张"));
        QVERIFY(p.page->pickListOpen());
        auto *box = p.page->findChild<QLineEdit *>(QStringLiteral("edt_hyk"));
        box->setFocus();
        // Down moves the highlight before R is pressed, so the result shows whether the
        // highlighted row or the card decides the customer.
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_R); // R reads the card with the contact reader on
        QVERIFY(!p.page->pickListOpen());
        QCOMPARE(box->text(), QStringLiteral("123")); // the number as issued, without the card's padding
        QCOMPARE(p.page->state().customer().mingcheng, QStringLiteral("张三"));
        QVERIFY(prompts.shown.isEmpty());
        // No card: the reader's message, nothing searched, the customer kept.
        QFile::remove(t.path(QStringLiteral("readers/com1/card.txt")));
        // F3 tries the reader again after the card file has been removed.
        QTest::keyClick(box, Qt::Key_F3);
        QVERIFY(!prompts.shown.isEmpty());
        QCOMPARE(p.page->state().customer().mingcheng, QStringLiteral("张三"));
    }
};

QTEST_MAIN(TestQuickSalePage)
#include "tst_quicksalepage.moc"
