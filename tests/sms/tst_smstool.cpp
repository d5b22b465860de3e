/*
 * Exercises the SMS tool controller against a simulated modem. Pure helpers are tested directly:
 * setting scrambling, the settings file, centre-number and recipient checks, result judgement and
 * the received-line format. The modem dialogue is tested through Rig, which wires a controller to
 * a ModemSim and records its status, received and send-finished signals in order. Modem tests call
 * Rig::start first, then drive startSend or cancelSend while waitUntil keeps the event loop
 * turning so the serial exchange can progress.
 */
#include "core/clock.h"
#include "modemsim.h"
#include "support/modemfixture.h"
#include "sms/gsmmodem.h"
#include "sms/modemsettings.h"
#include "sms/smstool.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace hy;
using hy::test::fastTiming;
using hy::test::kFromMobile;
using hy::test::kFromService;
using hy::test::ModemSim;
using hy::test::waitUntil;
using Results = QVector<SmsToolController::RecipientResult>;

namespace {} // namespace

class TestSmsTool : public QObject {
    Q_OBJECT

    // A controller connected to the simulator and through its clean-up.
    struct Rig {
        // Members are built in declaration order: tool is constructed from comm, so comm must be
        // declared before it.
        ModemSim sim;
        TComm comm;
        SmsToolController tool{comm};
        QStringList statuses;
        QStringList lines;
        QStringList messages;
        Rig()
        {
            comm.setTiming(fastTiming());
            // A short clean-up delay keeps the clean-up that follows start inside the tests'
            // waits.
            tool.setCleanupDelay(5);
            // Each signal appends to a list so tests can check the whole sequence afterwards; the
            // lambdas capture this, so a Rig must stay where it was built.
            QObject::connect(&tool, &SmsToolController::statusChanged, [this](const QString &s) { statuses << s; });
            QObject::connect(&tool, &SmsToolController::received, [this](const QString &s) { lines << s; });
            QObject::connect(&tool, &SmsToolController::sendFinished, [this](const QString &s) { messages << s; });
        }
        bool start()
        {
            ModemSettings s;
            s.port = sim.devicePath();
            s.baud = QStringLiteral("115200");
            // initialize can succeed while the modem never answers (see failuresToConnect), so
            // readiness is awaited separately, up to waitUntil's default 5000 ms.
            return tool.initialize(s) && waitUntil([this] { return tool.modemReady(); });
        }
    };

private slots:
    // A fixed clock makes anything the code stamps with Clock the same on every run.
    void initTestCase() { Clock::setFixed(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9))); }

    void scrambleRoundTrip()
    {
        // The fixed seed gives the same 200 random cases on each run.
        QRandomGenerator rng(20250131);
        for (int n = 0; n < 200; ++n) {
            QByteArray bytes;
            // Lengths run from 1 to 40, and byte values from 1 to 255, so no zero byte occurs.
            const int len = 1 + int(rng.bounded(40));
            for (int i = 0; i < len; ++i)
                bytes += char(1 + rng.bounded(255));
            const QString hex = ScrambleSetting(bytes, kModemSettingSeed);
            // Each byte becomes two uppercase hex digits; for example, 12 bytes give 24
            // characters.
            QCOMPARE(hex.size(), 2 * len);
            QCOMPARE(hex, hex.toUpper());
            QCOMPARE(UnscrambleSetting(hex, kModemSettingSeed), bytes);
        }
        // The scrambled form must differ from the plain hex of the same bytes.
        QVERIFY(ScrambleSetting("/dev/ttyUSB0", kModemSettingSeed) != QString::fromLatin1(QByteArray("/dev/ttyUSB0").toHex().toUpper()));
        // Odd-length input and non-hex input both unscramble to an empty array.
        QVERIFY(UnscrambleSetting("ABC", kModemSettingSeed).isEmpty());
        QVERIFY(UnscrambleSetting("ZZ", kModemSettingSeed).isEmpty());
    }

    void settingsStoredAndReadBack()
    {
        QTemporaryDir dir;
        // With no file and no candidate ports, the defaults /dev/ttyS0 and 115200 apply.
        ModemSettings none = ModemSettings::read(dir.path(), {});
        QCOMPARE(none.port, QStringLiteral("/dev/ttyS0"));
        QCOMPARE(none.baud, QStringLiteral("115200"));
        QVERIFY(none.centre.isEmpty());
        // With no file, the first candidate port is taken.
        QCOMPARE(ModemSettings::read(dir.path(), {"/dev/ttyUSB1", "/dev/ttyUSB2"}).port, QStringLiteral("/dev/ttyUSB1"));

        ModemSettings s;
        s.port = QStringLiteral("/dev/ttyUSB0");
        s.centre = QStringLiteral("8613800100500");
        s.baud = QStringLiteral("9600");
        QVERIFY(s.write(dir.path()));
        QFile f(ModemSettings::filePath(dir.path()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("[COMCFG]"));
        QVERIFY(!text.contains("ttyUSB0"));
        // A stored port wins over the candidate list.
        const ModemSettings back = ModemSettings::read(dir.path(), {"/dev/ttyS5"});
        QCOMPARE(back.port, s.port);
        QCOMPARE(back.centre, s.centre);
        QCOMPARE(back.baud, s.baud);

        // An unreadable COMN counts as missing.
        f.close();
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[COMCFG]\nCOMN=XYZ\nCSCA=8613800100500\n");
        f.close();
        const ModemSettings bad = ModemSettings::read(dir.path(), {"/dev/ttyS5"});
        // When COMN cannot be unscrambled, the first candidate is used; the file names no baud, so
        // the default returns as well.
        QCOMPARE(bad.port, QStringLiteral("/dev/ttyS5"));
        QCOMPARE(bad.baud, QStringLiteral("115200"));
    }

    void centreNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("ok");
        // Only exactly 13 digits pass; 12 or 14 digits, a plus prefix, an embedded command, a
        // blank and the empty string are all rejected.
        QTest::newRow("13 digits") << "8613800100500" << true;
        QTest::newRow("12 digits") << "861380010050" << false;
        QTest::newRow("14 digits") << "86138001005001" << false;
        QTest::newRow("plus and 12 digits") << "+861380010050" << false;
        QTest::newRow("command inside") << "000;+CMGD=1,4" << false;
        QTest::newRow("inner blank") << "861380 100500" << false;
        QTest::newRow("empty") << "" << false;
    }
    void centreNumbers()
    {
        QFETCH(QString, number);
        QFETCH(bool, ok);
        QCOMPARE(isValidCentreNumber(number), ok);
    }

    void recipientChoice_data()
    {
        QTest::addColumn<QString>("single");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("chosen");
        const QStringList list{"13800000001", "1380000000", "", "  ", "13800000002", "139 0000 0003"};
        // The 10-character box is ignored in favour of the list. The 10-character, empty and blank
        // lines are dropped, but "139 0000 0003" is kept even though isValidRecipient rejects it.
        QTest::newRow("10 characters alone: the list") << "1390000000" << list << QStringList{"13800000001", "13800000002", "139 0000 0003"};
        // An 11-character box entry replaces the list entirely.
        QTest::newRow("11 characters alone: that number") << "13900000000" << list << QStringList{"13900000000"};
        QTest::newRow("empty box, empty list") << "" << QStringList{} << QStringList{};
        QTest::newRow("order kept") << "" << QStringList{"13800000009", "13800000001"} << QStringList{"13800000009", "13800000001"};
    }
    void recipientChoice()
    {
        QFETCH(QString, single);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, chosen);
        QCOMPARE(SmsToolController::chooseRecipients(single, lines), chosen);
        QVERIFY(!SmsToolController::isValidRecipient("139 0000 0003"));
        QVERIFY(!SmsToolController::isValidRecipient("1380000000a"));
        // A leading plus sign is accepted in a recipient.
        QVERIFY(SmsToolController::isValidRecipient("+8613800000001"));
    }

    void judgement_data()
    {
        QTest::addColumn<Results>("results");
        QTest::addColumn<QString>("message");
        // The second field holds comma-separated per-part outcomes, with negative entries for
        // failures. If every recipient reads "-0", the verdict is the not-connected message rather
        // than a list of numbers; a non-empty third field marks a bad number.
        QTest::newRow("all sent") << Results{{"13800000001", "1", {}}, {"13800000002", "2,3", {}}} << "短信发送成功";
        QTest::newRow("one of three failed") << Results{{"13800000001", "-21", {}}, {"13800000002", "2", {}}, {"13800000003", "3", {}}}
                                             << "短信发送失败：13800000001";
        QTest::newRow("never answered") << Results{{"13800000001", "-0", {}}, {"13800000002", "-0", {}}} << "设备未连接成功";
        QTest::newRow("long text, one part refused") << Results{{"13800000001", "4,-22,5", {}}} << "短信发送失败：13800000001";
        QTest::newRow("long text, last part unanswered") << Results{{"13800000001", "4,-0", {}}} << "短信发送失败：13800000001";
        QTest::newRow("bad number named") << Results{{"1380000000a", {}, "x"}, {"13800000002", "2", {}}} << "短信发送失败：1380000000a";
    }
    void judgement()
    {
        QFETCH(Results, results);
        QFETCH(QString, message);
        QCOMPARE(SmsToolController::judge(results), message);
    }

    void receivedLines()
    {
        QCOMPARE(SmsToolController::receivedLine("13921443587", "阿拉"), QStringLiteral("13921443587#阿拉"));
        // Empty text is shown as the <空> placeholder after the separator.
        QCOMPARE(SmsToolController::receivedLine("10086", ""), QStringLiteral("10086#<空>"));
    }

    void cleanUpShowsEverySenderThenDeletesInOrder()
    {
        Rig r;
        QVERIFY(r.sim.isValid());
        // Messages are stored at indexes 1 and 3, leaving a gap.
        r.sim.store.insert(1, kFromMobile);
        r.sim.store.insert(3, kFromService);
        QVERIFY(r.start());
        // Both senders are reported in index order.
        QCOMPARE(r.lines, (QStringList{"13921443587#阿拉", "10086#你好"}));
        // mid(1) skips the first AT+CMG command; then one listing follows, and deletes run in
        // index order.
        QCOMPARE(r.sim.commandsStartingWith("AT+CMG").mid(1), (QStringList{"AT+CMGL=0", "AT+CMGD=1", "AT+CMGD=3"}));
        QVERIFY(r.sim.store.isEmpty());
        QVERIFY(r.statuses.contains(QStringLiteral("设备正在初始化")));
        QCOMPARE(r.statuses.last(), QStringLiteral("设备初始化操作完成,可以发信"));
    }

    void failuresToConnect()
    {
        Rig r;
        ModemSettings s;
        s.port = r.sim.devicePath();
        // A non-numeric baud fails initialize, with the same status as a port that cannot be
        // opened.
        s.baud = QStringLiteral("fast");
        QVERIFY(!r.tool.initialize(s));
        QCOMPARE(r.statuses.last(), QStringLiteral("打开串口失败请检查串口"));
        s.baud = QStringLiteral("115200");
        s.port = QStringLiteral("/dev/no-such-modem");
        QVERIFY(!r.tool.initialize(s));
        QCOMPARE(r.statuses.last(), QStringLiteral("打开串口失败请检查串口"));
        s.port = QStringLiteral("/etc/passwd");
        QVERIFY(!r.tool.initialize(s));

        // A silent sim lets the port open, so initialize returns true. Initialisation then ends in
        // the connection-failure status, and startSend refuses to start.
        r.sim.silent = true;
        s.port = r.sim.devicePath();
        QVERIFY(r.tool.initialize(s));
        QVERIFY(waitUntil([&] { return r.statuses.last() == u"设备连接失败"; }));
        QVERIFY(!r.tool.modemReady());
        QCOMPARE(r.tool.startSend("13800000001", {}, "hi"), QStringLiteral("请链接好设备，并且完成初始化"));
    }

    void sendToTheListWithOneMessage()
    {
        Rig r;
        QVERIFY(r.start());
        // Whitespace-only text is refused at once; an empty return from startSend means the send
        // was accepted and is running.
        QCOMPARE(r.tool.startSend("", {"13800000001"}, "  \n "), QStringLiteral("发送内容不能为空"));
        QSignalSpy progress(&r.tool, &SmsToolController::progress);
        // The malformed middle number is not submitted, so only two PDUs arrive. The finished
        // message names that number, and progress still counts all three recipients.
        QCOMPARE(r.tool.startSend("", {"13800000001", "1380000000x", "13800000002"}, "第一行\r\n第二行"), QString());
        QVERIFY(r.tool.sending());
        QVERIFY(waitUntil([&] { return !r.tool.sending(); }));
        QCOMPARE(r.messages, QStringList{"短信发送失败：1380000000x"});
        QCOMPARE(r.sim.submitted().size(), 2);
        QCOMPARE(progress.last().at(0).toInt(), 3);
    }

    void cancellingAListSend()
    {
        Rig r;
        QVERIFY(r.start());
        QStringList all;
        for (int i = 0; i < 5; ++i)
            all << QStringLiteral("1380000000%1").arg(i);
        // Cancelling once the first recipient is done stops the other four. Only one PDU reaches
        // the sim, and the single finished message begins with the failure text naming the first
        // number.
        connect(&r.tool, &SmsToolController::progress, this, [&](int done, int) {
            if (done == 1)
                r.tool.cancelSend();
        });
        QCOMPARE(r.tool.startSend("", all, "hi"), QString());
        QVERIFY(waitUntil([&] { return !r.tool.sending(); }));
        QCOMPARE(r.sim.submitted().size(), 1);
        QCOMPARE(r.messages.size(), 1);
        QVERIFY(r.messages.first().startsWith(QStringLiteral("短信发送失败：13800000001")));
    }

    void silentModemDuringSend()
    {
        Rig r;
        QVERIFY(r.start());
        // The modem goes quiet after initialisation: the send still starts, and its unanswered
        // parts end in the not-connected verdict.
        r.sim.silent = true;
        QCOMPARE(r.tool.startSend("13800000001", {}, "hi"), QString());
        QVERIFY(waitUntil([&] { return !r.tool.sending(); }));
        QCOMPARE(r.messages, QStringList{"设备未连接成功"});
    }
};

// There is an event loop for the serial dialogue, and no widgets are needed.
QTEST_GUILESS_MAIN(TestSmsTool)
#include "tst_smstool.moc"
