#include "../members/dbfault.h"
#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/inistore.h"
#include "core/ui/application.h"
#include "core/ui/hygrid.h"
#include "core/ui/savefailure.h"
#include "core/ui/importwizard.h"
#include "members/ui/card_operate_frm.h"
#include "members/ui/hychongmoney2_frm.h"
#include "members/ui/hychongmoney_frm.h"
#include "members/ui/kh_dr_frm.h"
#include "members/ui/xs_jf_frm.h"
#include "records/ui/otherfinance_frm.h"
#include "records/ui/xs_ck_frm.h"
#include "sales/countedgoods.h"
#include "sales/payment.h"
#include "sales/productinfo.h"
#include "sales/ticketstore.h"
#include "sales/ui/chongsp_xx_frm.h"
#include "sales/ui/frm_quickjz.h"
#include "sales/ui/huiytk_frm.h"
#include "sales/ui/hy_chongsp_frm.h"
#include "sales/ui/jh_xs_frm.h"
#include "sales/ui/khth_frm.h"
#include "sales/ui/main_pos_frm.h"
#include "sales/ui/xs_chongsp_frm.h"
#include "sales/ui/xs_xs_frm.h"
#include "sales/ui/xs_zp_frm.h"
#include "sales/ui/zp_dr_frm.h"
#include "support/formfixture.h"
#include "support/quantities.h"
#include "support/salerequest.h"
#include "support/saleshop.h"
#include "support/scriptedprompter.h"
#include "support/testdata.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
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
        receiver = addSaleMember(t.db(), QStringLiteral("王二"), QStringLiteral("B0002"), QStringLiteral("银卡"), s.silver, yuan("10"), Money(), 0,
                                 QStringLiteral("13900000001"));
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
        {"top-up",
         QStringLiteral("充值失败"),
         "btnOk",
         QStringLiteral("SELECT COUNT(*) FROM hychongmoney"),
         {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Thychongmoney_frm>(shop.member(shop.s.member));
             auto *paid = child(*w, "sEdit1");
             paid->clear();
             QTest::keyClicks(paid, QStringLiteral("100"));
             return w;
         }},
        {"transfer",
         QStringLiteral("转账失败"),
         "btnOk",
         QStringLiteral("SELECT COUNT(*) FROM changehymoney"),
         {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Tcard_operate_frm>(shop.member(shop.s.member));
             w->takeReceiver(shop.member(shop.receiver));
             QTest::keyClicks(child(*w, "edtjine"), QStringLiteral("50"));
             return w;
         }},
        {"card refund",
         QStringLiteral("退卡失败"),
         "btnOk",
         QStringLiteral("SELECT COUNT(*) FROM HuiYTK"),
         {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<THuiYTK_Frm>(shop.receiver);
             child<QComboBox>(*w, "cmbJingBR")->setCurrentIndex(0);
             QTest::keyClicks(child(*w, "edttkye"), QStringLiteral("10"));
             w->recompute();
             return w;
         }},
        {"points grant",
         QStringLiteral("添加失败"),
         "btnOk",
         QStringLiteral("SELECT COUNT(*) FROM addjf"),
         {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Txs_jf_frm>(shop.member(shop.s.member));
             QTest::keyClicks(child(*w, "edtjifen"), QStringLiteral("50"));
             child<QPlainTextEdit>(*w, "memobz")->setPlainText(QStringLiteral("生日"));
             return w;
         }},
        {"gift", QStringLiteral("添加失败"), "btnOK", QStringLiteral("SELECT COUNT(*) FROM dhsp"),
         [](Shop &shop) {
             exec(shop.db(), QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :id"), {{":id", shop.s.member}});
         },
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Txs_zp_frm>(shop.db());
             w->takeMember(shop.member(shop.s.member));
             w->setGift(shop.s.shampoo);
             auto *points = child(*w, "edtxfjifen");
             points->clear();
             QTest::keyClicks(points, QStringLiteral("20"));
             return w;
         }},
        {"counted purchase",
         QStringLiteral("添加失败"),
         "btnOk",
         QStringLiteral("SELECT COUNT(*) FROM chongsp WHERE shuoming = '会员充次'"),
         {},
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
        {"member sale",
         QStringLiteral("添加失败"),
         "btnOk",
         QStringLiteral("SELECT COUNT(*) FROM xs"),
         {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Txs_xs_frm>(shop.db());
             w->takeMember(shop.member(shop.s.member));
             w->dialogRunner = acceptAll();
             w->findChild<QLineEdit *>(QStringLiteral("edttiaoma"))->setText(QStringLiteral("6901"));
             w->scanBarcode();
             w->setPaymentKind(int(PaymentKind::Cash));
             return w;
         }},
        {"purchase",
         QStringLiteral("添加失败"),
         "btnOk",
         QStringLiteral("SELECT COUNT(DISTINCT bianhao) FROM jh"),
         {},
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
        {"other income",
         QStringLiteral("添加失败"),
         "RzBitBtn1",
         QStringLiteral("SELECT COUNT(*) FROM gsqtsr"),
         {},
         [](Shop &shop) -> std::unique_ptr<QDialog> {
             auto w = std::make_unique<Tgsqtsr_frm>(shop.db());
             w->staffBox()->setCurrentIndex(w->staffBox()->findText(QStringLiteral("王五")));
             w->companyBox()->setText(QStringLiteral("东风公司"));
             w->itemBox()->setEditText(QStringLiteral("房租"));
             QTest::keyClicks(w->amountBox(), QStringLiteral("80"));
             return w;
         }},
        {"return", QStringLiteral("添加失败"), "btnOK", QStringLiteral("SELECT COUNT(*) FROM xs"),
         [](Shop &shop) {
             exec(shop.db(), QStringLiteral("UPDATE hy SET jifen = 1000000 WHERE id = :id"), {{":id", shop.s.member}});
         },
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
        {"counted purchase delete", QStringLiteral("删除失败"), nullptr, QStringLiteral("SELECT COUNT(*) FROM chongsp WHERE shuoming = '会员充次'"),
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
         [](Shop &shop) {
             addSaleProduct(shop.db(), QStringLiteral("快速消费"), QString(), QStringLiteral("服务项目"), Money(), 0, QStringLiteral("S1"));
         },
         [](Shop &shop) -> std::unique_ptr<QWidget> {
             auto w = std::make_unique<Tfrm_QuickJZ>(shop.db(), shop.member(shop.s.member));
             QTest::keyClicks(child(*w, "edt_je"), QStringLiteral("30"));
             return w;
         }},
        {"front-desk line edit", QStringLiteral("修改失败"), nullptr, QStringLiteral("SELECT COUNT(*) FROM tempxsc WHERE shuliang = 20000"),
         ticketWithALine,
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
        {"front-desk temporary customer",
         QStringLiteral("添加失败"),
         nullptr,
         QStringLiteral("SELECT COUNT(*) FROM TempXS"),
         {},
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
         [](QWidget &w) { QTest::mouseClick(child<QPushButton>(w, "btnTempAdd"), Qt::LeftButton); },
         1,
         true},
    };
    return all;
}

// Windows that save several rows, one operation per row: the failure put at the commit of one row's operation.
// Each operation keeps one key over its tries, so the n-th key the runner is asked about is the n-th row's.
enum class RowFault {
    Busy,            // other counters kept changing the same data through every try
    Unreachable,     // the server could not be reached
    Landed,          // the commit's answer lost, its key found: saved once
    NotLanded,       // the commit lost on its way, its key not found: run again, saved once
    UnknownSaved,    // the commit's answer lost and the server away: it had been saved
    UnknownNotSaved, // the commit lost on its way and the server away: it had not been saved
    Refused,         // the row's own check said no (the member stopped at another counter)
    Other,           // the engine's own failure
};

void injectAtRow(int row, RowFault fault)
{
    InjectedFault f = InjectedFault::None;
    bool everyTry = false;
    switch (fault) {
    case RowFault::Busy:
        f = InjectedFault::Conflict, everyTry = true;
        break;
    case RowFault::Unreachable:
        f = InjectedFault::ConnectionLost, everyTry = true;
        break;
    case RowFault::Landed:
        f = InjectedFault::CommitAnswerLost;
        break;
    case RowFault::NotLanded:
        f = InjectedFault::CommitRequestLost;
        break;
    case RowFault::UnknownSaved:
        f = InjectedFault::ServerGone;
        break;
    case RowFault::UnknownNotSaved:
        f = InjectedFault::ServerGoneUncommitted;
        break;
    case RowFault::Other:
        f = InjectedFault::Other, everyTry = true;
        break;
    case RowFault::Refused:
        return;
    }
    setKeyedFaultHook([row, f, everyTry, keys = QStringList(), used = false](const QString &key) mutable {
        if (!keys.contains(key))
            keys << key;
        if (keys.indexOf(key) != row || (used && !everyTry))
            return InjectedFault::None;
        used = true;
        return f;
    });
}

// What the operator reads of a row's failure, for its kind.
QString rowFailureText(RowFault fault, const QString &formMessage, const QString &refusal)
{
    switch (fault) {
    case RowFault::Busy:
        return QStringLiteral("其他收银台正在同时修改相同的数据，操作没有保存，请重试");
    case RowFault::Unreachable:
        return QStringLiteral("无法连接到数据库服务器，操作没有保存，请检查网络和服务器后重试");
    case RowFault::UnknownSaved:
    case RowFault::UnknownNotSaved:
        return QStringLiteral("与数据库服务器的连接在保存时中断，无法确认操作是否已保存，请查看记录后再操作");
    case RowFault::Refused:
        return refusal;
    case RowFault::Other:
        return formMessage;
    case RowFault::Landed:
    case RowFault::NotLanded:
        break;
    }
    return {};
}

// Five members on the batch top-up, 10.00 each: cards C001..C005, balances 100.00.
struct BatchShop : Shop {
    QVector<qint64> members;
    QStringList names;
    BatchShop()
    {
        for (int i = 1; i <= 5; ++i) {
            const QString card = QStringLiteral("C00%1").arg(i);
            const QString name = QStringLiteral("会员%1号").arg(i);
            members << addSaleMember(db(), name, card, QStringLiteral("银卡"), s.silver, yuan("100"), Money(), 0,
                                     QStringLiteral("1370000000%1").arg(i));
            names << card + u' ' + name;
        }
    }
    Thychongmoney2_frm *open()
    {
        window = std::make_unique<Thychongmoney2_frm>(members);
        window->show();
        QTest::keyClicks(child(*window, "sEdit1"), QStringLiteral("10"));
        child<QComboBox>(*window, "cbbzyxm")->setCurrentIndex(0);
        return window.get();
    }
    std::unique_ptr<Thychongmoney2_frm> window;
    qint64 ledgerRows(qint64 member)
    {
        return countRows(db(), QStringLiteral("SELECT COUNT(*) FROM hychongmoney WHERE hybianhao = :id"), {{":id", member}});
    }
    Money balance(qint64 member)
    {
        Query q(db(), QStringLiteral("SELECT ye FROM hy WHERE id = :id"), {{":id", member}});
        q.exec();
        return q.next() ? Money::fromDb(q.value(0)) : Money();
    }
};

// Windows that save several rows in one operation: the two sheet imports through their wizards, and a counted
// consumption of three lines. Opened on the shop, filled and ready for the press.
struct OneOperationWindow {
    const char *name;
    const char *table; // where each saved row goes
    int rows;          // the rows one save adds
    QString formMessage;
    const char *okName;
    std::function<std::unique_ptr<QWidget>(Shop &)> open;
    // The label the operator reads of the n-th saved row's failure (1-based), before the failure's text.
    std::function<QString(int row, const QString &why)> rowText;
    // The whole operation's failure at its commit.
    std::function<QString(RowFault fault, const QString &why)> commitText;
    // Makes the n-th row refused by the operation's own check, where rows can be (empty: none can).
    std::function<void(Shop &, int row)> refuseRow = {};
    QString refusal = {};
    bool pressAgainBooks = false; // after nothing was saved the same window saves on a second press
    int sign = 1;                 // -1: the operation deletes its rows
    // The engine's failure at the n-th row and its end (empty: the n-th insert into table fails).
    std::function<void(Shop &, int row)> failRow = {};
    std::function<void(Shop &)> passRow = {};
    std::function<void(QWidget &)> press = {}; // a window without a button for it (a record delete)
};

// The goods of the three-line sale the sale delete reverses, one of each line: shampoo, conditioner, a towel.
QVector<qint64> saleGoods(Shop &shop)
{
    const qint64 towel =
        addSaleProduct(shop.db(), QStringLiteral("毛巾"), QStringLiteral("6903"), QStringLiteral("计库存商品"), yuan("8.00"), 20, shop.s.category);
    return {shop.s.shampoo, shop.s.conditioner, towel};
}

// Three members' held uses bought, one for each line of the consumption: haircut, shampoo, conditioner.
void buyThreeHeldGroups(Shop &shop)
{
    for (qint64 goods : {shop.s.haircut, shop.s.shampoo, shop.s.conditioner}) {
        CountedPurchaseInput in;
        in.memberId = shop.s.member;
        in.goodsId = goods;
        in.quantity = test::q(3);
        in.amount = yuan("90");
        in.staffId = in.handlingStaffId = shop.s.staff;
        in.date = Clock::today();
        QVERIFY(buyCountedUses(shop.db(), in).ok());
    }
}

QVector<HeldGoods> heldGroups(Shop &shop)
{
    return CountedGoodsLedger(shop.db()).heldByPrice(shop.s.member, CountedGoodsLedger::Grouping::Consumption);
}

std::unique_ptr<ImportWizard> mappedImport(std::unique_ptr<ImportWizard> w, const QString &sheet, const QStringList &captions)
{
    child<QLineEdit>(*w, "edtFile")->setText(testDataPath(sheet));
    w->next();
    w->next();
    for (int c = 0; c < captions.size(); ++c)
        w->chooseCaption(c, captions.at(c));
    w->next();
    return w;
}

QString importRowText(int sheetRow, const QString &why)
{
    return QStringLiteral("数据导入失败，第%1行：%2，没有导入任何数据").arg(sheetRow).arg(why);
}

QString importCommitText(RowFault fault, const QString &why)
{
    switch (fault) {
    case RowFault::Busy:
    case RowFault::Unreachable:
        return QStringLiteral("数据导入失败：") + why;
    case RowFault::UnknownSaved:
    case RowFault::UnknownNotSaved:
        return why;
    default:
        return QStringLiteral("数据导入失败：提交失败，没有导入任何数据");
    }
}

const QVector<OneOperationWindow> &oneOperationWindows()
{
    static const QVector<OneOperationWindow> all = {
        {"goods import", "sp", 3, QStringLiteral("保存到数据库失败"), "btnImport",
         [](Shop &shop) -> std::unique_ptr<QWidget> {
             return mappedImport(std::make_unique<Tzp_dr_frm>(shop.db(), QStringLiteral("S1"), QStringLiteral("酒水")),
                                 QStringLiteral("sales/data/goods.xlsx"), {QStringLiteral("商品名称")});
         },
         // The sheet imports its data rows 1, 2 and 4 (row 3 is empty).
         [](int row, const QString &why) { return importRowText(row == 3 ? 4 : row, why); }, importCommitText},
        {"member import", "hy", 2, QStringLiteral("保存到数据库失败"), "btnImport",
         [](Shop &shop) -> std::unique_ptr<QWidget> {
             return mappedImport(std::make_unique<Tkh_dr_frm>(shop.db(), shop.s.gold, QStringLiteral("金卡")),
                                 QStringLiteral("members/data/members.xlsx"),
                                 {"会员姓名", "会员卡号", "积分", "办卡日期", "电话", "会员卡初始金额", "会员生日"});
         },
         importRowText, importCommitText},
        {"counted consumption of three lines", "chongsp", 3, QStringLiteral("添加失败"), "btnOk",
         [](Shop &shop) -> std::unique_ptr<QWidget> {
             buyThreeHeldGroups(shop);
             auto w = std::make_unique<Txs_chongsp_frm>(shop.member(shop.s.member));
             w->dialogRunner = [](QDialog &d) {
                 d.accept();
                 return d.result();
             };
             for (int i = 0; i < 3; ++i)
                 w->consumeHeld(i);
             child<QCheckBox>(*w, "chkPrint")->setChecked(false); // the receipt is not what is tested here
             return w;
         },
         [](int, const QString &why) { return why; }, [](RowFault, const QString &why) { return why; },
         // Another counter consumes every use of the line's group first.
         [](Shop &shop, int row) {
             ConsumptionInput in;
             in.memberId = shop.s.member;
             in.date = Clock::today();
             ConsumptionLine line;
             line.held = heldGroups(shop).at(row - 1);
             line.quantity = line.held.remaining;
             in.lines = {line};
             QVERIFY(commitConsumption(shop.db(), in).ok());
         },
         QStringLiteral("会员剩余该商品数量不足，不能进行消费"), true},
        {"sale delete of three lines",
         "xsc",
         3,
         QStringLiteral("删除失败"),
         nullptr,
         [](Shop &shop) -> std::unique_ptr<QWidget> {
             const QVector<qint64> goods = saleGoods(shop);
             SaleRequest r = saleOf(shop.db(), shop.s.member, {{goods[0], 1}, {goods[1], 1}, {goods[2], 1}});
             r.payment = jzmxCash(r.head.amount, r.head.amount);
             [&] { QVERIFY(commitSale(shop.db(), r, RouteProfile::memberSale()).saleId > 0); }();
             auto w = std::make_unique<Txs_ck_frm>(shop.db());
             w->setCurrentRow(0);
             return w;
         },
         [](int, const QString &why) { return why; },
         [](RowFault, const QString &why) { return why; },
         {},
         {},
         true,
         -1,
         // The n-th line's goods cannot take its stock back.
         [](Shop &shop, int row) {
             const QString barcodes[] = {QStringLiteral("6901"), QStringLiteral("6902"), QStringLiteral("6903")}; // in line order
             const qint64 goods = countRows(shop.db(), QStringLiteral("SELECT id FROM sp WHERE xinghao = :b"), {{":b", barcodes[row - 1]}});
             failOnUpdateOfRow(shop.db(), QStringLiteral("sp"), goods);
         },
         [](Shop &shop) { dropFailOnUpdateOfRow(shop.db(), QStringLiteral("sp")); },
         [](QWidget &w) { static_cast<Txs_ck_frm &>(w).deleteCurrent(); }},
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
        setKeyedFaultHook({});
        Clock::setFixed({});
    }

    void eachFailureKind_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<Fault>("fault");
        const std::pair<Fault, const char *> faults[] = {{Fault::Busy, "busy"},
                                                         {Fault::Unreachable, "unreachable"},
                                                         {Fault::Landed, "unknown, saved"},
                                                         {Fault::NotLanded, "unknown, not saved"},
                                                         {Fault::ServerGone, "unknown, server away"},
                                                         {Fault::Other, "other"}};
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
        const QStringList failures = {Database::kTooBusyText, Database::kServerUnreachableText, Database::kCommitUnknownText, spec.formMessage};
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
            const QString expected = fault == Fault::Busy ? QStringLiteral("其他收银台正在同时修改相同的数据，操作没有保存，请重试")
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

    // The batch top-up with each failure at the first, a middle and the last of five members: each member named
    // by card and name with the text of its kind, what is stored, and a second 确定 that books no member twice.
    void batchTopUpEachFailure_data()
    {
        QTest::addColumn<RowFault>("fault");
        QTest::addColumn<int>("row");
        const std::pair<RowFault, const char *> faults[] = {
            {RowFault::Busy, "busy"},
            {RowFault::Unreachable, "unreachable"},
            {RowFault::Landed, "answer lost, key found"},
            {RowFault::NotLanded, "request lost, key absent"},
            {RowFault::UnknownSaved, "answer lost, server away, saved"},
            {RowFault::UnknownNotSaved, "request lost, server away, not saved"},
            {RowFault::Refused, "refused"},
            {RowFault::Other, "other"},
        };
        for (const auto &[fault, name] : faults)
            for (const auto &[row, where] : {std::pair{0, "first"}, std::pair{2, "middle"}, std::pair{4, "last"}})
                QTest::addRow("%s / %s", name, where) << fault << row;
    }

    void batchTopUpEachFailure()
    {
        QFETCH(RowFault, fault);
        QFETCH(int, row);
        BatchShop shop;
        ScriptedPrompter prompts;
        const qint64 hit = shop.members[row];
        Thychongmoney2_frm &w = *shop.open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *list = child<QListWidget>(w, "lstMembers");
        QCOMPARE(list->count(), 5);
        auto *ok = child<QPushButton>(w, "btnOk");
        if (fault == RowFault::Refused)
            exec(shop.db(), QStringLiteral("UPDATE hy SET sfyinchang = 2 WHERE id = :id"), {{":id", hit}});
        injectAtRow(row, fault);
        QTest::mouseClick(ok, Qt::LeftButton);
        setKeyedFaultHook({});

        const bool resolvedAtOnce = fault == RowFault::Landed || fault == RowFault::NotLanded;
        const bool unknown = fault == RowFault::UnknownSaved || fault == RowFault::UnknownNotSaved;
        const QString why = rowFailureText(fault, QStringLiteral("充值失败"), QStringLiteral("该会员卡暂停使用，不能进行操作"));
        for (int i = 0; i < 5; ++i) {
            const bool booked = i != row || resolvedAtOnce || fault == RowFault::UnknownSaved;
            QCOMPARE(shop.ledgerRows(shop.members[i]), booked ? 1 : 0);
            QCOMPARE(shop.balance(shop.members[i]), booked ? yuan("110.00") : yuan("100.00"));
        }
        if (resolvedAtOnce) {
            QCOMPARE(prompts.shown, QStringList{}); // the batch shows no success message
            QCOMPARE(w.result(), int(QDialog::Accepted));
            return;
        }
        const QString counts = unknown ? QStringLiteral("已充值4位会员，未充值0位会员，1位会员无法确认是否已充值，请查看其充值记录")
                                       : QStringLiteral("已充值4位会员，未充值1位会员");
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("充值失败\n") + shop.names[row] + QStringLiteral("：") + why + u'\n' + counts});
        QCOMPARE(w.pendingMembers(), QVector<qint64>{hit});
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(),
                 shop.names[row] + QStringLiteral("  余额：100.00") + (unknown ? QStringLiteral("  无法确认是否已充值") : QString()));
        QVERIFY(w.isVisible());
        QVERIFY(ok->isEnabled());
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty() && unknown)
            w.grab().save(dir + QStringLiteral("/batch-top-up-commit-unknown.png"));

        // Pressed again with the server back: a member perhaps booked is looked up by its key first.
        if (fault == RowFault::Refused)
            exec(shop.db(), QStringLiteral("UPDATE hy SET sfyinchang = 0 WHERE id = :id"), {{":id", hit}});
        prompts.clear();
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(prompts.shown, fault == RowFault::UnknownSaved
                                    ? QStringList{shop.names[row] + QStringLiteral("：上次的充值已保存，没有再次充值\n已充值1位会员，未充值0位会员")}
                                    : QStringList{});
        QCOMPARE(w.result(), int(QDialog::Accepted));
        for (qint64 member : shop.members) {
            QCOMPARE(shop.ledgerRows(member), 1);
            QCOMPARE(shop.balance(member), yuan("110.00"));
        }
    }

    // The batch top-up's messages, queued member by member after each commit: the queue failing at the first, a
    // middle and the last member. Every member is topped up once, the others' messages are queued, and the
    // operator reads which member's message was not.
    void batchTopUpMessageQueueFailure_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 2;
        QTest::newRow("last") << 4;
    }

    void batchTopUpMessageQueueFailure()
    {
        QFETCH(int, row);
        BatchShop shop;
        ScriptedPrompter prompts;
        IniStore &settings = shop.t.module().settings();
        settings.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("cz"), true);
        settings.writeString(QStringLiteral("SMSInfo"), QStringLiteral("czinfo"), QStringLiteral("[会员姓名]充值[充值金额]元"));
        child<QCheckBox>(*shop.open(), "sCheckBox2")->setChecked(false); // no receipts: the queue is what is tested
        failOnInsertOf(shop.db(), QStringLiteral("sendSMS"), QStringLiteral("shouji"), QStringLiteral("1370000000%1").arg(row + 1));
        QTest::mouseClick(child<QPushButton>(*shop.window, "btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.shown, QStringList{shop.names[row] + QStringLiteral("：短信未加入发送队列：数据库操作失败")});
        QCOMPARE(shop.window->result(), int(QDialog::Accepted));
        for (qint64 member : shop.members) {
            QCOMPARE(shop.ledgerRows(member), 1);
            QCOMPARE(shop.balance(member), yuan("110.00"));
        }
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM sendSMS")), 4);
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM sendSMS WHERE shouji = :p"),
                           {{":p", QStringLiteral("1370000000%1").arg(row + 1)}}),
                 0);
        // 确定 again on the closed batch books nobody.
        QTest::mouseClick(child<QPushButton>(*shop.window, "btnOk"), Qt::LeftButton);
        QCOMPARE(countRows(shop.db(), QStringLiteral("SELECT COUNT(*) FROM hychongmoney")), 5);
    }

    // The windows that save several rows in one operation: each failure kind at their commit, and the engine's
    // own failure (and a refusal, where rows can be refused) at the first, a middle and the last row. What the
    // operator reads, what is stored, that a commit left unknown is never called "nothing saved", and that a
    // second press books nothing twice.
    void oneOperationEachFailure_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<RowFault>("fault");
        QTest::addColumn<int>("row"); // the n-th row saved; 0: at the commit
        const std::pair<RowFault, const char *> atCommit[] = {
            {RowFault::Busy, "busy"},
            {RowFault::Unreachable, "unreachable"},
            {RowFault::Landed, "answer lost, key found"},
            {RowFault::NotLanded, "request lost, key absent"},
            {RowFault::UnknownSaved, "server away, saved"},
            {RowFault::UnknownNotSaved, "server away, not saved"},
            {RowFault::Other, "other at the commit"},
        };
        for (int w = 0; w < oneOperationWindows().size(); ++w) {
            const OneOperationWindow &spec = oneOperationWindows()[w];
            for (const auto &[fault, name] : atCommit)
                QTest::addRow("%s / %s", spec.name, name) << w << fault << 0;
            const std::pair<int, const char *> rows[] = {{1, "first"}, {(spec.rows + 1) / 2, "middle"}, {spec.rows, "last"}};
            for (const auto &[row, where] : rows) {
                if (row == 1 && where != std::string_view("first"))
                    continue; // two rows have no middle
                QTest::addRow("%s / other at the %s row", spec.name, where) << w << RowFault::Other << row;
                if (spec.refuseRow)
                    QTest::addRow("%s / refused at the %s row", spec.name, where) << w << RowFault::Refused << row;
            }
        }
    }

    void oneOperationEachFailure()
    {
        QFETCH(int, window);
        QFETCH(RowFault, fault);
        QFETCH(int, row);
        const OneOperationWindow &spec = oneOperationWindows()[window];
        Shop shop;
        ScriptedPrompter prompts;
        const QString stored = QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(spec.table);
        std::unique_ptr<QWidget> w = spec.open(shop);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QPushButton *ok = spec.okName ? child<QPushButton>(*w, spec.okName) : nullptr;
        QVERIFY(!ok || ok->isEnabled());
        auto pressIt = [&] {
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                spec.press(*w);
        };
        if (fault == RowFault::Refused)
            spec.refuseRow(shop, row);
        else if (row > 0 && spec.failRow)
            spec.failRow(shop, row);
        else if (row > 0)
            failOnNthInsert(shop.db(), QString::fromLatin1(spec.table), row);
        else
            injectAtRow(0, fault);
        const qint64 before = countRows(shop.db(), stored);
        pressIt();
        setKeyedFaultHook({});
        const qint64 after = countRows(shop.db(), stored);
        const bool saved = fault == RowFault::Landed || fault == RowFault::NotLanded || fault == RowFault::UnknownSaved;
        QCOMPARE(after, before + (saved ? spec.sign * spec.rows : 0));
        const QString why = rowFailureText(fault, spec.formMessage, spec.refusal);
        QStringList failures;
        for (const QString &text : prompts.shown)
            if (!text.startsWith(QStringLiteral("数据导入成功")))
                failures << text;
        if (fault == RowFault::Landed || fault == RowFault::NotLanded) {
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'|'))); // resolved before the operator is told anything
            return;
        }
        QCOMPARE(failures, QStringList{row > 0 ? spec.rowText(row, why) : spec.commitText(fault, why)});
        // Pressed again, also forced past a disabled button: what may have been saved is never booked twice.
        const bool unknown = fault == RowFault::UnknownSaved || fault == RowFault::UnknownNotSaved;
        if (ok) {
            QCOMPARE(ok->isEnabled(), spec.pressAgainBooks && !unknown);
            ok->setEnabled(true);
        }
        if (row > 0 && fault == RowFault::Other) { // the fault has passed
            if (spec.passRow)
                spec.passRow(shop);
            else
                dropFailOnNthInsert(shop.db(), QString::fromLatin1(spec.table));
        }
        // Without a button, a second press acts on the record shown now: after a commit left unknown that is the
        // record as the window reloaded it, never the same input booked again.
        const bool nothingSavedBefore =
            fault == RowFault::Busy || fault == RowFault::Unreachable || fault == RowFault::Other || (!ok && fault == RowFault::UnknownNotSaved);
        pressIt();
        QCOMPARE(countRows(shop.db(), stored), after + (spec.pressAgainBooks && nothingSavedBefore ? spec.sign * spec.rows : 0));
    }
};

QTEST_MAIN(TestSaveFailures)
#include "tst_savefailures.moc"
