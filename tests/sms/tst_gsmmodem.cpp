/*
 * Runs TComm end to end against a ModemSim on a pseudo-terminal, inside a GUI-less event loop.
 * init fixes Clock and builds a fresh simulator and component with fast timings for each test;
 * receiveSMS emissions are collected in m_received. The helpers initModem and send wrap the
 * asynchronous calls with a QSignalSpy and return the result text, or a marker on time-out or a
 * mismatched job. Each test sets the simulator's knobs or hooks, runs a dialogue, then compares
 * the simulator's logs (commands, submitted PDUs, store) with the component's signals and state.
 */
#include "core/clock.h"
#include "modemsim.h"
#include "support/modemfixture.h"
#include "sms/gsmmodem.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <functional>

using namespace hy;
using hy::test::fastTiming;
using hy::test::kFromMobile;
using hy::test::kFromService;
using hy::test::ModemSim;

namespace {

const QByteArray kHelloHello = "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37";
const QByteArray kReportFor13800138000 = "0891683108200505F0061A0D91683108108300F0521011410523005210114105630000";
const QByteArray kReportFor13700000000 = "0891683108200505F0061C0D91683107000000F0521011410523005210114105630000";
// Cut short: the tests expect decodeFailed for it and expect it to stay stored.
const QByteArray kTruncated = "0891683108200505F0240D9168312941";

// A dialogue of this file that stalls fails sooner than elsewhere.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 3000) { return test::waitUntil(condition, timeoutMs); }

// One receiveSMS emission, with fields in the signal's argument order.
struct Received {
    QString center, phone, msg, time;
};

} // namespace

class TestGsmModem : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void initSendsTheSetUpSequence();
    void initFailures_data();
    void initFailures();
    void initAgainWithModemOffFails();
    void clockRefusedStillConnects();
    void openTwiceIsRefused();

    void sendSingleMessage();
    void sendRetries_data();
    void sendRetries();
    void commandRefusedBeforePrompt();
    void longMessageWithRefusedPart();
    void noAnswerGivesMinusZeroAndNextSendWorks();
    void unansweredMiddlePartKeepsTheOthers();
    void pduGoesWithoutPrompt();
    void ringDuringSendHangsUp();
    void badInputIsRefusedBeforeSending_data();
    void badInputIsRefusedBeforeSending();
    void veryLongTextGoesInParts();
    void sendsQueueUp();
    void modemVanishesMidSend();
    void garbageFromModemDoesNotWedge();
    void chunkedAndSlowAnswers();

    void announcedMessagesFetchedNewestFirstThenDeleted();
    void announcementDuringSendWaitsForTheSend();
    void undecodableMessageIsReportedAndKept();
    void fetchWithoutAnswerKeepsMessageAndModemUsable();
    void listingHandsOnAndDeletesOnlyDecoded();
    void deliveryReportsMatchSentMessages();
    void serviceCentre();

private:
    QString initModem(TComm &comm);
    QString send(TComm &comm, const QString &phone, const QString &text, QString *error = nullptr);
    void connectReceived(TComm &comm);

    ModemSim *m_sim = nullptr;
    TComm *m_comm = nullptr;
    // Filled in arrival order by connectReceived and emptied in init.
    QList<Received> m_received;
};

void TestGsmModem::init()
{
    // A fixed clock makes the time sent with AT+CCLK and written to the sent log predictable.
    Clock::setFixed(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9)));
    m_sim = new ModemSim;
    // A failed openpty stops the test here rather than letting it hang on a missing port.
    QVERIFY(m_sim->isValid());
    m_comm = new TComm;
    m_comm->setCommName(m_sim->devicePath());
    m_comm->setBaudRate(115200);
    // Tests compare elapsed times against fastTiming() values, so the component must run with
    // those timings.
    m_comm->setTiming(fastTiming());
    m_received.clear();
    // Connected anew each time, because every test gets a new component.
    connectReceived(*m_comm);
}

void TestGsmModem::cleanup()
{
    delete m_comm;
    m_comm = nullptr;
    delete m_sim;
    m_sim = nullptr;
    Clock::setFixed(QDateTime());
}

void TestGsmModem::connectReceived(TComm &comm)
{
    connect(&comm, &TComm::receiveSMS, this, [this](const QString &c, const QString &p, const QString &m, const QString &t) {
        m_received.append({c, p, m, t});
    });
}

