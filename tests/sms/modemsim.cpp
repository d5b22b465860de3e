/*
 * Plays a modem on the master side of a pseudo-terminal whose slave side the component opens. The
 * constructor opens the pty in raw mode and arms a read notifier. onReadable splits incoming bytes
 * into command lines, or, after "AT+CMGS=", collects a PDU up to Ctrl-Z. handleLine and handlePdu
 * log what arrived and choose an answer from the hooks, the reply table or built-in defaults.
 * Answers pass through reply and send, which apply silent, delayMs and chunk and queue pieces in
 * m_out; drain writes one piece per 1 ms tick.
 */
#include "modemsim.h"

#include "sms/pducodec.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace hy::test {

// If openpty fails, both descriptors become -1, which isValid reports. No notifier or timer
// connection is made, so send, drain and vanish all return early.
ModemSim::ModemSim(QObject *parent) : QObject(parent)
{
    // cfmakeraw turns off echo, line editing and CR/LF translation on the line, so bytes pass
    // through unchanged in both directions.
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    // name receives the slave device path that devicePath() hands out.
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_path = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Adding O_NONBLOCK to the master lets onReadable's loop stop when no data is left. It also
    // lets drain's write fail with -1 instead of stalling the event loop.
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ModemSim::onReadable);
    // A 1 ms precise interval paces chunked answers, so successive pieces tend to arrive in
    // separate reads on the component's side.
    m_drainTimer.setInterval(1);
    m_drainTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_drainTimer, &QTimer::timeout, this, &ModemSim::drain);
}

ModemSim::~ModemSim()
{
    // vanish only closes the master. The slave is closed here alone, so it stays open across a
    // test's own vanish.
    vanish();
    if (m_slave >= 0)
        ::close(m_slave);
}

QStringList ModemSim::commandsStartingWith(const QString &prefix) const
{
    QStringList out;
    for (const QString &c : m_commands) {
        // The match ignores case, so "at+cmgs=" also finds "AT+CMGS=21".
        if (c.startsWith(prefix, Qt::CaseInsensitive))
            out << c;
    }
    return out;
}

void ModemSim::clearLog()
{
    // Only the logs are emptied; store, read flags, echo state and the knobs stay as they are.
    m_commands.clear();
    m_submitted.clear();
    m_problems.clear();
}

void ModemSim::vanish()
{
    // A second call, such as the destructor after a test's own vanish, returns here.
    if (m_master < 0)
        return;
    // The notifier is removed before the descriptor is closed, so it is not left watching a closed
    // fd.
    delete m_notifier;
    m_notifier = nullptr;
    m_drainTimer.stop();
    // Answers still queued are dropped together with the line.
    m_out.clear();
    ::close(m_master);
    m_master = -1;
}

void ModemSim::send(const QByteArray &raw)
{
    // Empty data or a closed master queue nothing, not even a delayed entry.
    if (raw.isEmpty() || m_master < 0)
        return;
    // raw is captured by value so the bytes outlive the caller when queuing is deferred. For
    // example, chunk 4 with 10 bytes queues pieces of 4, 4 and 2.
    auto queue = [this, raw] {
        if (chunk > 0) {
            for (qsizetype i = 0; i < raw.size(); i += chunk)
                m_out << raw.mid(i, chunk);
        } else {
            m_out << raw;
        }
        // QTimer::start on a running timer would restart its interval, so it is started only when
        // idle.
        if (!m_drainTimer.isActive())
            m_drainTimer.start();
    };
    // With a delay, the whole answer is queued later in one go, so delay and chunking combine.
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, queue);
    else
        queue();
}

void ModemSim::announce(int index) { send("\r\n+CMTI: \"SM\"," + QByteArray::number(index) + "\r\n"); }

void ModemSim::announceReport(int index) { send("\r\n+CDSI: \"SR\"," + QByteArray::number(index) + "\r\n"); }

// One piece per timer tick, so the component reads each piece separately.
void ModemSim::drain()
{
    // The timer stops once nothing is left, so the next send starts it again.
    if (m_master < 0 || m_out.isEmpty()) {
        m_drainTimer.stop();
        return;
    }
    QByteArray &head = m_out.first();
    // A partial write leaves the rest at the head for the next tick. A failed write (-1, for
    // example when the buffer is full) leaves the head unchanged.
    const ssize_t n = ::write(m_master, head.constData(), size_t(head.size()));
    if (n > 0)
        head.remove(0, n);
    if (head.isEmpty())
        m_out.removeFirst();
}

void ModemSim::reply(const QByteArray &raw)
{
    // silent mutes only the simulator's own answers; send() called directly by a test or a hook
    // still goes out.
    if (!silent)
        send(raw);
}

void ModemSim::onReadable()
{
    char buf[4096];
    for (;;) {
        // Reads until the non-blocking read returns -1 (no more data) or 0.
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            // XON/XOFF is dropped before the mode check, so it never lands in a line or a PDU.
            if (c == 0x11 || c == 0x13)
                continue; // flow control from the port's side
            if (m_pduMode) {
                // m_in is copied and cleared before handlePdu, because a hook inside it may send
                // or vanish.
                if (c == 0x1A) {
                    m_pduMode = false;
                    const QByteArray pdu = m_in;
                    m_in.clear();
                    handlePdu(pdu);
                } else if (c == 0x1B) {
                    m_pduMode = false;
                    m_in.clear();
                    reply("\r\nOK\r\n");
                } else if (c != '\r' && c != '\n') {
                    m_in += c;
                }
                continue;
            }
            // Only CR ends a command and LF is dropped, so "AT\r\n" and "AT\r" both give "AT".
            // Blank lines are ignored.
            if (c == '\r') {
                const QByteArray line = m_in.trimmed();
                m_in.clear();
                if (!line.isEmpty())
                    handleLine(line);
            } else if (c != '\n') {
                m_in += c;
            }
        }
        // A handler may have called vanish(); the closed descriptor must not be read again.
        if (m_master < 0)
            break;
    }
}

