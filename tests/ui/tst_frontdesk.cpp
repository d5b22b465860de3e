/*
 * Drives the front desk sale page Tmain_pos_frm against a seeded test database, with its
 * sub-dialogs filled in by a script instead of a user. Each test opens the page through open(),
 * which installs runnerFor's dialog runner and a counting receipt printer before loading the open
 * tickets; searchFor types into the search box and runs the search. A Script holds what the
 * sub-dialogs are filled with and collects the dialog names and amounts they show, so a test can
 * both steer and inspect a checkout. The ScriptedPrompter collects the messages and questions the
 * page raises and gives scripted answers, and the clock fixed in init keeps dated rows stable.
 */
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "members/memberdesk.h"
#include "members/memberrules.h"
#include "members/transfer.h"
#include "sales/productinfo.h"
#include "sales/ticketstore.h"
#include "sales/ui/main_pos_frm.h"
#include "sales/ui/mainposxs_xz_frm.h"
#include "support/counters.h"
#include "support/saleshop.h"
#include "support/quantities.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "support/transferelsewhere.h"
#include "../members/dbfault.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace hy;

namespace {

// Builds a Money from a decimal literal such as "4.5"; the parse result is dereferenced directly,
// so callers pass only valid amounts.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Runs a single-value SQL query, used below for COUNT(*) checks on the booking tables.
qint64 count(Database &db, const char *sql) { return ScalarInteger(db, QString::fromUtf8(sql)); }

// What the sub-dialogs are given when the page opens them.
struct Script {
    QString tempName = QStringLiteral("临时客户");
    // Typed into the walk-in dialog's edtYuFJinE field; the checkout test sets 50 and later finds
    // 50 stored as YuFJinE.
    QString advance;
    // Typed into the checkout's edtyhje field, after which editingFinished is emitted so the
    // window reacts as if the user had left the field.
    QString discount = QStringLiteral("0");
    int kind = 1; // 现金结账
    // Typed into the cash dialog; 300 received against 230 due leaves the 70 change checked in the
    // checkout test.
    QString received;
    // Runs inside the line dialog, before it is accepted, to set quantity and staff.
    std::function<void(QDialog &)> lineDialog;
    // Object names of the dialogs, in the order the runner received them.
    QStringList opened;
    QStringList shown; // the checkout's 应收 and 实收, the cash dialog's 消费金额, as the windows show them
    // When set, the checkout window is rejected before anything is filled in.
    bool cancelCheckout = false;
    std::function<void(QDialog &)> payment; // run in the payment window before its OK
};

// The runner captures s by reference, so the Script must outlive the page, and changes a test
// makes to it between calls take effect on the next dialog.
DialogRunner runnerFor(Script &s)
{
    return [&s](QDialog &d) {
        s.opened << d.objectName();
        const QString name = d.objectName();
        // The walk-in dialog gets the advance and sex index 1; the checkout test then expects the
        // new ticket's sex to be 女.
        if (name == u"hy_tempadd_frm") {
            d.findChild<QLineEdit *>(QStringLiteral("edtYuFJinE"))->setText(s.advance);
            d.findChild<QComboBox *>(QStringLiteral("cbbpersonsex"))->setCurrentIndex(1);
        } else if (name == u"pos_jz_frm") {
            // Rejecting returns at once, so neither the payment hook nor the discount runs.
            if (s.cancelCheckout) {
                d.reject();
                return d.result();
            }
            // The payment hook runs before discount and kind are set, so it sees the window as it
            // opened.
            if (s.payment)
                s.payment(d);
            auto *discount = d.findChild<QLineEdit *>(QStringLiteral("edtyhje"));
            discount->setText(s.discount);
            emit discount->editingFinished();
            d.findChild<QAbstractButton *>(QStringLiteral("rbJieZhang%1").arg(s.kind))->setChecked(true);
            // Read after the discount is applied, so with 300 due, 20 off and 50 advance this
            // records 300.00 and 230.00.
            s.shown << d.findChild<QLineEdit *>(QStringLiteral("edtysje"))->text() << d.findChild<QLineEdit *>(QStringLiteral("edtssje"))->text();
            d.accept(); // the payment is taken inside
            return d.result();
        } else if (name == u"xianjinejz_frm") {
            // The cash dialog's amount is recorded before the received amount is typed.
            s.shown << d.findChild<QLabel *>(QStringLiteral("lbljine"))->text();
            d.findChild<QLineEdit *>(QStringLiteral("sEdit1"))->setText(s.received);
        } else if (name == u"mainposxs_xz_frm") {
            if (s.lineDialog)
                s.lineDialog(d);
        }
        // Dialogs not handled above are accepted unchanged, as are the walk-in, cash and line
        // dialogs once filled.
        d.accept();
        return d.result();
    };
}

// Owns the page under test and the state of its stub receipt printer.
struct Page {
    std::unique_ptr<Tmain_pos_frm> page;
    int printed = 0;
    // When true, every print call reports PrintStatus::Failed.
    bool printerFails = false;
};

void open(Page &p, Database &db, Script &s)
{
    // The page works on the given database connection.
    p.page = std::make_unique<Tmain_pos_frm>(db);
    p.page->dialogRunner = runnerFor(s);
    // Each print call bumps printed and returns Failed or Printed according to printerFails; p is
    // captured by reference, and it owns the page, so it outlives the stub.
    p.page->receiptPrinter = [&p](const QString &, const ReportData &, int) {
        ++p.printed;
        PrintOutcome o;
        o.status = p.printerFails ? PrintStatus::Failed : PrintStatus::Printed;
        return o;
    };
    // Open tickets are loaded only after the runner and printer are installed.
    p.page->loadOpenTickets();
}

void searchFor(Tmain_pos_frm &page, const QString &text)
{
    // The page's own sEdit1 is the search box; the cash dialog's field of the same name belongs to
    // a different window.
    page.findChild<QLineEdit *>(QStringLiteral("sEdit1"))->setText(text);
    page.search();
}

} // namespace