QString TestGsmModem::initModem(TComm &comm)
{
    // The spy is attached before InitModem, so a result emitted at once is still caught.
    QSignalSpy spy(&comm, &TComm::initFinished);
    comm.InitModem();
    // "<no result>" makes the caller's QCOMPARE fail with a readable value instead of a crash on
    // an empty spy.
    if (!spy.wait(5000))
        return QStringLiteral("<no result>");
    return spy.first().first().toString();
}

QString TestGsmModem::send(TComm &comm, const QString &phone, const QString &text, QString *error)
{
    QSignalSpy spy(&comm, &TComm::sendFinished);
    // SendSms returns a job id. sendFinished carries id, phone, result and error text.
    const quint64 id = comm.SendSms(phone, text);
    if (!spy.wait(10000))
        return QStringLiteral("<no result>");
    // Catches a result that belongs to another queued job.
    if (spy.first().at(0).toULongLong() != id || spy.first().at(1).toString() != phone)
        return QStringLiteral("<wrong job>");
    if (error)
        *error = spy.first().at(3).toString();
    // The result is a comma-separated list with one entry per part: the counter of an accepted
    // part, "-" plus a code for a refused one, "-0" for no answer. It is empty when input was
    // refused before sending.
    return spy.first().at(2).toString();
}

// --- set-up ----------------------------------------------------------------------------------------------

void TestGsmModem::initSendsTheSetUpSequence()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    // Compared byte for byte, including the case and spacing of the clock command as the component
    // sends it.
    QCOMPARE(m_sim->commands(), (QStringList{"ATE0", "AT+CMGF=0", "AT+CNMI=2,1,0,0,1", "AT+CCLk= \"25/01/31,14:05:09\""}));
    QVERIFY(m_comm->ReadyToSend());
    QVERIFY(m_comm->OkSeen());
    QVERIFY(!m_comm->Busy());
    QCOMPARE(m_comm->AwaitingReply(), 0);
}

void TestGsmModem::initFailures_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("openError");
    // The first two rows reach the port and fail in the dialogue; the last two fail at open and
    // leave a lastError text.
    QTest::newRow("modem off") << "silent"
                               << "";
    QTest::newRow("modem refuses PDU mode") << "no pdu mode"
                                            << "";
    QTest::newRow("no such device") << "missing"
                                    << "Error opening serial port";
    QTest::newRow("not a device") << "file"
                                  << "File handle is not a comm handle ";
}

void TestGsmModem::initFailures()
{
    QFETCH(QString, how);
    QFETCH(QString, openError);

    // Declared outside the branch so the temporary file exists until the test ends.
    QTemporaryFile file;
    if (how == "silent")
        m_sim->silent = true;
    else if (how == "no pdu mode")
        m_sim->replies.insert("AT+CMGF=", "\r\nERROR\r\n");
    else if (how == "missing")
        m_comm->setCommName(QStringLiteral("/dev/does-not-exist-hy"));
    else if (how == "file") {
        QVERIFY(file.open());
        m_comm->setCommName(file.fileName());
    }
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接失败"));
    QVERIFY(!m_comm->ReadyToSend());
    QVERIFY(!m_comm->Busy());
    // Dialogue failures leave lastError empty; only open failures set it.
    QCOMPARE(m_comm->lastError(), openError);
}

void TestGsmModem::initAgainWithModemOffFails()
{
    // An "OK" from an earlier run says nothing about the modem now.
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    // The same component is initialised again, with the simulator now mute.
    m_sim->silent = true;
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接失败"));
    // The failed attempt clears OkSeen rather than keeping it from the earlier success.
    QVERIFY(!m_comm->OkSeen());
    m_sim->silent = false;
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
}

void TestGsmModem::clockRefusedStillConnects()
{
    // Many modems refuse a clock without time zone; the modem is usable all the same.
    m_sim->replies.insert("AT+CCLK=", "\r\nERROR\r\n");
    // ERROR to the clock command alone does not fail initialisation.
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));
}

void TestGsmModem::openTwiceIsRefused()
{
    // The port is opened without the set-up dialogue, which the following send does not need.
    m_comm->OpenPort();
    QVERIFY(m_comm->IsOpen());
    try {
        // The second OpenPort must throw ECommsError and leave the first opening usable, as the
        // lines below check.
        m_comm->OpenPort();
        QFAIL("a second open went through");
    } catch (const ECommsError &e) {
        QCOMPARE(e.text(), QStringLiteral("This serial port already opened"));
    }
    QVERIFY(m_comm->IsOpen());
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));
}