void ModemSim::handleLine(const QByteArray &line)
{
    // The line is logged before any hook, so commands() also lists lines answered by onCommand or
    // kept silent.
    m_commands << QString::fromLatin1(line);
    emit commandReceived(line);
    // The echo is the line plus CR, written before any answer.
    if (m_echo && !silent)
        send(line + "\r");
    // Precedence is onCommand, then silentFor, then replies, then the built-in answers; the first
    // match ends handling.
    if (onCommand && onCommand(line))
        return;
    const QByteArray upper = line.toUpper();
    for (const QByteArray &prefix : silentFor) {
        if (upper.startsWith(prefix))
            return;
    }
    // replies is a QHash, so when two prefixes match, which one wins is unspecified.
    for (auto it = replies.cbegin(); it != replies.cend(); ++it) {
        if (upper.startsWith(it.key())) {
            reply(it.value());
            return;
        }
    }
    if (!upper.startsWith("AT"))
        return; // noise on the line: a modem ignores it
    if (upper == "ATE0") {
        m_echo = false;
        reply("\r\nOK\r\n");
    } else if (upper.startsWith("AT+CMGS=")) {
        bool ok = false;
        // "AT+CMGS=21" gives 21. A non-number draws ERROR and PDU mode is not entered.
        m_expectedLength = upper.mid(8).toInt(&ok);
        if (!ok) {
            reply("\r\nERROR\r\n");
            return;
        }
        // PDU mode starts even when prompt is false, so a component that sends without waiting for
        // "> " is still served.
        m_pduMode = true;
        if (prompt)
            reply("\r\n> ");
    } else if (upper.startsWith("AT+CMGR=")) {
        // An unknown index, including 0 from a failed toInt, gets a bare OK without a +CMGR line.
        const int index = upper.mid(8).toInt();
        if (!store.contains(index)) {
            reply("\r\nOK\r\n");
            return;
        }
        const QByteArray pdu = store.value(index);
        // stat is 0 on the first read and 1 afterwards. The length is half the hex size, so 48 hex
        // characters give 24.
        const int stat = m_read.contains(index) ? 1 : 0;
        m_read.insert(index);
        reply("\r\n+CMGR: " + QByteArray::number(stat) + ",," + QByteArray::number(pdu.size() / 2) + "\r\n" + pdu + "\r\n\r\nOK\r\n");
    } else if (upper.startsWith("AT+CMGD=")) {
        const int index = upper.mid(8).toInt();
        // Deleting an absent index still answers OK.
        store.remove(index);
        m_read.remove(index);
        reply("\r\nOK\r\n");
    } else if (upper == "AT+CMGL=0") {
        QByteArray answer;
        for (auto it = store.cbegin(); it != store.cend(); ++it) {
            if (m_read.contains(it.key()))
                continue;
            m_read.insert(it.key());
            answer += "\r\n+CMGL: " + QByteArray::number(it.key()) + ",0,," + QByteArray::number(it.value().size() / 2) + "\r\n" + it.value();
        }
        reply(answer + "\r\n\r\nOK\r\n");
    } else if (upper.startsWith("AT+CMGF=") || upper.startsWith("AT+CNMI=") || upper.startsWith("AT+CCLK=") || upper == "AT+CHUP"
               || upper.startsWith("AT+CSCA=") || upper == "AT") {
        reply("\r\nOK\r\n");
    } else {
        reply("\r\nERROR\r\n");
    }
}

void ModemSim::handlePdu(const QByteArray &pdu)
{
    // Logging and checks come before the hooks, so pduProblems covers PDUs that onPdu answers too.
    m_submitted << pdu;
    m_commands << QStringLiteral("<PDU>");
    QString error;
    const auto decoded = DecodePdu(pdu, &error);
    // The announced length is one octet less than the PDU. For example, 44 hex characters are 22
    // octets, which must match "AT+CMGS=21".
    if (pdu.size() % 2 != 0 || pdu.size() / 2 - 1 != m_expectedLength)
        m_problems << QStringLiteral("length %1 announced, %2 sent").arg(m_expectedLength).arg(pdu.size() / 2 - 1);
    if (!decoded)
        m_problems << QStringLiteral("undecodable: ") + error;
    else if (decoded->kind != SmsKind::Submit)
        m_problems << QStringLiteral("not an SMS-SUBMIT");
    // When onPdu takes over, ignoreSubmits and refuseSubmits are not consumed.
    if (onPdu && onPdu(pdu))
        return;
    // Ignoring is checked first, so with both counters set the silences come before the refusals.
    if (ignoreSubmits > 0) {
        --ignoreSubmits;
        return;
    }
    if (refuseSubmits > 0) {
        --refuseSubmits;
        reply("\r\n+CMS ERROR: 500\r\n");
        return;
    }
    // The reference starts at 1 and the reply wraps it modulo 256, while the counter itself keeps
    // growing.
    reply("\r\n+CMGS: " + QByteArray::number(m_nextReference++ % 256) + "\r\n\r\nOK\r\n");
}

} // namespace hy::test