// The front desk page: finding a member opens a ticket, a walk-in customer with an advance, the lines of a
// ticket through the line dialog, the checkout through the engine, and a failing receipt after it.
class TestFrontDesk : public QObject {
    Q_OBJECT
private slots:
    // Every test runs on the fixed time 2024-05-10 10:00 with AutoUpgradeCardKind switched off.
    void init()
    {
        Clock::setFixed(QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
        AutoUpgradeCardKind = false;
    }
    // An empty QDateTime is passed to undo the fixed time after each test.
    void cleanup() { Clock::setFixed(QDateTime()); }

    void searchOpensTickets()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const test::SaleShop s = test::seedSaleShop(t.db());
        // All members are made male, so the women's tab filters them out below.
        exec(t.db(), QStringLiteral("UPDATE hy SET personsex = '男'"));
        Script script;
        Page p;
        open(p, t.db(), script);
        searchFor(*p.page, QStringLiteral("不存在"));
        QCOMPARE(prompts.last(), QStringLiteral("没有查找到该客户"));
        // On the women's tab the man is found but gets no ticket, and nothing is said.
        p.page->findChild<QTabBar *>(QStringLiteral("tabSex"))->setCurrentIndex(2);
        prompts.clear();
        searchFor(*p.page, QStringLiteral("张三"));
        QVERIFY(prompts.shown.isEmpty());
        QVERIFY(p.page->tickets().isEmpty());
        // temppid stays 0 because no ticket was opened for the member.
        QCOMPARE(memberById(t.db(), s.member)->temppid, 0);
        p.page->findChild<QTabBar *>(QStringLiteral("tabSex"))->setCurrentIndex(0);
        // Two hits open the pick panel; a stopped card is refused there and the panel stays.
        test::addSaleMember(t.db(), QStringLiteral("张五"), QStringLiteral("C5"), QStringLiteral("银卡"), s.silver, Money(), Money(), 0, {});
        // sfyinchang = 2 marks the second member's card as stopped, which the pick below refuses.
        exec(t.db(), QStringLiteral("UPDATE hy SET sfyinchang = 2 WHERE mingcheng = '张五'"));
        // The single character matches both seeded members, so the pick panel opens instead of a
        // ticket.
        searchFor(*p.page, QStringLiteral("张"));
        auto *panel = p.page->findChild<QWidget *>(QStringLiteral("pnlPick"));
        QVERIFY(panel->isVisibleTo(p.page.get()));
        auto *pick = p.page->findChild<QTableView *>(QStringLiteral("gridPick"));
        QCOMPARE(pick->model()->rowCount(), 2);
        // Row 1 is the stopped member; picking it leaves the panel up and opens no ticket.
        pick->selectRow(1);
        p.page->pickCurrent();
        QCOMPARE(prompts.last(), QStringLiteral("该会员卡已经暂停使用"));
        QVERIFY(panel->isVisibleTo(p.page.get()));
        QVERIFY(p.page->tickets().isEmpty());
        pick->selectRow(0);
        p.page->pickCurrent();
        QVERIFY(!panel->isVisibleTo(p.page.get()));
        QCOMPARE(p.page->tickets().size(), 1);
        // A fresh ticket starts with no line selected.
        QCOMPARE(p.page->selectedRow(), -1);
        // A nonzero temppid links the member to the open ticket, which is why the next search does
        // not find them.
        QVERIFY(memberById(t.db(), s.member)->temppid != 0);
        // A member with an open ticket is not found again.
        searchFor(*p.page, QStringLiteral("张三"));
        QCOMPARE(prompts.last(), QStringLiteral("没有查找到该客户"));
        // "取消结账" drops the empty ticket.
        p.page->selectTicket(0);
        QVERIFY(p.page->canCancel());
        p.page->cancelTicket();
        QVERIFY(p.page->tickets().isEmpty());
        // Cancelling the ticket puts the member's state back to 0.
        QCOMPARE(memberById(t.db(), s.member)->state, 0);
    }

