/*
 * Tests AtReplyParser as a decoder of a pure byte stream, without any port: bytes go in through
 * feed() and the returned AtEvent lists are compared. meaningful drops events of kind Other, and
 * kindsOf reduces a list to its kinds, so tables only name results. One group of cases checks
 * kinds and number fields per stream. Another checks that any split of a stream gives identical
 * events. The rest check noise, an overlong line and reset().
 */
#include "sms/atreplyparser.h"

#include <QRandomGenerator>
#include <QTest>

using namespace hy;

namespace {

using Kinds = QList<AtEvent::Kind>;

// Events of kind Other are removed, so echoes and stray lines in a stream don't affect
// expectations.
QList<AtEvent> meaningful(const QList<AtEvent> &events)
{
    QList<AtEvent> out;
    for (const AtEvent &e : events) {
        if (e.kind != AtEvent::Other)
            out << e;
    }
    return out;
}

Kinds kindsOf(const QList<AtEvent> &events)
{
    Kinds out;
    for (const AtEvent &e : events)
        out << e.kind;
    return out;
}

// Shared hex PDU that the rows announce with length 24. Every PDU-carrying event must return it
// unchanged as text.
const QByteArray kPdu = "0891683108200505F0240D91683129413485F700086080404123510004963F62C9";

} // namespace

class TestAtReplyParser : public QObject {
    Q_OBJECT
private slots:
    void streams_data();
    void streams();
    void sameEventsHoweverTheStreamIsCut_data();
    void sameEventsHoweverTheStreamIsCut();
    void garbageNeverBecomesAReply();
    void overlongLineIsDropped();
    void resetForgetsPendingPdu();
};

void TestAtReplyParser::streams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<Kinds>("kinds");
    // One number per expected event, in order, with -1 where the event carries none.
    QTest::addColumn<QList<int>>("numbers");

    // The echoed command in front of the answer yields nothing meaningful; only OK counts.
    QTest::newRow("echo then ok") << QByteArray("ATE0\r\r\nOK\r\n") << Kinds{AtEvent::Ok} << QList<int>{-1};
    // The "> " prompt has no line end, yet must still come out as Prompt before the rest.
    QTest::newRow("submit accepted") << QByteArray("\r\n> ") + "\r\n+CMGS: 5\r\n\r\nOK\r\n"
                                     << Kinds{AtEvent::Prompt, AtEvent::Submitted, AtEvent::Ok} << QList<int>{-1, 5, -1};
    QTest::newRow("accepted and refused in one chunk")
        << QByteArray("\r\n+CMGS: 7\r\n\r\nOK\r\n\r\nERROR\r\n") << Kinds{AtEvent::Submitted, AtEvent::Ok, AtEvent::Error} << QList<int>{7, -1, -1};
    // The error code after "+CMS ERROR:" or "+CME ERROR:" lands in number.
    QTest::newRow("cms error code") << QByteArray("\r\n+CMS ERROR: 500\r\n") << Kinds{AtEvent::Error} << QList<int>{500};
    QTest::newRow("cme error code") << QByteArray("\r\n+CME ERROR: 10\r\n") << Kinds{AtEvent::Error} << QList<int>{10};
    // The hex line after +CMGR becomes one MessagePdu whose number stays -1, whereas +CMGL rows
    // carry their storage index.
    QTest::newRow("stored message") << QByteArray("\r\n+CMGR: 0,,24\r\n") + kPdu + "\r\n\r\nOK\r\n"
                                    << Kinds{AtEvent::MessagePdu, AtEvent::Ok} << QList<int>{-1, -1};
    // A header announcing length 0 with no hex line yields no MessagePdu.
    QTest::newRow("empty slot") << QByteArray("\r\n+CMGR: 0,,0\r\n\r\nOK\r\n") << Kinds{AtEvent::Ok} << QList<int>{-1};
    QTest::newRow("listing of three") << QByteArray("\r\n+CMGL: 1,0,,24\r\n") + kPdu + "\r\n+CMGL: 12,0,,24\r\n" + kPdu + "\r\n+CMGL: 3,0,,24\r\n"
                                             + kPdu + "\r\n\r\nOK\r\n"
                                      << Kinds{AtEvent::MessagePdu, AtEvent::MessagePdu, AtEvent::MessagePdu, AtEvent::Ok}
                                      << QList<int>{1, 12, 3, -1};
    // The index after the comma is read whatever storage name is quoted, two digits included.
    QTest::newRow("notices, two-digit index and a ring")
        << QByteArray("\r\n+CMTI: \"SM\",5\r\n\r\n+CMTI: \"ME\",17\r\n\r\nRING\r\n\r\n+CDSI: \"SR\",3\r\n")
        << Kinds{AtEvent::NewMessage, AtEvent::NewMessage, AtEvent::Ring, AtEvent::NewReport} << QList<int>{5, 17, -1, 3};
    QTest::newRow("four notices in one chunk") << QByteArray("+CMTI: \"SM\",1\r\n+CMTI: \"SM\",2\r\n+CMTI: \"SM\",3\r\n+CMTI: \"SM\",4\r\nOK\r\n")
                                               << Kinds{AtEvent::NewMessage, AtEvent::NewMessage, AtEvent::NewMessage, AtEvent::NewMessage,
                                                        AtEvent::Ok}
                                               << QList<int>{1, 2, 3, 4, -1};
    // "+CDS:" followed by a hex line gives DirectPdu, not MessagePdu.
    QTest::newRow("routed report") << QByteArray("\r\n+CDS: 24\r\n") + kPdu + "\r\n" << Kinds{AtEvent::DirectPdu} << QList<int>{-1};
    // XON/XOFF bytes may arrive even inside a word and are skipped there too.
    QTest::newRow("flow control bytes ignored") << QByteArray("\x13\r\nO\x11K\r\n") << Kinds{AtEvent::Ok} << QList<int>{-1};
    // A lone LF and a lone CR each end a line.
    QTest::newRow("bare LF and CR line ends") << QByteArray("OK\nERROR\r") << Kinds{AtEvent::Ok, AtEvent::Error} << QList<int>{-1, -1};
}

