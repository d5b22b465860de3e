// Leaving the program: the main window's close asks first, then backs up, logs and ends the run.
#include "app/mainform_frm.h"

#include "core/dbfailure.h"

#include "core/backupservice.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/prompter.h"
#include "core/ui/fbackup.h"

#include <QCloseEvent>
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

void TMainForm_frm::closeEvent(QCloseEvent *event)
{
    if (m_leaving) {
        event->accept();
        return;
    }
    const Prompter::Answer answer = Prompter::instance().yesNoCancel(QStringLiteral("是否退出软件,是否备份？"));
    if (answer == Prompter::Answer::Cancel) {
        event->ignore();
        return;
    }
    m_leaving = true;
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
    event->accept();
    exitHook()(0);
}

} // namespace hy
