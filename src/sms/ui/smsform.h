#pragma once

#include "sms/modemsettings.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace hy {

class SmsToolController;
class TComm;

// "短信发送工具": the operator's own messages to one number or to a list, over the modem component. The
// window stays responsive: a send is a job with its progress, cancelled between recipients; closing the
// window stops after the message being sent.
class TSMSFORM : public QDialog {
    Q_OBJECT
public:
    explicit TSMSFORM(const QString &programDir, QWidget *parent = nullptr);
    ~TSMSFORM() override;

    void SetNumbersPreset(bool value) { m_numbersPreset = value; }
    // The caller's numbers, shown in "群发号码列表：" when the window shows.
    QStringList Numbers;

    TComm &comm() { return *m_comm; }
    SmsToolController &controller() { return *m_controller; }
    ModemSettings settings() const { return m_settings; }

    void initializeClick(); // "初始化"
    void settingsClick();   // "系统设置"
    void sendClick();       // "发短信"

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void loadSettings();
    void setSending(bool sending);

    QString m_programDir;
    TComm *m_comm;
    SmsToolController *m_controller;
    ModemSettings m_settings;
    bool m_numbersPreset = false;
    bool m_shown = false;
    bool m_closePending = false;
    QLabel *m_panel;
    QLineEdit *m_single;
    QPlainTextEdit *m_list;
    QPlainTextEdit *m_text;
    QPlainTextEdit *m_received;
    QPushButton *m_init;
    QPushButton *m_setup;
    QPushButton *m_send;
    QPushButton *m_cancel;
    QProgressBar *m_progress;
    QLabel *m_statusPane;
};

} // namespace hy
