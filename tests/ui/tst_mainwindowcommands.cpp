#include "core/datamodule.h"
#include "core/session.h"
#include "core/ui/commandregistry.h"
#include "core/ui/commandtile.h"
#include "core/ui/mainform_frm.h"
#include "core/ui/mainwindowextras.h"
#include "core/ui/noticemarquee.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QtTest>

using namespace hy;

// The main window's commands as the shop's manual lists them: caption, rights position (-1: none) and the
// refusal text when it is not the general one. Written from the manual, not read from the registry.
struct ExpectedCommand { const char *caption; int right; const char *refusal; };
static const ExpectedCommand kExpected[] = {
    {"商品设置", 0, nullptr}, {"会员卡设置", 1, nullptr}, {"会员设置", 15, "您没有新增会员的权限"},
    {"会员消费查看", 26, nullptr}, {"积分赠送查看", 31, nullptr}, {"兑换赠品查看", 32, nullptr},
    {"用户管理", 4, nullptr}, {"备份恢复", 18, nullptr}, {"升级数据库", -1, nullptr}, {"数据库连接", -1, nullptr},
    {"清空业务数据", 16, nullptr}, {"清空所有数据", 17, nullptr}, {"取整设置", -1, nullptr}, {"钱箱设置", -1, nullptr},
    {"导航", -1, nullptr}, {"IC卡设置", -1, nullptr}, {"M1卡设置", -1, nullptr}, {"自动备份设置", -1, nullptr},
    {"短信设置", -1, nullptr}, {"设置店别", -1, nullptr}, {"操作日志", -1, nullptr}, {"关于", -1, nullptr},
    {"销售详情", 25, nullptr}, {"营业汇总", 34, nullptr}, {"会员结账单", 27, nullptr}, {"会员初始金额", 33, nullptr},
    {"会员计次消费", 30, nullptr}, {"会员充值查看", 28, nullptr}, {"会员转账查看", 29, nullptr},
    {"会员充次查看", 35, nullptr}, {"办卡时间查询", 36, nullptr}, {"会员退卡记录", -1, nullptr},
    {"会员消费统计", -1, nullptr}, {"员工提成查询", 37, nullptr}, {"员工销售查询", 38, nullptr},
    {"员工提成设置", 5, nullptr}, {"充值方式及规则设置", 2, nullptr}, {"职员信息设置", 6, nullptr},
    {"自定义结账设置", 3, nullptr}, {"事件提醒", 23, nullptr}, {"积分设置", -1, nullptr},
    {"公司其它收入", 19, nullptr}, {"公司其它收入列表", 21, nullptr}, {"公司其它支出", 20, nullptr},
    {"公司其它支出列表", 22, nullptr}, {"进退货", 7, nullptr}, {"进退货查看", 24, nullptr},
};

class TestMainWindowCommands : public QObject {
    Q_OBJECT

    static void loginWith(test::TestDatabase &t, const QString &name, const QString &role)
    {
        exec(t.db(), QStringLiteral("INSERT INTO log (name, password, qx, qxext) VALUES (:n, '', :q, :r)"),
             {{":n", name}, {":q", role}, {":r", QString(kRightsLength, u'0')}});
        QCOMPARE(login(t.db(), name, QString()), LoginResult::Ok);
    }

private slots:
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
        QCOMPARE(fileItems, QStringList({"商品设置", "会员卡设置", "会员设置", "-", "会员消费查看", "积分赠送查看", "兑换赠品查看", "-",
                                         "用户管理", "备份恢复", "升级数据库", "-", "数据库连接", "-", "清空业务数据", "清空所有数据",
                                         "取整设置", "-", "更换界面", "钱箱设置", "导航", "IC卡设置", "M1卡设置", "自动备份设置",
                                         "短信设置", "-", "设置店别", "操作日志"}));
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
        x.birthdaysNear = [&] { ++checks; return near; };
        x.openReminders = [&] { ++opened; };
        x.reminderTick();
        QCOMPARE(opened, 1);
        // under a modal window the tick is skipped
        QDialog modal(&w);
        QTimer::singleShot(0, &modal, [&] {
            x.reminderTick();
            modal.reject();
        });
        modal.exec();
        QCOMPARE(checks, 1);
        // a failing query reaches the error box in the program's words
        x.birthdaysNear = [] () -> bool { throw DbError(QStringLiteral("no such table: hy_others")); };
        x.reminderTick();
        QCOMPARE(prompts.errors.last(), QStringLiteral("数据库操作失败"));
    }
};

QTEST_MAIN(TestMainWindowCommands)
#include "tst_mainwindowcommands.moc"
