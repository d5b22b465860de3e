#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace hy {

class Tdm;
struct BackupOutcome;
class BackupService;

// "数据备份/恢复": a manual backup into a folder of the operator's choice, and a restore from a chosen copy.
// Opens on "数据恢复" unless told otherwise (the exit opens it on "数据备份").
class TFbackup : public QDialog {
    Q_OBJECT
public:
    enum Page { BackupPage = 0, RestorePage = 1 };
    explicit TFbackup(Tdm &module, QWidget *parent = nullptr, Page page = RestorePage);

    void backup();  // "备份"
    void restore(); // "恢复"
    // "取消" and Escape: stop a running backup, else close.
    void reject() override;

private:
    void browseBackup();
    void browseRestore();
    void setBusy(bool busy, QPushButton *stays = nullptr);

    Tdm &m_dm;
    QTabWidget *m_pages;
    QLineEdit *m_backupPath;
    QLineEdit *m_restoreFile;
    QProgressBar *m_backupProgress;
    QProgressBar *m_restoreProgress;
    QPushButton *m_cancelBackup;
    QList<QPushButton *> m_buttons;
    BackupService *m_running = nullptr; // the backup under way, which "取消" stops
};

// "自动备份设置": whether the program backs up when it closes, where, and how many copies it keeps.
class Txtsz2_frm : public QDialog {
    Q_OBJECT
public:
    explicit Txtsz2_frm(Tdm &module, QWidget *parent = nullptr);
    void confirm(); // "确定"

private:
    Tdm &m_dm;
    QCheckBox *m_enabled;
    QWidget *m_panel;
    QLineEdit *m_path;
    QSpinBox *m_count;
};

// Shows a backup's or restore's message under its caption, then its warnings.
void showBackupOutcome(const BackupOutcome &outcome);

} // namespace hy
