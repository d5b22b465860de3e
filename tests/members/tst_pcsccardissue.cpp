// The program's card flows on the PC/SC driver, against the project's virtual card in the virtual reader of a
// pcscd (started here when none runs; without one the test reports itself skipped): an issue cut short at each
// of its steps, a Mifare issue read back after the card was put away, a card that answers late, a reader
// another program holds in a transaction, and a write whose answer does not come.
#include "members/cardissue.h"
#include "members/cardreader.h"
#include "members/cardworker.h"
#include "platform/cardreader/pcscreader.h"
#include "support/cardreaderrig.h"
#include "support/scriptedprompter.h"
#include "support/virtualreader.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace hy;

namespace {

const QByteArray kFactoryCode = QByteArray::fromHex("3A9C51");
const QByteArray kShopCode = QByteArray::fromHex("010203");
const QString kFactoryKey = QStringLiteral("5e27b0c4d913");
const QString kShopKey = QStringLiteral("A1A2A3A4A5A6");
const QByteArray kUid = QByteArray::fromHex("1A2B3C4D");
const QString kTimedOutText = QStringLiteral("读卡超时，请检查读卡器和卡片");

// Counts the ticks of a timer while a reader call keeps the caller waiting.
struct Ticker {
    QTimer timer;
    int ticks = 0;
    Ticker()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(20);
    }
};

} // namespace

class TestPcscCardIssue : public QObject {
    Q_OBJECT

private:
    test::PcscDaemon m_daemon;
    QString m_noDaemon;
    std::unique_ptr<test::CardReaderRig> m_rig;
    std::unique_ptr<test::VirtualCard> m_card;
    PcscSle4442 m_sle;
    PcscMifare m_rf;

    IniStore &ini() { return m_rig->dm.settings(); }
    void useIc()
    {
        ini().writeBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), true);
        ini().writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("010203"));
    }

