// Leaving the program: the main window's close asks first, then backs up, logs and ends the run.
#include "app/mainform_frm.h"

#include "core/dbfailure.h"

#include "core/backupservice.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/prompter.h"
#include "core/ui/fbackup.h"

#include "app/sessionend.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QCoreApplication>
#include <QProgressDialog>

namespace hy {

namespace {

std::function<void(int)> &exitHook()
{
    static std::function<void(int)> hook = [](int code) { QCoreApplication::exit(code); };
    return hook;
}

// Yes at the question: the backup dialog on its backup page; whatever the operator does there, the program
// then ends.
void backupBeforeLeaving(QWidget *parent)
{
    TFbackup dialog(dm(), parent, TFbackup::BackupPage);
    dialog.exec();
}

// The automatic backup when autobak/isbak is set, with its progress; "取消" stops it and the program ends.
void autoBackupAtExit(QWidget *parent)
{
    if (!dm().settings().readBool(QStringLiteral("autobak"), QStringLiteral("isbak"), false))
        return;
    QProgressDialog note(QStringLiteral("正在自动备份，请稍候…"), QStringLiteral("取消"), 0, 100, parent);
    note.setObjectName(QStringLiteral("dlgAutoBackup"));
    note.setWindowTitle(QStringLiteral("提示"));
    note.setWindowModality(Qt::WindowModal);
    note.setMinimumDuration(0);
    note.setAutoClose(false);
    note.setAutoReset(false);
    note.setValue(0);
    BackupService service(dm());
    service.setProgress([&note](int p) { note.setValue(p); });
    QObject::connect(&note, &QProgressDialog::canceled, &note, [&service] { service.cancel(); });
    note.show();
    QCoreApplication::processEvents();
    const BackupOutcome outcome = service.AutoBackup();
    note.close();
    showBackupOutcome(outcome);
}

} // namespace

void TMainForm_frm::setExitHook(std::function<void(int)> hook)
{
    exitHook() = hook ? std::move(hook) : [](int code) { QCoreApplication::exit(code); };
}

void TMainForm_frm::startSessionEndWatch()
{
    auto *watcher = new SessionEndWatcher(this);
    connect(watcher, &SessionEndWatcher::ending, this, [this] { leave(LeaveReason::SessionEnding); });
}

// A close of the window (the close button, Alt+F4, a close of every window) never closes it by itself: the
// question is asked from the event loop, outside the close. Asked inside it, a second close arriving while
// the question is open would be taken as already accepted and end the program without the backup.
void TMainForm_frm::closeEvent(QCloseEvent *event)
{
    if (m_leaveState == LeaveState::Left) {
        event->accept();
        return;
    }
    event->ignore();
    leave(LeaveReason::Asked);
}

void TMainForm_frm::leave(LeaveReason reason)
{
    if (reason == LeaveReason::SessionEnding)
        m_sessionEnding = true;
    switch (m_leaveState) {
    case LeaveState::Idle:
        m_leaveState = LeaveState::Queued;
        QTimer::singleShot(0, this, [this] { runLeaving(); });
        return;
    case LeaveState::Asking:
        // The session ends while the question is open: the question goes, leaving goes on as for "否".
        if (reason == LeaveReason::SessionEnding)
            if (auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                question->reject();
        return;
    case LeaveState::Queued:
    case LeaveState::Leaving:
    case LeaveState::Left:
        return; // one leaving at a time, and only one ever finishes
    }
}

void TMainForm_frm::runLeaving()
{
    Prompter::Answer answer = Prompter::Answer::No;
    if (!m_sessionEnding) {
        m_leaveState = LeaveState::Asking;
        answer = Prompter::instance().yesNoCancel(QStringLiteral("是否退出软件,是否备份？"));
        if (m_sessionEnding)
            answer = Prompter::Answer::No; // nobody is left to answer the backup dialog
        if (answer == Prompter::Answer::Cancel) {
            m_leaveState = LeaveState::Idle;
            return;
        }
    }
    m_leaveState = LeaveState::Leaving;
    if (answer == Prompter::Answer::Yes)
        backupBeforeLeaving(this);
    autoBackupAtExit(this);
    // The row is written whatever happened to the backups; a failure is shown and the program still ends.
    try {
        WriteOperationLog(dm().db(), QStringLiteral("基本操作"), QStringLiteral("退出系统"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    dm().db().close();
    m_leaveState = LeaveState::Left;
    close();
    exitHook()(0);
}

} // namespace hy