// --- sending ---------------------------------------------------------------------------------------------

void TestGsmModem::sendSingleMessage()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    // The log is cleared so commands() shows only the send dialogue.
    m_sim->clearLog();
    QSignalSpy emptied(m_comm, &TComm::sendQueueEmpty);
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));
    // 21 is the PDU's octet count minus one: the 44 hex characters below make 22 octets.
    QCOMPARE(m_sim->commands(), (QStringList{"AT+CMGS=21", "<PDU>"}));
    QCOMPARE(m_sim->submitted(), QList<QByteArray>{"0031000D91683108108300F00008FF06006100620063"});
    QVERIFY2(m_sim->pduProblems().isEmpty(), qPrintable(m_sim->pduProblems().join("; ")));
    QCOMPARE(m_comm->SentCounter(), 1);
    // A sent-log entry runs together the send time, the number and the counter.
    QCOMPARE(m_comm->SentLog(), QStringList{"25-01-31 14:05:09138001380001"});
    QVERIFY(!m_comm->Busy());
    QCOMPARE(m_comm->AwaitingReply(), 0);
    QVERIFY(emptied.count() > 0);
}

void TestGsmModem::sendRetries_data()
{
    QTest::addColumn<int>("refusals");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted at once") << 0 << 1 << true;
    // The component tries a refused PDU up to five times, so four refusals still end in acceptance
    // and five exhaust it.
    QTest::newRow("accepted at the fifth attempt") << 4 << 5 << true;
    QTest::newRow("refused five times") << 5 << 5 << false;
}

void TestGsmModem::sendRetries()
{
    QFETCH(int, refusals);
    QFETCH(int, attempts);
    QFETCH(bool, accepted);

    m_comm->OpenPort();
    m_sim->refuseSubmits = refusals;
    const QString result = send(*m_comm, "13800138000", QStringLiteral("你好"));
    // Every attempt starts with a fresh "AT+CMGS=" command.
    QCOMPARE(m_sim->commandsStartingWith("AT+CMGS=").size(), attempts);
    if (accepted) {
        QCOMPARE(result, QStringLiteral("1"));
    } else {
        QVERIFY2(result.startsWith('-'), qPrintable(result));
        const int code = result.mid(1).toInt();
        // A final refusal is reported as "-" with a code from 11 to 30, not the simulator's 500.
        QVERIFY2(code >= 11 && code <= 30, qPrintable(result));
        QCOMPARE(m_comm->SentCounter(), 0);
        QVERIFY(m_comm->SentLog().isEmpty());
    }
    // Refusals leave nothing behind: the next message goes at once.
    m_sim->clearLog();
    // The counter goes on from 2 after an acceptance, and stays at 1 when nothing was accepted.
    QCOMPARE(send(*m_comm, "13800138000", "x"), QString::number(accepted ? 2 : 1));
    QCOMPARE(m_sim->commandsStartingWith("AT+CMGS=").size(), 1);
}

void TestGsmModem::commandRefusedBeforePrompt()
{
    m_comm->OpenPort();
    // The command itself is refused, so no prompt follows and no PDU may be sent.
    m_sim->replies.insert("AT+CMGS=", "\r\n+CMS ERROR: 304\r\n");
    const QString result = send(*m_comm, "13800138000", "abc");
    QVERIFY2(result.startsWith('-') && result != QLatin1String("-0"), qPrintable(result));
    QCOMPARE(m_sim->commandsStartingWith("AT+CMGS=").size(), TComm::SingleAttempts);
    QVERIFY(m_sim->submitted().isEmpty());
}

