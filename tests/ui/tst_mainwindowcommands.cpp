#include "core/clock.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "core/session.h"
#include "core/ui/commandregistry.h"
#include "core/ui/commandtile.h"
#include "app/mainform_frm.h"
#include "app/mainwindowextras.h"
#include "core/ui/noticemarquee.h"
#include "core/ui/tooltip_frm.h"
#include "core/ui/hygrid.h"
#include "core/listmodel.h"
#include "members/ui/memberscreens.h"
#include "modalhelper.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTcpServer>
#include <QMenuBar>
#include <QTimer>
#include <QLayout>
#include <QScreen>
#include <QStackedWidget>
#include <QScrollArea>
#include <QtTest>

using namespace hy;

// The main window's commands as the shop's manual lists them: caption, rights position (-1: none) and the
// refusal text when it is not the general one. Written from the manual, not read from the registry.
struct ExpectedCommand {
    const char *caption;
    int right;
    const char *refusal;
};
static const ExpectedCommand kExpected[] = {
    {"商品设置", 0, nullptr},
    {"会员卡设置", 1, nullptr},
    {"会员设置", 15, "您没有新增会员的权限"},
    {"会员消费查看", 26, nullptr},
    {"积分赠送查看", 31, nullptr},
    {"兑换赠品查看", 32, nullptr},
    {"用户管理", 4, nullptr},
    {"备份恢复", 18, nullptr},
    {"升级数据库", -1, nullptr},
    {"数据库连接", -1, nullptr},
    {"清空业务数据", 16, nullptr},
    {"清空所有数据", 17, nullptr},
    {"取整设置", -1, nullptr},
    {"钱箱设置", -1, nullptr},
    {"导航", -1, nullptr},
    {"IC卡设置", -1, nullptr},
    {"M1卡设置", -1, nullptr},
    {"自动备份设置", -1, nullptr},
    {"短信设置", -1, nullptr},
    {"设置店别", -1, nullptr},
    {"操作日志", -1, nullptr},
    {"关于", -1, nullptr},
    {"销售详情", 25, nullptr},
    {"营业汇总", 34, nullptr},
    {"会员结账单", 27, nullptr},
    {"会员初始金额", 33, nullptr},
    {"会员计次消费", 30, nullptr},
    {"会员充值查看", 28, nullptr},
    {"会员转账查看", 29, nullptr},
    {"会员充次查看", 35, nullptr},
    {"办卡时间查询", 36, nullptr},
    {"会员退卡记录", -1, nullptr},
    {"会员消费统计", -1, nullptr},
    {"员工提成查询", 37, nullptr},
    {"员工销售查询", 38, nullptr},
    {"员工提成设置", 5, nullptr},
    {"充值方式及规则设置", 2, nullptr},
    {"职员信息设置", 6, nullptr},
    {"自定义结账设置", 3, nullptr},
    {"事件提醒", 23, nullptr},
    {"积分设置", -1, nullptr},
    {"公司其它收入", 19, nullptr},
    {"公司其它收入列表", 21, nullptr},
    {"公司其它支出", 20, nullptr},
    {"公司其它支出列表", 22, nullptr},
    {"进退货", 7, nullptr},
    {"进退货查看", 24, nullptr},
};

// The counter's screen: 1366 × 768, less the desktop's task bar and a window's title bar. No window may need
// more, nor open larger; the main window must also go down to 1024 × 700.
static const QSize kCounterScreen(1366, 700);
static const QSize kSmallestMainWindow(1024, 700);

// What a window needs at the least: its own minimum, or its layout's when that is larger (a layout squeezed
// below its minimum cuts its widgets).
static QSize neededSize(QWidget *w)
{
    if (QLayout *l = w->layout()) {
        l->activate();
        return w->minimumSize().expandedTo(l->totalMinimumSize());
    }
    return w->minimumSize().expandedTo(w->minimumSizeHint());
}

static QString sizeText(QSize s) { return QStringLiteral("%1×%2").arg(s.width()).arg(s.height()); }

