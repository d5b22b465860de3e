#pragma once

// `TComm`: the GSM modem on a serial port. It opens and configures the port, sets the modem up, sends
// short messages (UCS2 PDUs, long texts in parts), fetches and deletes the messages the modem announces,
// and matches delivery reports against the messages it sent.
//
// Everything runs on the thread that owns the object (the GUI thread) and nothing blocks: the port is a
// QSerialPort (from the serial module, sms/serialmodule.h) driven by the event loop, every operation is a job
// in one queue, and each job is a small state machine whose waits are timers. Replies are read line by line
// as they arrive; no wait ever pumps the event loop, so the reply parser is never entered twice. Results
// come back as signals.
//
// Every wait that ends, by a reply or by its time-out, leaves the component ready for the next job: one
// silent modem never blocks later sends, and a send is judged only by the replies to its own attempt.
// A received message is deleted from the modem only after it was decoded and handed on through
// receiveSMS/receiveREP; one that cannot be decoded is reported through decodeFailed and left in the modem.
//
// So there is no pumping wait here: a caller that needs the modem's answer to an operation connects to
// the operation's signal instead.
//
// Typical use (the SMS tool):
//     TComm comm;
//     comm.setCommName("/dev/ttyUSB0"); comm.setBaudRate(115200);
//     connect(&comm, &TComm::initFinished, ...);     // "设备连接成功" / "设备连接失败"
//     comm.InitModem();
//     ... comm.ListUnreadSms(); comm.DeleteStoredSms(indexes);
//     const quint64 id = comm.SendSms("13800138000", text);   // -> sendFinished(id, phone, result, error)

#include "sms/atreplyparser.h"
#include "sms/pducodec.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <stdexcept>

class QIODevice;

namespace hy {

struct SerialModule;

// Failure to open the port. Texts: "This serial port already opened", "Error opening serial port",
// "File handle is not a comm handle ", "Cannot apply serial port settings".
class ECommsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString text() const { return QString::fromUtf8(what()); }
};

// Longest waits of the modem dialogue, in milliseconds. Tests shorten them.
struct ModemTiming {
    int openSettle = 300;  // after opening the port, before the first command
    int initStep = 300;    // for the answer to each set-up command
    int prompt = 500;      // for "> " after "AT+CMGS="; the PDU is sent when it passes anyway
    int sendReply = 60000; // for the answer to a PDU; passing it means the modem is not connected
    int retryPause = 600;  // before repeating a refused attempt
    int hangUp = 500;      // for the answer to "AT+CHUP"
    int fetch = 8000;      // for a stored message ("AT+CMGR=")
    int deleteReply = 500; // for the answer to "AT+CMGD="
    int listing = 20000;   // for the listing of unread messages ("AT+CMGL=0")
    int command = 20000;   // for "AT+CSCA="
};

class TComm : public QObject {
    Q_OBJECT
public:
    // Attempts per message and per part of a long message before it counts as refused.
    static constexpr int SingleAttempts = 5;
    static constexpr int PartAttempts = 6;

    explicit TComm(QObject *parent = nullptr);
    ~TComm() override;

    // Serial device path ("/dev/ttyUSB0"); used by the next OpenPort.
    QString CommName() const { return m_commName; }
    void setCommName(const QString &name) { m_commName = name; }
    // Baud rate; a change is applied at once to an open port.
    quint32 BaudRate() const { return m_baudRate; }
    void setBaudRate(quint32 rate);
    // Service-centre number as the settings hold it. The PDUs never carry it (the modem's stored centre is
    // used); SetServiceCentre stores a centre in the modem.
    QString CSCA() const { return m_csca; }
    void setCSCA(const QString &number) { m_csca = number; }

    void setTiming(const ModemTiming &timing) { m_timing = timing; }
    ModemTiming timing() const { return m_timing; }

    // Opens and configures the port (8N1, XON/XOFF, DTR and RTS on, both directions purged). Throws
    // ECommsError; a port that is already open stays untouched.
    void OpenPort();
    // Closes the port; every job still running or queued ends as failed. Nothing when already closed.
    void ClosePort();
    bool IsOpen() const;
    // Text of the last opening failure, empty after a successful open.
    QString lastError() const { return m_lastError; }

    // Closes and reopens the port, then sends "ATE0", "AT+CMGF=0", "AT+CNMI=2,1,0,0,1" and the clock
    // command. initFinished gives "设备连接成功" when the modem accepted PDU mode in this run, else
    // "设备连接失败" (also when the port cannot be opened). Jobs in progress end as failed.
    void InitModem();

    // Queues the text for the number; returns the job id that sendFinished reports. The result gives,
    // per message or part, the counter of accepted messages, or "-" and a number from
    // 11 to 30 when the modem refused every attempt, joined by ","; "-0" when the modem did not answer (the
    // remaining parts are then not sent) or the port is closed. A number that is not digits with one
    // leading "+", an empty text or a text of more than SmsMaxParts parts is refused before anything is
    // sent: result empty, error says why.
    quint64 SendSms(const QString &phone, const QString &text);

    // Lists the unread messages stored in the modem ("AT+CMGL=0"): each one decoded is handed on through
    // receiveSMS at once; listFinished gives the storage indexes of the messages and reports decoded
    // (those that may now be deleted) and whether the listing ended with "OK".
    void ListUnreadSms();
    // Deletes stored messages ("AT+CMGD=" + index, each index digits only); deleteFinished gives the
    // indexes the modem confirmed.
    void DeleteStoredSms(const QStringList &indexes);
    // Stores the service-centre number in the modem (`AT+CSCA="+number",145`). The number is validated
    // first (digits and one leading "+"); serviceCentreFinished(false, error) without sending otherwise.
    void SetServiceCentre(const QString &number);