void TestGsmModem::longMessageWithRefusedPart()
{
    m_comm->OpenPort();
    // Hex characters 40 to 43 hold part count and part number, so "0302" is part 2 of 3. That part
    // is refused every time, and the others get the default answer.
    m_sim->onPdu = [this](const QByteArray &pdu) {
        if (pdu.mid(40, 4) != "0302")
            return false;
        m_sim->send("\r\n+CMS ERROR: 500\r\n");
        return true;
    };
    // 135 of these characters give the three parts that the checks below require.
    const QString text = QStringLiteral("中").repeated(135);
    const QString result = send(*m_comm, "13800138000", text);
    const QStringList items = result.split(',');
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0], QStringLiteral("1"));
    QVERIFY2(items[1].startsWith('-') && items[1].mid(1).toInt() >= 11 && items[1].mid(1).toInt() <= 30, qPrintable(result));
    // The third part gets counter 2, because part 2 used no counter.
    QCOMPARE(items[2], QStringLiteral("2"));

    // One attempt each for parts 1 and 3, six for part 2; one reference for all of them.
    const QList<QByteArray> pdus = m_sim->submitted();
    QCOMPARE(pdus.size(), 8);
    QCOMPARE(m_sim->commandsStartingWith("AT+CMGS=").size(), 8);
    // The reference at hex offset 38 is taken from the first PDU and compared against every other
    // PDU.
    const QByteArray reference = pdus.first().mid(38, 2);
    int part2 = 0;
    for (const QByteArray &pdu : pdus) {
        QCOMPARE(pdu.left(4), QByteArray("0071"));
        // The concatenation header "050003" sits at hex offset 32, followed by the reference, the
        // part count and the part number.
        QCOMPARE(pdu.mid(30 + 2, 6), QByteArray("050003"));
        QCOMPARE(pdu.mid(38, 2), reference);
        QCOMPARE(pdu.mid(40, 2), QByteArray("03"));
        part2 += pdu.mid(42, 2) == "02";
    }
    QCOMPARE(part2, 6);
    QVERIFY(m_sim->pduProblems().isEmpty());
}

// A part that draws no answer at all is marked "-0"; the parts after it are still sent and the counters of
// the accepted ones are kept.
void TestGsmModem::unansweredMiddlePartKeepsTheOthers()
{
    m_comm->OpenPort();
    // Returning true without answering leaves part 2 in silence.
    m_sim->onPdu = [](const QByteArray &pdu) { return pdu.mid(40, 4) == "0302"; }; // part 2: silence
    const QString text = QStringLiteral("中").repeated(135);
    QString error;
    // A silent middle part gives "-0" without error text, and the part after it still takes the
    // next counter.
    QCOMPARE(send(*m_comm, "13800138000", text, &error), QStringLiteral("1,-0,2"));
    QVERIFY(error.isEmpty());
    QCOMPARE(m_sim->commandsStartingWith("AT+CMGS=").size(), 3);

    // The last part unanswered: the modem is taken for not connected.
    m_sim->onPdu = [](const QByteArray &pdu) { return pdu.mid(40, 4) == "0303"; };
    // Here the whole result is a single "-0" rather than one entry per part.
    QCOMPARE(send(*m_comm, "13800138000", text, &error), QStringLiteral("-0"));
    QVERIFY(!error.isEmpty());
}

void TestGsmModem::noAnswerGivesMinusZeroAndNextSendWorks()
{
    m_comm->OpenPort();
    // Only the next PDU goes unanswered.
    m_sim->ignoreSubmits = 1;
    QString error;
    QCOMPARE(send(*m_comm, "13800138000", "abc", &error), QStringLiteral("-0"));
    QVERIFY(!error.isEmpty());
    // One silence is not retried and leaves no stale state: the next message goes and succeeds.
    QCOMPARE(m_sim->commandsStartingWith("AT+CMGS=").size(), 1);
    QVERIFY(!m_comm->Busy());
    QCOMPARE(m_comm->AwaitingReply(), 0);
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));

    // A long message whose second part gets no answer still sends its third part.
    m_sim->clearLog();
    // Hex characters 42 and 43 are the part number, so part 2 is ignored. The counters 2 and 3
    // continue from the single send above.
    m_sim->onPdu = [](const QByteArray &pdu) { return pdu.mid(42, 2) == "02"; };
    QCOMPARE(send(*m_comm, "13800138000", QString(150, u'a')), QStringLiteral("2,-0,3"));
    QCOMPARE(m_sim->submitted().size(), 3);
}

void TestGsmModem::pduGoesWithoutPrompt()
{
    m_comm->OpenPort();
    // The simulator still enters PDU mode, so the component has to send the PDU without seeing ">
    // ".
    m_sim->prompt = false;
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));
    QCOMPARE(m_sim->submitted().size(), 1);
}

void TestGsmModem::ringDuringSendHangsUp()
{
    m_comm->OpenPort();
    m_sim->onPdu = [this](const QByteArray &) {
        // RING arrives ahead of the +CMGS confirmation, in the same write.
        m_sim->send("\r\nRING\r\n\r\n+CMGS: 9\r\n\r\nOK\r\n");
        return true;
    };
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));
    // The hang-up comes only after the send was answered.
    QCOMPARE(m_sim->commands(), (QStringList{"AT+CMGS=21", "<PDU>", "AT+CHUP"}));
    // The ring is dealt with: the next send does not hang up again.
    m_sim->onPdu = nullptr;
    m_sim->clearLog();
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("2"));
    QCOMPARE(m_sim->commandsStartingWith("AT+CHUP").size(), 0);
}

