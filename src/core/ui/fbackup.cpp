/*
 * Builds the manual backup and restore dialog, the automatic backup settings dialog, and the
 * helper that reports a backup's result. TFbackup lays out two pages of the same shape through
 * addTransferPage and keeps the widgets it needs. Each click creates its own BackupService. While
 * a backup runs, m_running points at that service so reject can cancel it, and setBusy disables
 * every other button and the tab bar. Restore first asks the database for other sessions, then
 * refuses or asks before it overwrites. Txtsz2_frm reads the autobak section of the settings into
 * its boxes and writes them back on confirm.
 */
#include "core/ui/fbackup.h"

#include "core/backupservice.h"
#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/ui/filedialogs.h"
#include "core/ui/okcancelrow.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace hy {

// An empty message is skipped. A message without a caption goes through the plain prompt, and one
// with a caption through infoWithCaption. Each warning then gets its own prompt in order, even
// when the message is empty.
void showBackupOutcome(const BackupOutcome &o)
{
    if (!o.message.isEmpty()) {
        if (o.caption.isEmpty())
            prompt(o.message);
        else
            Prompter::instance().infoWithCaption(o.message, o.caption);
    }
    for (const QString &w : o.warnings)
        prompt(w);
}

namespace {

// The new button is owned by parent. Auto-default is off, so taking the focus never makes it the
// dialog's default button.
QPushButton *button(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// The object names and captions of one page of the dialog.
struct TransferPageSpec {
    // Object names (page, pathBox, browse, progress, run, cancel) are read as Latin-1. Captions
    // (pathCaption, progressCaption, runCaption, tab) are read as UTF-8.
    const char *page;
    const char *pathCaption;
    const char *pathBox;
    const char *browse;
    const char *progressCaption;
    const char *progress;
    const char *runCaption;
    const char *run;
    const char *cancel;
    const char *tab;
};

// One page: the path box with its "…", the progress bar, and the action beside "取消".
struct TransferPage {
    // Each pointer refers to a widget owned by the page, which the tab widget owns, so the
    // pointers stay valid for the dialog's life.
    QLineEdit *path;
    QProgressBar *progress;
    QPushButton *browse;
    QPushButton *run;
    QPushButton *cancel;
};

// Builds one tab as a three-column grid. Row 0 holds the caption, the path box and "…". Row 1
// holds a caption and a 0–100 progress bar spanning two columns. Row 2 holds the run and cancel
// buttons, pushed right by a stretch. An empty row 3 stretches, which keeps the rows at the top
// when the dialog grows. The page is appended, so the order of calls decides the tab indexes.
TransferPage addTransferPage(QTabWidget *pages, const TransferPageSpec &spec)
{
    auto *page = new QWidget(pages);
    page->setObjectName(QLatin1String(spec.page));
    auto *grid = new QGridLayout(page);
    TransferPage made;
    grid->addWidget(new QLabel(QString::fromUtf8(spec.pathCaption), page), 0, 0);
    made.path = new QLineEdit(page);
    made.path->setObjectName(QLatin1String(spec.pathBox));
    made.path->setMinimumWidth(360);
    grid->addWidget(made.path, 0, 1);
    made.browse = button(page, QStringLiteral("…"), spec.browse);
    grid->addWidget(made.browse, 0, 2);
    grid->addWidget(new QLabel(QString::fromUtf8(spec.progressCaption), page), 1, 0);
    made.progress = new QProgressBar(page);
    made.progress->setObjectName(QLatin1String(spec.progress));
    made.progress->setRange(0, 100);
    made.progress->setValue(0);
    grid->addWidget(made.progress, 1, 1, 1, 2);
    auto *row = new QHBoxLayout;
    row->addStretch();
    made.run = button(page, QString::fromUtf8(spec.runCaption), spec.run);
    made.cancel = button(page, QStringLiteral("取消"), spec.cancel);
    row->addWidget(made.run);
    row->addWidget(made.cancel);
    grid->addLayout(row, 2, 0, 1, 3);
    grid->setRowStretch(3, 1);
    pages->addTab(page, QString::fromUtf8(spec.tab));
    return made;
}

} // namespace

// m_dm is a reference, so the Tdm passed in must outlive the dialog.
TFbackup::TFbackup(Tdm &module, QWidget *parent, Page page) : QDialog(parent), m_dm(module)
{
    setObjectName(QStringLiteral("Fbackup"));
    setWindowTitle(QStringLiteral("数据备份/恢复"));
    auto *outer = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(m_pages);

    // The backup page is added first so it becomes tab 0, matching BackupPage. The restore page
    // becomes tab 1, matching RestorePage. setCurrentIndex relies on this order.
    const TransferPage backupPage = addTransferPage(m_pages, {"tsBackup", "备份路径：", "edtBackupPath", "btnBrowseBackup", "备份进度：", "pbBackup",
                                                              "备份", "btnBackup", "btnCancelBackup", "数据备份"});
    m_backupPath = backupPage.path;
    // The box starts at the service's manual folder with '/' appended.
    m_backupPath->setText(BackupService(module).defaultManualFolder() + u'/');
    m_backupProgress = backupPage.progress;
    const TransferPage restorePage = addTransferPage(m_pages, {"tsRestore", "恢复文件：", "edtRestoreFile", "btnBrowseRestore", "恢复进度：",
                                                               "pbRestore", "恢复", "btnRestore", "btnCancelRestore", "数据恢复"});
    m_restoreFile = restorePage.path;
    m_restoreProgress = restorePage.progress;
    // page is 0 or 1 and is used directly as the tab index.
    m_pages->setCurrentIndex(page);

    // Only the backup page's cancel button is kept apart. It is the one button left enabled while
    // a backup runs, and reject disables it after one press.
    m_cancelBackup = backupPage.cancel;
    // Lists all six buttons so that setBusy can disable them together.
    m_buttons = {backupPage.browse, backupPage.run, backupPage.cancel, restorePage.browse, restorePage.run, restorePage.cancel};
    connect(backupPage.browse, &QPushButton::clicked, this, &TFbackup::browseBackup);
    connect(restorePage.browse, &QPushButton::clicked, this, &TFbackup::browseRestore);
    connect(backupPage.run, &QPushButton::clicked, this, &TFbackup::backup);
    connect(restorePage.run, &QPushButton::clicked, this, &TFbackup::restore);
    // Both cancel buttons go through the reject override, so while a backup is under way they
    // cancel it instead of closing the dialog.
    connect(backupPage.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(restorePage.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Escape lands here too. While m_running is set, the service is told to cancel and the dialog
// stays open. Otherwise the dialog closes as usual.
void TFbackup::reject()
{
    if (m_running) {
        m_running->cancel();
        m_cancelBackup->setEnabled(false); // pressed once: the copy stops at its next step
        return;
    }
    QDialog::reject();
}

// A button is enabled only when the dialog is not busy or when it is stays. The tab bar is locked
// so the other page cannot be reached during a run. Qt keeps override cursors on a stack, so each
// setBusy(true) needs exactly one setBusy(false). setBusy(false) also re-enables the cancel button
// that reject disabled.
void TFbackup::setBusy(bool busy, QPushButton *stays)
{
    for (QPushButton *b : m_buttons)
        b->setEnabled(!busy || b == stays);
    m_pages->tabBar()->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// The save dialog opens at the box's current text. The box is replaced only when a name comes
// back; a cancelled dialog returns empty and leaves the text as it was.
void TFbackup::browseBackup()
{
    // A name chosen here ("x.bak") becomes a folder of that name.
    const QString chosen = chooseSaveFile(this, QStringLiteral("备份路径"), m_backupPath->text(), QStringLiteral("db (*.bak)"));
    if (!chosen.isEmpty())
        m_backupPath->setText(chosen);
}

// Unlike the backup page, this dialog always opens in the service's manual folder rather than at
// the box's text, and it lists only .dat files.
void TFbackup::browseRestore()
{
    const QString chosen = chooseOpenFile(this, QStringLiteral("恢复文件"), BackupService(m_dm).defaultManualFolder(), QStringLiteral("db (*.dat)"));
    if (!chosen.isEmpty())
        m_restoreFile->setText(chosen);
}

// The service lives on this stack frame. m_running is therefore set only around backupInto and
// cleared as soon as it returns, so a later reject closes the dialog instead of reaching an object
// that is gone. The lambda writes each progress value straight into the backup bar.
void TFbackup::backup()
{
    BackupService service(m_dm);
    service.setProgress([this](int p) { m_backupProgress->setValue(p); });
    // While the copy runs, "取消" stops it.
    setBusy(true, m_cancelBackup);
    m_running = &service;
    const BackupOutcome o = service.backupInto(m_backupPath->text());
    m_running = nullptr;
    setBusy(false);
    showBackupOutcome(o);
}

void TFbackup::restore()
{
    // A restore replaces every row the shop has, also what the other counters on a shared server did: they are
    // named first. One at work keeps the restore from starting; idle ones make it a question with "否".
    QVector<ServerSession> others;
    // A failing query shows the database failure and ends the restore before any question is
    // asked.
    try {
        others = BackupService::otherSessions(m_dm.db());
    } catch (const DbError &e) {
        return showDbFailure(e);
    }
    QStringList working;
    QStringList idle;
    // Each session's text goes to working or idle according to its flag, in the order
    // otherSessions returned.
    for (const ServerSession &s : others)
        (s.working ? working : idle) << s.text();
    // A single working session refuses the restore. The message lists the working sessions first,
    // then the idle ones, one per line.
    if (!working.isEmpty())
        return prompt(QStringLiteral("其他收银台正在使用数据库，不能恢复数据，请等它们的操作完成后再恢复：\n") + (working + idle).join(u'\n'));
    // With no other sessions the question is the plain overwrite warning. With idle sessions,
    // their list comes before the same warning.
    const QString question = idle.isEmpty() ? QStringLiteral("恢复数据将覆盖当前所有数据，是否继续？")
                                            : QStringLiteral("以下收银台仍连接着数据库，它们的数据也会被覆盖：\n") + idle.join(u'\n')
                                                  + QStringLiteral("\n恢复数据将覆盖当前所有数据，是否继续？");
    if (!askDefaultNo(question))
        return;
    // Unlike backup, restore passes no stays button and never sets m_running. Every button is
    // disabled, and a reject during the run goes straight to QDialog::reject.
    BackupService service(m_dm);
    service.setProgress([this](int p) { m_restoreProgress->setValue(p); });
    setBusy(true);
    const BackupOutcome o = service.restoreFrom(m_restoreFile->text());
    setBusy(false);
    showBackupOutcome(o);
}

// Reads three values from the autobak section: isbak defaults to off, path to the service's auto
// folder with '/' appended, and fileCount to 5. The path and count panel is shown only while the
// box is checked.
Txtsz2_frm::Txtsz2_frm(Tdm &module, QWidget *parent) : QDialog(parent), m_dm(module)
{
    setObjectName(QStringLiteral("xtsz2_frm"));
    setWindowTitle(QStringLiteral("自动备份设置"));
    auto *outer = new QVBoxLayout(this);
    m_enabled = new QCheckBox(QStringLiteral("启用自动备份"), this);
    m_enabled->setObjectName(QStringLiteral("chkAutoBackup"));
    outer->addWidget(m_enabled);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("pnlAutoBackup"));
    auto *pl = new QGridLayout(m_panel);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(new QLabel(QStringLiteral("备份目录："), m_panel), 0, 0);
    m_path = new QLineEdit(m_panel);
    m_path->setObjectName(QStringLiteral("edtPath"));
    m_path->setMinimumWidth(320);
    pl->addWidget(m_path, 0, 1);
    auto *browse = button(m_panel, QStringLiteral("…"), "btnBrowse");
    pl->addWidget(browse, 0, 2);
    pl->addWidget(new QLabel(QStringLiteral("默认保留备份数量："), m_panel), 1, 0);
    m_count = new QSpinBox(m_panel);
    m_count->setObjectName(QStringLiteral("spnCount"));
    // The box accepts 0 to 999, but confirm refuses values below 2, so 0 and 1 can be shown but
    // never saved.
    m_count->setRange(0, 999);
    pl->addWidget(m_count, 1, 1, Qt::AlignLeft);
    auto *note = new QLabel(QStringLiteral("自动备份目录里不要有\n其它使用的文件"), m_panel);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setStyleSheet(QStringLiteral("color:#b45309"));
    pl->addWidget(note, 2, 0, 1, 3);
    outer->addWidget(m_panel);
    auto *status = new QLabel(QStringLiteral("设置完成后，需要重新启动软件才能生效"), this);
    status->setObjectName(QStringLiteral("lblStatus"));
    outer->addWidget(status);
    // Auto-default is turned off on both buttons afterwards, so focusing one does not make it the
    // dialog's default button.
    const auto [ok, cancel] = addOkCancelRow(this, outer, "btnOk", OkCancelRow::Enter::Ok);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    // SetFixedSize keeps the dialog at its layout's size hint, so hiding the panel shrinks the
    // window and showing it grows the window back.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    const IniStore &s = module.settings();
    m_enabled->setChecked(s.readBool(QStringLiteral("autobak"), QStringLiteral("isbak"), false));
    m_path->setText(s.readString(QStringLiteral("autobak"), QStringLiteral("path"), BackupService(module).defaultAutoFolder() + u'/'));
    m_count->setValue(s.readInteger(QStringLiteral("autobak"), QStringLiteral("fileCount"), 5));
    m_panel->setVisible(m_enabled->isChecked());

    connect(m_enabled, &QCheckBox::toggled, m_panel, &QWidget::setVisible);
    // A chosen folder gets '/' appended, so the box ends with a slash just like its default. A
    // cancelled choice leaves the text unchanged.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = chooseFolder(this, QStringLiteral("备份目录"), m_path->text());
        if (!chosen.isEmpty())
            m_path->setText(chosen + u'/');
    });
    connect(ok, &QPushButton::clicked, this, &Txtsz2_frm::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog is centred on the primary screen's available area. Without a primary screen it
    // stays where Qt places it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The count is checked before anything is written. A count below 2 prompts, keeps the dialog open
// and leaves all three stored values as they were. Otherwise the check state, the trimmed path and
// the count are written, and the dialog closes.
void Txtsz2_frm::confirm()
{
    if (m_count->value() < 2) {
        prompt(QStringLiteral("保留文件最小要大于2"));
        return;
    }
    IniStore &s = m_dm.settings();
    s.writeBool(QStringLiteral("autobak"), QStringLiteral("isbak"), m_enabled->isChecked());
    s.writeString(QStringLiteral("autobak"), QStringLiteral("path"), m_path->text().trimmed());
    s.writeInteger(QStringLiteral("autobak"), QStringLiteral("fileCount"), m_count->value());
    accept();
}

} // namespace hy