    // Queues raw bytes for the port; false when the port is closed or data is empty. The component's own
    // operations validate their arguments; a caller writing through here must do the same.
    bool PostWrite(const QByteArray &data);

    // State for the window: Busy while a job runs or waits; ReadyToSend after a successful InitModem while
    // the port stays open; AwaitingReply 10 while a command waits for the modem, else 0; OkSeen once an
    // "OK" arrived since the last InitModem.
    bool Busy() const;
    bool ReadyToSend() const;
    int AwaitingReply() const { return m_awaitingReply; }
    bool OkSeen() const { return m_okSeen; }
    bool SendQueueEmpty() const { return m_sendQueueEmpty; }
    int SentCounter() const { return m_sentCounter; }
    // Storage indexes that the last ListUnreadSms decoded.
    QStringList ListedIndexes() const { return m_listedIndexes; }
    // Messages accepted and not yet confirmed by a delivery report: "yy-MM-dd hh:mm:ss", the number as
    // given, the counter.
    QStringList SentLog() const;

signals:
    // An incoming message was decoded (parts of a long message arrive one by one).
    void receiveSMS(const QString &center, const QString &phone, const QString &msg, const QString &time);
    // A delivery report was decoded. recFlag "SMS"; toCenterTime and smsNo from the matching sent message
    // (empty when none matches); toUserTime the discharge time; status the report's TP-ST (below 32: the
    // message was delivered).
    void receiveREP(const QString &recFlag, const QString &toCenterTime, const QString &toUserTime, const QString &phone, const QString &smsNo,
                    int status);
    // Raw bytes from the modem, as they arrived.
    void receiveData(const QByteArray &bytes);
    // The port failed (the device went away, a read or write failed); the port is closed.
    void commFailure(const QString &text);
    // Everything queued for the port has been written.
    void sendQueueEmpty();
    // A stored or routed PDU could not be decoded; it stays in the modem (index -1: routed, not stored).
    void decodeFailed(int index, const QByteArray &pdu, const QString &error);

    void initFinished(const QString &result);
    void sendFinished(quint64 id, const QString &phone, const QString &result, const QString &error);
    void listFinished(const QStringList &indexes, bool complete);
    void deleteFinished(const QStringList &deleted, bool complete);
    void serviceCentreFinished(bool ok, const QString &error);

private:
    enum class JobKind { Init, Send, Fetch, List, Delete, SetCentre };
    enum class Step {
        Idle,
        InitSettle,
        InitCommand,
        SendPrompt,
        SendReply,
        SendHangUp,
        SendRetryPause,
        FetchRead,
        FetchDelete,
        ListRead,
        DeleteOne,
        SetCentreWait,
    };
    enum class Outcome { None, Accepted, Refused, TimedOut };
    struct Job {
        JobKind kind = JobKind::Send;
        quint64 id = 0;
        QString phone;              // send: as given; fetch/delete: unused
        QList<SmsSubmitPart> parts; // send
        int part = 0;
        int attempt = 0;
        QStringList items;   // send: one result item per part
        int step = 0;        // init: command number; delete: position in indexes
        QStringList indexes; // delete: to delete; list: decoded
        QStringList done;    // delete: confirmed
        bool initOk = false;
        int index = -1; // fetch
        std::optional<SmsPdu> fetched;
        QByteArray command; // set centre
    };

    static Job makeJob(JobKind kind);
    void onReadyRead();
    void onPortFailed();
    void onBytesWritten();
    void onTimeout();
    void handleEvent(const AtEvent &event);
    void handleUnsolicited(const AtEvent &event);
    void handleDecoded(const SmsPdu &pdu);

    void enqueue(Job job);
    void scheduleNext();
    void runNext();
    void startJob();
    void writeCommand(const QByteArray &line);
    void waitFor(Step step, int ms);
    void finishJob();
    void failAll(const QString &error);
    void failJob(Job &job, const QString &error);

    void sendAttempt();
    void sendOutcome(Outcome outcome);
    void applyOutcome(Outcome outcome);
    void nextPart();
    void initNext();
    void deleteNext();
    void finishFetch(bool deleteIt);

    QString m_commName = QStringLiteral("COM1");
    quint32 m_baudRate = 9600;
    QString m_csca;
    ModemTiming m_timing;
    QString m_lastError;

    const SerialModule *m_serial = nullptr;
    QIODevice *m_port = nullptr; // a serial port, child of this object, reused for every open; none without the module
    AtReplyParser m_parser;
    QTimer m_timer;
    quint64 m_epoch = 0; // changes whenever the port closes, so stale callbacks see it
    bool m_nextScheduled = false;

    std::optional<Job> m_job;
    QList<Job> m_queue;
    Step m_step = Step::Idle;
    quint64 m_nextId = 1;

    QStringList m_newMessageQueue; // storage indexes announced and not yet fetched
    QStringList m_listedIndexes;
    struct SentEntry {
        QString time;
        QString phone;
        QString match; // the number as a report shows it
        int counter = 0;
    };
    QList<SentEntry> m_sentLog;
    int m_sentCounter = 0;
    int m_awaitingReply = 0;
    bool m_okSeen = false;
    bool m_initialised = false;
    bool m_ringSeen = false;
    bool m_submitted = false;                 // "+CMGS:" seen in the current attempt
    Outcome m_pendingOutcome = Outcome::None; // held while "AT+CHUP" is answered
    bool m_sendQueueEmpty = true;
};

} // namespace hy
