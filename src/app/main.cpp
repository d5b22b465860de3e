#include "core/branding.h"
#include "core/datamodule.h"
#include "core/datamodulestart.h"
#include "core/prompter.h"
#include "core/ui/application.h"
#include "core/ui/log_frm.h"
#include "app/mainform_frm.h"
#include "core/ui/messageboxprompter.h"
#include "core/ui/savefailure.h"
#include "core/ui/upgradeprogress.h"
#include "members/ui/memberscreens.h"
#include "platform/fontwarmup.h"
#include "platform/instance/instanceguard.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// bench/start's view into the start: with HY_BENCH_START_STEPS=1 each step prints when it ends (ms since
// main began) on the error channel. The benchmark hands over the moment it launched the process
// (HY_BENCH_LAUNCHED_NS, on the monotonic clock), so the loading before main is timed as a step of its own.
class StartSteps {
public:
    StartSteps() : m_on(qEnvironmentVariableIntValue("HY_BENCH_START_STEPS") == 1)
    {
        m_clock.start();
        bool ok = false;
        const qint64 launched = qEnvironmentVariable("HY_BENCH_LAUNCHED_NS").toLongLong(&ok);
        if (m_on && ok && launched > 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "hy-start-step before-main %.2f\n", (now.tv_sec * 1e9 + now.tv_nsec - double(launched)) / 1e6);
        }
    }
    // Made first, gone last: the end of the run, after every window, the data module and the application.
    ~StartSteps() { done("ended"); }
    void done(const char *step) const
    {
        if (m_on)
            std::fprintf(stderr, "hy-start-step %s %.2f\n", step, m_clock.nsecsElapsed() / 1e6);
    }

private:
    bool m_on;
    QElapsedTimer m_clock;
};

} // namespace

int main(int argc, char *argv[])
{
    const StartSteps steps;
    hy::FontWarmUp fonts;
    hy::Application app(argc, argv);
    steps.done("application");
    const QString programDir = QCoreApplication::applicationDirPath();

    hy::InstanceGuard guard(programDir);
    if (!guard.tryLock())
        return 0; // a second copy ends at once, without a window
    steps.done("single-copy-lock");

    hy::MessageBoxPrompter prompter;
    hy::Prompter::install(&prompter);
    hy::installServerWaitIndicator();

    hy::Tdm dataModule(programDir);
    // An older database's first upgrade takes seconds: its progress is shown, from before its first change.
    hy::UpgradeProgressShown upgradeShown([&dataModule] {
        const QString caption = hy::branding::windowCaption(dataModule.programDir(), hy::branding::keyFrom(dataModule.settings())).trimmed();
        return caption.isEmpty() ? QStringLiteral("升级数据库") : caption;
    });
    // The database opens, and its upgrade is checked, while the login dialog is built.
    hy::DataModuleStart start(dataModule, upgradeShown.callback());
    fonts.wait();
    hy::Tlog_frm login(programDir);
    steps.done("login-dialog-built");
    QString error;
    const hy::Tdm::StartResult started = start.wait(&error);
    upgradeShown.close();
    steps.done("data-module");
    switch (started) {
    case hy::Tdm::StartResult::DatabaseUnavailable:
        // A database that was created here and is gone is named, so nobody takes it for a first start.
        hy::prompt(dataModule.MissingDatabaseFile.isEmpty()
                       ? QStringLiteral("请确保安装文件的数据库路径正确")
                       : QStringLiteral("请确保安装文件的数据库路径正确\n数据库文件不存在：") + dataModule.MissingDatabaseFile);
        return 0;
    case hy::Tdm::StartResult::StartStepFailed:
        prompter.error(error);
        break;
    case hy::Tdm::StartResult::Ok:
        break;
    }
    // What the start did about a restore that had been interrupted.
    if (!dataModule.StartNotice.isEmpty())
        hy::prompt(dataModule.StartNotice);

    // The login comes first, so the operator sees it without waiting for the main window to be built.
    {
        login.showOperators(dataModule.db());
        // The install smoke test waits for this line, then checks the program folder and ends the process.
        if (qEnvironmentVariableIntValue("HY_ANNOUNCE_LOGIN") == 1)
            QTimer::singleShot(0, &app, [] {
                std::fputs("huiyuan: login shown\n", stdout);
                std::fflush(stdout);
            });
        // bench/start times the start up to the login dialog: with HY_BENCH_EXIT_AT_LOGIN=1 the run ends as
        // soon as the dialog is up (the timer fires in its event loop, after it is shown).
        if (qEnvironmentVariableIntValue("HY_BENCH_EXIT_AT_LOGIN") == 1)
            QTimer::singleShot(0, &app, [&steps] {
                steps.done("login-dialog-shown");
                QCoreApplication::exit(0);
            });
        if (login.exec() != QDialog::Accepted)
            return 0; // Cancel or Escape ends the program at once
    }
    hy::TMainForm_frm mainWindow;
    hy::installMemberScreens(mainWindow);
    mainWindow.firstShow(true);
    mainWindow.showMaximized();
    return app.exec();
}