void TestGsmModem::badInputIsRefusedBeforeSending_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("letters in number") << "1380013800a"
                                       << "hi" << QStringLiteral("电话号码只能由数字组成，开头可加一个“+”号");
    // A line break in the number would smuggle in a command of its own.
    QTest::newRow("command in number") << "1\r\nAT+CMGD=1"
                                       << "hi" << QStringLiteral("电话号码只能由数字组成，开头可加一个“+”号");
    QTest::newRow("empty text") << "13800138000"
                                << "" << QStringLiteral("短信内容不能为空");
    // 20000 characters need more than 255 parts.
    QTest::newRow("more than 255 parts") << "13800138000" << QString(20000, u'x') << QStringLiteral("短信内容过长，最多可分 255 条发送");
}

void TestGsmModem::badInputIsRefusedBeforeSending()
{
    QFETCH(QString, phone);
    QFETCH(QString, text);
    QFETCH(QString, error);

    m_comm->OpenPort();
    QString why;
    // Refused input gives an empty result together with the reason.
    QCOMPARE(send(*m_comm, phone, text, &why), QString());
    QCOMPARE(why, error);
    // A short wait gives any stray write time to reach the simulator before the check.
    QTest::qWait(20);
    QVERIFY(m_sim->commands().isEmpty());
    QCOMPARE(send(*m_comm, "13800138000", "ok"), QStringLiteral("1"));
}

void TestGsmModem::veryLongTextGoesInParts()
{
    m_comm->OpenPort();
    const QString result = send(*m_comm, "13800138000", QString(5000, u'x'));
    // 75 parts; 75 is hex 4B, so the last PDU's header ends in count 4B and number 4B.
    QCOMPARE(result.split(',').size(), 75);
    QCOMPARE(result.split(',').last(), QStringLiteral("75"));
    QCOMPARE(m_sim->submitted().last().mid(32, 12), QByteArray("050003") + m_sim->submitted().first().mid(38, 2) + "4B4B");
    QVERIFY(m_sim->pduProblems().isEmpty());

    // Without an open port nothing is sent and the result says "not connected".
    m_comm->ClosePort();
    QString error;
    QCOMPARE(send(*m_comm, "13800138000", "abc", &error), QStringLiteral("-0"));
    // With the port closed, the result is "-0" and the error text is fixed.
    QCOMPARE(error, QStringLiteral("串口未打开"));
}

void TestGsmModem::sendsQueueUp()
{
    m_comm->OpenPort();
    QSignalSpy spy(m_comm, &TComm::sendFinished);
    const quint64 a = m_comm->SendSms("13800138000", "first");
    // The second job is queued while the first is still running.
    const quint64 b = m_comm->SendSms("13900000000", "second");
    QVERIFY(m_comm->Busy());
    QVERIFY(waitUntil([&] { return spy.count() == 2; }, 5000));
    QCOMPARE(spy[0][0].toULongLong(), a);
    QCOMPARE(spy[0][2].toString(), QStringLiteral("1"));
    QCOMPARE(spy[1][0].toULongLong(), b);
    QCOMPARE(spy[1][2].toString(), QStringLiteral("2"));
    // The second command went only after the first message was answered.
    QCOMPARE(m_sim->commands(), (QStringList{"AT+CMGS=25", "<PDU>", "AT+CMGS=27", "<PDU>"}));
}

void TestGsmModem::modemVanishesMidSend()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    QSignalSpy failure(m_comm, &TComm::commFailure);
    QSignalSpy finished(m_comm, &TComm::sendFinished);
    // The hook closes the master on the first PDU, as if the device were unplugged.
    m_sim->onPdu = [this](const QByteArray &) {
        m_sim->vanish();
        return true;
    };
    QElapsedTimer timer;
    timer.start();
    m_comm->SendSms("13800138000", "abc");
    // The job queued behind it must also end with "-0" rather than stay pending.
    const quint64 queued = m_comm->SendSms("13800138000", "def");
    QVERIFY(waitUntil([&] { return finished.count() == 2; }, 5000));
    QCOMPARE(finished[0][2].toString(), QStringLiteral("-0"));
    QCOMPARE(finished[1][0].toULongLong(), queued);
    QCOMPARE(finished[1][2].toString(), QStringLiteral("-0"));
    QVERIFY(!m_comm->Busy());
    // The lost device is noticed at once, not only after the reply time-out.
    QCOMPARE(failure.count(), 1);
    // The loss must be noticed sooner than the reply time-out would report it.
    QVERIFY(timer.elapsed() < fastTiming().sendReply);
    QVERIFY(!m_comm->IsOpen());
    QVERIFY(!m_comm->ReadyToSend());

    // A new modem on a new line: the component starts over.
    ModemSim other;
    m_comm->setCommName(other.devicePath());
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));
}

