/*
 * Exercises card-number reading and writing against simulated contact-card and RF readers held by
 * a CardReaderRig, which init rebuilds for every test and whose ini holds the reader settings.
 * Tests place a CardImage on the simulated reader and choose the reader kind and secret in
 * settings. They then call ReadCardNumber or the write functions and reload the card from its file
 * to check memory, security code, error counter and blocks. A ScriptedPrompter answers
 * confirmation questions, CountingSle4442 counts the codes presented so tests can prove no try is
 * spent needlessly, and cleanup checks that every handle was closed. Tests that swap drivers
 * through installCardReaders put the rig's readers back at their end.
 */
#include "core/datamodule.h"
#include "members/cardissue.h"
#include "members/cardworker.h"
#include "members/cardreader.h"
#include "members/cardsettings.h"
#include "platform/cardreader/pcscreader.h"
#include "platform/cardreader/simulatedreader.h"
#include "support/cardreaderrig.h"
#include "support/relayreader.h"
#include "support/scriptedprompter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace hy;

namespace {

// The factory code and key are the secrets the rig's blank cards carry; the shop code matches the
// "010203" setting the tests use, and kShopKey is the key given to useM1.
const QByteArray kFactoryCode = QByteArray::fromHex("3A9C51");
const QByteArray kShopCode = QByteArray::fromHex("010203");
const QString kFactoryKey = QStringLiteral("5e27b0c4d913");
const QString kShopKey = QStringLiteral("A1A2A3A4A5A6");
// The UID of every simulated RF card in these tests.
const QByteArray kUid = QByteArray::fromHex("CAFE0001");
// The chip's transport access bytes (MF1S50yyX data sheet, section 8.7.2): data blocks read and written with
// key A, the trailer rewritable with key A.
const QByteArray kTransportAccess = QByteArray::fromHex("FF078069");

QByteArray keyBytes(const QString &hex) { return QByteArray::fromHex(hex.toLatin1()); }

// Shared message texts: the question asked before a card's last try, and the refusal for a card
// whose counter reached 0.
const QString kLastTryQuestion = QStringLiteral("此卡只剩1次校验机会，继续将可能锁死此卡，是否继续？");
const QString kLocked = QStringLiteral("错误计数为0，此卡不能写入");

// The simulated SLE4442 reader, counting the codes presented to the card.
class CountingSle4442 : public RelaySle4442 {
public:
    using RelaySle4442::RelaySle4442;
    // Counts every code sent, including failed ones, so a test can prove that a flow sent no code
    // at all.
    int presented = 0;

    int csc_4442(int handle, int length, const QByteArray &code) override
    {
        // Counted before delegating, so a call that fails or times out still counts.
        ++presented;
        return RelaySle4442::csc_4442(handle, length, code);
    }
};

} // namespace

class TestCardReader : public QObject {
    Q_OBJECT

private:
    // Rebuilt in init for each test, so card files and settings never carry over between tests.
    std::unique_ptr<test::CardReaderRig> m_rig;

    QString folder() const { return m_rig->simulatorFolder(); }
    IniStore &ini() { return m_rig->dm.settings(); }
    // Every test works on card slot 0. Saving overwrites the card, so a test can swap cards under
    // an open handle.
    void insert(const CardImage &card) { QVERIFY(card.save(m_rig->sle.cardPath(0))); }
    // Loads with the factory secrets; a missing or unreadable file yields a default CardImage.
    CardImage card() const { return CardImage::load(m_rig->sle.cardPath(0), {kFactoryCode, keyBytes(kFactoryKey)}).value_or(CardImage{}); }
    CardImage issuedSle(const QByteArray &code, const QByteArray &number)
    {
        CardImage c = CardImage::blankSle4442(code);
        // The number occupies 15 bytes from byte 32 of memory, the same range the checks read
        // back.
        c.memory.replace(32, number.size(), number);
        return c;
    }
    CardImage issuedM1(const QString &key, const QByteArray &number)
    {
        CardImage c = CardImage::blankMifare1(kUid, keyBytes(kFactoryKey));
        // Block 4 holds the number and block 7 the trailer: the given key as key A, the transport
        // access bytes, and the factory key as key B.
        c.blocks[4] = number;
        c.blocks[7] = keyBytes(key) + kTransportAccess + keyBytes(kFactoryKey);
        return c;
    }
    void useIc(const QString &password)
    {
        // Enables the contact-card reader and stores its code as hex text; the M1 helper below
        // does the same for the RF reader's key.
        ini().writeBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), true);
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), password);
    }
    void useM1(const QString &key)
    {
        ini().writeBool(QStringLiteral("M1_setting"), QStringLiteral("isM1"), true);
        ini().writeString(QStringLiteral("M1_setting"), QStringLiteral("mm"), key);
    }

