/*
 * Sets up the main window, with a "系统" menu whose "退出系统" closes it and a large centred title as
 * its only content, and runs the modal login over it.
 */
#include "core/ui/mainform_frm.h"

#include "core/datamodule.h"
#include "core/session.h"
#include "core/ui/log_frm.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

namespace hy {

TMainForm_frm::TMainForm_frm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm_frm"));
    setWindowTitle(QStringLiteral("会员管理系统"));
    resize(1024, 700);
    auto *system = menuBar()->addMenu(QStringLiteral("系统"));
    auto *quit = system->addAction(QStringLiteral("退出系统"));
    quit->setObjectName(QStringLiteral("actQuit"));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    auto *title = new QLabel(QStringLiteral("会员管理系统"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 32px; color: #2b6cb0;"));
    setCentralWidget(title);
}

bool TMainForm_frm::runLogin()
{
    // Only an accepted login counts. The status bar then names the operator the session holds, and
    // shows nothing if there is none.
    Tlog_frm login(dm().db(), dm().programDir(), this);
    if (login.exec() != QDialog::Accepted)
        return false;
    if (const Tlog *op = CurrentOperator())
        statusBar()->showMessage(QStringLiteral("操作员：") + op->OperatorName);
    return true;
}

} // namespace hy
