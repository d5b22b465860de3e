/*
 * Drives the SMS window's modem work through TComm's calls and its finish signals. After
 * initialize opens the port and InitModem reports success, a single-shot timer starts the
 * clean-up: ListUnreadSms, then DeleteStoredSms of the listed indexes, and only when that finishes
 * does m_ready turn true, so startSend is refused until then. Sending runs one recipient at a
 * time: sendNext calls SendSms, onSendFinished records the reply with the matching id and calls
 * sendNext again, and finishSend judges all results once the queue is empty or cancelled.
 * m_cleaning and m_sending gate the finish handlers, so replies outside a clean-up or a job are
 * ignored.
 */
#include "sms/smstool.h"

#include "sms/gsmmodem.h"

namespace hy {

SmsToolController::SmsToolController(TComm &comm, QObject *parent) : QObject(parent), m_comm(comm)
{
    m_cleanupTimer.setSingleShot(true);
    m_cleanupTimer.setInterval(1000);
    connect(&m_cleanupTimer, &QTimer::timeout, this, [this] {
        // Set before listing so that onListFinished and onDeleteFinished act only on this
        // clean-up.
        m_cleaning = true;
        m_comm.ListUnreadSms();
    });
    connect(&m_comm, &TComm::initFinished, this, &SmsToolController::onInitFinished);
    connect(&m_comm, &TComm::listFinished, this, [this](const QStringList &indexes, bool) { onListFinished(indexes); });
    connect(&m_comm, &TComm::deleteFinished, this, [this] { onDeleteFinished(); });
    connect(&m_comm, &TComm::sendFinished, this, &SmsToolController::onSendFinished);
    // Messages from every sender are shown, so nothing is deleted from the modem unseen.
    connect(&m_comm, &TComm::receiveSMS, this,
            [this](const QString &, const QString &phone, const QString &msg, const QString &) { emit received(receivedLine(phone, msg)); });
}

bool SmsToolController::initialize(const ModemSettings &settings)
{
    bool ok = false;
    // Trimmed text must parse whole: "9600" passes, "96k" sets ok false.
    const uint baud = settings.baud.trimmed().toUInt(&ok);
    // Reset first so a re-initialisation starts not ready and a timer left from an earlier
    // connection cannot start a clean-up.
    m_ready = false;
    m_cleanupTimer.stop();
    m_cleaning = false;
    const QString port = settings.port.trimmed();
    // Only a device path is opened.
    if (!ok || baud == 0 || !port.startsWith(QStringLiteral("/dev/")) || port.contains(QStringLiteral(".."))) {
        emit statusChanged(QStringLiteral("打开串口失败请检查串口"));
        return false;
    }
    // The old port is closed before its name and rate change.
    m_comm.ClosePort();
    m_comm.setCommName(port);
    m_comm.setBaudRate(baud);
    m_comm.setCSCA(settings.centre);
    // OpenPort signals failure by throwing ECommsError; catching it leaves m_ready false.
    try {
        m_comm.OpenPort();
    } catch (const ECommsError &) {
        emit statusChanged(QStringLiteral("打开串口失败请检查串口"));
        return false;
    }
    m_comm.InitModem();
    return true;
}

void SmsToolController::onInitFinished(const QString &result)
{
    emit statusChanged(result);
    // Success is judged only by "成功" in the result text; any other text is just shown.
    if (result.contains(QStringLiteral("成功"))) {
        emit statusChanged(QStringLiteral("设备正在初始化"));
        m_cleanupTimer.start();
    }
}

void SmsToolController::onListFinished(const QStringList &indexes)
{
    if (!m_cleaning)
        return;
    // With nothing listed there is nothing to delete, so the clean-up ends at once.
    if (indexes.isEmpty()) {
        onDeleteFinished();
        return;
    }
    m_comm.DeleteStoredSms(indexes);
}

void SmsToolController::onDeleteFinished()
{
    if (!m_cleaning)
        return;
    m_cleaning = false;
    // Ready only if the port is still open; otherwise no message follows and sending stays
    // refused.
    m_ready = m_comm.IsOpen();
    if (m_ready)
        emit statusChanged(QStringLiteral("设备初始化操作完成,可以发信"));
}

QStringList SmsToolController::chooseRecipients(const QString &single, const QStringList &lines)
{
    // The single field wins when its trimmed text exceeds 10 characters: "13800138000" (11) is
    // taken and the list ignored, "1380" falls back to the list.
    if (single.trimmed().size() > 10)
        return {single.trimmed()};
    QStringList out;
    for (const QString &line : lines)
        if (line.trimmed().size() > 10)
            out << line.trimmed();
    return out;
}

bool SmsToolController::isValidRecipient(const QString &phone)
{
    if (phone.isEmpty())
        return false;
    for (int i = 0; i < phone.size(); ++i) {
        const QChar c = phone.at(i);
        // "+" is allowed only at index 0: "+8613800138000" passes, "138+00" fails.
        if (!(c >= u'0' && c <= u'9') && !(c == u'+' && i == 0))
            return false;
    }
    return phone != u"+";
}

bool SmsToolController::succeeded(const QString &result)
{
    if (result.isEmpty())
        return false;
    // Every comma-separated item must parse as a positive number: "13,14" succeeds, "-21", "13,-0"
    // and "13,x" fail.
    for (const QString &item : result.split(u',')) {
        bool ok = false;
        if (item.trimmed().toInt(&ok) <= 0 || !ok)
            return false;
    }
    return true;
}

QString SmsToolController::judge(const QVector<RecipientResult> &results)
{
    QStringList failed;
    bool modemAnswered = false; // any reply at all, accepted or refused
    bool refusedBeforeSending = false;
    for (const RecipientResult &r : results) {
        // An empty result means refused before sending; any item other than "-0" counts as a modem
        // answer, even a failing "-21".
        if (r.result.isEmpty())
            refusedBeforeSending = true;
        else
            for (const QString &item : r.result.split(u','))
                if (item.trimmed() != u"-0")
                    modemAnswered = true;
        if (!succeeded(r.result))
            failed << r.phone;
    }
    if (failed.isEmpty())
        return QStringLiteral("短信发送成功");
    // Only when every reply is "-0" and nothing was refused beforehand, e.g. results "-0" and
    // "-0".
    if (!modemAnswered && !refusedBeforeSending)
        return QStringLiteral("设备未连接成功");
    return QStringLiteral("短信发送失败：") + failed.join(QStringLiteral("，"));
}

QString SmsToolController::receivedLine(const QString &phone, const QString &msg)
{
    return phone + u'#' + (msg.isEmpty() ? QStringLiteral("<空>") : msg);
}

QString SmsToolController::startSend(const QString &single, const QStringList &list, const QString &text)
{
    if (!m_ready)
        return QStringLiteral("请链接好设备，并且完成初始化");
    if (m_sending)
        return QStringLiteral("正在发送短信，请稍候");
    QString body = text;
    // CRLF is replaced first so it becomes one "\n", not two.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(u'\r', u'\n');
    if (body.trimmed().isEmpty())
        return QStringLiteral("发送内容不能为空");
    const QStringList recipients = chooseRecipients(single, list);
    if (recipients.isEmpty())
        return {}; // no number qualifies: nothing is sent, as before
    // State is set before sendNext, which can finish the job synchronously when every recipient is
    // invalid.
    m_pending = recipients;
    m_text = body;
    m_results.clear();
    m_total = recipients.size();
    m_cancelled = false;
    m_sending = true;
    emit sendingChanged(true);
    emit progress(0, m_total);
    sendNext();
    return {};
}

// Only a flag: sendNext checks it before taking the next recipient, so the message in flight still
// completes.
void SmsToolController::cancelSend() { m_cancelled = true; }

void SmsToolController::sendNext()
{
    // Invalid numbers are recorded and skipped without waiting on the modem; the loop stops at the
    // first valid one.
    while (!m_pending.isEmpty() && !m_cancelled) {
        const QString phone = m_pending.takeFirst();
        if (!isValidRecipient(phone)) {
            m_results.append({phone, QString(), QStringLiteral("号码不正确")});
            emit progress(m_results.size(), m_total);
            continue;
        }
        m_currentId = m_comm.SendSms(phone, m_text);
        return;
    }
    finishSend();
}

void SmsToolController::onSendFinished(quint64 id, const QString &phone, const QString &result, const QString &error)
{
    // Replies with another id, or when no job runs, are dropped so stale finishes are not counted.
    if (!m_sending || id != m_currentId)
        return;
    m_currentId = 0;
    m_results.append({phone, result, error});
    emit progress(m_results.size(), m_total);
    sendNext();
}

void SmsToolController::finishSend()
{
    m_sending = false;
    QString message;
    if (m_cancelled) {
        // The numbers never tried count among the failures.
        for (const QString &phone : std::as_const(m_pending))
            m_results.append({phone, QString(), QStringLiteral("已取消")});
        m_pending.clear();
    }
    // With no results the finished signal carries an empty message.
    if (!m_results.isEmpty())
        message = judge(m_results);
    emit sendingChanged(false);
    emit sendFinished(message);
}

} // namespace hy
