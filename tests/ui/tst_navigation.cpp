/*
 * Drives the navigation widgets with a CommandRegistry as the source of actions. Tiles and
 * navigation buttons trigger registered handlers, and the operator set through setCurrentOperator
 * decides which of them may run. Settings go through an IniStore in a temporary directory, so
 * printer choices, the auto-start tick and the about box's branding file are read and written in
 * isolation. A scripted prompter captures messages so that refusals and successes can be compared.
 */
#include "core/branding.h"
#include "core/inistore.h"
#include "core/session.h"
#include "core/ui/aboutcompfrm.h"
#include "core/ui/commandregistry.h"
#include "core/ui/commandtile.h"
#include "core/ui/daohang_frm.h"
#include "support/scriptedprompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace hy;

class TestNavigation : public QObject {
    Q_OBJECT

    static void loginAs(const QString &role, const QString &rights = QString(kRightsLength, u'0'))
    {
        // The default rights string is kRightsLength zeros, so no numbered right is granted unless
        // a caller passes its own string.
        setCurrentOperator(Tlog{1, QStringLiteral("op"), role, rights});
    }

private slots:
    void tileRunsOnlyItsOwnCommand()
    {
        loginAs(QStringLiteral("a"));
        CommandRegistry commands;
        QStringList ran;
        for (const QString &id : {QStringLiteral("积分设置"), QStringLiteral("事件提醒")}) {
            commands.add(id, -1);
            // id is captured by value so that each handler records its own command, letting the
            // list show which tile ran.
            commands.setHandler(id, [&ran, id] { ran << id; });
        }
        QWidget page;
        CommandTile points(commands.action(QStringLiteral("积分设置")), QStringLiteral("积分设置"), QIcon(), &page);
        CommandTile other(commands.action(QStringLiteral("事件提醒")), QStringLiteral("事件提醒"), QIcon(), &page);
        // The caption is shown with a leading line break before the command name.
        QCOMPARE(points.captionLabel()->text(), QStringLiteral("\n积分设置"));
        QTest::mouseClick(points.pictureLabel(), Qt::LeftButton);
        QTest::mouseClick(points.noteLabel(), Qt::LeftButton);
        QTest::mouseClick(points.captionLabel(), Qt::LeftButton);
        // Each of the three labels of the points tile runs its command once per click, and the
        // other tile on the same page does not fire.
        QCOMPARE(ran, QStringList({"积分设置", "积分设置", "积分设置"}));
    }

    void tileHighlightsAndFollowsItsCommand()
    {
        CommandRegistry commands;
        QAction *action = commands.add(QStringLiteral("营业汇总"), 34);
        CommandTile tile(action, QStringLiteral("营业汇总"), QIcon());
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        // Entering one label of the tile, here the note, highlights the whole tile and turns the
        // caption red; leaving restores black.
        QCoreApplication::sendEvent(tile.noteLabel(), &enter);
        QVERIFY(tile.highlighted());
        QVERIFY(tile.captionLabel()->styleSheet().contains(u"red"));
        QCoreApplication::sendEvent(tile.noteLabel(), &leave);
        QVERIFY(!tile.highlighted());
        QVERIFY(tile.captionLabel()->styleSheet().contains(u"black"));
        // The tile's enabled state follows its action both ways, with no call on the tile itself.
        action->setEnabled(false);
        QVERIFY(!tile.isEnabled());
        action->setEnabled(true);
        QVERIFY(tile.isEnabled());
    }