// Whether a grid of the window still waits for its footers (they arrive from the event loop).
static bool footersPending(QWidget *w)
{
    for (HyGrid *g : w->findChildren<HyGrid *>())
        if (g->listModel() && g->listModel()->hasFooter() && !g->listModel()->footersReady())
            return true;
    return false;
}

// The footer texts a grid of the window cuts: a cell narrower than its text and the painter's padding.
static QStringList cutFooters(QWidget *w)
{
    QStringList cut;
    for (HyGrid *g : w->findChildren<HyGrid *>()) {
        const SqlListModel *m = g->listModel();
        if (!m || !m->hasFooter())
            continue;
        QFont bold = g->footer()->font();
        bold.setBold(true);
        for (int c : g->shownColumns()) {
            const QString text = m->footerText(c);
            if (!text.isEmpty() && QFontMetrics(bold).horizontalAdvance(text) > g->footerCellRect(c).width() - 12)
                cut << QStringLiteral("%1 %2 \"%3\"").arg(g->objectName(), m->headerData(c, Qt::Horizontal).toString(), text);
        }
    }
    return cut;
}

// The faults of one window, each naming it: larger than the screen (the main window opens maximized, the
// others at their own size), or a total cut. The footers' widths follow their texts from the event loop.
static QStringList screenFaults(const QString &name, QWidget *w, QSize limit)
{
    QCoreApplication::processEvents();
    QStringList faults;
    const QSize need = neededSize(w);
    if (need.width() > limit.width() || need.height() > limit.height())
        faults << QStringLiteral("%1 needs %2, more than %3").arg(name, sizeText(need), sizeText(limit));
    if (w->isWindow() && w->windowHandle() && !w->inherits("QMainWindow")
        && (w->width() > kCounterScreen.width() || w->height() > kCounterScreen.height()))
        faults << QStringLiteral("%1 opens at %2, larger than %3").arg(name, sizeText(w->size()), sizeText(kCounterScreen));
    for (const QString &c : cutFooters(w))
        faults << QStringLiteral("%1 cuts the total %2").arg(name, c);
    return faults;
}

// HY_SCREENSHOT_DIR keeps pictures to look at: the whole screen where there is one (Xvfb), else the window.
static void keepPicture(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QCoreApplication::processEvents();
    w->window()->repaint(); // the screen shows what was painted last
    QCoreApplication::processEvents();
    const QPixmap shot = QGuiApplication::platformName() == u"xcb" ? w->screen()->grabWindow(0) : w->grab();
    shot.save(dir + u'/' + name + QStringLiteral(".png"));
}

class TestMainWindowCommands : public QObject {
    Q_OBJECT

    static void loginWith(test::TestDatabase &t, const QString &name, const QString &role)
    {
        exec(t.db(), QStringLiteral("INSERT INTO log (name, password, qx, qxext) VALUES (:n, '', :q, :r)"),
             {{":n", name}, {":q", role}, {":r", QString(kRightsLength, u'0')}});
        QCOMPARE(login(t.db(), name, QString()), LoginResult::Ok);
    }

private slots:

