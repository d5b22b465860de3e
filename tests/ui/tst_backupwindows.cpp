// The backup and restore dialog, the automatic-backup settings, the clearing commands and leaving the program
// through the main window's close.
#include "core/backupservice.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/session.h"
#include "core/ui/commandregistry.h"
#include "core/ui/fbackup.h"
#include "app/mainform_frm.h"
#include "app/mainwindowextras.h"
#include "core/listmodel.h"
#include "core/ui/hygrid.h"
#include "sales/ticketstore.h"
#include "sales/ui/deskpages.h"
#include "core/ui/messageboxprompter.h"
#include "members/memberdesk.h"
#include "members/ui/xs_jf_frm.h"
#include "support/saleshop.h"
#include "../members/dbfault.h"
#include "support/formfixture.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "modalhelper.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace hy;
using hy::test::child;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(18, 5, 0));

void shot(QWidget &w, const char *name)
{
    if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
        w.grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

qint64 exitRows(test::TestDatabase &t)
{
    if (!t.db().isOpen())
        t.module().ConnectDatabase();
    return ScalarInteger(t.db(),
                         QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '退出系统' AND leixing = '基本操作' AND zymc = 'admin'"));
}

// The ways out an operator takes: the window's close (button, Alt+F4), Escape in the empty card box, or the
// menu's last item picked by keyboard.
void startLeaving(TMainForm_frm &w, const QString &how)
{
    if (how == u"escape") {
        QTest::keyClick(child<QLineEdit>(&w, "sEdit1"), Qt::Key_Escape);
    } else if (how == u"menu") {
        QAction *file = w.menuBar()->actions().first();
        QTest::mouseClick(w.menuBar(), Qt::LeftButton, {}, w.menuBar()->actionGeometry(file).center());
        QTRY_VERIFY(file->menu()->isVisible());
        QTest::keyClick(file->menu(), Qt::Key_Up); // from the top round to the last item
        QCOMPARE(file->menu()->activeAction()->text(), QStringLiteral("退出系统"));
        QTest::keyClick(file->menu(), Qt::Key_Return);
    } else {
        w.close();
    }
}

QStringList autoBackups(test::TestDatabase &t) { return QDir(t.path(QStringLiteral("autobak"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

} // namespace

class TestBackupWindows : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::setFixed(kNow); }
    void cleanup()
    {
        Clock::setFixed({});
        TMainForm_frm::setExitHook(nullptr);
    }

    // How the operator leaves: the answer to the question, whether the automatic backup is on and has its folder.
    void leaving_data()
    {
        QTest::addColumn<int>("answer"); // Prompter::Answer
        QTest::addColumn<bool>("isbak");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("shown");
        const auto yes = int(Prompter::Answer::Yes), no = int(Prompter::Answer::No), cancel = int(Prompter::Answer::Cancel);
        QTest::newRow("cancel keeps the window") << cancel << true << true << "close" << QStringList();
        QTest::newRow("no, without the automatic backup") << no << false << true << "close" << QStringList();
        QTest::newRow("no, with the automatic backup") << no << true << true << "escape" << QStringList();
        QTest::newRow("the menu, no") << no << true << true << "menu" << QStringList();
        QTest::newRow("the menu, cancel") << cancel << true << true << "menu" << QStringList();
        QTest::newRow("yes opens the backup page first") << yes << true << true << "close" << QStringList();
        QTest::newRow("a missing folder is shown, the program still ends")
            << no << true << false << "close" << QStringList{"自动备份的备份路径不存在，自动备份失败，请再系统中设置中指定正确的备份路径"};
    }
    void leaving()
    {
        QFETCH(int, answer);
        QFETCH(bool, isbak);
        QFETCH(bool, folder);
        QFETCH(QString, how);
        QFETCH(QStringList, shown);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        t.module().settings().writeBool(QStringLiteral("autobak"), QStringLiteral("isbak"), isbak);
        QDir(t.path(QStringLiteral("autobak"))).removeRecursively();
        if (folder)
            QVERIFY(QDir().mkpath(t.path(QStringLiteral("autobak"))));
        QList<int> codes;
        TMainForm_frm::setExitHook([&](int code) { codes << code; });
        int backupPage = -1;
        if (answer == int(Prompter::Answer::Yes))
            test::onModal<TFbackup>([&](TFbackup *d) {
                backupPage = child<QTabWidget>(d, "PageControl1")->currentIndex();
                child<QPushButton>(d, "btnCancelBackup")->click(); // closed without a backup
            });
        TMainForm_frm w;
        w.show();
        prompts.answer(Prompter::Answer(answer));
        startLeaving(w, how);
        // The question is asked from the event loop, once the close that started it is over.
        QTRY_COMPARE(prompts.questions, QStringList{QStringLiteral("是否退出软件,是否备份？")});
        QCOMPARE(prompts.shown, shown);
        if (answer == int(Prompter::Answer::Cancel)) {
            QVERIFY(w.isVisible());
            QVERIFY(codes.isEmpty());
            QVERIFY(t.db().isOpen());
            QCOMPARE(exitRows(t), 0);
            QVERIFY(autoBackups(t).isEmpty());
            return;
        }
        QTRY_COMPARE(codes, QList<int>{0});
        QVERIFY(!w.isVisible());
        QVERIFY(!t.db().isOpen()); // closed on the way out
        if (answer == int(Prompter::Answer::Yes))
            QCOMPARE(backupPage, int(TFbackup::BackupPage));
        QCOMPARE(autoBackups(t), isbak && folder ? QStringList{QStringLiteral("auto2026_12_16 18_05_00")} : QStringList());
        QCOMPARE(exitRows(t), 1);
    }

    // A way out taken while the question is open, or the desktop session ending, never ends the program
    // past the leaving path: the automatic backup and the row "退出系统" happen exactly once.
    void leavingRunsOnce_data()
    {
        QTest::addColumn<QString>("first");  // the way out that asks
        QTest::addColumn<QString>("second"); // what happens while the question is open
        QTest::addColumn<bool>("asked");     // whether the question is shown at all
        QTest::newRow("close, then close again") << "close"
                                                 << "close" << true;
        QTest::newRow("escape, then the close button") << "escape"
                                                       << "window close" << true;
        QTest::newRow("menu, then escape again") << "menu"
                                                 << "escape" << true;
        QTest::newRow("close, then the session ends") << "close"
                                                      << "session end" << true;
        QTest::newRow("the session ends") << "session end"
                                          << "" << false;
    }
    void leavingRunsOnce()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, asked);
        test::TestDatabase t;
        MessageBoxPrompter boxes;
        Prompter *previous = Prompter::install(&boxes);
        const auto restore = qScopeGuard([previous] { Prompter::install(previous); });
        t.module().settings().writeBool(QStringLiteral("autobak"), QStringLiteral("isbak"), true);
        QVERIFY(QDir().mkpath(t.path(QStringLiteral("autobak"))));
        QList<int> codes;
        TMainForm_frm::setExitHook([&](int code) { codes << code; });
        TMainForm_frm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int lastWindowClosed = 0;
        connect(qApp, &QGuiApplication::lastWindowClosed, this, [&] { ++lastWindowClosed; });
        QStringList questions;
        bool stillOpen = false;
        if (asked)
            test::onModal<QMessageBox>([&](QMessageBox *box) {
                questions << box->text();
                if (second == u"close")
                    w.close();
                else if (second == u"window close")
                    w.windowHandle()->close();
                else if (second == u"escape")
                    QTest::keyClick(child<QLineEdit>(&w, "sEdit1"), Qt::Key_Escape);
                else if (second == u"session end")
                    ::kill(::getpid(), SIGTERM);
                QCoreApplication::processEvents();
                stillOpen = w.isVisible() && codes.isEmpty() && lastWindowClosed == 0;
                if (second != u"session end") {
                    QVERIFY(box->isVisible()); // the second way out took nothing away from the question
                    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
                }
            });
        if (first == u"session end")
            ::kill(::getpid(), SIGTERM);
        else
            startLeaving(w, first);
        QTRY_COMPARE(codes, QList<int>{0});
        QCoreApplication::processEvents(); // anything a second way out left queued
        QCOMPARE(codes, QList<int>{0});
        QCOMPARE(questions, asked ? QStringList{QStringLiteral("是否退出软件,是否备份？")} : QStringList());
        if (asked)
            QVERIFY(stillOpen);
        QCOMPARE(autoBackups(t), QStringList{QStringLiteral("auto2026_12_16 18_05_00")});
        QCOMPARE(exitRows(t), 1);
        QVERIFY(!w.isVisible());
    }

    // The session ends while a counter shows "无法连接…" over a window whose save failed: the box goes, the
    // program ends through the leaving path once (automatic backup, the row "退出系统"), and nothing of the
    // failed save is written. When even the row cannot be written at the end, no second box waits for an answer.
    void sessionEndWhileAFailureBoxIsOpen_data()
    {
        QTest::addColumn<bool>("exitRowFails");
        QTest::newRow("the row of the end written") << false;
        QTest::newRow("the row of the end failing too") << true;
    }
    void sessionEndWhileAFailureBoxIsOpen()
    {
        QFETCH(bool, exitRowFails);
        test::TestDatabase t;
        const test::SaleShop shop = test::seedSaleShop(t.db());
        MessageBoxPrompter boxes;
        Prompter *previous = Prompter::install(&boxes);
        const auto restore = qScopeGuard([previous] {
            Prompter::install(previous);
            setFaultHook({});
        });
        t.module().settings().writeBool(QStringLiteral("autobak"), QStringLiteral("isbak"), true);
        QVERIFY(QDir().mkpath(t.path(QStringLiteral("autobak"))));
        QList<int> codes;
        TMainForm_frm::setExitHook([&](int code) { codes << code; });
        TMainForm_frm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Txs_jf_frm grant(*memberById(t.db(), shop.member), &w);
        grant.setWindowFlag(Qt::Window);
        grant.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grant));
        QTest::keyClicks(child<QLineEdit>(&grant, "edtjifen"), QStringLiteral("50"));
        QStringList texts;
        test::onModal<QMessageBox>([&](QMessageBox *box) {
            texts << box->text();
            if (exitRowFails)
                test::failOn(t.db(), QStringLiteral("record"), QStringLiteral("INSERT"));
            ::kill(::getpid(), SIGTERM);
        });
        // Every try loses the connection: the counter shows why nothing was saved.
        setFaultHook([] { return InjectedFault::ConnectionLost; });
        QTest::mouseClick(child<QPushButton>(&grant, "btnOk"), Qt::LeftButton);
        setFaultHook({});
        QCOMPARE(texts, QStringList{Database::kServerUnreachableText});
        QTRY_COMPARE(codes, QList<int>{0});
        QCoreApplication::processEvents();
        QCOMPARE(codes, QList<int>{0});
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(texts.size(), 1); // no box shown at the end
        QVERIFY(!w.isVisible());
        QCOMPARE(autoBackups(t), QStringList{QStringLiteral("auto2026_12_16 18_05_00")});
        QCOMPARE(exitRows(t), exitRowFails ? 0 : 1);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM addjf")), 0);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COALESCE(jifen, 0) FROM hy WHERE id = :id"), {{":id", shop.member}}), 0);
    }

    void backupDialog()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        TFbackup d(t.module());
        d.resize(560, 220);
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("数据备份/恢复"));
        auto *pages = child<QTabWidget>(&d, "PageControl1");
        QCOMPARE(pages->currentIndex(), int(TFbackup::RestorePage));
        shot(d, "fbackup_restore");
        pages->setCurrentIndex(TFbackup::BackupPage);
        QCOMPARE(child<QLineEdit>(&d, "edtBackupPath")->text(), t.path(QStringLiteral("databak/")));
        shot(d, "fbackup_backup");
        child<QLineEdit>(&d, "edtBackupPath")->setText(QStringLiteral(" "));
        child<QPushButton>(&d, "btnBackup")->click();
        QCOMPARE(prompts.last(), QStringLiteral("请指定备份路径！"));
        QCOMPARE(prompts.captions.last(), QStringLiteral("提示信息"));
        child<QLineEdit>(&d, "edtBackupPath")->setText(t.path(QStringLiteral("databak/")));
        child<QPushButton>(&d, "btnBackup")->click();
        QCOMPARE(prompts.last(), QStringLiteral("数据库备份成功！"));
        QCOMPARE(prompts.captions.last(), QStringLiteral("系统提示"));
        QCOMPARE(child<QProgressBar>(&d, "pbBackup")->value(), 100);
        const QString file = t.path(QStringLiteral("databak/2026_12_16 18_05_00/dodire.dat"));
        QVERIFY(QFileInfo::exists(file));

        // Restore: asked first, "否" the default; No changes nothing.
        exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('后来的', 'B2')"));
        child<QLineEdit>(&d, "edtRestoreFile")->setText(file);
        {
            // Enter on the real question box keeps the shop's data
            MessageBoxPrompter boxes;
            Prompter *scripted = Prompter::install(&boxes);
            QString asked;
            test::onModal<QMessageBox>([&asked](QMessageBox *box) {
                asked = box->text() + u'|' + box->defaultButton()->text();
                QTest::keyClick(box, Qt::Key_Return);
            });
            child<QPushButton>(&d, "btnRestore")->click();
            Prompter::install(scripted);
            QCOMPARE(asked, QStringLiteral("恢复数据将覆盖当前所有数据，是否继续？|否"));
            QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")), 1);
        }
        prompts.clear();
        child<QPushButton>(&d, "btnRestore")->click();
        QCOMPARE(prompts.questions, QStringList{QStringLiteral("恢复数据将覆盖当前所有数据，是否继续？")});
        QCOMPARE(prompts.defaultNo, prompts.questions);
        QVERIFY(prompts.shown.isEmpty());
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")), 1);
        prompts.answer(Prompter::Answer::Yes);
        Clock::setFixed(kNow.addSecs(1)); // the copy of the current database takes the next second's folder
        child<QPushButton>(&d, "btnRestore")->click();
        QCOMPARE(prompts.last(), QStringLiteral("数据恢复成功！"));
        QCOMPARE(prompts.captions.last(), QStringLiteral("系统提示"));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")), 0);
        // A refused file: asked, then the failure.
        child<QLineEdit>(&d, "edtRestoreFile")->setText(t.path(QStringLiteral("no such.dat")));
        prompts.answer(Prompter::Answer::Yes);
        child<QPushButton>(&d, "btnRestore")->click();
        QCOMPARE(prompts.last(), QStringLiteral("数据恢复失败！"));
        QVERIFY(child<QPushButton>(&d, "btnRestore")->isEnabled());
    }

    // A restore on the shared server while another counter is connected: while it works (inside a transaction)
    // the restore is refused and names it; when it idles the restore asks, "否" the default. After a restore
    // the other counter's next save writes nothing and says why, its lists reload, and its next top-up gets a
    // new id, never the id of the top-up the restore took away.
    void restoreOnTheSharedServerSeesTheOtherCounters()
    {
        test::TestDatabase t;
        if (t.backend() != Backend::Postgres)
            QSKIP("other counters share a server");
        test::ScriptedPrompter prompts;
        const BackupOutcome backup = BackupService(t.module()).backupInto(t.path(QStringLiteral("bak")));
        QVERIFY2(backup.ok, qPrintable(backup.message));
        Database counterB(QStringLiteral("counter_b"));
        QString error;
        QVERIFY2(counterB.openPostgres(t.module().DatabasePath, &error), qPrintable(error));
        const qint64 member = insertReturningId(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('张三', 'A1')"));
        auto topUp = [&] {
            qint64 id = 0;
            runInTransaction(counterB, [&] {
                id = insertReturningId(counterB,
                                       QStringLiteral(
                                           "INSERT INTO hychongmoney (hybianhao, czmoney, sfmoney, shuoming) VALUES (:m, 1000000, 1000000, '充值')"),
                                       {{":m", member}});
            });
            return id;
        };
        const qint64 lost = topUp();

        TFbackup d(t.module());
        d.show();
        child<QLineEdit>(&d, "edtRestoreFile")->setText(backup.file);
        {
            Transaction working(counterB);
            exec(counterB, QStringLiteral("UPDATE hy SET jifen = 1 WHERE id = :m"), {{":m", member}});
            child<QPushButton>(&d, "btnRestore")->click();
        }
        QVERIFY(prompts.questions.isEmpty());
        QVERIFY2(prompts.last().startsWith(QStringLiteral("其他收银台正在使用数据库，不能恢复数据，请等它们的操作完成后再恢复：\nhuiyuan@")),
                 qPrintable(prompts.last()));
        QVERIFY(prompts.last().endsWith(QStringLiteral("，正在操作")));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hychongmoney")), 1);

        prompts.clear();
        child<QPushButton>(&d, "btnRestore")->click(); // answered with the default
        QCOMPARE(prompts.questions.size(), 1);
        QVERIFY2(prompts.questions[0].startsWith(QStringLiteral("以下收银台仍连接着数据库，它们的数据也会被覆盖：\nhuiyuan@")),
                 qPrintable(prompts.questions[0]));
        QVERIFY(prompts.questions[0].endsWith(QStringLiteral("\n恢复数据将覆盖当前所有数据，是否继续？")));
        QCOMPARE(prompts.defaultNo, prompts.questions);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hychongmoney")), 1);

        prompts.answer(Prompter::Answer::Yes);
        Clock::setFixed(kNow.addSecs(1));
        child<QPushButton>(&d, "btnRestore")->click();
        QCOMPARE(prompts.last(), QStringLiteral("数据恢复成功！"));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hychongmoney")), 0);

        // The other counter, at its next save.
        QSignalSpy reloaded(&counterB, &Database::reopened);
        QSignalSpy told(&counterB, &Database::restoredElsewhere);
        try {
            topUp();
            QFAIL("saved over a restore it was not told of");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("数据已在其他收银台恢复，操作没有保存，请核对后重新操作"));
        }
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hychongmoney")), 0);
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(reloaded.size(), 1);
        const qint64 next = topUp();
        QVERIFY2(next > lost, qPrintable(QStringLiteral("%1 after %2").arg(next).arg(lost)));
        QCOMPARE(told.size(), 1);
        // The counter that restored is not told of its own restore.
        QSignalSpy ownTold(&t.db(), &Database::restoredElsewhere);
        runInTransaction(t.db(), [&] { exec(t.db(), QStringLiteral("UPDATE hy SET jifen = 2")); });
        QCoreApplication::processEvents();
        QCOMPARE(ownTold.size(), 0);
    }

    // A window left open while another counter restored: its one press of 确定 shows one box, the failed save's
    // own ("…操作没有保存…"), not the page's notice on top of it; the open lists and the desk still reload. The
    // next press saves on the restored data.
    void aSaveOverARestoreElsewhereShowsOneBox()
    {
        test::TestDatabase t;
        if (t.backend() != Backend::Postgres)
            QSKIP("other counters share a server");
        test::ScriptedPrompter prompts;
        const test::SaleShop shop = test::seedSaleShop(t.db());
        const BackupOutcome backup = BackupService(t.module()).backupInto(t.path(QStringLiteral("bak")));
        QVERIFY2(backup.ok, qPrintable(backup.message));
        TMainForm_frm w;
        w.show();
        w.extras().reminderTimer()->stop();
        Txs_jf_frm grant(*memberById(t.db(), shop.member), &w);
        grant.setWindowFlag(Qt::Window);
        grant.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grant));
        QTest::keyClicks(child<QLineEdit>(&grant, "edtjifen"), QStringLiteral("50"));

        Database counterA(QStringLiteral("counter_a"));
        QString error;
        QVERIFY2(counterA.openPostgres(t.module().DatabasePath, &error), qPrintable(error));
        QVERIFY2(BackupService::restoreServer(
                     counterA, t.module().DatabasePath, backup.file,
                     [&](QString *why) { return counterA.openPostgres(t.module().DatabasePath, why); }, &error),
                 qPrintable(error));

        QSignalSpy reloaded(&t.db(), &Database::reopened);
        QTest::mouseClick(child<QPushButton>(&grant, "btnOk"), Qt::LeftButton);
        QTRY_COMPARE(reloaded.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("数据已在其他收银台恢复，操作没有保存，请核对后重新操作")});
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM addjf")), 0);
        QVERIFY(grant.isVisible());
        QTest::mouseClick(child<QPushButton>(&grant, "btnOk"), Qt::LeftButton);
        QCOMPARE(grant.result(), int(QDialog::Accepted));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM addjf")), 1);
        QCOMPARE(prompts.shown.size(), 1);
    }

    // A counter that only reads learns of a restore at another counter at its next action of any kind, and
    // is told once: the desk's lookup, a command of the main window, a list loaded again, the front desk's
    // "刷新". What it shows then is the restored data.
    void aReadingCounterLearnsOfARestoreAtItsNextAction_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("shown"); // what the operator reads after the notice
        QTest::newRow("the desk's lookup") << "lookup" << QStringList{QStringLiteral("没有查找到该客户")};
        QTest::newRow("a command of the main window") << "command" << QStringList{QStringLiteral("请先查找会员")};
        QTest::newRow("a list loaded again") << "list" << QStringList();
        QTest::newRow("the front desk's refresh") << "front desk" << QStringList();
    }
    void aReadingCounterLearnsOfARestoreAtItsNextAction()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, shown);
        test::TestDatabase t;
        if (t.backend() != Backend::Postgres)
            QSKIP("other counters share a server");
        test::ScriptedPrompter prompts;
        // The backup: 张三 with 100.00 and one sale.
        const qint64 zhang = insertReturningId(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, cardkindno, state, sfyinchang, ye) "
                                                                      "VALUES ('张三', '8001', 'zs', 0, 0, 0, 1000000)"));
        auto addSale = [&](qint64 amount) {
            const qint64 sale =
                insertReturningId(t.db(), QStringLiteral("INSERT INTO xs (hybianhao, cpbianhao, jine, jifen) VALUES (:m, '剪发', :j, 0)"),
                                  {{":m", zhang}, {":j", amount}});
            exec(t.db(),
                 QStringLiteral(
                     "INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, Flzhekou, jine) VALUES (:p, 1, :j, 10000, 10000, 10000, :j)"),
                 {{":p", sale}, {":j", amount}});
        };
        addSale(350000);
        const BackupOutcome backup = BackupService(t.module()).backupInto(t.path(QStringLiteral("bak")));
        QVERIFY2(backup.ok, qPrintable(backup.message));
        // Afterwards, at this counter: 李四, a second sale of 张三 who has 50.00 left, and 张三's ticket.
        exec(t.db(), QStringLiteral(
                         "INSERT INTO hy (mingcheng, cardno, pinyin, cardkindno, state, sfyinchang, ye) VALUES ('李四', '8002', 'ls', 0, 0, 0, 0)"));
        addSale(200000);
        exec(t.db(), QStringLiteral("UPDATE hy SET ye = 500000 WHERE id = :m"), {{":m", zhang}});
        TicketStore(t.db()).openTicket(zhang);

        TMainForm_frm w;
        installDeskPages(w);
        w.resize(1366, 768);
        w.show();
        w.extras().reminderTimer()->stop();
        auto *box = child<QLineEdit>(&w, "sEdit1");
        auto lookUp = [&](const char *card) {
            box->clear();
            QTest::keyClicks(box, QString::fromLatin1(card));
            QTest::keyClick(box, Qt::Key_Return);
        };
        auto *sales = child<HyGrid>(&w, "DBGrideh1");
        if (action == u"command")
            lookUp("8002");
        if (action == u"list") {
            lookUp("8001");
            QCOMPARE(sales->listModel()->rowCount(), 2);
        }
        if (action == u"front desk") {
            QVERIFY(w.commands().run(QStringLiteral("page4")));
            QCOMPARE(child<QListView>(&w, "sListView1")->model()->rowCount(), 1);
        }
        QVERIFY(prompts.shown.isEmpty());

        // The other counter restores the backup.
        Database counterA(QStringLiteral("counter_a"));
        QString error;
        QVERIFY2(counterA.openPostgres(t.module().DatabasePath, &error), qPrintable(error));
        QVERIFY2(BackupService::restoreServer(
                     counterA, t.module().DatabasePath, backup.file,
                     [&](QString *why) { return counterA.openPostgres(t.module().DatabasePath, why); }, &error),
                 qPrintable(error));

        if (action == u"lookup") {
            lookUp("8002");
            QVERIFY(!w.selectedMember());
        } else if (action == u"command") {
            // A top-up window opened by mistake is closed, so the test ends (and fails below). The closer lives
            // only as long as this case: a later test's modal window is not its business.
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [] {
                if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    d->reject();
            });
            closer.start(20);
            QTest::keyClick(box, Qt::Key_F7);
            QVERIFY(!w.selectedMember()); // 李四 is not in the restored data: nothing opened for him
        } else if (action == u"list") {
            // The older sale's row, clicked: its lines load, the list of sales has reloaded.
            QTest::mouseClick(sales->viewport(), Qt::LeftButton, {}, sales->visualRect(sales->listModel()->index(1, 0)).center());
            QCOMPARE(sales->listModel()->rowCount(), 1);
            QCOMPARE(child<QLabel>(&w, "val_ye")->text(), QStringLiteral("100.00"));
        } else {
            QTest::mouseClick(child<QPushButton>(&w, "btnRefresh"), Qt::LeftButton);
            QCOMPARE(child<QListView>(&w, "sListView1")->model()->rowCount(), 0);
        }
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("数据已在其他收银台恢复，页面已重新载入，请核对后再操作")} + shown);

        // Told once: the next action shows the restored data without a word.
        prompts.clear();
        w.showPage(0);
        lookUp("8001");
        QCOMPARE(prompts.shown, QStringList());
        QCOMPARE(child<QLabel>(&w, "val_ye")->text(), QStringLiteral("100.00"));
        QCOMPARE(sales->listModel()->rowCount(), 1);
    }

    // "取消" stops a backup under way (and only then; otherwise it closes): the window stays, nothing is left.
    void cancellingABackup()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        TFbackup d(t.module(), nullptr, TFbackup::BackupPage);
        d.show();
        auto *cancel = child<QPushButton>(&d, "btnCancelBackup");
        bool enabledWhileRunning = false;
        bool othersDisabled = false;
        BackupService::setStepHook([&](const char *step) {
            if (qstrcmp(step, "backup-part-created") != 0)
                return;
            enabledWhileRunning = cancel->isEnabled();
            othersDisabled = !child<QPushButton>(&d, "btnBackup")->isEnabled();
            shot(d, "fbackup_running");
            cancel->click();
        });
        const auto unhook = qScopeGuard([] { BackupService::setStepHook({}); });
        child<QPushButton>(&d, "btnBackup")->click();
        QVERIFY(enabledWhileRunning);
        QVERIFY(othersDisabled);
        QCOMPARE(prompts.last(), QStringLiteral("数据库备份已取消"));
        QVERIFY(d.isVisible());
        QCOMPARE(child<QProgressBar>(&d, "pbBackup")->value(), 0);
        QCOMPARE(QDir(t.path(QStringLiteral("databak"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(cancel->isEnabled());
        cancel->click();
        QVERIFY(!d.isVisible());
    }

    // The automatic backup at exit shows its progress and can be stopped; the program still ends.
    void cancellingTheAutomaticBackupAtExit()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        t.module().settings().writeBool(QStringLiteral("autobak"), QStringLiteral("isbak"), true);
        QVERIFY(QDir().mkpath(t.path(QStringLiteral("autobak"))));
        QList<int> codes;
        TMainForm_frm::setExitHook([&](int code) { codes << code; });
        TMainForm_frm w;
        w.show();
        int maximum = 0;
        BackupService::setStepHook([&](const char *step) {
            if (qstrcmp(step, "backup-part-created") != 0)
                return;
            auto *note = w.findChild<QProgressDialog *>(QStringLiteral("dlgAutoBackup"));
            QVERIFY(note && note->isVisible());
            maximum = note->maximum();
            auto *stop = note->findChild<QPushButton *>();
            QVERIFY(stop);
            QCOMPARE(stop->text(), QStringLiteral("取消"));
            stop->click();
        });
        const auto unhook = qScopeGuard([] { BackupService::setStepHook({}); });
        prompts.answer(Prompter::Answer::No);
        w.close();
        QTRY_COMPARE(codes, QList<int>{0});
        QCOMPARE(maximum, 100);
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("自动备份已取消")});
        QCOMPARE(codes, QList<int>{0});
        QVERIFY(autoBackups(t).isEmpty());
    }

    // Enter answers a question's default button: "是" for an ordinary question, "否" where "是" destroys.
    void enterAnswersTheDefault_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<bool>("answer");
        QTest::newRow("ordinary question") << false << true;
        QTest::newRow("overwriting question") << true << false;
    }
    void enterAnswersTheDefault()
    {
        QFETCH(bool, destructive);
        QFETCH(bool, answer);
        MessageBoxPrompter boxes;
        test::onModal<QMessageBox>([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); });
        const QString q = QStringLiteral("是否继续？");
        QCOMPARE(destructive ? boxes.yesNoDefaultNo(q, QStringLiteral("警告")) : boxes.yesNo(q), answer);
    }

    void autoBackupSettings()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Txtsz2_frm d(t.module());
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("自动备份设置"));
        auto *on = child<QCheckBox>(&d, "chkAutoBackup");
        auto *panel = child<QWidget>(&d, "pnlAutoBackup");
        QVERIFY(!on->isChecked());
        QVERIFY(!panel->isVisible());
        QCOMPARE(child<QLineEdit>(&d, "edtPath")->text(), t.path(QStringLiteral("autobak/")));
        QCOMPARE(child<QSpinBox>(&d, "spnCount")->value(), 5);
        on->setChecked(true);
        QVERIFY(panel->isVisible());
        shot(d, "xtsz2_frm");
        child<QSpinBox>(&d, "spnCount")->setValue(1);
        child<QPushButton>(&d, "btnOk")->click();
        QCOMPARE(prompts.last(), QStringLiteral("保留文件最小要大于2"));
        QVERIFY(d.isVisible());
        QVERIFY(!t.module().settings().readBool(QStringLiteral("autobak"), QStringLiteral("isbak"), false));
        child<QSpinBox>(&d, "spnCount")->setValue(7);
        child<QLineEdit>(&d, "edtPath")->setText(t.path(QStringLiteral("copies")));
        child<QPushButton>(&d, "btnOk")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        IniStore reread(t.path(QStringLiteral("data/sys.ini")));
        QVERIFY(reread.readBool(QStringLiteral("autobak"), QStringLiteral("isbak"), false));
        QCOMPARE(reread.readString(QStringLiteral("autobak"), QStringLiteral("path")), t.path(QStringLiteral("copies")));
        QCOMPARE(reread.readInteger(QStringLiteral("autobak"), QStringLiteral("fileCount"), 0), 7);

        // Escape closes without saving.
        Txtsz2_frm again(t.module());
        again.show();
        child<QCheckBox>(&again, "chkAutoBackup")->setChecked(false);
        QTest::keyClick(&again, Qt::Key_Escape);
        QCOMPARE(again.result(), int(QDialog::Rejected));
        QVERIFY(IniStore(t.path(QStringLiteral("data/sys.ini"))).readBool(QStringLiteral("autobak"), QStringLiteral("isbak"), false));
    }

    // The main window's commands run: the clearings ask, clear and say so; an operator without the right is refused.
    void commandsOfTheMainWindow()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        TMainForm_frm w;
        w.resize(1366, 768);
        w.show();
        for (const char *id : {"备份恢复", "自动备份设置", "清空业务数据", "清空所有数据"})
            QVERIFY2(w.commands().action(QString::fromUtf8(id))->isEnabled(), id);
        exec(t.db(), QStringLiteral("INSERT INTO xs (hybianhao, jine) VALUES (1, 10000)"));
        QVERIFY(w.commands().run(QStringLiteral("清空业务数据"))); // answered No
        QCOMPARE(prompts.questions.last(), QStringLiteral("是否清除所有数据"));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM xs")), 1);
        prompts.answer(Prompter::Answer::Yes);
        QVERIFY(w.commands().run(QStringLiteral("清空业务数据")));
        QCOMPARE(prompts.last(), QStringLiteral("清除完成"));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM xs")), 0);
        test::onModal<TFbackup>([](TFbackup *d) { d->reject(); });
        QVERIFY(w.commands().run(QStringLiteral("备份恢复")));

        exec(t.db(), QStringLiteral("INSERT INTO log (name, password, qx, qxext) VALUES ('clerk', '', '0', :r)"), {{":r", QString(244, u'0')}});
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QString()), LoginResult::Ok);
        prompts.clear();
        QVERIFY(!w.commands().run(QStringLiteral("清空所有数据")));
        QCOMPARE(prompts.last(), QStringLiteral("您没有权限操作此选项"));
        QVERIFY(prompts.questions.isEmpty());
    }

    // "数据库连接" is shown to administrators only.
    void databaseLocationForAdministrators()
    {
        test::TestDatabase t(false);
        test::ScriptedPrompter prompts;
        exec(t.db(), QStringLiteral("INSERT INTO log (name, password, qx, qxext) VALUES ('clerk', '', '0', :r)"), {{":r", QString(244, u'1')}});
        for (const QString &name : {QStringLiteral("admin"), QStringLiteral("clerk")}) {
            QCOMPARE(login(t.db(), name, QString()), LoginResult::Ok);
            TMainForm_frm w;
            QVERIFY(w.firstShow(true));
            QCOMPARE(w.commands().action(QStringLiteral("数据库连接"))->isVisible(), name == u"admin");
            if (name == u"admin") {
                w.resize(1366, 768);
                w.show();
                shot(w, "mainform");
            }
        }
    }
};

QTEST_MAIN(TestBackupWindows)
#include "tst_backupwindows.moc"
