/*
 * Runs the operator's send window for the modem. The constructor lays out the number, text and
 * received panes. It wires the buttons to the click handlers, and the SmsToolController's signals
 * to the status panel, the received pane, the progress bar and the button states. Settings are
 * read from the program directory on first show, or by initializeClick if it runs earlier, and are
 * handed to the controller on initialize. While a send job runs, init, setup and send are
 * disabled. Closing the window or pressing Escape cancels the job and sets m_closePending, and the
 * sendFinished handler then closes the window.
 */
#include "sms/ui/smsform.h"

#include "core/datamodule.h"
#include "core/prompter.h"
#include "core/ui/textlimit.h"
#include "sms/gsmmodem.h"
#include "sms/smstool.h"
#include "sms/ui/set_frm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

namespace {
const QString kInstructions =
    QStringLiteral("1、点系统设置，设置端口和中心号码；2、 点击 “初始化” 进行连接 3、输入“发送内容”  4、“发送 短信”  进行短信发送。");
}

TSMSFORM::TSMSFORM(const QString &programDir, QWidget *parent)
    : QDialog(parent), m_programDir(programDir), m_comm(new TComm(this)), m_controller(new SmsToolController(*m_comm, this))
{
    setObjectName(QStringLiteral("SMSFORM"));
    setWindowTitle(QStringLiteral("短信发送工具"));
    m_comm->setObjectName(QStringLiteral("Comm1"));
    m_comm->setBaudRate(115200);

    m_panel = new QLabel(this);
    m_panel->setObjectName(QStringLiteral("RzPanel1"));
    m_panel->setAlignment(Qt::AlignCenter);
    m_panel->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; padding: 6px; background: #ebf4ff;"));
    m_single = new QLineEdit(this);
    m_single->setObjectName(QStringLiteral("Edit4"));
    m_single->setMaxLength(20);
    keepSingleLine(m_single);
    m_list = new QPlainTextEdit(this);
    m_list->setObjectName(QStringLiteral("mmo1"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Memo5"));
    limitMemo(m_text, 0, QStringLiteral("发送内容"));
    m_received = new QPlainTextEdit(this);
    m_received->setObjectName(QStringLiteral("Memo4"));
    m_received->setReadOnly(true);
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Not auto-default, so pressing Enter in a line or text edit of the dialog presses no
        // button.
        b->setAutoDefault(false);
        return b;
    };
    m_init = button("RzButton1", QStringLiteral("初始化"));
    m_setup = button("Button1", QStringLiteral("系统设置"));
    m_send = button("Button2", QStringLiteral("发短信"));
    m_cancel = button("btnCancelSend", QStringLiteral("取消发送"));
    // Enabled only through setSending, once the controller reports a running job.
    m_cancel->setEnabled(false);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbSend"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_statusPane = new QLabel(kInstructions, this);
    m_statusPane->setObjectName(QStringLiteral("RzStatusPane1"));
    m_statusPane->setWordWrap(true);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("单独发送的号码："), this), 0, 0);
    grid->addWidget(m_single, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("群发号码列表："), this), 2, 0);
    grid->addWidget(m_list, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("发送内容："), this), 0, 1);
    grid->addWidget(m_text, 1, 1, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("接收到的消息："), this), 0, 2);
    grid->addWidget(m_received, 1, 2, 3, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_init);
    buttons->addWidget(m_setup);
    buttons->addStretch();
    buttons->addWidget(m_progress);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    auto *main = new QVBoxLayout(this);
    main->addWidget(m_panel);
    main->addLayout(grid, 1);
    main->addLayout(buttons);
    main->addWidget(m_statusPane);
    resize(900, 560);

    connect(m_init, &QPushButton::clicked, this, &TSMSFORM::initializeClick);
    connect(m_setup, &QPushButton::clicked, this, &TSMSFORM::settingsClick);
    connect(m_send, &QPushButton::clicked, this, &TSMSFORM::sendClick);
    connect(m_cancel, &QPushButton::clicked, m_controller, &SmsToolController::cancelSend);
    connect(m_controller, &SmsToolController::statusChanged, m_panel, &QLabel::setText);
    connect(m_controller, &SmsToolController::received, m_received, &QPlainTextEdit::appendPlainText);
    connect(m_controller, &SmsToolController::sendingChanged, this, &TSMSFORM::setSending);
    connect(m_controller, &SmsToolController::progress, this, [this](int done, int total) {
        // qMax keeps the range non-empty: a total of 0 gives 0..1 instead of 0..0, which
        // QProgressBar draws as a busy indicator.
        m_progress->setRange(0, qMax(1, total));
        m_progress->setValue(done);
    });
    connect(m_controller, &SmsToolController::sendFinished, this, [this](const QString &message) {
        if (!message.isEmpty())
            prompt(message);
        // Set only by closeEvent or reject while sending. close() runs closeEvent again, which
        // closes the port and the window once the controller no longer reports sending.
        if (m_closePending)
            close();
    });
    // Whether or not the modem took the new centre number, the controller is initialized again
    // with the settings kept by settingsClick.
    connect(m_comm, &TComm::serviceCentreFinished, this, [this](bool, const QString &) { m_controller->initialize(m_settings); });
}

