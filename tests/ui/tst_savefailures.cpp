#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/ui/application.h"
#include "core/ui/hygrid.h"
#include "core/ui/savefailure.h"
#include "members/ui/card_operate_frm.h"
#include "members/ui/hychongmoney_frm.h"
#include "members/ui/xs_jf_frm.h"
#include "records/ui/otherfinance_frm.h"
#include "sales/countedgoods.h"
#include "sales/ui/huiytk_frm.h"
#include "sales/ui/hy_chongsp_frm.h"
#include "sales/ui/chongsp_xx_frm.h"
#include "sales/ui/frm_quickjz.h"
#include "sales/ui/main_pos_frm.h"
#include "sales/productinfo.h"
#include "sales/ticketstore.h"
#include "sales/ui/jh_xs_frm.h"
#include "sales/ui/khth_frm.h"
#include "sales/ui/xs_chongsp_frm.h"
#include "sales/ui/xs_xs_frm.h"
#include "sales/ui/xs_zp_frm.h"
#include "support/formfixture.h"
#include "support/quantities.h"
#include "support/saleshop.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "../members/dbfault.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QListView>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>

using namespace hy;
using namespace hy::test;

namespace {

// The failures a commit meets, as the runner sees them.
enum class Fault {
    Busy,        // other counters kept changing the same data through every try
    Unreachable, // the server could not be reached
    Landed,      // the commit's answer lost, the transaction's id unplaced, its key found: it was saved
    NotLanded,   // the same, its key not found: it was not saved, and is run again
    ServerGone,  // the commit's answer lost and the server stays away: nobody can tell
    Other,       // the engine's own failure
};

void inject(Fault fault)
{
    auto once = [](InjectedFault f) {
        return [f, used = false]() mutable {
            const InjectedFault now = used ? InjectedFault::None : f;
            used = true;
            return now;
        };
    };
    switch (fault) {
    case Fault::Busy:
        setFaultHook([] { return InjectedFault::Conflict; });
        break;
    case Fault::Unreachable:
        setFaultHook([] { return InjectedFault::ConnectionLost; });
        break;
    case Fault::Landed:
        setFaultHook(once(InjectedFault::CommitAnswerLost));
        break;
    case Fault::NotLanded:
        setFaultHook(once(InjectedFault::CommitRequestLost));
        break;
    case Fault::ServerGone:
        setFaultHook(once(InjectedFault::ServerGone));
        break;
    case Fault::Other:
        setFaultHook([] { return InjectedFault::Other; });
        break;
    }
}

Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

struct Shop {
    TestDatabase t;
    SaleShop s;
    qint64 receiver = 0;
    Shop()
    {
        s = seedSaleShop(t.db());
        receiver = addSaleMember(t.db(), QStringLiteral("王二"), QStringLiteral("B0002"), QStringLiteral("银卡"), s.silver, yuan("10"),
                                 Money(), 0, QStringLiteral("13900000001"));
        exec(t.db(), QStringLiteral("UPDATE log SET ywyid = :s WHERE name = 'admin'"), {{":s", s.staff}});
    }
    Database &db() { return t.db(); }
    MemberRecord member(qint64 id) { return *memberById(db(), id); }
};

// One window that saves: how it is opened and filled, what it stores, and the text it shows for a failure of
// another kind. Its 确定 (okName) is clicked; a window without one (a record delete) runs press.
struct SavingWindow {
    const char *name;
    QString formMessage;
    const char *okName;
    QString storedSql; // counts the rows the operation adds (effect 1) or deletes (effect -1)
    std::function<void(Shop &)> prepare;
    std::function<std::unique_ptr<QWidget>(Shop &)> open;
    std::function<void(QWidget &)> press = {};
    int effect = 1;
    // Each press opens the window's dialog anew (a page's button): after a failure that dialog is closed, and
    // a second press is a deliberate new operation, not the same input booked again.
    bool freshDialogEachPress = false;
};

void press(const SavingWindow &spec, QWidget &w)
{
    if (spec.press)
        spec.press(w);
    else
        QTest::mouseClick(child<QPushButton>(w, spec.okName), Qt::LeftButton);
}

DialogRunner acceptAll()
{
    return [](QDialog &d) {
        if (auto *received = d.findChild<QLineEdit *>(QStringLiteral("sEdit1")); received && d.objectName() == u"xianjinejz_frm")
            received->setText(QStringLiteral("100"));
        d.accept();
        return d.result();
    };
}

// The member's ticket with one shampoo on it (quantity 1).
void ticketWithALine(Shop &shop)
{
    TicketStore store(shop.db());
    const OpenTicket ticket = store.openTicket(shop.s.member);
    SaleLine line = lineFromProduct(*loadProduct(shop.db(), shop.s.shampoo));
    line.quantity = test::q(1);
    line.amount = line.price;
    store.writePickedLine(ticket, 0, line);
}

// The front desk with its open tickets.
std::unique_ptr<Tmain_pos_frm> frontDeskPage(Shop &shop)
{
    auto page = std::make_unique<Tmain_pos_frm>(shop.db());
    page->resize(1366, 768);
    return page;
}

// The first ticket of the page clicked, then its first line; false when there is none.
bool selectFirstLine(QWidget &page)
{
    auto click = [](QAbstractItemView *view) {
        if (view->model()->rowCount() == 0)
            return false;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        return view->currentIndex().isValid();
    };
    return click(page.findChild<QListView *>(QStringLiteral("sListView1"))) && click(page.findChild<QTableView *>(QStringLiteral("DBGridEh1")));
}

const QVector<SavingWindow> &windows()
{
    static const QVector<SavingWindow> all = {
        {"top-up", QStringLiteral("充值失败"), "btnOk", QStringLiteral("SELECT COUNT(*) FROM hychongmoney"), {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Thychongmoney_frm>(shop.member(shop.s.member));
             auto *paid = child(*w, "sEdit1");
             paid->clear();
             QTest::keyClicks(paid, QStringLiteral("100"));
             return w;
         }},
        {"transfer", QStringLiteral("转账失败"), "btnOk", QStringLiteral("SELECT COUNT(*) FROM changehymoney"), {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Tcard_operate_frm>(shop.member(shop.s.member));
             w->takeReceiver(shop.member(shop.receiver));
             QTest::keyClicks(child(*w, "edtjine"), QStringLiteral("50"));
             return w;
         }},
        {"card refund", QStringLiteral("退卡失败"), "btnOk", QStringLiteral("SELECT COUNT(*) FROM HuiYTK"), {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<THuiYTK_Frm>(shop.receiver);
             child<QComboBox>(*w, "cmbJingBR")->setCurrentIndex(0);
             QTest::keyClicks(child(*w, "edttkye"), QStringLiteral("10"));
             w->recompute();
             return w;
         }},
        {"points grant", QStringLiteral("添加失败"), "btnOk", QStringLiteral("SELECT COUNT(*) FROM addjf"), {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Txs_jf_frm>(shop.member(shop.s.member));
             QTest::keyClicks(child(*w, "edtjifen"), QStringLiteral("50"));
             child<QPlainTextEdit>(*w, "memobz")->setPlainText(QStringLiteral("生日"));
             return w;
         }},
        {"gift", QStringLiteral("添加失败"), "btnOK", QStringLiteral("SELECT COUNT(*) FROM dhsp"),
         [](Shop &shop) { exec(shop.db(), QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :id"), {{":id", shop.s.member}}); },
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Txs_zp_frm>(shop.db());
             w->takeMember(shop.member(shop.s.member));
             w->setGift(shop.s.shampoo);
             auto *points = child(*w, "edtxfjifen");
             points->clear();
             QTest::keyClicks(points, QStringLiteral("20"));
             return w;
         }},
        {"counted purchase", QStringLiteral("添加失败"), "btnOk",
         QStringLiteral("SELECT COUNT(*) FROM chongsp WHERE shuoming = '会员充次'"), {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Thy_chongsp_frm>(shop.member(shop.s.member));
             w->takeGoods(shop.s.haircut);
             auto *quantity = child(*w, "edtshuliang");
             quantity->clear();
             QTest::keyClicks(quantity, QStringLiteral("2"));
             auto *amount = child(*w, "edtjine");
             amount->clear();
             QTest::keyClicks(amount, QStringLiteral("60"));
             return w;
         }},
        {"counted consumption", QStringLiteral("添加失败"), "btnOk", QStringLiteral("SELECT COUNT(*) FROM chongspz"),
         [](Shop &shop) {
             CountedPurchaseInput in;
             in.memberId = shop.s.member;
             in.goodsId = shop.s.haircut;
             in.quantity = test::q(5);
             in.amount = yuan("150");
             in.staffId = in.handlingStaffId = shop.s.staff;
             in.date = Clock::today();
             QVERIFY(buyCountedUses(shop.db(), in).ok());
         },
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Txs_chongsp_frm>(shop.member(shop.s.member));
             w->dialogRunner = [](QDialog &d) {
                 d.accept();
                 return d.result();
             };
             w->consumeHeld(0);
             return w;
         }},
        {"member sale", QStringLiteral("添加失败"), "btnOk", QStringLiteral("SELECT COUNT(*) FROM xs"), {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Txs_xs_frm>(shop.db());
             w->takeMember(shop.member(shop.s.member));
             w->dialogRunner = acceptAll();
             w->findChild<QLineEdit *>(QStringLiteral("edttiaoma"))->setText(QStringLiteral("6901"));
             w->scanBarcode();
             w->setPaymentKind(int(PaymentKind::Cash));
             return w;
         }},
        {"purchase", QStringLiteral("添加失败"), "btnOk", QStringLiteral("SELECT COUNT(DISTINCT bianhao) FROM jh"), {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Tjh_xs_frm>(shop.db());
             w->dialogRunner = [](QDialog &d) {
                 d.findChild<QLineEdit *>(QStringLiteral("edtjj"))->setText(QStringLiteral("10"));
                 d.findChild<QLineEdit *>(QStringLiteral("edtsl"))->setText(QStringLiteral("2"));
                 d.accept();
                 return d.result();
             };
             w->addLine(0);
             child<QComboBox>(*w, "cbbzy")->setCurrentIndex(0);
             return w;
         }},
        {"other income", QStringLiteral("添加失败"), "RzBitBtn1", QStringLiteral("SELECT COUNT(*) FROM gsqtsr"), {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Tgsqtsr_frm>(shop.db());
             w->staffBox()->setCurrentIndex(w->staffBox()->findText(QStringLiteral("王五")));
             w->companyBox()->setText(QStringLiteral("东风公司"));
             w->itemBox()->setEditText(QStringLiteral("房租"));
             QTest::keyClicks(w->amountBox(), QStringLiteral("80"));
             return w;
         }},
        {"return", QStringLiteral("添加失败"), "btnOK", QStringLiteral("SELECT COUNT(*) FROM xs"),
         [](Shop &shop) { exec(shop.db(), QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :id"), {{":id", shop.s.member}}); },
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Tkhth_frm>(shop.db());
             w->takeMember(shop.member(shop.s.member));
             w->dialogRunner = [](QDialog &d) { // the refund dialog: all in cash
                 d.accept();
                 return d.result();
             };
             w->findChild<QLineEdit *>(QStringLiteral("edttiaoma"))->setText(QStringLiteral("6901"));
             w->scanBarcode();
             return w;
         }},
        {"counted purchase delete", QStringLiteral("删除失败"), nullptr,
         QStringLiteral("SELECT COUNT(*) FROM chongsp WHERE shuoming = '会员充次'"),
         [](Shop &shop) {
             CountedPurchaseInput in;
             in.memberId = shop.s.member;
             in.goodsId = shop.s.shampoo;
             in.quantity = test::q(2);
             in.amount = yuan("100");
             in.staffId = in.handlingStaffId = shop.s.staff;
             in.date = Clock::today();
             QVERIFY(buyCountedUses(shop.db(), in).ok());
         },
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Tchongsp_xx_frm>(shop.member(shop.s.member));
             w->grid()->setCurrentIndex(w->grid()->model()->index(0, 0));
             return w;
         },
         [](QWidget &w) { static_cast<Tchongsp_xx_frm &>(w).deleteCurrent(); }, -1},
        {"quick checkout", QStringLiteral("添加失败"), "btnOK", QStringLiteral("SELECT COUNT(*) FROM xs"),
         [](Shop &shop) { addSaleProduct(shop.db(), QStringLiteral("快速消费"), QString(), QStringLiteral("服务项目"), Money(), 0, QStringLiteral("S1")); },
         [](Shop &shop) -> std::unique_ptr<QWidget> {
             auto w = std::make_unique<Tfrm_QuickJZ>(shop.db(), shop.member(shop.s.member));
             QTest::keyClicks(child(*w, "edt_je"), QStringLiteral("30"));
             return w;
         }},
        {"front-desk line edit", QStringLiteral("修改失败"), nullptr, QStringLiteral("SELECT COUNT(*) FROM tempxsc WHERE shuliang = 20000"), ticketWithALine,
         [](Shop &shop) -> std::unique_ptr<QWidget> {
             auto page = frontDeskPage(shop);
             page->dialogRunner = [](QDialog &d) {
                 auto *quantity = d.findChild<QLineEdit *>(QStringLiteral("edtshuliang"));
                 quantity->clear();
                 QTest::keyClicks(quantity, QStringLiteral("2"));
                 d.accept();
                 return d.result();
             };
             return page;
         },
         [](QWidget &w) {
             selectFirstLine(w);
             w.findChild<QAction *>(QStringLiteral("act修改"))->trigger();
         }},
        {"front-desk line delete", QStringLiteral("删除失败"), nullptr, QStringLiteral("SELECT COUNT(*) FROM tempxsc"), ticketWithALine,
         [](Shop &shop) -> std::unique_ptr<QWidget> { return frontDeskPage(shop); },
         [](QWidget &w) {
             if (selectFirstLine(w))
                 w.findChild<QAction *>(QStringLiteral("act删除"))->trigger();
         },
         -1},
        {"front-desk temporary customer", QStringLiteral("添加失败"), nullptr, QStringLiteral("SELECT COUNT(*) FROM TempXS"), {},
         [](Shop &shop) -> std::unique_ptr<QWidget> {
             auto page = frontDeskPage(shop);
             page->dialogRunner = [](QDialog &d) {
                 if (d.objectName() == u"hy_tempadd_frm") {
                     QTest::keyClicks(d.findChild<QLineEdit *>(QStringLiteral("edtYuFJinE")), QStringLiteral("50"));
                     d.findChild<QComboBox *>(QStringLiteral("cbbpersonsex"))->setCurrentIndex(1);
                 }
                 d.accept();
                 return d.result();
             };
             return page;
         },
         [](QWidget &w) { QTest::mouseClick(child<QPushButton>(w, "btnTempAdd"), Qt::LeftButton); }, 1, true},
    };
    return all;
}

} // namespace

