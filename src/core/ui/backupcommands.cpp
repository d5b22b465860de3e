/*
 * Registers the handlers of four main-window commands. Two open dialogs built on the shared data
 * module and shown modally. The other two clear data and differ only in scope.
 */
#include "core/ui/backupcommands.h"

#include "core/dataclearing.h"
#include "core/datamodule.h"
#include "core/prompter.h"
#include "core/ui/commandregistry.h"
#include "core/ui/fbackup.h"

#include <QDebug>

namespace hy {

namespace {

void clearCommand(ClearScope scope)
{
    // Both clearings ask the same question, with No as the default. On failure the detail goes to
    // the log, and the operator sees only the short failure text.
    if (!askDefaultNo(QStringLiteral("是否清除所有数据")))
        return;
    QString error;
    if (clearData(dm().db(), scope, &error)) {
        prompt(QStringLiteral("清除完成"));
    } else {
        qWarning().noquote() << "clearing failed:" << error;
        prompt(QStringLiteral("清空失败"));
    }
}

} // namespace

void installBackupCommands(CommandRegistry &c, QWidget *w)
{
    c.setHandler(QStringLiteral("备份恢复"), [w] {
        TFbackup dialog(dm(), w);
        dialog.exec();
    });
    c.setHandler(QStringLiteral("自动备份设置"), [w] {
        Txtsz2_frm dialog(dm(), w);
        dialog.exec();
    });
    c.setHandler(QStringLiteral("清空业务数据"), [] { clearCommand(ClearScope::Business); });
    c.setHandler(QStringLiteral("清空所有数据"), [] { clearCommand(ClearScope::All); });
}

} // namespace hy
