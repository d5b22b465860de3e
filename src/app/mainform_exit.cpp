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

// The boxes and windows open over the main window when the session ends ("无法连接…" waiting for its 确定, a
// window half filled in): each is answered as its 取消/确定, so the call that opened it returns and the leaving
// runs from the main loop; nobody is left to answer them. What their windows had not saved stays unsaved.
void dismissOpenModalWindows()
{
    for (int guard = 0; guard < 32; ++guard) {
        auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!open || !open->isVisible())
            return;
        open->reject();
    }
}

// The automatic backup when autobak/isbak is set, with its progress; "取消" stops it and the program ends.
// showOutcome false (the session ending): nobody is left to read it, so nothing waits for an answer.
void autoBackupAtExit(QWidget *parent, bool showOutcome)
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
    if (showOutcome)
        showBackupOutcome(outcome);
    else if (!outcome.ok)
        qWarning("automatic backup at the session's end: %s", qPrintable(outcome.message));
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
        // A box or window open (a failure's box waiting for 确定) returns first; the leaving then runs.
        if (reason == LeaveReason::SessionEnding)
            dismissOpenModalWindows();
        QTimer::singleShot(0, this, [this] { runLeaving(); });
        return;
    case LeaveState::Asking:
        // The session ends while the question is open: the question goes, leaving goes on as for "否".
        if (reason == LeaveReason::SessionEnding)
            if (auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                question->reject();
        return;
    case LeaveState::Queued:
        // A box the code opened after its window was dismissed (before the leaving ran) goes too.
        if (reason == LeaveReason::SessionEnding)
            dismissOpenModalWindows();
        return;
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
    autoBackupAtExit(this, !m_sessionEnding);
    // The row is written whatever happened to the backups; a failure is shown (logged when the session ends:
    // a box would wait for an answer nobody gives) and the program still ends.
    try {
        WriteOperationLog(dm().db(), QStringLiteral("基本操作"), QStringLiteral("退出系统"));
    } catch (const DbError &e) {
        if (m_sessionEnding)
            qWarning("the row of the program's end is not written: %s", qPrintable(e.message()));
        else
            showDbFailure(e);
    }
    dm().db().close();
    m_leaveState = LeaveState::Left;
    close();
    exitHook()(0);
}

} // namespace hy
