/*
 * Tests the login dialog and the start-up paths around it against a temporary database, with a
 * scripted prompter recording each message text instead of showing a box. The password tests drive
 * the dialog's widgets by object name and read its result and the session's current operator. The
 * upgrade tests pass a progress callback into SchemaUpgrade or DataModuleStart, and check from
 * inside each call that the visible top-level "UpgradeProgressWindow" is up with its title and one
 * bar per step. The last two tests start the data module on its own thread and collect its outcome
 * and error text through wait().
 */
#include "core/datamodulestart.h"
#include "core/session.h"
#include "core/ui/log_frm.h"
#include "core/ui/updata_frm.h"
#include "core/ui/upgradeprogress.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <cmath>

using namespace hy;

class TestLoginForm : public QObject {
    Q_OBJECT
private slots:
    void wrongPasswordStaysAndRightOneAccepts()
    {
        test::TestDatabase t(false);
        test::ScriptedPrompter prompts;
        // The stored password is 'Pw' but "pw" is accepted further down, so the test expects the
        // comparison to ignore case.
        exec(t.db(), QStringLiteral("UPDATE log SET password = 'Pw'"));
        Tlog_frm form(t.db(), t.programDir());
        auto *names = form.findChild<QComboBox *>("cbbName");
        auto *password = form.findChild<QLineEdit *>("edtPassword");
        QVERIFY(names && password);
        QCOMPARE(names->currentText(), QStringLiteral("admin")); // the first operator is preselected
        password->setText(QStringLiteral("nope"));
        // Return in the password box submits like the login button; a wrong password leaves the
        // dialog open with result 0 and no operator set.
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(prompts.last(), QStringLiteral("您输入的密码有错误"));
        QCOMPARE(form.result(), 0);
        QVERIFY(!CurrentOperator());
        password->setText(QStringLiteral("pw"));
        form.findChild<QPushButton *>("btnLogin")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(CurrentOperator()->OperatorName, QStringLiteral("admin"));
    }

