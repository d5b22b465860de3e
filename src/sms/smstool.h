#pragma once

#include "sms/modemsettings.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

namespace hy {

class TComm;

// What the SMS tool window does, without its widgets: connecting and initialising the modem, the one-shot
// clean-up of the unread messages stored in it (each shown, then deleted), received lines, and sending one
// text to its recipients as a job that reports its progress and can be cancelled between recipients.
class SmsToolController : public QObject {
    Q_OBJECT
public:
    struct RecipientResult {
        QString phone;
        QString result; // as the modem component reports it ("12", "13,14", "-21", "-0"); empty when refused before sending
        QString error;
    };

    explicit SmsToolController(TComm &comm, QObject *parent = nullptr);

    // "初始化": refused with "打开串口失败请检查串口" (false) when the baud text is no number or the port will
    // not open; otherwise the modem is set up and statusChanged follows.
    bool initialize(const ModemSettings &settings);
    bool modemReady() const { return m_ready; }
    bool sending() const { return m_sending; }
    // The pause between a successful connection and the clean-up (1000 ms).
    void setCleanupDelay(int ms) { m_cleanupTimer.setInterval(ms); }

    // "发短信": the refusal shown instead of sending, or empty when the job started (or no number qualified,
    // when nothing is sent).
    QString startSend(const QString &single, const QStringList &list, const QString &text);
    // Stops after the message being sent now.
    void cancelSend();

    // Edit4 when it holds more than 10 characters, else every list line over 10 characters, in order.
    static QStringList chooseRecipients(const QString &single, const QStringList &lines);
    // Digits with at most one leading "+".
    static bool isValidRecipient(const QString &phone);
    // One message for the whole send: all sent "短信发送成功"; nothing ever answered "设备未连接成功";
    // otherwise "短信发送失败" followed by the numbers that failed.
    static QString judge(const QVector<RecipientResult> &results);
    static bool succeeded(const QString &result);
    // Phone + "#" + MSG, "<空>" for an empty text.
    static QString receivedLine(const QString &phone, const QString &msg);

signals:
    void statusChanged(const QString &text); // the panel across the top
    void received(const QString &line);
    void progress(int done, int total);
    void sendingChanged(bool sending);
    void sendFinished(const QString &message);

private:
    void onInitFinished(const QString &result);
    void onListFinished(const QStringList &indexes);
    void onDeleteFinished();
    void onSendFinished(quint64 id, const QString &phone, const QString &result, const QString &error);
    void sendNext();
    void finishSend();

    TComm &m_comm;
    QTimer m_cleanupTimer;
    bool m_ready = false;
    bool m_cleaning = false;
    bool m_sending = false;
    bool m_cancelled = false;
    QStringList m_pending;
    QString m_text;
    QVector<RecipientResult> m_results;
    int m_total = 0;
    quint64 m_currentId = 0;
};

} // namespace hy