private slots:
    void init() { m_rig = std::make_unique<test::CardReaderRig>(CardImage::BlankSecrets{kFactoryCode, keyBytes(kFactoryKey)}); }

    void cleanup()
    {
        // Every flow closes what it opened.
        QCOMPARE(m_rig->sle.openHandles(), 0);
        QCOMPARE(m_rig->rf.openHandles(), 0);
        m_rig.reset();
    }

    void passwordSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("bytes");
        // Only exactly six hex digits, in either case, give a code; empty, short, long or non-hex
        // text falls back to the factory code.
        QTest::newRow("empty") << QString() << kFactoryCode;
        QTest::newRow("upper") << QStringLiteral("010203") << kShopCode;
        QTest::newRow("lower") << QStringLiteral("0a0b0c") << QByteArray::fromHex("0A0B0C");
        QTest::newRow("four digits") << QStringLiteral("3A9C") << kFactoryCode;
        QTest::newRow("not hex") << QStringLiteral("0102Z3") << kFactoryCode;
        QTest::newRow("five digits") << QStringLiteral("01020") << kFactoryCode;
        QTest::newRow("seven digits") << QStringLiteral("0102030") << kFactoryCode;
    }

    void passwordSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QByteArray, bytes);
        QCOMPARE(icCardPassword(setting), bytes);
    }

    void factorySecretsAreSettings()
    {
        QCOMPARE(defaultIcPassword(), kFactoryCode);
        QCOMPARE(m1FactoryKey(), kFactoryKey);
        // Until a shop key is set, the shop key is the factory key.
        QCOMPARE(m1ShopKey(), kFactoryKey);
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("defaultmm"), QStringLiteral("FFFFFF"));
        ini().writeString(QStringLiteral("M1_setting"), QStringLiteral("factorykey"), QStringLiteral("ffffffffffff"));
        QCOMPARE(icCardPassword(QString()), QByteArray::fromHex("FFFFFF"));
        QCOMPARE(m1FactoryKey(), QStringLiteral("ffffffffffff"));
        // A malformed override falls back to the chip's value instead of a garbled secret.
        ini().writeString(QStringLiteral("M1_setting"), QStringLiteral("factorykey"), QStringLiteral("fff"));
        QCOMPARE(m1FactoryKey(), kFactoryKey);
    }

    // The driver of each reader kind is a setting read at every use: the simulated reader unless PC/SC is
    // chosen; a PC/SC reader that is not there fails the read at once, whether pcscd runs or not.
    void driverFollowsTheSetting()
    {
        // Null readers drop the rig's simulators, so the drivers are chosen from the settings, as
        // outside tests.
        installCardReaders(nullptr, nullptr);
        QVERIFY(dynamic_cast<SimulatedSle4442 *>(&sle4442Driver()));
        QVERIFY(dynamic_cast<SimulatedMifare *>(&mifareDriver()));
        IcSettings ic = loadIcSettings();
        QVERIFY(!ic.driver.pcsc);
        ic.driver = {true, QStringLiteral("No Such Reader 00 00")};
        ic.enabled = true;
        QVERIFY(saveIcSettings(ic).ok);
        QCOMPARE(loadIcSettings().driver.pcscReader, QStringLiteral("No Such Reader 00 00"));
        QVERIFY(dynamic_cast<PcscSle4442 *>(&sle4442Driver()));
        QVERIFY(dynamic_cast<SimulatedMifare *>(&mifareDriver())); // each kind has its own driver
        // The IC reader is enabled on a PC/SC name that does not exist, so the read stops at
        // device initialisation.
        QCOMPARE(ReadCardNumber().messages, QStringList{QStringLiteral("初始化设备失败")});

        M1Settings m1 = loadM1Settings();
        m1.driver = {true, QStringLiteral("No Such Reader 00 00")};
        m1.enabled = true;
        // Saving M1 enabled turns the IC reader off (icSettingsSave shows the reverse), so this
        // read goes through the missing PC/SC RF reader and reports the port message.
        QVERIFY(saveM1Settings(m1).ok);
        QVERIFY(dynamic_cast<PcscMifare *>(&mifareDriver()));
        QCOMPARE(ReadCardNumber().messages, (QStringList{QStringLiteral("打开设备出现故障，请检查串口，波特率的设置"), QStringLiteral("读卡失败")}));
        // A default driver value turns PC/SC off, and the simulator is chosen again at the next
        // use.
        m1.driver = {};
        QVERIFY(saveM1Settings(m1).ok);
        QVERIFY(dynamic_cast<SimulatedMifare *>(&mifareDriver()));
        installCardReaders(&m_rig->sle, &m_rig->rf);
    }

    void portNames()
    {
        // com1 to com4 map to 0 to 3, as com4 giving 3 shows; com5 and an empty name both fall
        // back to 0.
        QCOMPARE(readerPortNumber(QStringLiteral("com1")), 0);
        QCOMPARE(readerPortNumber(QStringLiteral("com4")), 3);
        QCOMPARE(readerPortNumber(QStringLiteral("com5")), 0);
        QCOMPARE(readerPortNumber(QString()), 0);
    }

    void noReaderEnabled()
    {
        QVERIFY(!cardReaderEnabled());
        // With neither reader enabled the read returns NoReader and touches no device.
        QCOMPARE(ReadCardNumber().status, CardNumberRead::Status::NoReader);
    }

    void icRead_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("issued card") << "issued"
                                     << "123" << QStringList{};
        // The 15 bytes hold "12345", a zero byte and nines; the number stops at the zero byte.
        QTest::newRow("number ends at a zero byte") << "short"
                                                    << "12345" << QStringList{};
        // com2 has no simulated reader here, and a baud setting with letters in it cannot be
        // parsed; both fail at initialisation.
        QTest::newRow("no reader") << "noreader"
                                   << "" << QStringList{"初始化设备失败"};
        QTest::newRow("baud not a number") << "badbaud"
                                           << "" << QStringList{"初始化设备失败"};
        QTest::newRow("mifare card") << "mifare"
                                     << "" << QStringList{"卡类型不是SLE4442卡"};
        QTest::newRow("no card") << "nocard"
                                 << "" << QStringList{"没有插卡"};
        // The card carries the factory code while the setting holds the shop's, so the check fails
        // and costs a try: 3 becomes 2.
        QTest::newRow("other password") << "otherpassword"
                                        << "" << QStringList{"校验错误，此卡还剩2次校验机会"};
    }

    void icRead()
    {
        QFETCH(QString, situation);
        QFETCH(QString, number);
        QFETCH(QStringList, messages);
        useIc(QStringLiteral("010203"));
        if (situation == u"issued")
            insert(issuedSle(kShopCode, "000000000000123"));
        else if (situation == u"short")
            insert(issuedSle(kShopCode, QByteArray("12345\0"
                                                   "999999999",
                                                   15)));
        else if (situation == u"noreader")
            ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("duankou"), QStringLiteral("com2"));
        else if (situation == u"badbaud")
            ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("botelv"), QStringLiteral("96OO"));
        else if (situation == u"mifare")
            insert(issuedM1(kShopKey, "0000000000000123"));
        else if (situation == u"otherpassword")
            insert(issuedSle(kFactoryCode, "000000000000123"));

        const CardNumberRead r = ReadCardNumber();
        QCOMPARE(r.messages, messages);
        // A read counts as done exactly when it produced no message.
        QCOMPARE(r.isRead(), messages.isEmpty());
        QCOMPARE(r.number, number);
        if (situation == u"otherpassword")
            QCOMPARE(card().errorCounter, 2); // the failed check cost the card a try
    }

    void icReadWithPasswordReadBack()
    {
        useIc(QStringLiteral("010203"));
        insert(issuedSle(kShopCode, "000000000000777"));
        // The read-back check gives the same result as the plain read, whether the card's code is
        // the shop's or the factory's.
        CardNumberRead r = ReadCardNumber(IcReadCheck::PasswordReadBack);
        QVERIFY(r.isRead());
        QCOMPARE(r.number, QStringLiteral("777"));
        insert(issuedSle(kFactoryCode, "000000000000777"));
        r = ReadCardNumber(IcReadCheck::PasswordReadBack);
        QCOMPARE(r.messages, QStringList{QStringLiteral("校验错误，此卡还剩2次校验机会")});
    }

    // A card whose code is not the shop's: each read tells the tries left, the last try is asked for ("否",
    // the default, presents nothing), and a locked card is never presented a code again.
    void icCounterIsToldAndGuarded()
    {
        test::ScriptedPrompter prompts;
        CountingSle4442 counting(m_rig->sle);
        // The counting reader wraps the rig's reader, so the card file stays the same while each
        // code is counted.
        installCardReaders(&counting, &m_rig->rf);
        useIc(QStringLiteral("010203"));
        insert(issuedSle(kFactoryCode, "000000000000123"));

        // Each wrong code lowers the counter, 3 to 2 and then 2 to 1, and no question is asked
        // while more than one try remains.
        QCOMPARE(ReadCardNumber().messages, QStringList{QStringLiteral("校验错误，此卡还剩2次校验机会")});
        QCOMPARE(card().errorCounter, 2);
        QCOMPARE(ReadCardNumber().messages, QStringList{QStringLiteral("校验错误，此卡还剩1次校验机会")});
        QCOMPARE(card().errorCounter, 1);
        QCOMPARE(counting.presented, 2);
        QVERIFY(prompts.questions.isEmpty());

        CardNumberRead r = ReadCardNumber(); // unscripted: the default "否"
        QCOMPARE(prompts.questions, QStringList{kLastTryQuestion});
        QCOMPARE(prompts.defaultNo, prompts.questions);
        QVERIFY(!r.isRead());
        QVERIFY(r.messages.isEmpty());
        // With "否" nothing is presented: the count stays 2 and the counter stays 1.
        QCOMPARE(counting.presented, 2);
        QCOMPARE(card().errorCounter, 1);

        prompts.answer(Prompter::Answer::Yes);
        // After the yes the third code is presented and fails, leaving the counter at 0.
        QCOMPARE(ReadCardNumber().messages, QStringList{QStringLiteral("校验错误，错误计数为0，此卡不能写入")});
        QCOMPARE(counting.presented, 3);
        QCOMPARE(card().errorCounter, 0);

        // Locked: neither a read nor a write presents anything, and nobody is asked.
        prompts.clear();
        QCOMPARE(ReadCardNumber().messages, QStringList{kLocked});
        // The write needs an open handle, which ic_exit closes so that cleanup's handle check
        // passes.
        const int h = OpenIcReader();
        const CardWrite w = WriteIcCardNumber(h, QStringLiteral("5"), CardIssue::IssuedCard, icPasswordSetting());
        sle4442Reader().ic_exit(h);
        QCOMPARE(w.messages, QStringList{kLocked});
        QCOMPARE(counting.presented, 3);
        QVERIFY(prompts.questions.isEmpty());
        // The rig's own readers go back in, so later tests do not count through this wrapper.
        installCardReaders(&m_rig->sle, &m_rig->rf);
    }

    // One try left and the right code: confirmed, the card opens and has all three tries again.
    void icLastTryConfirmedWithTheRightCode()
    {
        test::ScriptedPrompter prompts;
        useIc(QStringLiteral("010203"));
        CardImage c = issuedSle(kShopCode, "000000000000077");
        // The counter is set to 1 on the image itself, so the first read already hits the last-try
        // question.
        c.errorCounter = 1;
        insert(c);
        prompts.answer(Prompter::Answer::Yes);
        QCOMPARE(ReadCardNumber().number, QStringLiteral("77"));
        QCOMPARE(prompts.questions, QStringList{kLastTryQuestion});
        // The right code on the last try restores the counter to all three tries.
        QCOMPARE(card().errorCounter, 3);
    }

    // "新卡" again on a card an issue left half done: the card ends issued, only a card that holds the very
    // number is tried with the shop's code, and no click presents more than one code. The code-change cut
    // leaves the number with the factory code: the shop's code is tried first (one try spent, the click ends
    // there) and the next click presents the factory code only once the operator said yes.
    void icNewCardAgainAfterAnIssueCutShort_data()
    {
        QTest::addColumn<QByteArray>("code");   // the card's code as the cut left it
        QTest::addColumn<QByteArray>("number"); // its number
        QTest::addColumn<QStringList>("first"); // the messages of a first click that does not finish, else empty
        QTest::addColumn<int>("presented");     // codes presented by all clicks
        QTest::addColumn<QString>("message");
        const QString done = QStringLiteral("写入卡信息成功");
        // Blank number bytes with the factory code: one code presented and the issue finishes in
        // one click.
        QTest::newRow("cut before the number") << kFactoryCode << QByteArray(15, char(0xFF)) << QStringList{} << 1 << done;
        // The shop code is tried first and fails (counter 2), so the first click ends. The second
        // click asks before presenting the factory code, which makes two codes in all.
        QTest::newRow("cut before the code change") << kFactoryCode << QByteArray("000000000000123")
                                                    << QStringList{QStringLiteral("此卡已写有卡号123，但不是本店企业密码发的卡（或上次发卡未完成）"),
                                                                   QStringLiteral("校验错误，此卡还剩2次校验机会")}
                                                    << 2 << done;
        // The shop code is already set, so the one code presented opens the card and the issue is
        // reported as done.
        QTest::newRow("cut before the code's read-back")
            << kShopCode << QByteArray("000000000000123") << QStringList{} << 1 << QStringLiteral("此卡已写有卡号123和企业密码，发卡已完成");
    }

    void icNewCardAgainAfterAnIssueCutShort()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, number);
        QFETCH(QStringList, first);
        QFETCH(int, presented);
        QFETCH(QString, message);
        test::ScriptedPrompter prompts;
        CountingSle4442 counting(m_rig->sle);
        installCardReaders(&counting, &m_rig->rf);
        useIc(QStringLiteral("010203"));
        insert(issuedSle(code, number));
        const int h = OpenIcReader();
        CardWrite w = WriteIcCardNumber(h, QStringLiteral("123"), CardIssue::NewCard, icPasswordSetting());
        // Only the row cut before the code change needs a second click; a yes is scripted before
        // it.
        if (!first.isEmpty()) {
            QVERIFY(!w.ok);
            QCOMPARE(w.messages, first);
            QCOMPARE(counting.presented, 1);
            QVERIFY(prompts.questions.isEmpty()); // the card's first try needs nobody's yes
            prompts.answer(Prompter::Answer::Yes);
            w = WriteIcCardNumber(h, QStringLiteral("123"), CardIssue::NewCard, icPasswordSetting());
            QCOMPARE(prompts.questions, QStringList{QStringLiteral("此卡还剩2次校验机会，再校验失败将只剩1次，是否继续？")});
            QCOMPARE(prompts.defaultNo, prompts.questions);
        } else {
            QVERIFY(prompts.questions.isEmpty());
        }
        // The handle is closed before the drivers are swapped back, while the counting wrapper is
        // still installed.
        sle4442Reader().ic_exit(h);
        installCardReaders(&m_rig->sle, &m_rig->rf);
        QVERIFY(w.ok);
        QCOMPARE(w.messages, QStringList{message});
        QCOMPARE(counting.presented, presented);
        // Every row ends with the shop's code, the padded number and a full counter of 3.
        QCOMPARE(card().securityCode, kShopCode);
        QCOMPARE(card().memory.mid(32, 15), QByteArray("000000000000123"));
        QCOMPARE(card().errorCounter, 3);
    }

    // A reader that answers late: the read gives up at the bound with "读卡超时", the caller's timers run
    // meanwhile, and the reader is closed once the late call has returned.
    void aSlowReaderGivesUpAtTheBound()
    {
        useIc(QStringLiteral("010203"));
        insert(issuedSle(kShopCode, "000000000000042"));
        // The reader answers after 2500 ms but the bound is 300 ms, so the read must return long
        // before the answer: under 2000 ms is checked.
        m_rig->sle.setAnswerDelay(2500);
        setCardCallBoundMs(300);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        // A 20 ms timer shows that the caller's event loop keeps running while the read waits.
        timer.start(20);
        QElapsedTimer clock;
        clock.start();
        const CardNumberRead r = ReadCardNumber();
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(r.messages, QStringList{QStringLiteral("读卡超时，请检查读卡器和卡片")});
        QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
        QVERIFY(ticks > 0);
        // The next read runs beside the late call and, the reader being as slow, gives up at the bound too.
        clock.restart();
        QCOMPARE(ReadCardNumber().messages, QStringList{QStringLiteral("读卡超时，请检查读卡器和卡片")});
        QVERIFY(clock.elapsed() < 1000);
        // With no delay left, waitForCardReaders lets the late calls finish before the bound is
        // reset and the handle count is checked.
        m_rig->sle.setAnswerDelay(0);
        waitForCardReaders();
        setCardCallBoundMs(3000);
        QCOMPARE(m_rig->sle.openHandles(), 0);
        QCOMPARE(ReadCardNumber().number, QStringLiteral("42"));
    }

    // A reader whose answer never comes: the call is abandoned at the bound and the next card action works at
    // once, beside it, without a restart. An abandoned write may still land: no change goes to the card while
    // it may, and a handle that read the card before it landed changes nothing; a card action begun after it
    // reads its effect and writes.
    void anAnswerThatNeverComesIsAbandoned()
    {
        useIc(QStringLiteral("010203"));
        insert(issuedSle(kShopCode, "000000000000042"));
        // The guard releases the held answer and waits for the readers even if a check fails
        // early, so no call stays blocked past the test.
        const auto release = qScopeGuard([this] {
            m_rig->sle.releaseHeldAnswer();
            waitForCardReaders();
            setCardCallBoundMs(3000);
        });
        // A short bound where a call is to give up, the usual one where it is to answer.
        const auto giveUpSoon = [] { setCardCallBoundMs(300); };
        const auto answerAsUsual = [] { setCardCallBoundMs(3000); };
        // The next call's answer is held until releaseHeldAnswer, so the read times out at the
        // short bound.
        m_rig->sle.holdAnswer();
        giveUpSoon();
        QCOMPARE(ReadCardNumber().messages, QStringList{QStringLiteral("读卡超时，请检查读卡器和卡片")});
        answerAsUsual();
        // Another read with the usual bound succeeds while the held call is still waiting.
        QCOMPARE(ReadCardNumber().number, QStringLiteral("42")); // the held call still waits
        QCOMPARE(m_rig->sle.openHandles(), 0);

        Sle4442Api &api = sle4442Reader();
        const QByteArray late("000000000000077");
        const int first = OpenIcReader();
        // The first handle opens the card with the shop code, and then its write is held, so the
        // write times out.
        QCOMPARE(api.csc_4442(first, 3, kShopCode), readerstatus::kOk);
        m_rig->sle.holdAnswer();
        giveUpSoon();
        QCOMPARE(api.swr_4442(first, 32, 15, late), readerstatus::kTimedOut);
        QByteArray read;
        QCOMPARE(api.srd_4442(first, 32, 15, read), readerstatus::kTimedOut); // its late call may still use it
        // Closing a handle whose call was abandoned still succeeds.
        QCOMPARE(api.ic_exit(first), readerstatus::kOk);

        const int second = OpenIcReader();
        QVERIFY(second > 0);
        answerAsUsual();
        // The second handle reads before the late write lands, so from then on it may change
        // nothing: the code check times out both before and after the release.
        QCOMPARE(api.srd_4442(second, 32, 15, read), readerstatus::kOk);
        giveUpSoon();
        QCOMPARE(api.csc_4442(second, 3, kShopCode), readerstatus::kTimedOut); // the late write may still land
        m_rig->sle.releaseHeldAnswer();
        answerAsUsual();
        QCOMPARE(api.csc_4442(second, 3, kShopCode), readerstatus::kTimedOut); // it ended after this read
        QCOMPARE(api.ic_exit(second), readerstatus::kOk);

        const int third = OpenIcReader();
        // A handle opened after the late write landed reads its bytes, and can then present the
        // code and write normally.
        QCOMPARE(api.srd_4442(third, 32, 15, read), readerstatus::kOk);
        QCOMPARE(read, late);
        QCOMPARE(api.csc_4442(third, 3, kShopCode), readerstatus::kOk);
        QCOMPARE(api.swr_4442(third, 32, 15, QByteArray("000000000000078")), readerstatus::kOk);
        QCOMPARE(api.ic_exit(third), readerstatus::kOk);
        QCOMPARE(card().memory.mid(32, 15), QByteArray("000000000000078"));
    }

    void m1Read_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("messages");
        using S = CardNumberRead::Status;
        QTest::newRow("issued card") << "issued" << int(S::Read) << "123" << QStringList{};
        QTest::newRow("no card") << "nocard" << int(S::NoCard) << "" << QStringList{};
        // With another key the card refuses authentication. Six hex digits where twelve are needed
        // give "密码错误" before the card is asked.
        QTest::newRow("other key") << "otherkey" << int(S::Failed) << "" << QStringList{"验证失败", "读卡失败"};
        QTest::newRow("malformed key") << "badkey" << int(S::Failed) << "" << QStringList{"密码错误", "读卡失败"};
        QTest::newRow("no reader") << "noreader" << int(S::Failed) << "" << QStringList{"打开设备出现故障，请检查串口，波特率的设置", "读卡失败"};
        QTest::newRow("baud not a number") << "badbaud" << int(S::Failed) << ""
                                           << QStringList{"打开设备出现故障，请检查串口，波特率的设置", "读卡失败"};
        // A block of zero bytes is read, and beeps, but gives no number, so the read fails.
        QTest::newRow("empty number block") << "empty" << int(S::Failed) << "" << QStringList{"读卡失败"};
    }

    void m1Read()
    {
        QFETCH(QString, situation);
        QFETCH(int, status);
        QFETCH(QString, number);
        QFETCH(QStringList, messages);
        useM1(situation == u"badkey" ? QStringLiteral("A1A2A3") : kShopKey);
        if (situation == u"issued" || situation == u"badkey" || situation == u"noreader" || situation == u"badbaud")
            insert(issuedM1(kShopKey, "0000000000000123"));
        else if (situation == u"otherkey")
            insert(issuedM1(kFactoryKey, "0000000000000123"));
        else if (situation == u"empty")
            insert(issuedM1(kShopKey, QByteArray(16, '\0')));
        // The read then goes to a port where the rig has no reader.
        if (situation == u"noreader")
            ini().writeString(QStringLiteral("M1_setting"), QStringLiteral("duankou"), QStringLiteral("com3"));
        if (situation == u"badbaud")
            ini().writeString(QStringLiteral("M1_setting"), QStringLiteral("botelv"), QStringLiteral("fast"));

        const CardNumberRead r = ReadCardNumber();
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.number, number);
        QCOMPARE(r.messages, messages);
        // The reader beeps only when a block was read: the issued card and the empty block, not
        // the failures.
        QCOMPARE(m_rig->rf.beeps(), situation == u"issued" || situation == u"empty" ? 1 : 0);
        if (situation == u"nocard")
            QCOMPARE(r.resultText(), QStringLiteral("没有插卡"));
    }

    void m1ReadUsesTheSectorSetting()
    {
        CardImage c = CardImage::blankMifare1(kUid, keyBytes(kShopKey));
        c.blocks[8] = QByteArray("0000000000000456");
        insert(c);
        // Sector 2 moves the number to block 8, which the card was given; the reader sees the
        // setting while port, baud and key are passed directly.
        ini().writeString(QStringLiteral("M1_setting"), QStringLiteral("sector"), QStringLiteral("2"));
        const CardNumberRead r = ReadM1CardNumber(0, 115200, kShopKey);
        QCOMPARE(r.number, QStringLiteral("0000000000000456"));
    }

    void icWrite_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("stored");
        // The typed text is trimmed and left-padded with zeros to 15 characters, so " 123 " is
        // stored as "000000000000123". A 17-digit number keeps its first 15.
        QTest::newRow("new card, short number") << int(CardIssue::NewCard) << " 123 " << QByteArray("000000000000123");
        QTest::newRow("new card, long number") << int(CardIssue::NewCard) << "12345678901234567" << QByteArray("123456789012345");
        QTest::newRow("issued card") << int(CardIssue::IssuedCard) << "88" << QByteArray("000000000000088");
    }

    void icWrite()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QByteArray, stored);
        const auto issue = CardIssue(kind);
        // A new card starts with the factory code and an issued card with the shop's, as each
        // write expects.
        insert(CardImage::blankSle4442(issue == CardIssue::NewCard ? kFactoryCode : kShopCode));
        useIc(QStringLiteral("010203"));
        const int h = OpenIcReader();
        QVERIFY(h > 0);
        const CardWrite w = WriteIcCardNumber(h, typed, issue, icPasswordSetting());
        QVERIFY(w.ok);
        QCOMPARE(w.messages, QStringList{QStringLiteral("写入卡信息成功")});
        // The number is read back on the same handle before it is closed.
        const CardNumberRead back = ReadIcCardNumberOnReader(h, icPasswordSetting());
        m_rig->sle.ic_exit(h);
        QCOMPARE(back.number, QString::fromLatin1(stored));
        QCOMPARE(card().memory.mid(32, 15), stored);
        // From now on the card answers to the shop's password only.
        QCOMPARE(card().securityCode, kShopCode);
        // A later read returns the number without its leading zeros: "88" comes back as "88".
        QCOMPARE(ReadCardNumber().number, typed.trimmed().left(15)); // as typed, without the padding
    }

    void icWriteRefusals()
    {
        useIc(QStringLiteral("010203"));
        CardImage issued = issuedSle(kShopCode, "000000000000001");
        insert(issued);
        int h = OpenIcReader();
        // An issued card opened as a new card: the factory password is wrong.
        CardWrite w = WriteIcCardNumber(h, QStringLiteral("2"), CardIssue::NewCard, icPasswordSetting());
        QVERIFY(!w.ok);
        QCOMPARE(w.messages, QStringList{QStringLiteral("校验错误，此卡还剩2次校验机会")});

        // A locked card is never written, not even with the right password.
        issued.errorCounter = 0;
        // Overwrites the card under the open handle, now with the counter at 0.
        insert(issued);
        w = WriteIcCardNumber(h, QStringLiteral("2"), CardIssue::IssuedCard, icPasswordSetting());
        QCOMPARE(w.messages, QStringList{QStringLiteral("错误计数为0，此卡不能写入")});
        QCOMPARE(card().memory.mid(32, 15), QByteArray("000000000000001"));

        insert(issuedM1(kShopKey, "0000000000000001"));
        // An RF card placed under the contact reader is refused by card type before anything is
        // written.
        w = WriteIcCardNumber(h, QStringLiteral("2"), CardIssue::IssuedCard, icPasswordSetting());
        QCOMPARE(w.messages, QStringList{QStringLiteral("卡类型不是SLE4442卡")});
        m_rig->sle.ic_exit(h);
    }

    // A number the card cannot hold is refused before the reader is touched: both cards keep what they had.
    void badNumbersAreNeverWritten_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "请输入新卡号";
        QTest::newRow("blanks") << "   "
                                << "请输入新卡号";
        QTest::newRow("chinese") << "卡123"
                                 << "卡号只能由字母、数字和符号组成";
        QTest::newRow("control character") << "12\t3"
                                           << "卡号只能由字母、数字和符号组成";
    }
    void badNumbersAreNeverWritten()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        useIc(QStringLiteral("010203"));
        insert(issuedSle(kShopCode, "000000000000001"));
        const int h = OpenIcReader();
        // The same bad text is then given to the RF writer, and both cards keep their old numbers.
        CardWrite w = WriteIcCardNumber(h, typed, CardIssue::IssuedCard, icPasswordSetting());
        m_rig->sle.ic_exit(h);
        QVERIFY(!w.ok);
        QCOMPARE(w.messages, QStringList{message});
        QCOMPARE(card().memory.mid(32, 15), QByteArray("000000000000001"));

        insert(issuedM1(kShopKey, "0000000000000001"));
        w = WriteM1CardNumber(0, 115200, typed, CardIssue::IssuedCard, kShopKey, m1CardPlace());
        QVERIFY(!w.ok);
        QCOMPARE(w.messages, QStringList{message});
        QCOMPARE(ReadM1CardNumber(0, 115200, kShopKey).number, QStringLiteral("0000000000000001"));
    }

    void m1WriteNewCard()
    {
        insert(CardImage::blankMifare1(kUid, keyBytes(kFactoryKey)));
        // A new card is opened with the factory key and gets the shop key as key A.
        const CardWrite w = WriteM1CardNumber(0, 115200, QStringLiteral("123"), CardIssue::NewCard, kShopKey, m1CardPlace());
        QVERIFY(w.ok);
        QVERIFY(w.messages.isEmpty());
        QCOMPARE(m_rig->rf.beeps(), 1);
        // RF numbers are padded to 16 characters, where contact cards use 15.
        QCOMPARE(card().blocks.at(4), QByteArray("0000000000000123"));
        QCOMPARE(card().blocks.at(7), keyBytes(kShopKey) + kTransportAccess + keyBytes(kFactoryKey));
        // The shop key reads it now; the factory key no longer opens the sector.
        QCOMPARE(ReadM1CardNumber(0, 115200, kShopKey).number, QStringLiteral("0000000000000123"));
        // The trailer changed key A, so the factory key no longer authenticates the sector.
        QCOMPARE(ReadM1CardNumber(0, 115200, kFactoryKey).messages, QStringList{QStringLiteral("验证失败")});
        // Rewriting the number of an issued card needs the shop key.
        CardWrite again = WriteM1CardNumber(0, 115200, QStringLiteral("12345678901234567"), CardIssue::IssuedCard, kShopKey, m1CardPlace());
        QVERIFY(again.ok);
        // Rewriting an issued card keeps the first 16 of 17 typed digits.
        QCOMPARE(card().blocks.at(4), QByteArray("1234567890123456"));
        again = WriteM1CardNumber(0, 115200, QStringLiteral("5"), CardIssue::NewCard, kShopKey, m1CardPlace());
        // A new-card write tries the factory key, which the sector no longer accepts.
        QCOMPARE(again.messages, QStringList{QStringLiteral("验证失败")});
        // "新卡" again with the number the card holds (an issue cut short after its trailer): reported done.
        again = WriteM1CardNumber(0, 115200, QStringLiteral("1234567890123456"), CardIssue::NewCard, kShopKey, m1CardPlace());
        // The typed number matches the card's, so the write reports the issue as done and leaves
        // the trailer untouched.
        QVERIFY(again.ok);
        QCOMPARE(again.messages, QStringList{QStringLiteral("此卡已写有卡号1234567890123456和企业密码，发卡已完成")});
        QCOMPARE(card().blocks.at(7), keyBytes(kShopKey) + kTransportAccess + keyBytes(kFactoryKey));
    }

    void m1WriteRefusals()
    {
        CardWrite w = WriteM1CardNumber(0, 115200, QStringLiteral("1"), CardIssue::NewCard, kShopKey, m1CardPlace());
        // No card is in slot 0 yet; port 2 has no simulated reader.
        QCOMPARE(w.messages, QStringList{QStringLiteral("没有插卡")}); // no card in the field, as the read says
        w = WriteM1CardNumber(2, 115200, QStringLiteral("1"), CardIssue::NewCard, kShopKey, m1CardPlace());
        QCOMPARE(w.messages, QStringList{QStringLiteral("打开设备出现故障，请检查串口，波特率的设置")});

        // The number moved to sector 2 while the trailer setting still names block 7 (sector 1).
        insert(CardImage::blankMifare1(kUid, keyBytes(kFactoryKey)));
        // With sector 2 the number goes to block 8, while the trailer written is still block 7 of
        // sector 1, so the key write fails.
        ini().writeString(QStringLiteral("M1_setting"), QStringLiteral("sector"), QStringLiteral("2"));
        w = WriteM1CardNumber(0, 115200, QStringLiteral("1"), CardIssue::NewCard, kShopKey, m1CardPlace());
        QVERIFY(!w.ok);
        QCOMPARE(w.messages, (QStringList{QStringLiteral("写入密码失败"), QStringLiteral("此卡未发售：卡上仍为出厂密码，卡号为0000000000000001")}));
        QCOMPARE(card().blocks.at(8), QByteArray("0000000000000001"));
        // The number "1" was written padded to block 8, but key A is still the factory key, so the
        // message reports the card as not sold.
        QCOMPARE(card().blocks.at(7).left(6), keyBytes(kFactoryKey));
    }

    void icSettingsSave_data()
    {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("您写的密码无效，请再次输入");
        QTest::newRow("factory bytes") << QStringList{"58", "156", "81"} << true << "3A9C51"
                                       << "保存成功";
        // Each box is a decimal byte from 0 to 255, trimmed and stored as two upper-case hex
        // digits: "1", " 2" and "255" give "0102FF".
        QTest::newRow("small bytes") << QStringList{"1", " 2", "255"} << true << "0102FF"
                                     << "保存成功";
        // Any box out of range, negative, non-numeric or empty refuses the whole save.
        QTest::newRow("300") << QStringList{"300", "1", "2"} << false << "0A0B0C" << invalid;
        QTest::newRow("negative") << QStringList{"-1", "1", "2"} << false << "0A0B0C" << invalid;
        QTest::newRow("letters") << QStringList{"ab", "1", "2"} << false << "0A0B0C" << invalid;
        QTest::newRow("empty box") << QStringList{"1", "", "2"} << false << "0A0B0C" << invalid;
    }

    void icSettingsSave()
    {
        QFETCH(QStringList, boxes);
        QFETCH(bool, ok);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        // The stored "0A0B0C" loads as the decimal boxes 10, 11 and 12; enabling M1 first shows
        // that a successful IC save turns M1 off.
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("0A0B0C"));
        ini().writeBool(QStringLiteral("M1_setting"), QStringLiteral("isM1"), true);
        IcSettings s = loadIcSettings();
        QCOMPARE(s.passwordBytes, (QStringList{"10", "11", "12"}));
        s.passwordBytes = boxes;
        s.enabled = true;
        s.port = QStringLiteral("com2");
        const SettingsSave r = saveIcSettings(s);
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.message, message);
        QCOMPARE(icPasswordSetting(), stored);
        // A refused save stores nothing at all.
        QCOMPARE(icReaderEnabled(), ok);
        QCOMPARE(m1ReaderEnabled(), !ok);
        QCOMPARE(ini().readString(QStringLiteral("IC_setting"), QStringLiteral("duankou"), QStringLiteral("com1")),
                 ok ? QStringLiteral("com2") : QStringLiteral("com1"));
        // A successful save also turns the code check on.
        if (ok)
            QVERIFY(ini().readBool(QStringLiteral("IC_setting"), QStringLiteral("ismm"), false));
    }

    void icSettingsShowFactoryBytesForAMalformedSetting()
    {
        // Four hex digits are malformed, so the dialog shows the factory code's bytes and the
        // default model name.
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("3A9C"));
        QCOMPARE(loadIcSettings().passwordBytes, (QStringList{"58", "156", "81"}));
        QCOMPARE(loadIcSettings().model, QStringLiteral("4442默认IC卡"));
    }

    void m1SettingsSave_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ok");
        // Exactly twelve hex digits are required, and the case is kept as typed; eleven digits, a
        // non-hex letter or an empty key are refused.
        QTest::newRow("as typed") << "a1A2a3A4a5A6" << true;
        QTest::newRow("eleven digits") << "a1a2a3a4a5a" << false;
        QTest::newRow("not hex") << "a1a2a3a4a5ag" << false;
        QTest::newRow("empty") << "" << false;
    }

    void m1SettingsSave()
    {
        QFETCH(QString, key);
        QFETCH(bool, ok);
        ini().writeString(QStringLiteral("M1_setting"), QStringLiteral("mm"), kShopKey);
        // IC is enabled first, so a successful M1 save must turn it off and a refused one must
        // leave it on.
        ini().writeBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), true);
        M1Settings s = loadM1Settings();
        QCOMPARE(s.key, kShopKey);
        s.key = key;
        s.enabled = true;
        const SettingsSave r = saveM1Settings(s);
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.message, ok ? QStringLiteral("保存成功") : QStringLiteral("您写的密码无效，请再次输入"));
        QCOMPARE(m1ShopKey(), ok ? key : kShopKey);
        QCOMPARE(m1ReaderEnabled(), ok);
        QCOMPARE(icReaderEnabled(), !ok);
    }

    void theDefaultDriverIsTheSimulatorInTheConfiguredFolder()
    {
        // Without the rig's readers the default driver is the simulator, reading from the
        // simulator folder.
        installCardReaders(nullptr, nullptr);
        ini().writeString(QStringLiteral("CardReader"), QStringLiteral("simdir"), QStringLiteral("readers"));
        // A relative simdir is resolved against the rig's directory.
        QCOMPARE(cardSimulatorFolder(), m_rig->dir.path() + QStringLiteral("/readers"));
        QVERIFY(QDir().mkpath(m_rig->dir.path() + QStringLiteral("/readers/com1")));
        // The card file sits in a com1 folder inside that directory, where the default port finds
        // it.
        QVERIFY(issuedSle(kShopCode, "000000000000042").save(m_rig->dir.path() + QStringLiteral("/readers/com1/card.txt")));
        useIc(QStringLiteral("010203"));
        QCOMPARE(ReadCardNumber().number, QStringLiteral("42"));
        installCardReaders(&m_rig->sle, &m_rig->rf);
    }
};

QTEST_GUILESS_MAIN(TestCardReader)
#include "tst_cardreader.moc"
