#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>

class QSocketNotifier;

namespace hy::test {

// A GSM modem at the other end of a pseudo-terminal: the component under test opens devicePath() as
// its serial port, and this object answers the AT commands it receives in the same event loop, as a
// modem in PDU mode does (echo until "ATE0", "> " prompts, "+CMGS: n", stored messages for "+CMGR:" and
// "+CMGL:", announcements). Its knobs script the awkward modems: silent, refusing, slow, chunked, gone.
class ModemSim : public QObject {
    Q_OBJECT
public:
    explicit ModemSim(QObject *parent = nullptr);
    ~ModemSim() override;

    bool isValid() const { return m_master >= 0; }
    QString devicePath() const { return m_path; }

    // Every command line received (without its CR) and every PDU received after "AT+CMGS=", in order.
    QStringList commands() const { return m_commands; }
    QStringList commandsStartingWith(const QString &prefix) const;
    QList<QByteArray> submitted() const { return m_submitted; }
    // Complaints about received PDUs (length argument wrong, not hex, not an SMS-SUBMIT).
    QStringList pduProblems() const { return m_problems; }
    void clearLog();

    // --- behaviour ---
    bool silent = false;                   // answers nothing at all (the modem is off)
    int delayMs = 0;                       // every answer comes this late
    int chunk = 0;                         // answers are written in pieces of this many bytes (0: whole)
    bool prompt = true;                    // "> " after "AT+CMGS="
    int refuseSubmits = 0;                 // the next n PDUs draw "+CMS ERROR: 500"
    int ignoreSubmits = 0;                 // the next n PDUs draw no answer
    QList<QByteArray> silentFor;           // commands (prefixes, upper case) never answered
    QHash<QByteArray, QByteArray> replies; // command prefix (upper case) -> raw answer instead of the default
    // Called first for every command line; returns true when it answered (or chose silence) itself.
    std::function<bool(const QByteArray &line)> onCommand;
    // Called for every PDU received after "AT+CMGS=" (after logging); returns true when it answered itself.
    std::function<bool(const QByteArray &pdu)> onPdu;
    // Stored messages by storage index, all unread until fetched or listed.
    QMap<int, QByteArray> store;

    // Raw bytes to the component (delay and chunking apply).
    void send(const QByteArray &raw);
    void announce(int index);       // "+CMTI: "SM",index"
    void announceReport(int index); // "+CDSI: "SR",index"
    // The device disappears: the master side closes, reads on the port fail.
    void vanish();

signals:
    void commandReceived(const QByteArray &line);

private:
    void onReadable();
    void handleLine(const QByteArray &line);
    void handlePdu(const QByteArray &pdu);
    void reply(const QByteArray &raw);
    void drain();

    int m_master = -1;
    int m_slave = -1; // kept open so the component's close and reopen never hang the line up
    QString m_path;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_in;
    bool m_echo = true;
    bool m_pduMode = false;
    int m_expectedLength = 0;
    int m_nextReference = 1;
    QSet<int> m_read;
    QStringList m_commands;
    QList<QByteArray> m_submitted;
    QStringList m_problems;
    QList<QByteArray> m_out;
    QTimer m_drainTimer;
};

} // namespace hy::test