TSMSFORM::~TSMSFORM() { m_comm->ClosePort(); }

void TSMSFORM::loadSettings() { m_settings = ModemSettings::read(m_programDir, systemSerialPorts()); }

void TSMSFORM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Settings and the Numbers list are loaded on the first show only, so a later show keeps the
    // operator's edits to the list.
    if (m_shown)
        return;
    m_shown = true;
    loadSettings();
    m_list->setPlainText(Numbers.join(u'\n'));
}

void TSMSFORM::initializeClick()
{
    // Before the first show nothing has read the settings yet; after it, settingsClick keeps
    // m_settings current.
    if (!m_shown)
        loadSettings();
    if (!m_controller->initialize(m_settings))
        prompt(QStringLiteral("打开串口失败请检查串口"));
}

void TSMSFORM::settingsClick()
{
    // The dialog reads its own copy from the file; m_settings changes only when the dialog is
    // accepted.
    TSet_frm dialog(m_programDir, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_settings = dialog.settings();
    // With the port open the modem stores the new centre first; a closed port has nothing to wait for.
    if (m_comm->IsOpen())
        m_comm->SetServiceCentre(m_settings.centre);
    else
        initializeClick();
}

void TSMSFORM::sendClick()
{
    // The list is split on newlines as typed, blank lines included; a non-empty return is the
    // controller's reason for not starting.
    const QString refusal = m_controller->startSend(m_single->text(), m_list->toPlainText().split(u'\n'), m_text->toPlainText());
    if (!refusal.isEmpty()) {
        prompt(refusal);
        return;
    }
    // The status pane names the single number only when a job actually started.
    if (m_controller->sending())
        m_statusPane->setText(u'(' + m_single->text() + u')' + QStringLiteral("开始发送"));
}

void TSMSFORM::setSending(bool sending)
{
    m_init->setEnabled(!sending);
    m_setup->setEnabled(!sending);
    m_send->setEnabled(!sending);
    m_cancel->setEnabled(sending);
}

void TSMSFORM::closeEvent(QCloseEvent *event)
{
    if (m_controller->sending()) {
        // The message being sent finishes; the window closes when the job ends.
        m_controller->cancelSend();
        m_closePending = true;
        // Ignoring the event keeps the window open until the job's sendFinished handler calls
        // close().
        event->ignore();
        return;
    }
    m_comm->ClosePort();
    QDialog::closeEvent(event);
}

// Escape and QDialog's own close path end here. While sending, it cancels and waits like
// closeEvent does, with no event to ignore.
void TSMSFORM::reject()
{
    if (m_controller->sending()) {
        m_controller->cancelSend();
        m_closePending = true;
        return;
    }
    m_comm->ClosePort();
    QDialog::reject();
}

} // namespace hy