void TestGsmModem::garbageFromModemDoesNotWedge()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    QByteArray noise;
    // Any bytes but the flow-control pair, which the line itself acts on.
    while (noise.size() < 20000) {
        // bounded(1, 256) yields 1 to 255, so no zero byte occurs.
        const char c = char(QRandomGenerator::global()->bounded(1, 256));
        if (c != 0x11 && c != 0x13)
            noise += c;
    }
    // Near-misses of real results come last, after the random bytes.
    noise += "\r\nERRORS\r\n+CMGS: x\r\n+CMTI: junk\r\n0891ZZ\r\n";
    QSignalSpy data(m_comm, &TComm::receiveData);
    m_sim->send(noise);
    // The test waits until the component has seen some bytes, then gives it 50 ms more for the
    // rest.
    QVERIFY(waitUntil([&] { return !data.isEmpty(); }, 2000));
    QTest::qWait(50);
    // A normal send afterwards shows that reading and sending both recovered.
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));
    QVERIFY(!m_comm->Busy());
}

void TestGsmModem::chunkedAndSlowAnswers()
{
    // Answers one byte at a time, and late (within the waits): the same dialogue.
    m_sim->chunk = 1;
    // Each answer starts 40 ms late and arrives one byte per drain tick.
    m_sim->delayMs = 40;
    // A byte a millisecond: waits long enough for that even on a loaded machine.
    ModemTiming timing = fastTiming();
    // Longer waits than fastTiming, so byte-by-byte answers fit inside them.
    timing.initStep = timing.prompt = 1000;
    timing.sendReply = timing.fetch = timing.deleteReply = 3000;
    m_comm->setTiming(timing);
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    // 80 of these characters give two parts.
    QCOMPARE(send(*m_comm, "13800138000", QStringLiteral("中").repeated(80)), QStringLiteral("1,2"));
    m_sim->store.insert(4, kFromMobile);
    m_sim->announce(4);
    QVERIFY(waitUntil([&] { return m_received.size() == 1; }, 5000));
    QCOMPARE(m_received[0].msg, QStringLiteral("阿拉"));
    // The store empties only once the fetched message has been deleted.
    QVERIFY(waitUntil([&] { return m_sim->store.isEmpty(); }, 5000));
}

// --- receiving -------------------------------------------------------------------------------------------

void TestGsmModem::announcedMessagesFetchedNewestFirstThenDeleted()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    m_sim->clearLog();
    m_sim->store.insert(5, kFromMobile);
    m_sim->store.insert(17, kHelloHello);
    // Both announcements arrive in a single write.
    m_sim->send("\r\n+CMTI: \"SM\",5\r\n\r\n+CMTI: \"SM\",17\r\n");
    QVERIFY(waitUntil([&] { return m_sim->store.isEmpty(); }, 3000));
    QVERIFY(waitUntil([&] { return !m_comm->Busy(); }, 3000));
    // Index 17, announced last, is fetched first, and each message is deleted right after its
    // fetch.
    QCOMPARE(m_sim->commands(), (QStringList{"AT+CMGR=17", "AT+CMGD=17", "AT+CMGR=5", "AT+CMGD=5"}));
    QCOMPARE(m_received.size(), 2);
    // Entries follow fetch order, so entry 0 is the message from index 17.
    QCOMPARE(m_received[0].phone, QStringLiteral("27838890001"));
    QCOMPARE(m_received[0].msg, QStringLiteral("hellohello"));
    QCOMPARE(m_received[0].center, QStringLiteral("+27381000015"));
    QCOMPARE(m_received[0].time, QStringLiteral("99/03/29 15:16:59"));
    QCOMPARE(m_received[1].phone, QStringLiteral("13921443587"));
    QCOMPARE(m_received[1].center, QStringLiteral("13800250500"));
    QCOMPARE(m_received[1].msg, QStringLiteral("阿拉"));
}