    void temporaryCustomerFailureIsReported()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // Inserts into TempXS fail, so creating the walk-in ticket fails after its member row
        // would have been added.
        test::failOn(t.db(), QStringLiteral("TempXS"), QStringLiteral("INSERT"));
        Script script;
        script.advance = QStringLiteral("50");
        Page p;
        open(p, t.db(), script);
        const qint64 before = count(t.db(), "SELECT COUNT(*) FROM hy");
        p.page->addTemporaryCustomer();
        QCOMPARE(prompts.last(), QStringLiteral("添加失败"));
        // The unchanged hy count shows the walk-in member row was not left behind by the failed
        // ticket.
        QCOMPARE(count(t.db(), "SELECT COUNT(*) FROM hy"), before);
        QVERIFY(p.page->tickets().isEmpty());
    }

    void lineDialogStoresCardValues()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        // These commission settings live in the shared data module, so they are reset at the end
        // of the test.
        dm().SaleCommissionMode = 2;
        dm().CardCheckoutCommission = QStringLiteral("1");
        dm().TopUpCommission = Rate::fromUnits(10 * Rate::kScale);
        Script script;
        Page p;
        open(p, db, script);
        searchFor(*p.page, QStringLiteral("张三"));
        p.page->selectTicket(0);
        TicketStore store(db);
        SaleLine l = lineFromProduct(*loadProduct(db, s.shampoo));
        l.quantity = test::q(2);
        l.amount = m("100");
        l.staff[Apprentice] = {s.staff, QStringLiteral("王五"), m("3")};
        // The line is written straight into slot 0 of the ticket, bypassing the line dialog.
        store.writePickedLine(p.page->tickets().first(), 0, l);
        p.page->selectTicket(0);
        // A ticket holding a line can no longer be cancelled.
        QVERIFY(!p.page->canCancel());
        // The technician chosen in the dialog: 50 × 2 × 0.05 (mode 2 of the front desk), stored × 0.9;
        // 12 goods against a stock of 10 asks first; the apprentice stays as it was.
        script.lineDialog = [&](QDialog &d) {
            d.findChild<QLineEdit *>(QStringLiteral("edtshuliang"))->setText(QStringLiteral("2"));
            d.findChild<QComboBox *>(QStringLiteral("cbbzyxm"))->setCurrentIndex(1);
            d.findChild<QComboBox *>(QStringLiteral("cbbzyxm3"))->setCurrentIndex(0);
        };
        p.page->editLine();
        SaleLine back = store.lines(p.page->ticketNo()).first().line;
        QCOMPARE(back.staff[Technician].commission, m("4.5"));
        QCOMPARE(back.staff[Apprentice].commission, m("3"));
        // Edited again without touching the staff: the stored value is kept, not factored twice.
        script.lineDialog = [&](QDialog &d) { d.findChild<QLineEdit *>(QStringLiteral("edtshuliang"))->setText(QStringLiteral("12")); };
        // Answering No to the stock question leaves the stored quantity at 2.
        prompts.answer(Prompter::Answer::No);
        p.page->editLine();
        QCOMPARE(prompts.questions.value(0), QStringLiteral("库存数量不足，是否继续添加"));
        QCOMPARE(store.lines(p.page->ticketNo()).first().line.quantity, test::q(2.0));
        prompts.answer(Prompter::Answer::Yes);
        p.page->editLine();
        back = store.lines(p.page->ticketNo()).first().line;
        QCOMPARE(back.quantity, test::q(12.0));
        // Still 4.5 rather than 4.05, so the 0.9 factor is not applied a second time.
        QCOMPARE(back.staff[Technician].commission, m("4.5"));
        dm().SaleCommissionMode = 0;
        dm().CardCheckoutCommission = QStringLiteral("0");
        dm().TopUpCommission = Rate::fromUnits(0 * Rate::kScale);
    }

    void handOverAndTheLastLineDeleted()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        Script script;
        Page p;
        open(p, db, script);
        searchFor(*p.page, QStringLiteral("张三"));
        p.page->selectTicket(0);
        const qint64 ticket = p.page->ticketNo();
        SaleLine l = lineFromProduct(*loadProduct(db, s.shampoo));
        l.amount = m("50");
        TicketStore(db).writePickedLine(p.page->tickets().first(), 0, l);
        // Cancelled picker: nothing changes.
        p.page->memberPicker = [](QWidget *) { return qint64(0); };
        p.page->handOver();
        QCOMPARE(p.page->tickets().first().customerId, s.member);
        p.page->memberPicker = [&](QWidget *) { return s.noCard; };
        p.page->selectTicket(0);
        p.page->handOver();
        QCOMPARE(p.page->tickets().size(), 1);
        QCOMPARE(p.page->tickets().first().customerId, s.noCard);
        // The handed-over ticket keeps its number, while the old member's temppid and state return
        // to 0.
        QCOMPARE(p.page->tickets().first().ticketNo, ticket);
        QCOMPARE(memberById(db, s.member)->temppid, 0);
        QCOMPARE(memberById(db, s.member)->state, 0);
        // Deleting the last line makes the ticket cancellable again.
        p.page->selectTicket(0);
        QVERIFY(!p.page->canCancel());
        auto *grid = p.page->findChild<QTableView *>(QStringLiteral("DBGridEh1"));
        // deleteLine acts on the grid's current row, so row 0 is made current first.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        p.page->deleteLine();
        QVERIFY(p.page->canCancel());
        // No prompt is shown when the last line is deleted.
        QVERIFY(prompts.shown.isEmpty());
    }

    void checkoutBooksOnceWhateverThePrinter()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        Script script;
        script.advance = QStringLiteral("50");
        script.discount = QStringLiteral("20");
        script.received = QStringLiteral("300");
        Page p;
        // The printer is set to fail before the checkout, to show the sale is booked anyway.
        p.printerFails = true;
        open(p, db, script);
        p.page->addTemporaryCustomer();
        QCOMPARE(p.page->tickets().size(), 1);
        const OpenTicket ticket = p.page->tickets().first();
        QCOMPARE(ticket.sex, QStringLiteral("女"));
        TicketStore store(db);
        SaleLine l = lineFromProduct(*loadProduct(db, s.haircut));
        l.quantity = test::q(10);
        l.amount = m("300");
        store.writePickedLine(ticket, 0, l);
        p.page->selectTicket(0);

        // A cancelled checkout books nothing.
        script.cancelCheckout = true;
        // The rejected checkout window leaves xs empty.
        p.page->checkout();
        QCOMPARE(count(db, "SELECT COUNT(*) FROM xs"), 0);
        script.cancelCheckout = false;

        // 应收 300, 优惠 20, 预付 50 → 实收 230, paid in cash; every amount shown with its cents.
        script.shown.clear();
        p.page->checkout();
        // The checkout's 应收 and 实收, then the cash dialog's amount, each with two decimals.
        QCOMPARE(script.shown, QStringList({"300.00", "230.00", "230.00"}));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM xs"), 1);
        QCOMPARE(Money::fromDb(ScalarInteger(db, QStringLiteral("SELECT jine FROM xs"))), m("230"));
        // Change is 300 received minus 230 due, which is 70.
        QCOMPARE(Money::fromDb(ScalarInteger(db, QStringLiteral("SELECT zhaoling FROM xsjiezhang"))), m("70"));
        QCOMPARE(Money::fromDb(ScalarInteger(db, QStringLiteral("SELECT YuFJinE FROM xsjiezhang"))), m("50"));
        QCOMPARE(p.printed, 1);
        QVERIFY(!prompts.errors.isEmpty()); // the printer's failure was shown
        // The ticket closed with the sale: nothing is left to check out again.
        QVERIFY(p.page->tickets().isEmpty());
        p.page->checkout();
        QCOMPARE(count(db, "SELECT COUNT(*) FROM xs"), 1);
        // The ticket's temporary rows are gone and the walk-in member is unlinked from it.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM tempxsc"), 0);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM TempXS"), 0);
        QCOMPARE(memberById(db, ticket.customerId)->temppid, 0);
    }

    // A checkout whose commit stays unknown tells the operator so; its ticket went with the sale, so nothing
    // is left to check out a second time.
    void checkoutWithAnUnknownCommitBooksOnce()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        Script script;
        script.received = QStringLiteral("100");
        Page p;
        open(p, db, script);
        p.page->addTemporaryCustomer();
        const OpenTicket ticket = p.page->tickets().first();
        SaleLine l = lineFromProduct(*loadProduct(db, s.haircut));
        l.amount = m("30");
        TicketStore(db).writePickedLine(ticket, 0, l);
        p.page->selectTicket(0);
        prompts.clear();
        // The fault hook simulates the server going away during the save; it is cleared right
        // after, so later calls run normally.
        setFaultHook([] { return InjectedFault::ServerGone; });
        p.page->checkout();
        setFaultHook({});
        QCOMPARE(prompts.shown.value(0), QStringLiteral("与数据库服务器的连接在保存时中断，无法确认操作是否已保存，请查看记录后再操作"));
        // One xs row exists, so the sale was in fact saved although the page could not confirm it.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM xs"), 1);
        QVERIFY(p.page->tickets().isEmpty());
        p.page->checkout();
        // The second checkout finds no ticket and books nothing more.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM xs"), 1);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM TempXS"), 0);
    }

    // A card checkout that loses to a transfer made at another counter while its payment window was open: it
    // says another counter changed the member's balance, books nothing, and the next 结账 shows the balance as
    // it is now.
    void cardCheckoutLosingToATransferSaysTheFiguresChanged()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db); // 张三: balance 100.00
        const qint64 receiver = test::addSaleMember(db, QStringLiteral("王二"), QStringLiteral("B0002"), QStringLiteral("银卡"), s.silver, Money(),
                                                    Money(), 0, QStringLiteral("13900000001"));
        // A second connection named counter_b opens the same database file, acting as another
        // counter.
        Database other(QStringLiteral("counter_b"));
        QString error;
        QVERIFY2(test::openLocation(other, t.module().DatabasePath, false, &error), qPrintable(error));
        Script script;
        script.kind = 0; // 储值卡
        QStringList balancesShown;
        bool transferred = false;
        // The hook records the balance each payment window shows, and on the first window only
        // moves 95 to the receiver, leaving 5.
        script.payment = [&](QDialog &d) {
            balancesShown << d.findChild<QLineEdit *>(QStringLiteral("edtye"))->text();
            if (transferred)
                return;
            transferred = test::transferElsewhere(other, s.member, receiver, m("95"));
        };
        Page p;
        open(p, db, script);
        searchFor(*p.page, QStringLiteral("张三"));
        SaleLine l = lineFromProduct(*loadProduct(db, s.haircut));
        l.amount = m("30");
        TicketStore(db).writePickedLine(p.page->tickets().first(), 0, l);
        p.page->selectTicket(0);
        prompts.clear();
        p.page->checkout();
        QVERIFY(transferred);
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("该会员的余额已在其他收银台改变，页面已重新载入，请核对后重新操作")});
        QCOMPARE(count(db, "SELECT COUNT(*) FROM xs"), 0);
        QCOMPARE(p.page->tickets().size(), 1); // the ticket stays open
        p.page->checkout();
        // The first window showed the balance before the transfer, the second the reloaded 5.00.
        QCOMPARE(balancesShown, (QStringList{QStringLiteral("100.00"), QStringLiteral("5.00")}));
        // The second attempt, made against the reloaded balance, books nothing either.
        QCOMPARE(count(db, "SELECT COUNT(*) FROM xs"), 0);
    }

    void cardPaymentRefusesANegativeCharge()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Database &db = t.db();
        const test::SaleShop s = test::seedSaleShop(db);
        Script script;
        // A 200 discount against a 30 line makes 实收 negative, which card payment refuses.
        script.discount = QStringLiteral("200");
        script.kind = 0;
        Page p;
        open(p, db, script);
        searchFor(*p.page, QStringLiteral("张三"));
        p.page->selectTicket(0);
        SaleLine l = lineFromProduct(*loadProduct(db, s.haircut));
        l.amount = m("30");
        TicketStore(db).writePickedLine(p.page->tickets().first(), 0, l);
        p.page->selectTicket(0);
        p.page->checkout();
        QVERIFY(prompts.shown.contains(QStringLiteral("实收金额小于0，不能进行储值卡结账")));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM xs"), 0);
        // The refused card checkout leaves the member's balance at 100.
        QCOMPARE(memberById(db, s.member)->ye, m("100"));
    }
};

// Generates the test program's main, which creates the application object the widgets need and
// runs the slots above.
QTEST_MAIN(TestFrontDesk)
#include "tst_frontdesk.moc"
