#include "core/helpers.h"
#include "core/session.h"
#include "core/ui/commandregistry.h"
#include "core/ui/hygrid.h"
#include "core/listmodel.h"
#include "app/mainform_frm.h"
#include "members/memberrules.h"
#include "platform/cardreader/cardimage.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "modalhelper.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace hy;

class TestMainForm : public QObject {
    Q_OBJECT

    static void addMembers(Database &db)
    {
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, cardkindno, state, sfyinchang, ye) VALUES "
                                "('张三', '8001', 'zs', '13800000001', 1, 0, 0, 1234500),"
                                "('张丽', '8002', 'zl', '13800000002', 0, 0, 0, 0),"
                                "('临时客户3', '', 'lskh', '', 0, 2, 0, 0)"));
    }

private slots:
    void lookupPickListAndEscape()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addMembers(t.db());
        exec(t.db(), QStringLiteral("INSERT INTO sp (mingcheng, danwei) VALUES ('洗剪吹', '次')"));
        exec(t.db(),
             QStringLiteral("INSERT INTO xs (hybianhao, cpbianhao, jine, jifen) VALUES (1, '剪发', 350000, 350000), (1, '退货', -50000, -50000)"));
        exec(t.db(), QStringLiteral("INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, Flzhekou) VALUES (1, 1, 400000, 10000, 9000, 10000), "
                                    "(2, 1, 50000, -10000, 10000, 10000)"));
        TMainForm_frm w;
        auto *box = w.findChild<QLineEdit *>("sEdit1");
        auto *pick = w.findChild<QWidget *>("pnlPick");
        w.resize(1366, 768);
        w.show();
        box->setText(QStringLiteral("8001"));
        QTest::keyClick(box, Qt::Key_Return);
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            w.grab().save(dir + QStringLiteral("/mainform.png"));
        QCOMPARE(w.selectedMember()->mingcheng, QStringLiteral("张三"));
        QCOMPARE(w.findChild<QLabel *>("val_ye")->text(), QStringLiteral("123.45"));
        QCOMPARE(w.findChild<QLabel *>("val_state")->text(), QStringLiteral("正常"));
        // the history: newest sale first, its lines below, totals in the footers
        auto *sales = w.findChild<HyGrid *>("DBGrideh1");
        auto *lines = w.findChild<HyGrid *>("DBGrideh3");
        QCoreApplication::processEvents();
        const int linesHeight = lines->height();
        QCOMPARE(sales->listModel()->rowCount(), 2);
        QCOMPARE(sales->listModel()->data(sales->listModel()->index(0, 4)).toString(), QStringLiteral("客户退货"));
        QCOMPARE(lines->listModel()->rowCount(), 1);
        QCOMPARE(lines->listModel()->value(0, QStringLiteral("jine")).toLongLong(), -50000);
        QCOMPARE(sales->listModel()->footerText(2), QStringLiteral("30.00"));
        QCOMPARE(w.findChild<QLabel *>("lblTotal")->text(), QStringLiteral("合计金额：30.00"));
        emit sales->clicked(sales->listModel()->index(1, 0));
        QCOMPARE(lines->listModel()->value(0, QStringLiteral("jine")).toLongLong(), 360000);

        // the reprint on a printer that is not installed lands as a PDF in print/
        QFile slip(t.path(QStringLiteral("report/提货单.html")));
        QVERIFY(slip.open(QIODevice::WriteOnly));
        slip.write("<html><body>[会员姓名] [描述]<!--rows-->[商品名称] [金额]<!--/rows--></body></html>");
        slip.close();
        sales->setCurrentIndex(sales->listModel()->index(1, 0));
        w.printPickupSlip(QStringLiteral("没有这台打印机"));
        QVERIFY(!QDir(t.path(QStringLiteral("print"))).entryList({QStringLiteral("*.pdf")}).isEmpty());

        box->setText(QStringLiteral("张"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(pick->isVisible());
        // The pick list floats over the panel: the history grids keep their height.
        QCoreApplication::processEvents();
        QCOMPARE(lines->height(), linesHeight);
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            w.grab().save(dir + QStringLiteral("/mainform_pick.png"));
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Return); // takes the highlighted row
        QVERIFY(!pick->isVisible());
        QCOMPARE(w.selectedMember()->mingcheng, QStringLiteral("张丽"));

        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(pick->isVisible());
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(!pick->isVisible());
        // a window opened over the desk ("会员设置") closes the list behind it
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(pick->isVisible());
        {
            QDialog settings(&w);
            bool hiddenBehind = false;
            QTimer::singleShot(0, &settings, [&] {
                hiddenBehind = !pick->isVisible();
                settings.reject();
            });
            settings.exec();
            QVERIFY(hiddenBehind);
            QVERIFY(!pick->isVisible());
        }
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(box->text(), QString());

        // Typed digits of the phones: four they share list both, a whole phone takes its member.
        QTest::keyClicks(box, QStringLiteral("0000"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(pick->isVisible());
        QCOMPARE(w.findChild<QTableView *>("gridPick")->model()->rowCount(), 2);
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
            w.grab().save(dir + QStringLiteral("/mainform_pick_digits.png"));
        QTest::keyClick(box, Qt::Key_Escape);
        QTest::keyClick(box, Qt::Key_Escape);
        QTest::keyClicks(box, QStringLiteral("13800000002"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!pick->isVisible());
        QCOMPARE(w.selectedMember()->mingcheng, QStringLiteral("张丽"));

        box->setText(QStringLiteral("临时"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(prompts.last(), QStringLiteral("没有查找到该客户"));
        QVERIFY(!w.selectedMember());
    }

    // A common text's pick list reads a page of hits, not the whole list; Down past its last row reads the
    // next page, and Enter takes the member highlighted there (the hits in id order).
    void pickListPagesByTheKeyboard()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, cardkindno, state, sfyinchang) "
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
                                    "SELECT '王' || CAST(i AS VARCHAR(10)), CAST(70000 + i AS VARCHAR(10)), 'w', '', 0, 0, 0 FROM n"));
        TMainForm_frm w;
        auto *box = w.findChild<QLineEdit *>("sEdit1");
        auto *pick = w.findChild<QTableView *>("gridPick");
        w.resize(1366, 768);
        w.show();
        box->setText(QStringLiteral("王"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(pick->isVisible());
        QCOMPARE(pick->model()->rowCount(), 64);
        for (int i = 0; i < 70; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(pick->currentIndex().row(), 70);
        QCOMPARE(pick->model()->rowCount(), 128);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(w.selectedMember()->cardno, QStringLiteral("70071"));
    }

    void cardReadFindsTheMemberWithoutPickList()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addMembers(t.db());
        // two members share a card number only through a careless import; a card read must not open the pick list
        exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno, state, sfyinchang) VALUES ('张八', '80010', 0, 0)"));
        IniStore &ini = t.module().settings();
        ini.writeString(QStringLiteral("CardReader"), QStringLiteral("simdir"), QStringLiteral("readers"));
        ini.writeBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), true);
        ini.writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("010203"));
        QVERIFY(QDir().mkpath(t.path(QStringLiteral("readers/com1"))));
        CardImage card = CardImage::blankSle4442(QByteArray::fromHex("010203"));
        card.memory.replace(32, 4, QByteArray("8001"));
        card.memory[36] = '\0';
        QVERIFY(card.save(t.path(QStringLiteral("readers/com1/card.txt"))));
        TMainForm_frm w;
        w.show();
        auto *box = w.findChild<QLineEdit *>("sEdit1");
        QTest::keyClick(box, Qt::Key_R); // R reads the card when the contact reader is on
        QCOMPARE(box->text(), QStringLiteral("8001"));
        QVERIFY(!w.findChild<QWidget *>("pnlPick")->isVisible());
        QCOMPARE(w.selectedMember()->mingcheng, QStringLiteral("张三"));
        QVERIFY(prompts.shown.isEmpty());
        QFile::remove(t.path(QStringLiteral("readers/com1/card.txt")));
        w.findChild<QPushButton *>("RzRapidFireButton1")->click();
        QVERIFY(!prompts.shown.isEmpty()); // the reader's failure is shown, the box keeps its text
        QCOMPARE(box->text(), QStringLiteral("8001"));
    }

    // A reader enabled in "IC卡设置" or "M1卡设置" shows "读卡R" at once, without a restart, on the member desk and on
    // "营业前台"; switched off again, it goes from both.
    void readButtonFollowsTheReaderSettingsAtOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("checkBox");
        QTest::newRow("IC卡设置") << QStringLiteral("IC卡设置") << QStringLiteral("chkisIC");
        QTest::newRow("M1卡设置") << QStringLiteral("M1卡设置") << QStringLiteral("chkisM1");
    }

    void readButtonFollowsTheReaderSettingsAtOnce()
    {
        QFETCH(QString, command);
        QFETCH(QString, checkBox);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // The navigation window opens a second after the first show; on a loaded machine that second can end
        // inside the settings dialog's own loop, where the dialog the test drives would no longer be in front.
        t.module().settings().writeBool(QStringLiteral("tishi"), QStringLiteral("tishi"), false);
        TMainForm_frm w;
        QVERIFY(w.firstShow(true));
        w.show();
        auto *frontDesk = w.findChild<QWidget *>("main_pos_frm");
        QVERIFY(frontDesk);
        const QList<QPushButton *> buttons{w.findChild<QPushButton *>("RzRapidFireButton1"), frontDesk->findChild<QPushButton *>("btnReadCard")};
        for (QPushButton *read : buttons)
            QVERIFY(read->isHidden());
        const auto toggleAndSave = [&] {
            test::onModal<QDialog>([&](QDialog *d) {
                QTest::keyClick(d->findChild<QCheckBox *>(checkBox), Qt::Key_Space);
                QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
                d->reject();
            });
            QVERIFY(w.commands().run(command));
            QCOMPARE(prompts.last(), QStringLiteral("保存成功"));
        };
        toggleAndSave();
        for (QPushButton *read : buttons)
            QVERIFY(!read->isHidden());
        w.commands().run(QStringLiteral("page4"));
        QVERIFY(buttons.at(1)->isVisible());
        toggleAndSave();
        for (QPushButton *read : buttons)
            QVERIFY(read->isHidden());
    }

    void handOverGuardsAndClear()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addMembers(t.db());
        TMainForm_frm w;
        auto *box = w.findChild<QLineEdit *>("sEdit1");
        box->setText(QStringLiteral("8002"));
        w.lookup();
        bool opened = false;
        w.handOver(true, false, [&](const MemberRecord &) {
            opened = true;
            return true;
        });
        QVERIFY(!opened);
        QCOMPARE(prompts.last(), QStringLiteral("无卡会员不能进行该操作"));
        w.handOver(false, false, [&](const MemberRecord &m) {
            opened = m.cardno == u"8002";
            return true;
        });
        QVERIFY(opened);
        QVERIFY(!w.selectedMember()); // an OK from the form clears the desk
        QCOMPARE(box->text(), QString());
        // The desk's member deleted at another counter since it was found: said, nothing opened, the desk cleared.
        box->setText(QStringLiteral("8002"));
        w.lookup();
        QVERIFY(w.selectedMember());
        exec(t.db(), QStringLiteral("DELETE FROM hy WHERE cardno = '8002'"));
        prompts.clear();
        opened = false;
        w.handOver(false, false, [&](const MemberRecord &) {
            opened = true;
            return true;
        });
        QVERIFY(!opened);
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("该会员已在其他收银台删除，请核对后重新操作")});
        QVERIFY(!w.selectedMember());
    }

    // After a restart the automatic card-kind upgrade is on as the settings say, before any dialog saved it.
    void firstShowReadsTheAutomaticUpgrade()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        QVERIFY(t.module().settings().writeBool(QStringLiteral("HyCark"), QStringLiteral("autoUdp"), true));
        AutoUpgradeCardKind = false;
        TMainForm_frm w;
        QVERIFY(w.firstShow(true));
        QVERIFY(AutoUpgradeCardKind);
        QVERIFY(t.module().settings().writeBool(QStringLiteral("HyCark"), QStringLiteral("autoUdp"), false));
        TMainForm_frm again;
        QVERIFY(again.firstShow(true));
        QVERIFY(!AutoUpgradeCardKind);
    }

    void commandsTestTheirRights()
    {
        test::TestDatabase t(false);
        test::ScriptedPrompter prompts;
        exec(t.db(), QStringLiteral("INSERT INTO log (name, password, qx, qxext) VALUES ('clerk', '', '0', :r)"), {{":r", QString(244, u'0')}});
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QString()), LoginResult::Ok);
        TMainForm_frm w;
        int runs = 0;
        w.commands().setHandler(QStringLiteral("会员消费(F2)"), [&] { ++runs; });
        w.commands().setHandler(QStringLiteral("会员设置"), [&] { ++runs; });
        QTest::keyClick(w.findChild<QLineEdit *>("sEdit1"), Qt::Key_F2);
        QCOMPARE(prompts.last(), QStringLiteral("您没有权限操作此选项"));
        w.commands().action(QStringLiteral("会员设置"))->trigger();
        QCOMPARE(prompts.last(), QStringLiteral("您没有新增会员的权限"));
        QCOMPARE(runs, 0);
        // commands whose screen is not there are disabled, never pretending to work
        w.commands().add(QStringLiteral("未建命令"), -1);
        QVERIFY(!w.commands().action(QStringLiteral("未建命令"))->isEnabled());
        QVERIFY(!w.commands().run(QStringLiteral("未建命令")));
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