void TestGsmModem::announcementDuringSendWaitsForTheSend()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    m_sim->clearLog();
    m_sim->store.insert(2, kFromMobile);
    m_sim->onPdu = [this](const QByteArray &) {
        // The announcement arrives before the send's confirmation; the fetch has to wait until the
        // send is finished.
        m_sim->send("\r\n+CMTI: \"SM\",2\r\n\r\n+CMGS: 3\r\n\r\nOK\r\n");
        return true;
    };
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));
    QVERIFY(waitUntil([&] { return m_sim->store.isEmpty(); }, 3000));
    QCOMPARE(m_sim->commands(), (QStringList{"AT+CMGS=21", "<PDU>", "AT+CMGR=2", "AT+CMGD=2"}));
    QCOMPARE(m_received.size(), 1);
}

void TestGsmModem::undecodableMessageIsReportedAndKept()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    m_sim->clearLog();
    QSignalSpy failed(m_comm, &TComm::decodeFailed);
    m_sim->store.insert(3, kTruncated);
    m_sim->announce(3);
    QVERIFY(waitUntil([&] { return failed.count() == 1; }, 3000));
    // decodeFailed carries the storage index and the raw PDU.
    QCOMPARE(failed[0][0].toInt(), 3);
    QCOMPARE(failed[0][1].toByteArray(), kTruncated);
    QVERIFY(waitUntil([&] { return !m_comm->Busy(); }, 3000));
    // An undecodable message is not deleted.
    QVERIFY(m_sim->store.contains(3));
    QCOMPARE(m_sim->commandsStartingWith("AT+CMGD").size(), 0);

    // The bad message does not stay in the way of the next one or of a send.
    m_sim->store.insert(4, kFromMobile);
    m_sim->announce(4);
    QVERIFY(waitUntil([&] { return m_received.size() == 1; }, 3000));
    QVERIFY(waitUntil([&] { return !m_sim->store.contains(4); }, 3000));
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));
    // The stored bad message does not later turn into a received one.
    QVERIFY(m_received.size() == 1);
}

void TestGsmModem::fetchWithoutAnswerKeepsMessageAndModemUsable()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    m_sim->clearLog();
    // Only the fetch command goes unanswered, so the component has to time out.
    m_sim->silentFor << "AT+CMGR=";
    m_sim->store.insert(6, kFromMobile);
    m_sim->announce(6);
    QVERIFY(waitUntil([&] { return m_sim->commands().size() == 1; }, 2000));
    // The component stays busy while waiting for the fetch answer.
    QVERIFY(m_comm->Busy());
    QVERIFY(waitUntil([&] { return !m_comm->Busy(); }, 3000));
    QCOMPARE(m_comm->AwaitingReply(), 0);
    QCOMPARE(m_sim->commands(), QStringList{"AT+CMGR=6"});
    // A fetch without an answer deletes nothing.
    QVERIFY(m_sim->store.contains(6));
    QVERIFY(m_comm->ReadyToSend());
    QCOMPARE(send(*m_comm, "13800138000", "abc"), QStringLiteral("1"));
}

void TestGsmModem::listingHandsOnAndDeletesOnlyDecoded()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    m_sim->clearLog();
    m_sim->store.insert(1, kFromMobile);
    m_sim->store.insert(2, kTruncated);
    m_sim->store.insert(3, kFromService);
    // Index 4 is listed but not delivered through receiveSMS, as the counts below show.
    m_sim->store.insert(4, kReportFor13800138000);
    QSignalSpy failed(m_comm, &TComm::decodeFailed);
    QSignalSpy listed(m_comm, &TComm::listFinished);
    // The simulator answers "AT+CMGL=0" and marks the listed entries read.
    m_comm->ListUnreadSms();
    QVERIFY(listed.wait(3000));
    // Only the indexes that decoded are handed on; index 2 is left out.
    QCOMPARE(listed[0][0].toStringList(), (QStringList{"1", "3", "4"}));
    QCOMPARE(listed[0][1].toBool(), true);
    QCOMPARE(m_comm->ListedIndexes(), (QStringList{"1", "3", "4"}));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed[0][0].toInt(), 2);
    QCOMPARE(m_received.size(), 2);
    QCOMPARE(m_received[0].phone, QStringLiteral("13921443587"));
    QCOMPARE(m_received[1].phone, QStringLiteral("10086"));
    QCOMPARE(m_received[1].msg, QStringLiteral("你好"));

    QSignalSpy deleted(m_comm, &TComm::deleteFinished);
    // "x;AT" is not a number: it is dropped, sends no command and is missing from deleteFinished.
    m_comm->DeleteStoredSms(listed[0][0].toStringList() << "x;AT");
    QVERIFY(deleted.wait(3000));
    QCOMPARE(deleted[0][0].toStringList(), (QStringList{"1", "3", "4"}));
    QCOMPARE(m_sim->store.keys(), QList<int>{2});
    QCOMPARE(m_sim->commands(), (QStringList{"AT+CMGL=0", "AT+CMGD=1", "AT+CMGD=3", "AT+CMGD=4"}));
}