    // The wrong-password message opens over the login dialog: its text keeps the default palette and reads.
    void messageOverTheLoginReads()
    {
        test::TestDatabase t(false);
        Tlog_frm form(t.db(), t.programDir());
        form.show();
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("您输入的密码有错误"), QMessageBox::Ok, &form);
        box.show();
        auto *text = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(text);
        const QImage shot = box.grab().toImage();
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty()) {
            shot.save(dir + QStringLiteral("/loginmessage.png"));
            form.grab().save(dir + QStringLiteral("/login.png"));
        }
        // Relative luminance as WCAG defines it: each sRGB channel is linearised, then weighted
        // toward green.
        const auto luminance = [](const QColor &c) {
            auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
        };
        const double fg = luminance(text->palette().color(QPalette::WindowText));
        const double bg = luminance(box.palette().color(QPalette::Window));
        // WCAG contrast ratio, where 4.5 is the minimum for normal text. For example, black on
        // white gives (1.0 + 0.05) / (0 + 0.05) = 21.
        QVERIFY2((qMax(fg, bg) + 0.05) / (qMin(fg, bg) + 0.05) >= 4.5, "the message text lacks contrast");
        // the dialog's own labels stay white on its blue
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblHint"))->palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    void cancelRejects()
    {
        test::TestDatabase t(false);
        Tlog_frm form(t.db(), t.programDir());
        form.findChild<QPushButton *>("btnCancel")->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }

    void upgradeDialogLogsARunOnACurrentDatabase()
    {
        test::TestDatabase t;
        Tupdata_frm form(t.db(), nullptr);
        form.findChild<QPushButton *>("btnNext")->click();
        QCOMPARE(form.findChild<QPushButton *>("btnNext")->text(), QStringLiteral("关闭(&C)"));
        // On a current database the run has no step to apply, so the log holds only the start and
        // end banners joined by a newline.
        form.findChild<QPushButton *>("Button1")->click();
        QCOMPARE(form.findChild<QPlainTextEdit *>("mmLog")->toPlainText(),
                 QStringLiteral("***********开始升级*************\n***********升级完成*************"));
    }

    // The start's upgrade window: nothing on a current database; on an older one it is up, with the title and
    // a bar per step, from the upgrade's first piece of work until the start goes on.
    void upgradeWindowOnlyForAnOlderDatabase()
    {
        test::TestDatabase t;
        // Looks only among visible top-level widgets, so a window that is built but hidden counts
        // as absent.
        auto upgradeWindow = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == u"UpgradeProgressWindow" && w->isVisible())
                    return w;
            return static_cast<QWidget *>(nullptr);
        };
        {
            UpgradeProgressShown shown([] { return QStringLiteral("会员管理"); });
            // The database is current, so run() never calls the callback and the window never
            // appears.
            SchemaUpgrade(t.db(), nullptr, {}, shown.callback()).run();
            QVERIFY(!shown.shown());
            QVERIFY(!upgradeWindow());
        }
        // Dropping a table leaves the database one upgrade behind, which gives run() work and so
        // progress calls.
        exec(t.db(), QStringLiteral("DROP TABLE sendSMS"));
        int calls = 0;
        {
            UpgradeProgressShown shown([] { return QStringLiteral("会员管理"); });
            const SchemaUpgrade::Progress progress = shown.callback();
            // The wrapper forwards each call first, because the window is expected to be up from
            // that call onward; it then checks the window's title and bar count from inside the
            // upgrade.
            SchemaUpgrade(t.db(), nullptr, {}, [&](SchemaUpgrade::Step step, int done, int total) {
                progress(step, done, total);
                ++calls;
                QWidget *w = upgradeWindow();
                QVERIFY(w);
                QCOMPARE(w->windowTitle(), QStringLiteral("会员管理"));
                QCOMPARE(w->findChildren<QProgressBar *>().size(), SchemaUpgrade::kSteps);
            }).run();
            QVERIFY(shown.shown());
        }
        QVERIFY(calls > 0);
        // The window closes when `shown` leaves its scope, not when run() returns.
        QVERIFY(!upgradeWindow());
    }

    // The program's start: the data module starts on its own thread while the login dialog is built. An older
    // database's progress is shown on this thread, before the upgrade's first change, and the connection works
    // here afterwards.
    void dataModuleStartsBesideTheLogin()
    {
        test::TestDatabase t;
        exec(t.db(), QStringLiteral("DROP TABLE sendSMS"));
        int calls = 0;
        bool everyCallHere = true, windowUpEveryTime = true;
        // restart() hands the reopened module to the lambda and returns whatever result the lambda
        // returns.
        const Tdm::StartResult started = t.restart([&](Tdm &module) {
            UpgradeProgressShown shown([] { return QStringLiteral("会员管理"); });
            const SchemaUpgrade::Progress progress = shown.callback();
            DataModuleStart start(module, [&](SchemaUpgrade::Step step, int done, int total) {
                // Each progress call must arrive on the GUI thread even though the module starts
                // on another thread; one call elsewhere turns the flag false for good.
                everyCallHere = everyCallHere && QThread::currentThread() == qApp->thread();
                progress(step, done, total);
                windowUpEveryTime = windowUpEveryTime && shown.shown();
                ++calls;
            });
            Tlog_frm login(t.programDir());
            QString error;
            // wait() blocks until the background start ends, so the login dialog is built while
            // the module is still starting.
            const Tdm::StartResult result = start.wait(&error);
            if (!error.isEmpty())
                qWarning() << error;
            login.showOperators(module.db());
            const auto *names = login.findChild<QComboBox *>("cbbName");
            // If no operator list is shown, the lambda reports a failed start, so the comparison
            // on `started` catches it.
            return names && names->currentText() == u"admin" ? result : Tdm::StartResult::StartStepFailed;
        });
        QCOMPARE(started, Tdm::StartResult::Ok);
        QVERIFY(calls > 0);
        QVERIFY(everyCallHere);
        QVERIFY(windowUpEveryTime);
        // The upgrade recreated the table dropped above.
        QVERIFY(t.db().tableExists(QStringLiteral("sendSMS")));
        // Reads and a guarded write on this thread, as the program's windows do.
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QString()), LoginResult::Ok);
        {
            // A write inside a transaction on the GUI thread proves the connection moved here
            // after the threaded start.
            Transaction tx(t.db());
            exec(t.db(), QStringLiteral("UPDATE log SET password = password WHERE name = 'admin'"));
            tx.commit();
        }
        Query count(t.db(), QStringLiteral("SELECT COUNT(*) FROM log"));
        QVERIFY(count.exec().next());
        // The database holds exactly one operator.
        QCOMPARE(count.value(0).toInt(), 1);
    }

    // A start that cannot open its database says so through wait(), as DataModuleCreate() does.
    void startBesideTheLoginTellsAMissingDatabase()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        QFile ini(dir.filePath(QStringLiteral("data/sys.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The ini file names a database file that does not exist in the temporary directory.
        ini.write("[databaseinfo]\r\npathinfo=gone.db\r\n");
        ini.close();
        Tdm module(dir.path());
        DataModuleStart start(module);
        QString error;
        QCOMPARE(start.wait(&error), Tdm::StartResult::DatabaseUnavailable);
        QVERIFY(!error.isEmpty());
        // A failed start leaves the module's connection closed.
        QVERIFY(!module.db().isOpen());
    }
};

QTEST_MAIN(TestLoginForm)
#include "tst_loginform.moc"
