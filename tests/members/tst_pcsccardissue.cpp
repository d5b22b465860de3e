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

Q_DECLARE_METATYPE(hy::CardImage)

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
        m_rig = std::make_unique<test::CardReaderRig>(CardImage::BlankSecrets{kFactoryCode, QByteArray::fromHex(kFactoryKey.toLatin1())});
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
    // number, all three tries left. The first try never reports success. Cut at the code change, the card holds
    // the number with the factory code: the click after presents the shop's code (one try spent, no question)
    // and the one after that the factory code, once the operator said yes to spending a second try.
    void issueCutShortAtEachStep_data()
    {
        QTest::addColumn<int>("instruction");
        QTest::addColumn<int>("skip");
        QTest::addColumn<bool>("asked"); // the factory code needed the operator's yes
        QTest::newRow("select card type") << 0xA4 << 0 << false;
        QTest::newRow("present the code") << 0x20 << 0 << false;
        QTest::newRow("write the number") << 0xD0 << 0 << false;
        QTest::newRow("change the code") << 0xD2 << 0 << true;
        QTest::newRow("read the new code back") << 0xB1 << 1 << false; // the first read of the security memory is the counter
    }

    void issueCutShortAtEachStep()
    {
        QFETCH(int, instruction);
        QFETCH(int, skip);
        QFETCH(bool, asked);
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
        CardWrite again = WriteIcCardNumber(h, QStringLiteral("123"), CardIssue::NewCard, QStringLiteral("010203"));
        if (asked) {
            QVERIFY(!again.ok);
            QCOMPARE(m_card->image().errorCounter, 2);
            QVERIFY(prompts.questions.isEmpty());
            prompts.answer(Prompter::Answer::Yes);
            again = WriteIcCardNumber(h, QStringLiteral("123"), CardIssue::NewCard, QStringLiteral("010203"));
            QCOMPARE(prompts.questions, QStringList{QStringLiteral("此卡还剩2次校验机会，再校验失败将只剩1次，是否继续？")});
        } else {
            QVERIFY(prompts.questions.isEmpty());
        }
        QVERIFY2(again.ok, qPrintable(again.messages.join(u'|')));
        const CardImage issued = m_card->image();
        QCOMPARE(issued.securityCode, kShopCode);
        QCOMPARE(issued.memory.mid(32, 15), QByteArray("000000000000123"));
        QCOMPARE(issued.errorCounter, 3);
    }

    // "新卡" on the virtual chip, the card put back as a click left it and "新卡" clicked again (a question then
    // answered as goOn says): a foreign SLE4442 card holding the same number under another code costs one try
    // per click at most, the second try only after the operator's yes; a blank Mifare card with the chip's
    // delivery key is issued with a valid trailer that reads back; a card pulled out at the trailer write or at
    // its read-back is never called issued and ends issued on the next click; a trailer the card refuses is
    // never called issued, whatever the reader answers.
    void issueOnTheVirtualCard_data()
    {
        QTest::addColumn<CardImage>("card");
        QTest::addColumn<int>("pullAt"); // the instruction the card is pulled out at, -1 never
        QTest::addColumn<int>("skip");
        QTest::addColumn<bool>("acknowledgeRefused"); // the reader answers 90 00 to a write the card refused
        QTest::addColumn<bool>("goOn");               // the operator's answer to a question of the second click
        QTest::addColumn<QStringList>("first");       // the first click's messages
        QTest::addColumn<QStringList>("second");      // the second click's
        QTest::addColumn<QStringList>("questions");   // asked over both clicks
        QTest::addColumn<int>("tries");               // SLE4442: the tries left at the end
        QTest::addColumn<QByteArray>("trailer");      // Mifare: sector 1's trailer at the end
        QTest::addColumn<bool>("issued");             // the card reads as the shop's card number 123 at the end

        const QByteArray delivery = QByteArray::fromHex("FFFFFFFFFFFF");
        const QByteArray shop = QByteArray::fromHex(kShopKey.toLatin1());
        const QByteArray factory = QByteArray::fromHex(kFactoryKey.toLatin1());
        // The trailer "新卡" writes: the shop's key A, the transport access bytes FF 07 80 69 (data sheet
        // tables 7 and 8: data blocks 000, trailer 001), the factory key as key B.
        const QByteArray issuedTrailer = shop + QByteArray::fromHex("FF078069") + factory;
        const QStringList none;
        const QString secondTry = QStringLiteral("此卡还剩2次校验机会，再校验失败将只剩1次，是否继续？");

        CardImage foreign = CardImage::blankSle4442(QByteArray::fromHex("445566"));
        foreign.memory.replace(32, 15, "000000000000123");
        const QStringList foreignFirst{QStringLiteral("此卡已写有卡号123，但不是本店企业密码发的卡（或上次发卡未完成）"),
                                       QStringLiteral("校验错误，此卡还剩2次校验机会")};
        QTest::newRow("foreign SLE4442 card, the operator stops")
            << foreign << -1 << 0 << false << false << foreignFirst << none << QStringList{secondTry} << 2 << QByteArray() << false;
        QTest::newRow("foreign SLE4442 card, the operator goes on")
            << foreign << -1 << 0 << false << true << foreignFirst
            << QStringList{QStringLiteral("此卡已写有卡号123，出厂密码也打不开此卡，可能是别处发的卡"),
                           QStringLiteral("校验错误，此卡还剩1次校验机会")}
            << QStringList{secondTry} << 1 << QByteArray() << false;

        const CardImage blank = CardImage::blankMifare1(kUid, delivery);
        const QStringList done{QStringLiteral("此卡已写有卡号123和企业密码，发卡已完成")};
        QTest::newRow("blank Mifare card with the delivery key")
            << blank << -1 << 0 << false << false << none << done << none << -1 << issuedTrailer << true;
        // Writes (D6): the number block, then the trailer.
        QTest::newRow("pulled out at the trailer write")
            << blank << 0xD6 << 1 << false << false << QStringList{QStringLiteral("卡片在写入企业密码时被移开，发卡未完成，请放好卡片后再次写入")}
            << none << none << -1 << issuedTrailer << true;
        // Authentications (86): the factory key (refused), the delivery key, then the read-back with the shop's.
        QTest::newRow("pulled out at the read-back")
            << blank << 0x86 << 2 << false << false << QStringList{QStringLiteral("卡片在核对时被移开，无法确认是否发卡成功，请放好卡片后再次写入")}
            << done << none << -1 << issuedTrailer << true;

        // A trailer only key B may rewrite (trailer condition 011, data blocks 000: bytes 7F 07 88, data sheet
        // Fig. 10), with the delivery keys.
        CardImage keyBOnly = blank;
        const QByteArray keyBTrailer = delivery + QByteArray::fromHex("7F078869") + delivery;
        for (int b = 3; b < CardImage::kMifareBlocks; b += 4)
            keyBOnly.blocks[b] = keyBTrailer;
        const QString holds = QStringLiteral("此卡未发售：卡上仍为芯片出厂默认密码，卡号为0000000000000123");
        const QStringList refused{QStringLiteral("写入密码失败"), holds};
        QTest::newRow("the card refuses the trailer write")
            << keyBOnly << -1 << 0 << false << false << refused << refused << none << -1 << keyBTrailer << false;
        const QStringList notTaken{QStringLiteral("企业密码没有写入卡中"), holds};
        QTest::newRow("the reader acknowledges a trailer write the card refused")
            << keyBOnly << -1 << 0 << true << false << notTaken << notTaken << none << -1 << keyBTrailer << false;
    }

    void issueOnTheVirtualCard()
    {
        QFETCH(CardImage, card);
        QFETCH(int, pullAt);
        QFETCH(int, skip);
        QFETCH(bool, acknowledgeRefused);
        QFETCH(bool, goOn);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, questions);
        QFETCH(int, tries);
        QFETCH(QByteArray, trailer);
        QFETCH(bool, issued);
        test::ScriptedPrompter prompts;
        const bool sle = card.type == CardImage::Type::Sle4442;
        if (sle) {
            useIc();
        } else {
            ini().writeBool(QStringLiteral("M1_setting"), QStringLiteral("isM1"), true);
            ini().writeString(QStringLiteral("M1_setting"), QStringLiteral("mm"), kShopKey);
        }
        QVERIFY(m_card->insert(card));
        m_card->acknowledgeRefusedWrites(acknowledgeRefused);
        if (pullAt >= 0)
            m_card->pullOutAt(quint8(pullAt), skip);
        auto click = [&] {
            if (!sle)
                return WriteM1CardNumber(0, 115200, QStringLiteral("123"), CardIssue::NewCard, kShopKey, m1CardPlace());
            const int h = OpenIcReader();
            const CardWrite w = WriteIcCardNumber(h, QStringLiteral("123"), CardIssue::NewCard, QStringLiteral("010203"));
            sle4442Reader().ic_exit(h);
            return w;
        };

        const CardWrite w1 = click();
        QCOMPARE(w1.messages, first);
        QCOMPARE(w1.ok, first.isEmpty());
        QVERIFY(prompts.questions.isEmpty()); // a card's first try needs nobody's yes
        if (sle)
            QCOMPARE(m_card->image().errorCounter, 2); // one code presented, not two

        QVERIFY(m_card->insert(m_card->image())); // back in, as the click left it
        if (goOn)
            prompts.answer(Prompter::Answer::Yes);
        const CardWrite w2 = click();
        QCOMPARE(w2.messages, second);
        QCOMPARE(prompts.questions, questions);
        QCOMPARE(prompts.defaultNo, questions);
        const CardImage now = m_card->image();
        if (sle) {
            QCOMPARE(now.errorCounter, tries); // never below what the operator said yes to
            QCOMPARE(now.securityCode, QByteArray::fromHex("445566"));
        } else {
            QCOMPARE(now.blocks.at(7), trailer);
            QVERIFY(mifareAccessBytesValid(now.blocks.at(7)));
        }
        m_card->acknowledgeRefusedWrites(false);
        const CardNumberRead r = ReadCardNumber();
        QCOMPARE(r.isRead() && r.number == QStringLiteral("123"), issued);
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
        QCOMPARE(mifareReader().rf_write_hex(handle, 7, kShopKey + QStringLiteral("ee909557") + kFactoryKey), readerstatus::kBadArgument);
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