void TestAtReplyParser::streams()
{
    QFETCH(QByteArray, stream);
    QFETCH(Kinds, kinds);
    QFETCH(QList<int>, numbers);

    AtReplyParser parser;
    const QList<AtEvent> events = meaningful(parser.feed(stream));
    QCOMPARE(kindsOf(events), kinds);
    // Only reached once the kinds matched, so numbers[i] is in range.
    for (qsizetype i = 0; i < events.size(); ++i)
        QCOMPARE(events[i].number, numbers[i]);
    for (const AtEvent &e : events) {
        if (e.kind == AtEvent::MessagePdu || e.kind == AtEvent::DirectPdu)
            QCOMPARE(e.text, kPdu);
    }
}

void TestAtReplyParser::sameEventsHoweverTheStreamIsCut_data()
{
    QTest::addColumn<QByteArray>("stream");
    // The stream includes the component's own echoed command and PDU up to Ctrl-Z, as a modem with
    // echo on returns them.
    QTest::newRow("send dialogue") << QByteArray("AT+CMGS=21\r\r\n> 0031000D91\x1A\r\n+CMGS: 5\r\n\r\nOK\r\n");
    // An unsolicited +CMTI sits between two +CMGL entries of one listing.
    QTest::newRow("listing with notice") << QByteArray("\r\n+CMGL: 1,0,,24\r\n") + kPdu + "\r\n+CMTI: \"SM\",9\r\n+CMGL: 2,0,,24\r\n" + kPdu
                                                + "\r\n\r\nOK\r\n";
    QTest::newRow("refusals") << QByteArray("\r\n> \r\n+CMS ERROR: 500\r\n\r\n> \r\nERROR\r\n");
}

void TestAtReplyParser::sameEventsHoweverTheStreamIsCut()
{
    QFETCH(QByteArray, stream);

    AtReplyParser whole;
    // The reference comes from a single feed and keeps Other events, so the split feeds must
    // reproduce those as well.
    const QList<AtEvent> expected = whole.feed(stream);
    // Rejects a row that yields nothing meaningful, which would make the comparisons trivial.
    QVERIFY(!meaningful(expected).isEmpty());

    AtReplyParser byteByByte;
    QList<AtEvent> got;
    // One byte per call, the finest possible split.
    for (char c : stream)
        got += byteByByte.feed(QByteArrayView(&c, 1));
    QCOMPARE(got, expected);

    auto *rng = QRandomGenerator::global();
    // Fifty random splittings, each with a fresh parser.
    for (int round = 0; round < 50; ++round) {
        AtReplyParser cut;
        QList<AtEvent> pieces;
        for (qsizetype i = 0; i < stream.size();) {
            // Piece sizes run from 1 to 16, clamped to what is left. With 5 bytes remaining,
            // bounded(5) gives 0 to 4, so n is 1 to 5 and the last piece ends exactly at the
            // stream's end.
            const qsizetype n = 1 + rng->bounded(int(qMin<qsizetype>(16, stream.size() - i)));
            pieces += cut.feed(QByteArrayView(stream).sliced(i, n));
            i += n;
        }
        QCOMPARE(pieces, expected);
    }
}

void TestAtReplyParser::garbageNeverBecomesAReply()
{
    // A line is read once: noise around the words, or words inside noise, never count as results.
    AtReplyParser parser;
    // Each line holds a result word with extra bytes around it, a non-numeric or seven-digit
    // index, a malformed +CMGL index, or hex without a header.
    const QList<AtEvent> events = meaningful(parser.feed("xxOKxx\r\nNOT OK\r\nERRORS\r\n\xff\xfe+CMGS\r\n+CMTI: \"SM\",x\r\n"
                                                         "+CMTI: \"SM\",1234567\r\n+CMGL: 1x,0\r\n0891\r\n"));
    QVERIFY2(events.isEmpty(), qPrintable(QString::number(events.size())));
    // The parser goes on normally afterwards.
    QCOMPARE(kindsOf(parser.feed("\r\nOK\r\n")), Kinds{AtEvent::Ok});
}

void TestAtReplyParser::overlongLineIsDropped()
{
    AtReplyParser parser;
    // Three times MaxLine with no line end, so the parser has to discard bytes rather than keep
    // growing the line.
    QByteArray noise(AtReplyParser::MaxLine * 3, 'A');
    noise += "OK\r\n"; // the end of the noise line, not a result
    // The trailing OK belongs to the oversized line, so it must not surface as a result.
    QVERIFY(meaningful(parser.feed(noise)).isEmpty());
    // kindsOf is used here without meaningful, so no leftover Other event from the dropped line
    // may appear either.
    QCOMPARE(kindsOf(parser.feed("OK\r\n")), Kinds{AtEvent::Ok});
}

void TestAtReplyParser::resetForgetsPendingPdu()
{
    AtReplyParser parser;
    // The header leaves the parser expecting a hex line.
    parser.feed("\r\n+CMGR: 0,,24\r\n");
    parser.reset();
    // After a time-out the next hex line is not taken for the message that never came.
    QVERIFY(meaningful(parser.feed(kPdu + "\r\n")).isEmpty());
}

QTEST_GUILESS_MAIN(TestAtReplyParser)
#include "tst_atreplyparser.moc"