    // Every page of the main window and every window its commands open, on the counter's screen: none needs
    // more room than the screen has, and no grid cuts a total. A member with sales is on the desk, so the
    // hand-overs open their windows and the totals have figures.
    void everyWindowFitsTheCounterScreen()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        t.module().settings().writeBool(QStringLiteral("tishi"), QStringLiteral("tishi"), false);
        Database &db = t.db();
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, cardkindno, state, sfyinchang, ye) VALUES "
                                "('张三', '8001', 'zs', '13800000001', 1, 0, 0, 1234500)"));
        exec(db, QStringLiteral("INSERT INTO sp (mingcheng, danwei, xinghao, danjia, shuliang, xsjia, hyjia, splx) VALUES "
                                "('洗剪吹', '次', '6901', 400000, 1600000, 600000, 500000, '服务项目')"));
        for (const qint64 amount : {1600000, 1195000}) {
            const qint64 sale =
                insertReturningId(db,
                                  QStringLiteral("INSERT INTO xs (hycardno, hymingcheng, hybianhao, jine, yhjine, buyriqi, instalriqi) "
                                                 "VALUES ('8001', '张三', 1, :j, 0, :d, :d)"),
                                  {{":j", amount}, {":d", db.toDb(Clock::now())}});
            exec(db, QStringLiteral("INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, jine) VALUES (:p, 1, :j, 10000, 10000, :j)"),
                 {{":p", sale}, {":j", amount}});
            exec(db,
                 QStringLiteral("INSERT INTO xsjiezhang (xsid, hybianhao, hycardno, jzlx, xfjine, gkzhifu, chuzhika) "
                                "VALUES (:p, 1, '8001', '会员卡结账', :j, :j, :j)"),
                 {{":p", sale}, {":j", amount}});
        }
        // The shop's own title banner, wider than a small screen.
        QVERIFY(QDir().mkpath(t.path(QStringLiteral("pic"))));
        QImage banner(1600, 60, QImage::Format_RGB32);
        banner.fill(QColor(43, 108, 176));
        QVERIFY(banner.save(t.path(QStringLiteral("pic/maintitle.png"))));
        TMainForm_frm w;
        installMemberScreens(w);
        w.show();
        QVERIFY(w.firstShow(true));
        w.extras().reminderTimer()->stop();
        w.findChild<QLineEdit *>(QStringLiteral("sEdit1"))->setText(QStringLiteral("8001"));
        w.lookup();
        QVERIFY(w.selectedMember());
        // The quick sale with its customer, so its sale area is in use.
        auto *quickSearch = w.findChild<QLineEdit *>(QStringLiteral("edt_hyk"));
        quickSearch->setText(QStringLiteral("8001"));
        QTest::keyClick(quickSearch, Qt::Key_Return);
        QStringList faults = screenFaults(QStringLiteral("主界面"), &w, kSmallestMainWindow);

        // Each page at the counter's size shows whole, without scrolling.
        w.resize(kCounterScreen);
        static const char *pageNames[] = {"会员消费", "会员管理", "统计报表", "系统设置", "营业前台", "快速消费"};
        auto *pages = w.findChild<QStackedWidget *>(QStringLiteral("RzPageControl1"));
        for (int p = 0; p < pages->count(); ++p) {
            w.showPage(p);
            QTRY_VERIFY(!footersPending(&w));
            // A page that scrolls must not need to at this size: its content fits the room shown.
            QWidget *page = pages->widget(p);
            auto *scroll = qobject_cast<QScrollArea *>(page);
            QWidget *content = scroll && scroll->widget() ? scroll->widget() : page;
            const QString name = QStringLiteral("主界面 page ") + QString::fromUtf8(pageNames[p]);
            faults << screenFaults(name, content, scroll ? scroll->viewport()->size() : page->size());
            keepPicture(&w, QStringLiteral("page-%1").arg(p));
        }
        w.resize(kSmallestMainWindow);
        w.showPage(3);
        keepPicture(&w, QStringLiteral("page-3-smallest"));

        // Every command's window (and whatever it opens over itself), closed as soon as it was looked at.
        const QWidgetList before = QApplication::topLevelWidgets();
        for (const QString &id : w.commands().ids()) {
            if (!w.commands().isAvailable(id) || id.startsWith(u"page") || id == u"退出系统")
                continue; // leaving has tests of its own
            QSet<QWidget *> seen;
            QTimer look;
            connect(&look, &QTimer::timeout, this, [&] {
                QWidget *m = QApplication::activeModalWidget();
                if (!m || footersPending(m))
                    return;
                if (!seen.contains(m)) {
                    seen << m;
                    const QString name = id + QStringLiteral(" › ") + m->windowTitle() + QStringLiteral(" (") + m->metaObject()->className() + u')';
                    faults << screenFaults(name, m, kCounterScreen);
                    keepPicture(m, QStringLiteral("window-") + id);
                }
                if (auto *d = qobject_cast<QDialog *>(m))
                    d->done(QDialog::Rejected);
                else
                    m->close();
            });
            look.start(5);
            w.commands().run(id);
            look.stop();
            for (QWidget *x : QApplication::topLevelWidgets()) {
                if (x->isVisible() && !before.contains(x)) {
                    faults << screenFaults(id + QStringLiteral(" › ") + x->windowTitle(), x, kCounterScreen);
                    x->close();
                }
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void rightsAsTheManualLists_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("role 0, no rights") << QStringLiteral("0");
        QTest::newRow("administrator") << QStringLiteral("a");
    }
    void rightsAsTheManualLists()
    {
        QFETCH(QString, role);
        test::TestDatabase t(false);
        test::ScriptedPrompter prompts;
        loginWith(t, QStringLiteral("clerk"), role);
        TMainForm_frm w;
        for (const ExpectedCommand &e : kExpected) {
            const QString id = QString::fromUtf8(e.caption);
            int runs = 0;
            w.commands().setHandler(id, [&runs] { ++runs; });
            prompts.clear();
            w.commands().action(id)->trigger();
            const bool refused = role != u"a" && e.right >= 0;
            QVERIFY2(runs == (refused ? 0 : 1), qPrintable(id));
            if (refused)
                QCOMPARE(prompts.last(), e.refusal ? QString::fromUtf8(e.refusal) : QStringLiteral("您没有权限操作此选项"));
            else
                QVERIFY2(prompts.shown.isEmpty(), qPrintable(id));
        }
    }

    void menusAndTiles()
    {
        test::TestDatabase t;
        TMainForm_frm w;
        QStringList fileItems;
        for (QAction *a : w.menuBar()->actions().first()->menu()->actions())
            fileItems << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(fileItems, QStringList({"商品设置",
                                         "会员卡设置",
                                         "会员设置",
                                         "-",
                                         "会员消费查看",
                                         "积分赠送查看",
                                         "兑换赠品查看",
                                         "-",
                                         "用户管理",
                                         "备份恢复",
                                         "升级数据库",
                                         "-",
                                         "数据库连接",
                                         "-",
                                         "清空业务数据",
                                         "清空所有数据",
                                         "取整设置",
                                         "-",
                                         "更换界面",
                                         "钱箱设置",
                                         "导航",
                                         "IC卡设置",
                                         "M1卡设置",
                                         "自动备份设置",
                                         "短信设置",
                                         "-",
                                         "设置店别",
                                         "操作日志",
                                         "-",
                                         "退出系统"}));
        QVERIFY(!w.commands().action(QStringLiteral("更换界面"))->isVisible());
        QVERIFY(!w.commands().action(QStringLiteral("帮助"))->isVisible());
        // tiles with captions of their own run their menu twin's command
        auto *backup = w.findChild<CommandTile *>(QStringLiteral("tile_数据备份/恢复"));
        QVERIFY(backup);
        int runs = 0;
        w.commands().setHandler(QStringLiteral("备份恢复"), [&runs] { ++runs; });
        QTest::mouseClick(backup->noteLabel(), Qt::LeftButton);
        QCOMPARE(runs, 1);
        if (const QString shots = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !shots.isEmpty()) {
            w.resize(1366, 768);
            w.show();
            w.showPage(3);
            w.grab().save(shots + QStringLiteral("/settings-page.png"));
            w.showPage(2);
            w.grab().save(shots + QStringLiteral("/reports-page.png"));
        }
        for (const char *caption : {"操作员设置", "清除所有数据", "清除业务数据", "短信提示设置", "积分设置", "进退货查看"})
            QVERIFY2(w.findChild<CommandTile *>(QStringLiteral("tile_") + QString::fromUtf8(caption)), caption);
    }

    // A tile the operator may not see closes its row: the next tiles move up into its place, in order.
    void hiddenTileLeavesNoGap()
    {
        test::TestDatabase t;
        TMainForm_frm w;
        auto *operators = w.findChild<CommandTile *>(QStringLiteral("tile_操作员设置"));
        auto *grid = qobject_cast<QGridLayout *>(operators->parentWidget()->layout());
        QVERIFY(grid);
        const auto cell = [grid, &w](const char *caption) {
            int r = -1, c = -1, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(w.findChild<CommandTile *>(QStringLiteral("tile_") + QString::fromUtf8(caption))), &r, &c, &rs, &cs);
            return QPoint(c, r);
        };
        // The tiles of the operator's group in their order, each with the cell it has while every tile shows.
        const char *const group[] = {"操作员设置", "事件提醒", "清除所有数据", "清除业务数据", "积分设置"};
        QList<QPoint> cells;
        for (const char *caption : group)
            cells << cell(caption);
        w.commands().action(QStringLiteral("用户管理"))->setVisible(false);
        QVERIFY(operators->isHidden());
        // Each tile after the hidden one moves up into the cell of the one before it.
        for (int i = 1; i < int(std::size(group)); ++i)
            QVERIFY2(cell(group[i]) == cells[i - 1], group[i]);
        if (const QString shots = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !shots.isEmpty()) {
            w.resize(1366, 768);
            w.show();
            w.showPage(3);
            w.grab().save(shots + QStringLiteral("/settings-page-clerk.png"));
        }
        w.commands().action(QStringLiteral("用户管理"))->setVisible(true);
        for (int i = 0; i < int(std::size(group)); ++i)
            QVERIFY2(cell(group[i]) == cells[i], group[i]);
    }

    void navigationOpensOnceByItself()
    {
        test::TestDatabase t;
        TMainForm_frm w;
        w.show();
        QVERIFY(w.firstShow(true));
        MainWindowExtras &x = w.extras();
        QVERIFY(x.navigationTimer()->isActive());
        int seen = 0;
        auto closeNav = [&seen] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()); d && d->objectName() == u"daohang_frm") {
                if (const QString shots = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !shots.isEmpty() && seen == 0)
                    d->grab().save(shots + QStringLiteral("/navigation.png"));
                ++seen;
                d->reject();
            }
        };
        QTimer closer;
        connect(&closer, &QTimer::timeout, closeNav);
        closer.start(20);
        QTRY_COMPARE(seen, 1);
        QVERIFY(x.navigationOpenedByTimer());
        // from the menu as often as wanted; the timer never again
        w.commands().run(QStringLiteral("导航"));
        w.commands().run(QStringLiteral("导航"));
        QCOMPARE(seen, 3);
        x.navigationTimer()->start(1);
        QTest::qWait(50);
        QCOMPARE(seen, 3);
    }

    // The reminder returns after each of the program's windows closes, through the window system's own
    // activation: the navigation window up at the first check, the reminders window itself, another dialog.
    // While a dialog or a menu is open it waits. The offscreen platform has no window manager to give the
    // focus back when a dialog closes, so the test activates the main window as one would, once the dialog is
    // gone. (Short intervals keep the test quick.)
    void reminderReturnsAfterOwnWindowsClose()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        TMainForm_frm w;
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        MainWindowExtras &x = w.extras();
        x.navigationTimer()->setInterval(10);
        x.reminderTimer()->setInterval(50);
        const auto focusBack = [&w] { QTimer::singleShot(0, &w, [&w] { w.activateWindow(); }); };
        int opened = 0, wanted = 1, ticks = 0;
        bool underMenu = false;
        x.birthdaysNear = [&] { return opened < wanted; };
        x.openReminders = [&] {
            ++opened;
            {
                QDialog reminders(&w);
                QTimer::singleShot(0, &reminders, &QDialog::reject);
                reminders.exec();
            }
            focusBack();
        };
        QMenu menu(&w);
        menu.addAction(QStringLiteral("会员设置"));
        // Each tick: the navigation window, still up at the first one, closes after it.
        connect(x.reminderTimer(), &QTimer::timeout, &w, [&] {
            ++ticks;
            if (auto *nav = w.findChild<QDialog *>(QStringLiteral("daohang_frm")); nav && nav->isVisible()) {
                nav->reject();
                focusBack();
            }
            if (menu.isVisible() && ticks >= 3) {
                underMenu = opened == 2;
                menu.close();
                focusBack();
            }
        });
        QVERIFY(w.firstShow(true)); // tishi is set: the navigation window opens after 10 ms
        QTRY_COMPARE(opened, 1);
        QVERIFY(x.navigationOpenedByTimer());
        // the reminders window closing brings it back
        wanted = 2;
        QTRY_COMPARE(opened, 2);
        // any other dialog of the program closing restarts the check
        QTRY_VERIFY(!x.reminderTimer()->isActive());
        {
            QDialog about(&w);
            QTimer::singleShot(0, &about, &QDialog::reject);
            about.exec();
        }
        focusBack();
        QTRY_VERIFY(x.reminderTimer()->isActive());
        QTRY_VERIFY(!x.reminderTimer()->isActive());
        // a menu open at the tick: the window waits until it closes
        wanted = 3;
        ticks = 0;
        menu.popup(w.mapToGlobal(QPoint(100, 100)));
        QTRY_VERIFY(QApplication::activePopupWidget());
        x.reminderTimer()->start();
        QTRY_COMPARE(opened, 3);
        QVERIFY(underMenu);
    }

    // The notice pop-up never covers a modal dialog (the sale's "取消" and payment choices): it steps aside
    // while one is open and comes back after.
    void noticePopupStepsAsideForDialogs()
    {
        test::TestDatabase t;
        TMainForm_frm w;
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTcpServer silent; // the page's own fetch never answers; the test hands the page over itself
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        auto *popup = new Ttooltip_frm(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), &w);
        popup->pageLoaded("<p>本周会员日</p>");
        QVERIFY(popup->isVisible());
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            (*popup).grab().save(dir + QStringLiteral("/tooltip_frm.png"));
        bool hiddenUnderDialog = false;
        test::onModal<QDialog>([&](QDialog *d) {
            hiddenUnderDialog = QTest::qWaitFor([&] { return !popup->isVisible(); }, 2000);
            d->reject();
        });
        {
            QDialog sale(&w);
            sale.exec();
        }
        QVERIFY(hiddenUnderDialog);
        w.activateWindow(); // as the window manager does when the dialog has gone
        QTRY_VERIFY(popup->isVisible());
    }

    // The pop-up whose page arrives while the navigation window is open waits behind it: once the window
    // closes, however late, it rises whole onto the screen and counts down from 10.
    void noticePopupWaitsForTheNavigationWindow()
    {
        test::TestDatabase t;
        TMainForm_frm w;
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        auto *popup = new Ttooltip_frm(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), &w);
        const int below = popup->y();
        bool waited = false;
        test::onModal<QDialog>([&](QDialog *nav) {
            popup->pageLoaded("<p>本周会员日</p>");
            // The state that keeps it below: its step timer stands, so no step of the rise can come.
            const auto *steps = popup->findChild<QTimer *>(QStringLiteral("tmrStep"), Qt::FindDirectChildrenOnly);
            waited = steps && !steps->isActive() && !popup->isVisible() && popup->y() == below
                     && popup->animation().phase() == PopupAnimation::Phase::Rising;
            QTest::keyClick(nav, Qt::Key_Escape);
        });
        w.extras().openNavigation();
        QVERIFY(waited);
        w.activateWindow(); // as the window manager does when the dialog has gone
        QTRY_VERIFY(popup->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(popup->animation().phase(), PopupAnimation::Phase::Countdown, 5000);
        QCOMPARE(popup->animation().countdown(), 10);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(work.contains(popup->frameGeometry()), "the pop-up stands whole on the screen");
        QCOMPARE(popup->windowOpacity(), 200.0 / 255.0);
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            popup->grab().save(dir + QStringLiteral("/tooltip_frm-after-navigation.png"));
    }

    void noticeAndReminders()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        t.module().settings().writeBool(QStringLiteral("tishi"), QStringLiteral("tishi"), false);
        TMainForm_frm w;
        w.resize(1366, 768);
        w.show();
        QVERIFY(w.firstShow(true));
        MainWindowExtras &x = w.extras();
        QVERIFY(!x.navigationTimer()->isActive());
        x.showNotice("显示x*本周会员日\n2\n3\n4\n5\n显示*javascript:alert(1)\nfile:///etc/passwd\n");
        QVERIFY(x.marquee()->running());
        QCOMPARE(x.marquee()->label()->text(), QStringLiteral("*本周会员日"));
        QVERIFY(!x.popup()); // not a web address, and no home page set
        QCOMPARE(x.marquee()->link(), QUrl(QStringLiteral("file:///etc/passwd")));
        x.marquee()->openLink(); // nothing opens

        // Timer2 starts again only when the focus comes back from one of the program's own windows
        x.reminderTimer()->stop();
        x.mainWindowActivated(false);
        QVERIFY(!x.reminderTimer()->isActive());
        x.mainWindowActivated(true);
        QVERIFY(x.reminderTimer()->isActive());
        QCOMPARE(x.reminderTimer()->interval(), 2000);

        int checks = 0, opened = 0;
        bool near = true;
        x.birthdaysNear = [&] {
            ++checks;
            return near;
        };
        x.openReminders = [&] { ++opened; };
        x.reminderTick();
        QCOMPARE(opened, 1);
        // under a modal window the tick waits: no query, the timer armed again
        QDialog modal(&w);
        bool armed = false;
        QTimer::singleShot(0, &modal, [&] {
            x.reminderTimer()->stop();
            x.reminderTick();
            armed = x.reminderTimer()->isActive();
            modal.reject();
        });
        modal.exec();
        QCOMPARE(checks, 1);
        QVERIFY(armed);
        // a failing query reaches the error box in the program's words
        x.birthdaysNear = []() -> bool { throw DbError(QStringLiteral("no such table: hy_others")); };
        x.reminderTick();
        QCOMPARE(prompts.errors.last(), QStringLiteral("数据库操作失败"));
    }

    // The server is gone while the counter idles: each check of the reminder timer (after every dialog that
    // closes) fails for the lost connection. The status bar says so, no box opens, the check retries by itself,
    // and once the server answers the line goes and the reminder works again.
    void lostServerInTheBackgroundOpensNoBox()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        t.module().settings().writeBool(QStringLiteral("tishi"), QStringLiteral("tishi"), false);
        TMainForm_frm w;
        w.resize(1366, 768);
        w.show();
        QVERIFY(w.firstShow(true));
        MainWindowExtras &x = w.extras();
        QLabel *line = w.findChild<QLabel *>(QStringLiteral("lblConnection"));
        QVERIFY(line);
        QVERIFY(line->isHidden());
        int checks = 0, opened = 0;
        bool serverUp = false;
        x.birthdaysNear = [&]() -> bool {
            ++checks;
            if (!serverUp)
                throw DbError::lostConnection();
            return true;
        };
        x.openReminders = [&] { ++opened; };
        const int boxesBefore = int(prompts.errors.size() + prompts.shown.size());
        for (int i = 0; i < 3; ++i) {
            x.mainWindowActivated(true);
            x.reminderTick();
        }
        QCOMPARE(checks, 3);
        QCOMPARE(int(prompts.errors.size() + prompts.shown.size()), boxesBefore);
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("无法连接到数据库服务器，正在自动重试"));
        keepPicture(&w, QStringLiteral("status-bar-server-lost"));
        QVERIFY(x.backgroundRetryTimer()->isActive());
        QCOMPARE(opened, 0);
        serverUp = true;
        x.reminderTick(); // the retry's tick
        QVERIFY(line->isHidden());
        QVERIFY(!x.backgroundRetryTimer()->isActive());
        QCOMPARE(opened, 1);
        QCOMPARE(int(prompts.errors.size() + prompts.shown.size()), boxesBefore);
    }
};

QTEST_MAIN(TestMainWindowCommands)
#include "tst_mainwindowcommands.moc"
