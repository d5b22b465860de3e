/*
 * Turns the modem's byte stream into AtEvents. feed keeps an unfinished line in m_line across
 * calls, so a reply split over several chunks still comes out as one event, and it reports the ">
 * " prompt without waiting for a line end. takeLine sorts each finished line by its prefix. After
 * a "+CMGR:", "+CMGL:", "+CMT:" or "+CDS:" header it notes in m_expect and m_expectIndex that the
 * next line should be a PDU, which lets the header and the PDU arrive in different chunks. reset
 * clears both the partial line and that expectation.
 */
#include "sms/atreplyparser.h"

namespace hy {

namespace {

// The number after the last "," of a notice such as +CMTI: "SM",5, or -1 when it is not a plain number.
int lastNumber(QByteArrayView line)
{
    // With no comma lastIndexOf gives -1, so the whole line is read. For +CMTI: "SM",5 the tail is
    // "5" and the result is 5. The six-digit cap keeps the value well inside int.
    const qsizetype comma = line.lastIndexOf(',');
    const QByteArrayView tail = line.sliced(comma + 1).trimmed();
    if (tail.isEmpty() || tail.size() > 6)
        return -1;
    int value = 0;
    for (char c : tail) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The number right after "prefix" up to the next "," or the end, or -1.
int firstNumber(QByteArrayView line, qsizetype from)
{
    // from is the prefix length. For "+CMS ERROR: 500" from 11 leaves " 500", giving 500. For
    // "+CMGL: 3,1,,23" from 6 leaves " 3", giving 3.
    QByteArrayView rest = from < line.size() ? line.sliced(from) : QByteArrayView();
    const qsizetype comma = rest.indexOf(',');
    if (comma >= 0)
        rest = rest.first(comma);
    rest = rest.trimmed();
    if (rest.isEmpty() || rest.size() > 6)
        return -1;
    int value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A PDU line is hex digits of either case only; an empty line never counts.
bool isHexLine(QByteArrayView line)
{
    if (line.isEmpty())
        return false;
    for (char c : line) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

void AtReplyParser::reset()
{
    m_line.clear();
    m_overlong = false;
    m_expect = Expect::Nothing;
    m_expectIndex = -1;
}

QList<AtEvent> AtReplyParser::feed(QByteArrayView bytes)
{
    QList<AtEvent> out;
    for (char c : bytes) {
        // Flow-control bytes and NULs are never part of a reply.
        if (c == 0x11 || c == 0x13 || c == 0)
            continue;
        // CR and LF both end a line, so the empty gap in "\r\n" is skipped. The overlong flag is
        // cleared here, so only the rest of a dropped line is lost.
        if (c == '\r' || c == '\n') {
            if (!m_overlong && !m_line.isEmpty())
                takeLine(m_line, out);
            m_line.clear();
            m_overlong = false;
            continue;
        }
        if (m_overlong)
            continue;
        m_line += c;
        // The prompt of "AT+CMGS=" has no line end after it.
        if (m_line == "> ") {
            out.append({AtEvent::Prompt, -1, {}});
            m_line.clear();
            continue;
        }
        // A line of MaxLine + 1 bytes is dropped, and every byte up to its line end is ignored.
        if (m_line.size() > MaxLine) {
            m_line.clear();
            m_overlong = true;
        }
    }
    return out;
}

void AtReplyParser::takeLine(QByteArray line, QList<AtEvent> &out)
{
    line = line.trimmed();
    if (line.isEmpty())
        return;

    // The expectation is cleared before the hex test, so one header yields at most one PDU, and a
    // header with no PDU cannot claim a later line.
    if (m_expect != Expect::Nothing) {
        const Expect expect = m_expect;
        const int index = m_expectIndex;
        m_expect = Expect::Nothing;
        m_expectIndex = -1;
        if (isHexLine(line)) {
            out.append({expect == Expect::StoredPdu ? AtEvent::MessagePdu : AtEvent::DirectPdu, index, line});
            return;
        }
        // No PDU after the header (an empty slot, or noise): read the line as any other.
    }

    if (line == "OK") {
        out.append({AtEvent::Ok, -1, line});
    } else if (line == "ERROR") {
        out.append({AtEvent::Error, -1, line});
    } else if (line.startsWith("+CMS ERROR:") || line.startsWith("+CME ERROR:")) {
        // Both error prefixes are 11 characters long, so the code follows right after them.
        out.append({AtEvent::Error, firstNumber(line, 11), line});
    } else if (line.startsWith("+CMGS:")) {
        out.append({AtEvent::Submitted, firstNumber(line, 6), line});
    } else if (line.startsWith("+CMGR:")) {
        m_expect = Expect::StoredPdu;
        // "+CMGR:" gives no index here, so its MessagePdu carries -1.
        m_expectIndex = -1;
        out.append({AtEvent::Other, -1, line});
    } else if (line.startsWith("+CMGL:")) {
        const int index = firstNumber(line, 6);
        // A header with no readable index arms nothing, and the next line is read normally.
        if (index >= 0) {
            m_expect = Expect::StoredPdu;
            m_expectIndex = index;
        }
        out.append({AtEvent::Other, -1, line});
    } else if (line.startsWith("+CMT:") || line.startsWith("+CDS:")) {
        m_expect = Expect::DirectPdu;
        out.append({AtEvent::Other, -1, line});
    } else if (line.startsWith("+CMTI:")) {
        // Read from after the last comma, as in +CMTI: "SM",5 → NewMessage with 5; anything else
        // is kept as Other.
        const int index = lastNumber(line);
        out.append({index >= 0 ? AtEvent::NewMessage : AtEvent::Other, index, line});
    } else if (line.startsWith("+CDSI:")) {
        const int index = lastNumber(line);
        out.append({index >= 0 ? AtEvent::NewReport : AtEvent::Other, index, line});
    } else if (line == "RING") {
        out.append({AtEvent::Ring, -1, line});
    } else {
        out.append({AtEvent::Other, -1, line});
    }
}

} // namespace hy