void TestGsmModem::deliveryReportsMatchSentMessages()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    QCOMPARE(send(*m_comm, "13800138000", "a"), QStringLiteral("1"));
    // The clock moves forward so the later sends carry another timestamp.
    Clock::setFixed(QDateTime(QDate(2025, 1, 31), QTime(14, 6, 0)));
    // The same number written with the "+86" prefix.
    QCOMPARE(send(*m_comm, "+8613800138000", "b"), QStringLiteral("2"));
    QCOMPARE(send(*m_comm, "13900000000", "c"), QStringLiteral("3"));

    QSignalSpy reports(m_comm, &TComm::receiveREP);
    m_sim->store.insert(8, kReportFor13800138000);
    m_sim->announceReport(8);
    QVERIFY(reports.wait(3000));
    // The oldest message to that number is the one reported; it leaves the log.
    QCOMPARE(reports[0], (QList<QVariant>{"SMS", "25-01-31 14:05:09", "25-01-11 14:50:36", "13800138000", "1", 0}));
    QCOMPARE(m_comm->SentLog(), (QStringList{"25-01-31 14:06:00+86138001380002", "25-01-31 14:06:00139000000003"}));
    QVERIFY(waitUntil([&] { return !m_sim->store.contains(8); }, 3000));

    // The same number written with "+86" matches too.
    m_sim->store.insert(9, kReportFor13800138000);
    m_sim->announceReport(9);
    QVERIFY(waitUntil([&] { return reports.count() == 2; }, 3000));
    // The second report matches the "+86" entry, with counter 2.
    QCOMPARE(reports[1][4].toString(), QStringLiteral("2"));

    // A report for a number never sent to carries no sent time and no counter.
    m_sim->store.insert(10, kReportFor13700000000);
    m_sim->announceReport(10);
    QVERIFY(waitUntil([&] { return reports.count() == 3; }, 3000));
    QCOMPARE(reports[2][1].toString(), QString());
    QCOMPARE(reports[2][4].toString(), QString());
    // An unmatched report removes nothing, so only the third send is left.
    QCOMPARE(m_comm->SentLog().size(), 1);
}

void TestGsmModem::serviceCentre()
{
    QCOMPARE(initModem(*m_comm), QStringLiteral("设备连接成功"));
    m_sim->clearLog();
    QSignalSpy spy(m_comm, &TComm::serviceCentreFinished);
    // The number is sent with a "+" added and type 145.
    m_comm->SetServiceCentre(QStringLiteral("8613800250500"));
    QVERIFY(spy.wait(3000));
    QCOMPARE(spy[0][0].toBool(), true);
    QCOMPARE(m_sim->commands(), QStringList{"AT+CSCA=\"+8613800250500\",145"});

    // The quote and semicolon would inject a command; the call is refused and nothing is sent.
    m_comm->SetServiceCentre(QStringLiteral("+86138\";AT+CMGD=1"));
    QVERIFY(spy.wait(3000));
    QCOMPARE(spy[1][0].toBool(), false);
    QCOMPARE(spy[1][1].toString(), QStringLiteral("短信中心号码只能由数字组成，开头可加一个“+”号"));
    QCOMPARE(m_sim->commands().size(), 1);

    // With the port closed the answer comes at once, without a wait for the modem.
    m_comm->ClosePort();
    QElapsedTimer timer;
    timer.start();
    m_comm->SetServiceCentre(QStringLiteral("+8613800250500"));
    QVERIFY(spy.wait(3000));
    QCOMPARE(spy[2][0].toBool(), false);
    // Rejection with a closed port must come before the command time-out.
    QVERIFY(timer.elapsed() < fastTiming().command);
}

QTEST_GUILESS_MAIN(TestGsmModem)
#include "tst_gsmmodem.moc"