    void navigationButtonsTestTheirMenuTwinsRight()
    {
        test::ScriptedPrompter prompts;
        loginAs(QStringLiteral("0"));
        QTemporaryDir dir;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        CommandRegistry commands;
        int opened = 0, stock = 0;
        commands.add(QStringLiteral("职员信息设置"), 6);
        commands.setHandler(QStringLiteral("职员信息设置"), [&opened] { ++opened; });
        // The braces are the list of installed printer names, here empty, and the last argument is
        // the stock callback.
        Tdaohang_frm nav(commands, settings, {}, [&stock] { ++stock; });
        nav.findChild<QPushButton *>(QStringLiteral("btn_职员设置"))->click();
        // The command was registered with 6 and the operator holds no rights, so the button shows
        // the refusal instead of running the handler.
        QCOMPARE(opened, 0);
        QCOMPARE(prompts.last(), QStringLiteral("您没有权限操作此选项"));
        nav.findChild<QPushButton *>(QStringLiteral("btn_库存"))->click();
        // The stock button runs its callback even though no rights are granted.
        QCOMPARE(stock, 1);
        // a command whose screen is not there yet leaves its button disabled
        QVERIFY(!nav.findChild<QPushButton *>(QStringLiteral("btn_进退货"))->isEnabled());
        QString rights(kRightsLength, u'0');
        // Granting position 6 of the rights string, the number the command was added with, lets
        // the same button reach the handler.
        rights[6] = u'1';
        loginAs(QStringLiteral("0"), rights);
        nav.findChild<QPushButton *>(QStringLiteral("btn_职员设置"))->click();
        QCOMPARE(opened, 1);
    }

    void receiptPrinterSettings()
    {
        test::ScriptedPrompter prompts;
        QTemporaryDir dir;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        settings.writeString(QStringLiteral("option"), QStringLiteral("pos_setting"), QStringLiteral("POS58 Printer"));
        CommandRegistry commands;
        {
            // installed as "POS58_Printer": matched as the receipt printing matches it
            Tdaohang_frm nav(commands, settings, {QStringLiteral("Office"), QStringLiteral("POS58_Printer")}, {});
            auto *box = nav.findChild<QComboBox *>(QStringLiteral("cbbprinter"));
            QCOMPARE(box->currentText(), QStringLiteral("POS58_Printer"));
            // Clearing the tick and choosing index 0 take effect only through savePrinterSettings,
            // which the reads from the same store then confirm.
            nav.findChild<QCheckBox *>(QStringLiteral("chkxsprint"))->setChecked(false);
            box->setCurrentIndex(0);
            nav.savePrinterSettings();
            QCOMPARE(prompts.last(), QStringLiteral("修改成功"));
            QCOMPARE(settings.readString(QStringLiteral("option"), QStringLiteral("pos_setting")), QStringLiteral("Office"));
            QCOMPARE(settings.readBool(QStringLiteral("option"), QStringLiteral("xsprint"), true), false);
        }
        {
            // no printers installed: the stored name is kept
            Tdaohang_frm nav(commands, settings, {}, {});
            nav.savePrinterSettings();
            QCOMPARE(settings.readString(QStringLiteral("option"), QStringLiteral("pos_setting")), QStringLiteral("Office"));
            auto *autoStart = nav.findChild<QCheckBox *>(QStringLiteral("chktishi"));
            // The auto-start tick reads true when the key is missing. Clicking it writes at once,
            // as a fresh IniStore on the same path shows, with no save call.
            QVERIFY(autoStart->isChecked());
            autoStart->click();
            QCOMPARE(IniStore(settings.path()).readBool(QStringLiteral("tishi"), QStringLiteral("tishi"), true), false);
        }
    }

    void aboutBoxShowsTheBrandingFile()
    {
        QTemporaryDir dir;
        const QString key = branding::defaultKey();
        {
            TAboutCompFrm box(dir.path(), key);
            // Without softini.ini in the directory the labels are empty and construction does not
            // fail.
            QCOMPARE(box.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QString());
            QCOMPARE(box.findChild<QLabel *>(QStringLiteral("val0"))->text(), QString());
        }
        QFile f(dir.filePath(QStringLiteral("softini.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The values are scrambled with the same key the box is given, so the box shows the plain
        // names once it reads them back.
        f.write(QStringLiteral("[公司信息]\n软件名称：=%1\n公司名称：=%2\n网    址：=not-hex\n")
                    .arg(branding::scramble("会员宝", key, 5), branding::scramble("某公司", key, 6))
                    .toUtf8());
        f.close();
        TAboutCompFrm box(dir.path(), key);
        QCOMPARE(box.windowTitle(), QStringLiteral("关于. . ."));
        QCOMPARE(box.size(), QSize(393, 320));
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("会员宝"));
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("val0"))->text(), QStringLiteral("某公司"));
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("val5"))->text(), QString()); // damaged value: empty, no failure
        // A screenshot is saved only when HY_SCREENSHOT_DIR is set.
        if (const QString shots = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !shots.isEmpty())
            box.grab().save(shots + QStringLiteral("/about.png"));
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