private slots:
    void initTestCase()
    {
        if (!m_daemon.ensureRunning(&m_noDaemon) && m_noDaemon.isEmpty())
            m_noDaemon = QStringLiteral("pcscd cannot be started");
    }

    void init()
    {
        if (!m_noDaemon.isEmpty())
            QSKIP(qPrintable(m_noDaemon));
        m_rig = std::make_unique<test::CardReaderRig>(
            CardImage::BlankSecrets{kFactoryCode, QByteArray::fromHex(kFactoryKey.toLatin1())});
        installCardReaders(&m_sle, &m_rf);
        m_card = std::make_unique<test::VirtualCard>();
        setCardCallBoundMs(3000);
    }

    void cleanup()
    {
        waitForCardReaders();
        if (m_rig) {
            QCOMPARE(m_sle.openHandles(), 0);
            QCOMPARE(m_rf.openHandles(), 0);
        }
        m_card.reset();
        m_rig.reset();
        setCardCallBoundMs(3000);
    }

    // Pulled out at each step of "新卡", put back, "新卡" again: the card ends issued with the shop's code and the
    // number, all three tries left, and no question was needed. The first try never reports success.
    void issueCutShortAtEachStep_data()
    {
        QTest::addColumn<int>("instruction");
        QTest::addColumn<int>("skip");
        QTest::newRow("select card type") << 0xA4 << 0;
        QTest::newRow("present the code") << 0x20 << 0;
        QTest::newRow("write the number") << 0xD0 << 0;
        QTest::newRow("change the code") << 0xD2 << 0;
        QTest::newRow("read the new code back") << 0xB1 << 1; // the first read of the security memory is the counter
    }

    void issueCutShortAtEachStep()
    {
        QFETCH(int, instruction);
        QFETCH(int, skip);
        test::ScriptedPrompter prompts;
        useIc();
        QVERIFY(m_card->insert(CardImage::blankSle4442(kFactoryCode)));
        const int h = OpenIcReader();
        QVERIFY(h > 0);
        const auto closeReader = qScopeGuard([h] { sle4442Reader().ic_exit(h); });
        m_card->pullOutAt(quint8(instruction), skip);
        const CardWrite first = WriteIcCardNumber(h, QStringLiteral("123"), CardIssue::NewCard, QStringLiteral("010203"));
        QVERIFY(!first.ok);
        QCOMPARE(first.messages, QStringList{QStringLiteral("没有插卡")});

        QVERIFY(m_card->insert(m_card->image())); // back in, as it was left
        const CardWrite again = WriteIcCardNumber(h, QStringLiteral("123"), CardIssue::NewCard, QStringLiteral("010203"));
        QVERIFY2(again.ok, qPrintable(again.messages.join(u'|')));
        QVERIFY(prompts.questions.isEmpty());
        const CardImage issued = m_card->image();
        QCOMPARE(issued.securityCode, kShopCode);
        QCOMPARE(issued.memory.mid(32, 15), QByteArray("000000000000123"));
        QCOMPARE(issued.errorCounter, 3);
    }

    // A new Mifare card issued on the virtual chip, the card put away (saved) and brought back: the shop's key
    // reads the number, the trailer keeps the format rule, and the factory key no longer opens the sector.
    void mifareIssueReadsBackAfterARestart()
    {
        test::ScriptedPrompter prompts;
        ini().writeBool(QStringLiteral("M1_setting"), QStringLiteral("isM1"), true);
        ini().writeString(QStringLiteral("M1_setting"), QStringLiteral("mm"), kShopKey);
        QVERIFY(m_card->insert(CardImage::blankMifare1(kUid, QByteArray::fromHex(kFactoryKey.toLatin1()))));
        const CardWrite w = WriteM1CardNumber(0, 115200, QStringLiteral("123"), CardIssue::NewCard, kShopKey, m1CardPlace());
        QVERIFY2(w.ok, qPrintable(w.messages.join(u'|')));

        const QString saved = m_rig->dir.path() + QStringLiteral("/issued.txt");
        QVERIFY(m_card->image().save(saved));
        QVERIFY(m_card->remove());
        const auto loaded = CardImage::load(saved, {kFactoryCode, QByteArray::fromHex(kFactoryKey.toLatin1())});
        QVERIFY(loaded);
        QCOMPARE(loaded->blocks.at(7).mid(6, 4), QByteArray::fromHex("FF078069"));
        QVERIFY(m_card->insert(*loaded));
        const CardNumberRead r = ReadCardNumber();
        QCOMPARE(r.messages, QStringList{});
        QCOMPARE(r.number, QStringLiteral("123"));
        QCOMPARE(ReadM1CardNumber(0, 115200, kFactoryKey).messages, QStringList{QStringLiteral("验证失败")});

        // A trailer that breaks the format rule is never sent: the chip keeps the one it has.
        const int handle = mifareReader().rf_init(0, 115200);
        quint32 serial = 0;
        QCOMPARE(mifareReader().rf_load_key_hex(handle, 0, 1, kShopKey), 0);
        QCOMPARE(mifareReader().rf_card(handle, 1, serial), 0);
        QCOMPARE(mifareReader().rf_authentication(handle, 0, 1), 0);
        QCOMPARE(mifareReader().rf_write_hex(handle, 7, kShopKey + QStringLiteral("ee909557") + kFactoryKey),
                 readerstatus::kBadArgument);
        mifareReader().rf_exit(handle);
        QCOMPARE(m_card->image().blocks.at(7), loaded->blocks.at(7));
    }

    // A card that answers 3 s late and a reader another program holds in a transaction: the read gives up
    // within the bound with "读卡超时", and the caller's timers go on meanwhile.
    void lateCardAndHeldReaderNeverFreezeTheCaller_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("card answers late") << false;
        QTest::newRow("reader held in a transaction") << true;
    }

    void lateCardAndHeldReaderNeverFreezeTheCaller()
    {
        QFETCH(bool, held);
        test::ScriptedPrompter prompts;
        useIc();
        CardImage issued = CardImage::blankSle4442(kShopCode);
        issued.memory.replace(32, 15, "000000000000042");
        QVERIFY(m_card->insert(issued));
        test::TransactionHolder holder;
        if (held)
            QVERIFY(holder.hold());
        else
            m_card->setAnswerDelay(3000);
        setCardCallBoundMs(600);
        Ticker ticker;
        QElapsedTimer clock;
        clock.start();
        const CardNumberRead r = ReadCardNumber();
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(r.messages, QStringList{kTimedOutText});
        QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed))); // the bound, not the card's 3 s or more
        QVERIFY(ticker.ticks > 0);

        holder.release();
        m_card->setAnswerDelay(0);
        waitForCardReaders();
        setCardCallBoundMs(3000);
        QCOMPARE(ReadCardNumber().number, QStringLiteral("42")); // the reader serves again
    }

    // A card whose answer to a write does not come: the write gives up at the bound and is abandoned. Once the
    // card answers again, the next card action works without the program restarting or waiting for the late
    // call, and reads what the late write left on the card before anything else is written.
    void aWriteWhoseAnswerNeverComesIsReadBackByTheNextAction()
    {
        test::ScriptedPrompter prompts;
        useIc();
        CardImage issued = CardImage::blankSle4442(kShopCode);
        issued.memory.replace(32, 15, "000000000000042");
        QVERIFY(m_card->insert(issued));
        const auto release = qScopeGuard([this] { m_card->releaseHeldAnswer(); });
        Sle4442Api &api = sle4442Reader();
        const int first = OpenIcReader();
        QVERIFY(first > 0);
        QCOMPARE(api.csc_4442(first, 3, kShopCode), readerstatus::kOk);
        m_card->holdAnswerAt(0xD0);
        setCardCallBoundMs(600);
        QCOMPARE(api.swr_4442(first, 32, 15, QByteArray("000000000000077")), readerstatus::kTimedOut);
        QCOMPARE(api.ic_exit(first), readerstatus::kOk);
        QCOMPARE(m_card->image().memory.mid(32, 15), QByteArray("000000000000042")); // not carried out yet

        m_card->releaseHeldAnswer();
        setCardCallBoundMs(3000);
        QCOMPARE(ReadCardNumber().number, QStringLiteral("77"));
        const int next = OpenIcReader();
        QCOMPARE(api.csc_4442(next, 3, kShopCode), readerstatus::kOk);
        QCOMPARE(api.swr_4442(next, 32, 15, QByteArray("000000000000078")), readerstatus::kOk);
        QCOMPARE(api.ic_exit(next), readerstatus::kOk);
        QCOMPARE(m_card->image().memory.mid(32, 15), QByteArray("000000000000078"));
    }
};

QTEST_GUILESS_MAIN(TestPcscCardIssue)
#include "tst_pcsccardissue.moc"
