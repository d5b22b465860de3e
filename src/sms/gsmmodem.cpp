/*
 * Drives a GSM modem over a serial port as a queue of jobs, one running at a time in m_job. Each
 * job is a chain of AT commands. Bytes from the port go through AtReplyParser, and handleEvent
 * moves the current job on according to m_step, while onTimeout handles the same step when
 * waitFor's single-shot timer runs out first. Results go out as signals posted with zero-delay
 * timers, so receivers run after the current call has returned. ClosePort raises m_epoch and fails
 * every job, and code still running on behalf of the old port checks the epoch and stops.
 */
#include "sms/gsmmodem.h"

#include "core/clock.h"

#include "sms/serialmodule.h"

#include <QDebug>
#include <QIODevice>
#include <QRandomGenerator>

#include <sys/stat.h>

namespace hy {

namespace {

// Result texts for initFinished, and the error given to jobs failed by a closed port or a missing
// answer.
const QString kConnected = QStringLiteral("设备连接成功");
const QString kNotConnected = QStringLiteral("设备连接失败");
const QString kPortClosed = QStringLiteral("串口未打开");
const QString kNoAnswer = QStringLiteral("设备无应答");

// Accepts one to six ASCII digits, so only plain numbers end up in "AT+CMGD=".
bool isStorageIndexText(const QString &index)
{
    if (index.isEmpty() || index.size() > 6)
        return false;
    for (QChar c : index) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

TComm::Job TComm::makeJob(JobKind kind)
{
    Job job;
    job.kind = kind;
    return job;
}

// Single-shot, because each waitFor sets exactly one deadline for the current step.
TComm::TComm(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TComm::onTimeout);
    // Without the serial module there is no port: opening one then fails with its message.
    QString error;
    m_serial = serialModule(&error);
    if (!m_serial) {
        qWarning().noquote() << "serial ports unavailable:" << error;
        return;
    }
    // The port's failure callback goes to onPortFailed; with no serial module m_port stays null
    // and OpenPort refuses.
    m_port = m_serial->createPort(this, [this] { onPortFailed(); });
    connect(m_port, &QIODevice::readyRead, this, &TComm::onReadyRead);
    connect(m_port, &QIODevice::bytesWritten, this, &TComm::onBytesWritten);
}

// Closes the port directly, not through ClosePort, so pending jobs get no failure signals.
TComm::~TComm()
{
    m_timer.stop();
    if (IsOpen())
        m_port->close();
}

// The rate is kept for the next OpenPort and also applied at once when the port is open.
void TComm::setBaudRate(quint32 rate)
{
    m_baudRate = rate;
    if (IsOpen())
        m_serial->setBaudRate(m_port, qint32(rate));
}

bool TComm::IsOpen() const { return m_port && m_port->isOpen(); }

void TComm::OpenPort()
{
    if (IsOpen())
        throw ECommsError("This serial port already opened");
    m_lastError.clear();
    try {
        struct stat st {};
        const QByteArray path = m_commName.toLocal8Bit();
        // A path that exists but is not a character device is refused. When stat fails the check
        // is skipped and open decides.
        if (::stat(path.constData(), &st) == 0 && !S_ISCHR(st.st_mode))
            throw ECommsError("File handle is not a comm handle ");
        if (!m_port)
            throw ECommsError("Error opening serial port");
        m_serial->setPortName(m_port, m_commName);
        if (!m_port->open(QIODevice::ReadWrite))
            throw ECommsError("Error opening serial port");
        // Closed again, so a port whose settings failed is not left open.
        if (!m_serial->configure(m_port, qint32(m_baudRate))) {
            m_port->close();
            throw ECommsError("Cannot apply serial port settings");
        }
    } catch (const ECommsError &e) {
        m_lastError = e.text();
        throw;
    }
    // A new port starts with no half-read line and nothing pending to write.
    m_parser.reset();
    m_sendQueueEmpty = true;
}

void TComm::ClosePort()
{
    if (!IsOpen())
        return;
    m_timer.stop();
    // The epoch is raised before closing, so an onReadyRead loop or a deferred failure handler of
    // this port stops.
    ++m_epoch;
    m_port->close();
    m_parser.reset();
    m_initialised = false;
    m_awaitingReply = 0;
    m_ringSeen = false;
    m_sendQueueEmpty = true;
    m_newMessageQueue.clear();
    failAll(kPortClosed);
}

// Always starts from a fresh open. On a closed port failAll still clears any jobs left over. The
// Init job goes straight into m_job, ahead of the queue, and waits openSettle before its first
// command.
void TComm::InitModem()
{
    if (IsOpen())
        ClosePort();
    else
        failAll(kPortClosed);
    m_okSeen = false;
    m_initialised = false;
    m_newMessageQueue.clear();
    try {
        OpenPort();
    } catch (const ECommsError &) {
        QTimer::singleShot(0, this, [this] { emit initFinished(kNotConnected); });
        return;
    }
    m_job = makeJob(JobKind::Init);
    waitFor(Step::InitSettle, m_timing.openSettle);
}

// The id is returned at once, and the outcome always comes later through sendFinished with that
// id.
quint64 TComm::SendSms(const QString &phone, const QString &text)
{
    const quint64 id = m_nextId++;
    QString error;
    const auto parts = PrepareSms(phone, text, quint8(RandomReference().toUInt(nullptr, 16)), &error);
    // Refused input reports an empty result with PrepareSms's error, while a closed port reports
    // "-0" with kPortClosed.
    if (!parts || !IsOpen()) {
        // Refused input sends nothing and has no result code; a closed port reads as "not connected".
        const QString result = parts ? QStringLiteral("-0") : QString();
        QTimer::singleShot(0, this, [this, id, phone, result, error = parts ? kPortClosed : error] { emit sendFinished(id, phone, result, error); });
        return id;
    }
    Job job = makeJob(JobKind::Send);
    job.id = id;
    job.phone = phone;
    job.parts = *parts;
    enqueue(std::move(job));
    return id;
}

void TComm::ListUnreadSms()
{
    if (!IsOpen()) {
        QTimer::singleShot(0, this, [this] { emit listFinished({}, false); });
        return;
    }
    enqueue(makeJob(JobKind::List));
}

// Unusable indexes are dropped without notice; if none remain, deleteFinished({}, false) is
// posted.
void TComm::DeleteStoredSms(const QStringList &indexes)
{
    Job job = makeJob(JobKind::Delete);
    for (const QString &index : indexes) {
        if (isStorageIndexText(index))
            job.indexes << index;
    }
    if (!IsOpen() || job.indexes.isEmpty()) {
        QTimer::singleShot(0, this, [this] { emit deleteFinished({}, false); });
        return;
    }
    enqueue(std::move(job));
}

void TComm::SetServiceCentre(const QString &number)
{
    // For "+123" digits is "123" and the command becomes AT+CSCA="+123",145. The "+" is always
    // added, whether or not it was given.
    const QString digits = number.startsWith(u'+') ? number.mid(1) : number;
    bool valid = !digits.isEmpty() && digits.size() <= 20;
    for (QChar c : digits)
        valid = valid && c >= u'0' && c <= u'9';
    const QString error = !valid ? QStringLiteral("短信中心号码只能由数字组成，开头可加一个“+”号") : !IsOpen() ? kPortClosed : QString();
    if (!error.isEmpty()) {
        QTimer::singleShot(0, this, [this, error] { emit serviceCentreFinished(false, error); });
        return;
    }
    Job job = makeJob(JobKind::SetCentre);
    job.command = "AT+CSCA=\"+" + digits.toLatin1() + "\",145";
    enqueue(std::move(job));
}

bool TComm::PostWrite(const QByteArray &data)
{
    if (!IsOpen() || data.isEmpty())
        return false;
    // A short write counts as a failure.
    if (m_port->write(data) != data.size())
        return false;
    // Marks data as in flight, so onBytesWritten emits sendQueueEmpty once the port has drained.
    m_sendQueueEmpty = false;
    return true;
}

// Announced messages count only while open, because runNext fetches nothing on a closed port.
bool TComm::Busy() const { return m_job.has_value() || !m_queue.isEmpty() || (IsOpen() && !m_newMessageQueue.isEmpty()); }

bool TComm::ReadyToSend() const { return IsOpen() && m_initialised; }

QStringList TComm::SentLog() const
{
    QStringList out;
    // Time, phone and counter are joined with no separator.
    for (const SentEntry &e : m_sentLog)
        out << e.time + e.phone + QString::number(e.counter);
    return out;
}

// --- port events -----------------------------------------------------------------------------------------

void TComm::onReadyRead()
{
    const QByteArray bytes = m_port->readAll();
    if (bytes.isEmpty())
        return;
    emit receiveData(bytes);
    // Snapshot taken so that events after a close or reopen by a handler are not applied.
    const quint64 epoch = m_epoch;
    for (const AtEvent &event : m_parser.feed(bytes)) {
        // A handler may have closed or reopened the port; the rest of this chunk belongs to the old one.
        if (epoch != m_epoch || !IsOpen())
            return;
        handleEvent(event);
    }
}

void TComm::onPortFailed()
{
    // The error text is read now, while the port still holds it.
    const QString text = QStringLiteral("串口读写失败，设备可能已断开：") + m_port->errorString();
    const quint64 epoch = m_epoch;
    // Closed outside the port's own signal, which may still be running on the port.
    QTimer::singleShot(0, this, [this, text, epoch] {
        if (epoch != m_epoch || !IsOpen())
            return;
        emit commFailure(text);
        ClosePort();
    });
}

void TComm::onBytesWritten()
{
    // m_sendQueueEmpty makes this fire once per batch of writes, not on each partial write.
    if (m_port->bytesToWrite() == 0 && !m_sendQueueEmpty) {
        m_sendQueueEmpty = true;
        emit sendQueueEmpty();
    }
}

void TComm::handleEvent(const AtEvent &event)
{
    // Unsolicited events are handled whether or not a job is running, and they never advance the
    // job.
    switch (event.kind) {
    case AtEvent::NewMessage:
    case AtEvent::NewReport:
    case AtEvent::Ring:
    case AtEvent::DirectPdu:
        handleUnsolicited(event);
        return;
    case AtEvent::Ok:
        m_okSeen = true;
        break;
    default:
        break;
    }
    if (!m_job)
        return;
    Job &job = *m_job;
    switch (m_step) {
    case Step::InitCommand:
        // initNext has already raised step before writing, so step 2 is the reply to the second
        // command. Only that reply decides initOk, while errors on other commands still move on.
        if (event.kind == AtEvent::Ok && job.step == 2) // the answer to "AT+CMGF=0"
            job.initOk = true;
        if (event.kind == AtEvent::Ok || event.kind == AtEvent::Error)
            initNext();
        break;
    case Step::SendPrompt:
        if (event.kind == AtEvent::Prompt) {
            m_timer.stop();
            PostWrite(job.parts[job.part].pdu + '\x1A');
            waitFor(Step::SendReply, m_timing.sendReply);
        } else if (event.kind == AtEvent::Error) {
            sendOutcome(Outcome::Refused);
        }
        break;
    case Step::SendReply:
        // "+CMGS:" is only noted; a part counts as accepted at the OK that follows it, so an OK
        // without a reference does not.
        if (event.kind == AtEvent::Submitted)
            m_submitted = true;
        else if (event.kind == AtEvent::Ok && m_submitted)
            sendOutcome(Outcome::Accepted);
        else if (event.kind == AtEvent::Error)
            sendOutcome(Outcome::Refused);
        break;
    case Step::SendHangUp:
        if (event.kind == AtEvent::Ok || event.kind == AtEvent::Error) {
            m_timer.stop();
            applyOutcome(m_pendingOutcome);
        }
        break;
    case Step::FetchRead:
        // Only the first PDU is kept. A Submit PDU is an outgoing message and is refused as a
        // received one.
        if (event.kind == AtEvent::MessagePdu && event.number < 0 && !job.fetched) {
            QString error;
            auto pdu = DecodePdu(event.text, &error);
            if (pdu && pdu->kind == SmsKind::Submit) {
                pdu.reset();
                error = QStringLiteral("不是接收到的短信");
            }
            if (pdu) {
                job.fetched = *pdu;
            } else {
                emit decodeFailed(job.index, event.text, error);
            }
        } else if (event.kind == AtEvent::Ok) {
            finishFetch(job.fetched.has_value());
        } else if (event.kind == AtEvent::Error) {
            finishFetch(false);
        }
        break;
    case Step::FetchDelete:
    case Step::DeleteOne:
        if (event.kind == AtEvent::Ok || event.kind == AtEvent::Error) {
            // A fetch ends whatever the delete answered. In DeleteOne, step was raised when the
            // command went out, so step - 1 is the index just deleted, and it is recorded only on
            // OK.
            if (m_step == Step::FetchDelete) {
                finishJob();
            } else {
                if (event.kind == AtEvent::Ok)
                    job.done << job.indexes[job.step - 1];
                deleteNext();
            }
        }
        break;
    case Step::ListRead:
        // Delivered messages and reports add their index. PDUs that fail to decode are reported
        // but left out of the index list.
        if (event.kind == AtEvent::MessagePdu && event.number >= 0) {
            QString error;
            const auto pdu = DecodePdu(event.text, &error);
            if (!pdu) {
                emit decodeFailed(event.number, event.text, error);
            } else if (pdu->kind == SmsKind::Deliver) {
                job.indexes << QString::number(event.number);
                m_listedIndexes = job.indexes;
                emit receiveSMS(pdu->center.display(), pdu->address.display(), pdu->text, pdu->time);
            } else if (pdu->kind == SmsKind::StatusReport) {
                job.indexes << QString::number(event.number);
                m_listedIndexes = job.indexes;
            }
        } else if (event.kind == AtEvent::Ok || event.kind == AtEvent::Error) {
            // Copied before finishJob clears m_job.
            const QStringList indexes = job.indexes;
            const bool complete = event.kind == AtEvent::Ok;
            finishJob();
            QTimer::singleShot(0, this, [this, indexes, complete] { emit listFinished(indexes, complete); });
        }
        break;
    case Step::SetCentreWait:
        if (event.kind == AtEvent::Ok || event.kind == AtEvent::Error) {
            const bool ok = event.kind == AtEvent::Ok;
            finishJob();
            QTimer::singleShot(0, this,
                               [this, ok] { emit serviceCentreFinished(ok, ok ? QString() : QStringLiteral("调制解调器拒绝了短信中心号码")); });
        }
        break;
    default:
        break;
    }
}

void TComm::handleUnsolicited(const AtEvent &event)
{
    switch (event.kind) {
    case AtEvent::NewMessage:
    case AtEvent::NewReport: {
        // Duplicate announcements are queued once; runNext fetches them between jobs.
        const QString index = QString::number(event.number);
        if (!m_newMessageQueue.contains(index))
            m_newMessageQueue << index;
        scheduleNext();
        break;
    }
    case AtEvent::Ring:
        m_ringSeen = true;
        break;
    case AtEvent::DirectPdu: {
        QString error;
        const auto pdu = DecodePdu(event.text, &error);
        // A direct PDU has no storage index, so decode failures report -1.
        if (pdu && pdu->kind != SmsKind::Submit)
            handleDecoded(*pdu);
        else
            emit decodeFailed(-1, event.text, pdu ? QStringLiteral("不是接收到的短信") : error);
        break;
    }
    default:
        break;
    }
}

void TComm::handleDecoded(const SmsPdu &pdu)
{
    if (pdu.kind == SmsKind::Deliver) {
        emit receiveSMS(pdu.center.display(), pdu.address.display(), pdu.text, pdu.time);
        return;
    }
    // A report consumes the oldest sent message to the same number.
    const QString phone = pdu.address.display();
    QString toCenterTime, smsNo;
    for (qsizetype i = 0; i < m_sentLog.size(); ++i) {
        if (m_sentLog[i].match == phone) {
            toCenterTime = m_sentLog[i].time;
            smsNo = QString::number(m_sentLog[i].counter);
            m_sentLog.removeAt(i);
            break;
        }
    }
    emit receiveREP(QStringLiteral("SMS"), toCenterTime, pdu.dischargeTime, phone, smsNo, pdu.status);
}

void TComm::onTimeout()
{
    // Whatever the modem still says about the command that timed out must not be read as a later reply.
    m_awaitingReply = 0;
    if (!m_job)
        return;
    Job &job = *m_job;
    switch (m_step) {
    case Step::InitSettle:
    case Step::InitCommand:
        initNext();
        break;
    case Step::SendPrompt: // the modem's prompt is not required: the PDU goes anyway
        PostWrite(job.parts[job.part].pdu + '\x1A');
        waitFor(Step::SendReply, m_timing.sendReply);
        break;
    case Step::SendReply:
        // Drops a half line and any pending PDU expectation, so late output is not taken as the
        // next reply.
        m_parser.reset();
        sendOutcome(Outcome::TimedOut);
        break;
    case Step::SendHangUp:
        applyOutcome(m_pendingOutcome);
        break;
    // The retry pause ends only by the timer, which then sends the same part again.
    case Step::SendRetryPause:
        sendAttempt();
        break;
    case Step::FetchRead:
        m_parser.reset();
        finishFetch(false);
        break;
    case Step::FetchDelete:
        finishJob();
        break;
    case Step::DeleteOne:
        deleteNext();
        break;
    case Step::ListRead: {
        m_parser.reset();
        const QStringList indexes = job.indexes;
        finishJob();
        QTimer::singleShot(0, this, [this, indexes] { emit listFinished(indexes, false); });
        break;
    }
    case Step::SetCentreWait:
        m_parser.reset();
        finishJob();
        QTimer::singleShot(0, this, [this] { emit serviceCentreFinished(false, kNoAnswer); });
        break;
    default:
        break;
    }
}

// --- job queue -------------------------------------------------------------------------------------------

void TComm::enqueue(Job job)
{
    m_queue.append(std::move(job));
    scheduleNext();
}

void TComm::scheduleNext()
{
    // Several requests in one event-loop turn collapse into a single runNext.
    if (m_nextScheduled)
        return;
    m_nextScheduled = true;
    QTimer::singleShot(0, this, &TComm::runNext);
}

void TComm::runNext()
{
    m_nextScheduled = false;
    if (m_job || !IsOpen())
        return;
    // Announced messages are fetched between jobs, newest first, so a send never waits behind a fetch
    // for long and a fetch never interrupts a send.
    if (!m_newMessageQueue.isEmpty()) {
        Job job = makeJob(JobKind::Fetch);
        job.index = m_newMessageQueue.takeLast().toInt();
        m_job = std::move(job);
    } else if (!m_queue.isEmpty()) {
        m_job = m_queue.takeFirst();
    } else {
        return;
    }
    startJob();
}

void TComm::startJob()
{
    Job &job = *m_job;
    switch (job.kind) {
    // InitModem puts Init jobs straight into m_job and drives them by its timer, so there is
    // nothing to start here.
    case JobKind::Init:
        break;
    case JobKind::Send:
        sendAttempt();
        break;
    case JobKind::Fetch:
        writeCommand("AT+CMGR=" + QByteArray::number(job.index));
        waitFor(Step::FetchRead, m_timing.fetch);
        break;
    case JobKind::List:
        m_listedIndexes.clear();
        writeCommand("AT+CMGL=0");
        waitFor(Step::ListRead, m_timing.listing);
        break;
    case JobKind::Delete:
        deleteNext();
        break;
    case JobKind::SetCentre:
        writeCommand(job.command);
        waitFor(Step::SetCentreWait, m_timing.command);
        break;
    }
}

void TComm::writeCommand(const QByteArray &line)
{
    // Clears any "+CMGS:" left from an earlier command, so it cannot mark this one as submitted.
    m_submitted = false;
    m_awaitingReply = 10;
    PostWrite(line + '\r');
}

void TComm::waitFor(Step step, int ms)
{
    m_step = step;
    // A negative time is clamped to 0, so the step then times out on the next loop turn.
    m_timer.start(qMax(0, ms));
}

// Resets all per-job step state, so the next job starts clean, then asks for the next job.
void TComm::finishJob()
{
    m_timer.stop();
    m_step = Step::Idle;
    m_awaitingReply = 0;
    m_submitted = false;
    m_pendingOutcome = Outcome::None;
    m_job.reset();
    scheduleNext();
}

void TComm::failJob(Job &job, const QString &error)
{
    // Fetch jobs have no result signal and are dropped silently.
    switch (job.kind) {
    case JobKind::Init:
        QTimer::singleShot(0, this, [this] { emit initFinished(kNotConnected); });
        break;
    case JobKind::Send:
        QTimer::singleShot(0, this, [this, id = job.id, phone = job.phone, error] { emit sendFinished(id, phone, QStringLiteral("-0"), error); });
        break;
    case JobKind::List:
        QTimer::singleShot(0, this, [this, indexes = job.indexes] { emit listFinished(indexes, false); });
        break;
    case JobKind::Delete:
        QTimer::singleShot(0, this, [this, done = job.done] { emit deleteFinished(done, false); });
        break;
    case JobKind::SetCentre:
        QTimer::singleShot(0, this, [this, error] { emit serviceCentreFinished(false, error); });
        break;
    case JobKind::Fetch:
        break;
    }
}

void TComm::failAll(const QString &error)
{
    m_timer.stop();
    m_step = Step::Idle;
    m_awaitingReply = 0;
    // The current job and the queue are emptied before any failure is posted, so jobs enqueued by
    // receivers of those signals are kept and run.
    std::optional<Job> current = std::move(m_job);
    m_job.reset();
    QList<Job> queued = std::move(m_queue);
    m_queue.clear();
    if (current)
        failJob(*current, error);
    for (Job &job : queued)
        failJob(job, error);
}

// --- set-up ----------------------------------------------------------------------------------------------

void TComm::initNext()
{
    Job &job = *m_job;
    // Four commands in order: echo off, PDU mode, new-message notices, then the clock set from
    // Clock::now() in yy/MM/dd,hh:mm:ss form.
    if (job.step < 4) {
        QByteArray command;
        switch (job.step) {
        case 0:
            command = "ATE0";
            break;
        case 1:
            command = "AT+CMGF=0";
            break;
        case 2:
            command = "AT+CNMI=2,1,0,0,1";
            break;
        default:
            command = "AT+CCLk= \"" + Clock::now().toString(QStringLiteral("yy/MM/dd,hh:mm:ss")).toLatin1() + '"';
            break;
        }
        ++job.step;
        writeCommand(command);
        waitFor(Step::InitCommand, m_timing.initStep);
        return;
    }
    // The modem counts as initialised only if "AT+CMGF=0" was answered OK.
    m_initialised = job.initOk;
    const QString result = job.initOk ? kConnected : kNotConnected;
    finishJob();
    QTimer::singleShot(0, this, [this, result] { emit initFinished(result); });
}

// --- sending ---------------------------------------------------------------------------------------------

void TComm::sendAttempt()
{
    const Job &job = *m_job;
    // The length sent is the part's tpduLength; the PDU itself follows the prompt.
    writeCommand("AT+CMGS=" + QByteArray::number(job.parts[job.part].tpduLength));
    waitFor(Step::SendPrompt, m_timing.prompt);
}

void TComm::sendOutcome(Outcome outcome)
{
    m_timer.stop();
    m_awaitingReply = 0;
    // After a RING during the send, the call is hung up before the outcome is applied. A timeout
    // skips the hang-up.
    if (outcome != Outcome::TimedOut && m_ringSeen) {
        m_pendingOutcome = outcome;
        writeCommand("AT+CHUP");
        waitFor(Step::SendHangUp, m_timing.hangUp);
        return;
    }
    applyOutcome(outcome);
}

void TComm::applyOutcome(Outcome outcome)
{
    m_ringSeen = false;
    m_pendingOutcome = Outcome::None;
    Job &job = *m_job;
    // An attempt without any answer is judged by the part's previous attempt: after a refusal it counts as
    // refused again (the reply is not cleared between attempts).
    if ((outcome == Outcome::TimedOut || outcome == Outcome::None) && job.attempt > 0)
        outcome = Outcome::Refused;
    switch (outcome) {
    case Outcome::Accepted: {
        ++m_sentCounter;
        const auto address = ParsePhoneNumber(job.phone);
        m_sentLog.append(
            {Clock::now().toString(QStringLiteral("yy-MM-dd hh:mm:ss")), job.phone, address ? address->display() : job.phone, m_sentCounter});
        job.items << QString::number(m_sentCounter);
        nextPart();
        break;
    }
    case Outcome::Refused:
        ++job.attempt;
        // attempt has just been raised, so the first refusal makes it 1. The part is retried after
        // retryPause while it stays below the limit, which is SingleAttempts for a one-part
        // message and PartAttempts otherwise.
        if (job.attempt < (job.parts.size() == 1 ? SingleAttempts : PartAttempts)) {
            waitFor(Step::SendRetryPause, m_timing.retryPause);
        } else {
            // A part given up after refusals is recorded as "-" followed by a random number from
            // 11 to 30.
            job.items << QStringLiteral("-") + QString::number(QRandomGenerator::global()->bounded(11, 31));
            nextPart();
        }
        break;
    case Outcome::TimedOut:
    case Outcome::None: {
        // A part of a long message that draws no answer is marked "-0" and the next part is still tried, so
        // the counters of the parts already accepted are kept.
        if (job.part + 1 < job.parts.size()) {
            job.items << QStringLiteral("-0");
            nextPart();
            break;
        }
        // The final attempt unanswered: the modem is taken for not connected.
        const quint64 id = job.id;
        const QString phone = job.phone;
        finishJob();
        QTimer::singleShot(0, this, [this, id, phone] { emit sendFinished(id, phone, QStringLiteral("-0"), kNoAnswer); });
        break;
    }
    }
}

void TComm::nextPart()
{
    Job &job = *m_job;
    // Each part starts with a fresh attempt count.
    ++job.part;
    job.attempt = 0;
    if (job.part < job.parts.size()) {
        sendAttempt();
        return;
    }
    const quint64 id = job.id;
    const QString phone = job.phone;
    // One item per part; two accepted parts with counters 5 and 6 give "5,6".
    const QString result = job.items.join(u',');
    finishJob();
    QTimer::singleShot(0, this, [this, id, phone, result] { emit sendFinished(id, phone, result, QString()); });
}

// --- fetching and deleting -------------------------------------------------------------------------------

void TComm::finishFetch(bool decoded)
{
    Job &job = *m_job;
    // Undecoded or refused messages are not deleted from the modem.
    if (!decoded) {
        finishJob();
        return;
    }
    // Handed on first; the modem's copy goes only once the message is out of our hands.
    const SmsPdu pdu = *job.fetched;
    const quint64 epoch = m_epoch;
    handleDecoded(pdu);
    // If a receiver closed the port, failAll has already cleared m_job, so nothing is deleted.
    if (epoch != m_epoch || !m_job)
        return; // a handler closed the port
    writeCommand("AT+CMGD=" + QByteArray::number(job.index));
    waitFor(Step::FetchDelete, m_timing.deleteReply);
}

void TComm::deleteNext()
{
    Job &job = *m_job;
    // One "AT+CMGD=" per index, with step as the position of the next one.
    if (job.step < job.indexes.size()) {
        writeCommand("AT+CMGD=" + job.indexes[job.step].toLatin1());
        ++job.step;
        waitFor(Step::DeleteOne, m_timing.deleteReply);
        return;
    }
    const QStringList done = job.done;
    finishJob();
    // Reports completion even if some deletes failed; done lists only the indexes answered OK.
    QTimer::singleShot(0, this, [this, done] { emit deleteFinished(done, true); });
}

} // namespace hy