// Every window that saves, with each kind of failure at its commit: the text the operator reads, what is
// stored, and that its 确定 never books the same input twice.
class TestSaveFailures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Application::installLook();
        setConflictPatienceMs(0); // the tries alone, without the program's three seconds
        installServerWaitIndicator();
    }
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 0))); }
    void cleanup()
    {
        setFaultHook({});
        Clock::setFixed({});
    }

    void eachFailureKind_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<Fault>("fault");
        const std::pair<Fault, const char *> faults[] = {{Fault::Busy, "busy"},           {Fault::Unreachable, "unreachable"},
                                                         {Fault::Landed, "unknown, saved"}, {Fault::NotLanded, "unknown, not saved"},
                                                         {Fault::ServerGone, "unknown, server away"}, {Fault::Other, "other"}};
        for (int w = 0; w < windows().size(); ++w)
            for (const auto &[fault, name] : faults)
                QTest::addRow("%s / %s", windows()[w].name, name) << w << fault;
    }

    void eachFailureKind()
    {
        QFETCH(int, window);
        QFETCH(Fault, fault);
        const SavingWindow &spec = windows()[window];
        Shop shop;
        ScriptedPrompter prompts;
        if (spec.prepare)
            spec.prepare(shop);
        const qint64 before = countRows(shop.db(), spec.storedSql);
        std::unique_ptr<QWidget> w = spec.open(shop);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QPushButton *ok = spec.okName ? child<QPushButton>(*w, spec.okName) : nullptr;
        QVERIFY(!ok || ok->isEnabled());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // What the operator sees while the program waits on the server: a busy cursor, 确定 off.
        struct Seen {
            bool busy = false;
            bool okOn = false;
        };
        QList<Seen> duringWaits;
        const ServerWaitObserver indicator = serverWaitObserver();
        setServerWaitObserver([&, indicator](bool waiting) {
            indicator(waiting);
            if (waiting)
                duringWaits << Seen{QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor,
                                    ok && ok->isEnabled()};
        });
        inject(fault);
        press(spec, *w);
        setFaultHook({});
        setServerWaitObserver(indicator);
        const bool waitsOnTheServer = fault != Fault::Busy && fault != Fault::Other;
        QCOMPARE(duringWaits.isEmpty(), !waitsOnTheServer);
        for (const Seen &seen : std::as_const(duringWaits)) {
            QVERIFY(seen.busy);
            QVERIFY(!seen.okOn);
        }
        QCOMPARE(QApplication::overrideCursor(), nullptr); // the wait is over before anything is shown
        const qint64 after = countRows(shop.db(), spec.storedSql);
        const QStringList failures = {Database::kTooBusyText, Database::kServerUnreachableText, Database::kCommitUnknownText,
                                      spec.formMessage};
        auto failureShown = [&] {
            for (const QString &text : prompts.shown)
                if (failures.contains(text))
                    return text;
            return QString();
        };
        switch (fault) {
        case Fault::Busy:
        case Fault::Unreachable:
        case Fault::Other: {
            const QString expected = fault == Fault::Busy          ? QStringLiteral("其他收银台正在同时修改相同的数据，操作没有保存，请重试")
                                     : fault == Fault::Unreachable ? QStringLiteral("无法连接到数据库服务器，操作没有保存，请检查网络和服务器后重试")
                                                                   : spec.formMessage;
            QCOMPARE(prompts.shown, QStringList{expected});
            QCOMPARE(after, before);
            QVERIFY(w->isVisible());
            QVERIFY(!ok || ok->isEnabled()); // nothing was saved: the same 确定 may try again
            return;
        }
        case Fault::Landed:
        case Fault::NotLanded:
            // Resolved before the operator is told anything: saved once, and the window says so as it always does.
            QCOMPARE(failureShown(), QString());
            QCOMPARE(after, before + spec.effect);
            break;
        case Fault::ServerGone:
            QCOMPARE(prompts.shown, QStringList{QStringLiteral("与数据库服务器的连接在保存时中断，无法确认操作是否已保存，请查看记录后再操作")});
            QCOMPARE(after, before + spec.effect); // it had landed: the operator looks before booking again
            QVERIFY(!ok || !ok->isEnabled());
            if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
                w->grab().save(dir + u'/' + QString::fromLatin1(spec.name) + QStringLiteral("-commit-unknown.png"));
            break;
        }
        // Pressed again, also forced past a disabled button: what may have been saved is never booked twice.
        if (ok)
            ok->setEnabled(true);
        if (w->isVisible() && !spec.freshDialogEachPress)
            press(spec, *w);
        QCOMPARE(countRows(shop.db(), spec.storedSql), before + spec.effect);
    }
};

QTEST_MAIN(TestSaveFailures)
#include "tst_savefailures.moc"
