#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace hy {

// One thing the modem said, as the modem component needs it.
struct AtEvent {
    enum Kind {
        Ok,         // final result "OK"
        Error,      // final result "ERROR", "+CMS ERROR: n", "+CME ERROR: n" (code in number, else -1)
        Prompt,     // "> ": the modem waits for the PDU of "AT+CMGS="
        Submitted,  // "+CMGS: n": message accepted, reference in number
        MessagePdu, // the PDU line after "+CMGR:" (number -1) or "+CMGL: i" (number i)
        DirectPdu,  // the PDU line after "+CMT:" or "+CDS:": routed straight to us, not stored
        NewMessage, // "+CMTI: mem,i": a message was stored at index i (number)
        NewReport,  // "+CDSI: mem,i": a status report was stored at index i (number)
        Ring,       // "RING"
        Other,      // any other line (echo, "+CPMS:", noise); text kept for the raw log
    };
    Kind kind = Other;
    int number = -1;
    QByteArray text; // the line, or the PDU for the two PDU kinds

    friend bool operator==(const AtEvent &, const AtEvent &) = default;
};

// Incremental, line-oriented reader of modem output. Bytes go in as they arrive, in chunks of any size;
// the same events come out however the stream was cut. A line is only ever read once, so nothing the
// modem said can be counted again later, and a malformed line is just an Other event.
class AtReplyParser {
public:
    // Longest line kept while waiting for its end; anything longer is noise and is dropped.
    static constexpr qsizetype MaxLine = 2048;

    QList<AtEvent> feed(QByteArrayView bytes);
    // Forgets a half-received line and a pending PDU expectation (after a time-out or a reopen).
    void reset();

private:
    void takeLine(QByteArray line, QList<AtEvent> &out);

    QByteArray m_line;
    bool m_overlong = false;
    enum class Expect { Nothing, StoredPdu, DirectPdu } m_expect = Expect::Nothing;
    int m_expectIndex = -1;
};

} // namespace hy
