/*
 * Tests the card reader layer: the SLE4442 and Mifare reader APIs, the text card images, Mifare
 * access-byte validation and the PC/SC reader-name helpers. Every scenario in the behaviour table
 * runs through readerBehaviour. readerBehaviour builds a ReaderBench for the driver chosen by
 * HY_CARD_DRIVER: the folder simulator, or the PC/SC readers over pcscd's virtual reader. It runs
 * the scenario and then requires every handle to be closed. init() recreates the simulator folder
 * with port 0 attached and no card before each slot. Faults that only a real PC/SC path has live
 * in pcscFaults, which is skipped on the simulator.
 */
#include "platform/cardreader/cardimage.h"
#include "platform/cardreader/pcscreader.h"
#include "platform/cardreader/simulatedreader.h"
#include "support/virtualreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <winscard.h>

#include <memory>

using namespace hy;

namespace {

const QByteArray kCode = QByteArray::fromHex("3A9C51");
const QByteArray kOtherCode = QByteArray::fromHex("010203");
const QByteArray kKey = QByteArray::fromHex("5e27b0c4d913");
// The same bytes as kKey, in the hex-text form taken by rf_load_key_hex and rf_write_hex.
const QString kKeyHex = QStringLiteral("5e27b0c4d913");
const QByteArray kUid = QByteArray::fromHex("1A2B3C4D");

// The readers under test and the card in them: the simulated readers on a folder, or (with HY_CARD_DRIVER=pcsc)
// the PC/SC readers on the virtual reader of pcscd. The behaviour table runs on either.
class ReaderBench {
public:
    // A scenario only talks to this interface, so the same checks cover both drivers.
    virtual ~ReaderBench() = default;
    virtual Sle4442Api &sle() = 0;
    virtual MifareApi &rf() = 0;
    virtual void insert(const CardImage &card) = 0;
    virtual void remove() = 0;
    virtual CardImage card() const = 0;
    // The reader service goes away (the simulator's folder, pcscd) and comes back.
    virtual bool canStopService() const { return true; }
    virtual void stopService() = 0;
    virtual void startService() = 0;
    // The number of reader handles still open across both APIs; readerBehaviour expects 0 after
    // each scenario.
    virtual int openHandles() const = 0;
};

// Both simulated readers watch one folder; port 0 is its com1 subfolder, and the card in it is the
// file com1/card.txt.
class SimulatedBench : public ReaderBench {
public:
    explicit SimulatedBench(const QString &folder) : m_folder(folder), m_sle(folder), m_rf(folder) { startService(); }
    Sle4442Api &sle() override { return m_sle; }
    MifareApi &rf() override { return m_rf; }
    void insert(const CardImage &card) override { QVERIFY(card.save(cardFile())); }
    void remove() override { QVERIFY(QFile::remove(cardFile())); }
    // A missing or unreadable card file gives a default CardImage, so comparisons fail without a
    // crash.
    CardImage card() const override { return CardImage::load(cardFile(), {kCode, kKey}).value_or(CardImage{}); }
    // Removing the whole folder takes the reader away, which stands for the service stopping.
    void stopService() override { QVERIFY(QDir(m_folder).removeRecursively()); }
    void startService() override { QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/com1"))); }
    int openHandles() const override { return m_sle.openHandles() + m_rf.openHandles(); }
    // Only the simulator counts beeps, so mifareSectorNeedsItsKeyA checks them only on this bench.
    int beeps() const { return m_rf.beeps(); }

private:
    QString cardFile() const { return m_folder + QStringLiteral("/com1/card.txt"); }
    QString m_folder;
    SimulatedSle4442 m_sle;
    SimulatedMifare m_rf;
};

// Borrows the test's pcscd daemon; the card lives in a VirtualCard, not in a file.
class PcscBench : public ReaderBench {
public:
    explicit PcscBench(test::PcscDaemon &daemon) : m_daemon(daemon) {}
    Sle4442Api &sle() override { return m_sle; }
    MifareApi &rf() override { return m_rf; }
    void insert(const CardImage &card) override { QVERIFY(m_card.insert(card)); }
    void remove() override { QVERIFY(m_card.remove()); }
    CardImage card() const override { return m_card.image(); }
    // Only a pcscd started by this test may be stopped; serviceStopped skips otherwise.
    bool canStopService() const override { return m_daemon.startedHere(); }
    void stopService() override
    {
        // The card is taken out first, and the result is not checked because there may be no card.
        m_card.remove();
        QVERIFY(m_daemon.stop());
    }
    void startService() override
    {
        QString reason;
        QVERIFY2(m_daemon.ensureRunning(&reason), qPrintable(reason));
    }
    int openHandles() const override { return m_sle.openHandles() + m_rf.openHandles(); }
    test::VirtualCard &virtualCard() { return m_card; }

private:
    test::PcscDaemon &m_daemon;
    test::VirtualCard m_card;
    PcscSle4442 m_sle;
    PcscMifare m_rf;
};

// PC/SC is used only when HY_CARD_DRIVER is exactly "pcsc"; any other value runs the simulator.
bool onPcsc() { return qgetenv("HY_CARD_DRIVER") == "pcsc"; }

} // namespace

// One QtTest object that holds the shared behaviour table and the simulator-only and format tests.
class TestCardSimulator : public QObject {
    Q_OBJECT

private:
    // The temporary directory lives for the whole run; init() rebuilds the card folder inside it
    // for every slot.
    QTemporaryDir m_dir;
    QString m_folder;
    test::PcscDaemon m_daemon;
    QString m_noDaemon; // why pcscd cannot run here, when it cannot

    // Each behaviour row gets a fresh bench, so no handle or card object is carried between rows.
    std::unique_ptr<ReaderBench> bench()
    {
        if (onPcsc())
            return std::make_unique<PcscBench>(m_daemon);
        return std::make_unique<SimulatedBench>(m_folder);
    }

    using Scenario = void (TestCardSimulator::*)(ReaderBench &);
    // One behaviour row: its data-row name and the scenario member that it runs on a bench.
    struct Case {
        const char *name;
        Scenario run;
    };
    static const QVector<Case> &behaviour();

    void portIsHeldByOneHandle(ReaderBench &b);
    void noCardAndCardOfTheOtherKind(ReaderBench &b);
    void issueAndReadBackSle4442(ReaderBench &b);
    void wrongCodeCountsDownAndLocksAtZero(ReaderBench &b);
    void rightCodeAfterAWrongOne(ReaderBench &b);
    void anotherCardForgetsTheCode(ReaderBench &b);
    void mifareSectorNeedsItsKeyA(ReaderBench &b);
    void mifareBlockZeroIsReadOnly(ReaderBench &b);
    void cardRemovedBetweenTwoCalls(ReaderBench &b);
    void swappedCardAnswersTheFirstCall(ReaderBench &b);
    void brokenTrailerBlocksItsSector(ReaderBench &b);
    void noReader(ReaderBench &b);
    void serviceStopped(ReaderBench &b);

    // A simulated port exists when its folder exists; portFolderName maps port 0 to com1.
    void attachReader(int port) { QVERIFY(QDir().mkpath(m_folder + u'/' + SimulatedReaderBase::portFolderName(port))); }
    QString cardFile(int port = 0) const { return m_folder + u'/' + SimulatedReaderBase::portFolderName(port) + QStringLiteral("/card.txt"); }
    void insert(const CardImage &card, int port = 0) { QVERIFY(card.save(cardFile(port))); }
    // Reads the card back with kCode and kKey as fallback secrets, or a default image if it cannot
    // be read.
    CardImage inserted(int port = 0) const
    {
        auto card = CardImage::load(cardFile(port), {kCode, kKey});
        return card.value_or(CardImage{});
    }

private slots:
    // Records why pcscd cannot run, so that every PC/SC row skips with the reason. An empty reason
    // is replaced so that a failure still leads to a skip.
    void initTestCase()
    {
        if (onPcsc() && !m_daemon.ensureRunning(&m_noDaemon) && m_noDaemon.isEmpty())
            m_noDaemon = QStringLiteral("pcscd cannot be started");
    }

    // One data row per table entry, carried as its index into behaviour().
    void readerBehaviour_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < behaviour().size(); ++i)
            QTest::newRow(behaviour().at(i).name) << i;
    }

    void readerBehaviour()
    {
        QFETCH(int, index);
        if (!m_noDaemon.isEmpty())
            QSKIP(qPrintable(m_noDaemon));
        QString reason;
        QVERIFY2(!onPcsc() || m_daemon.ensureRunning(&reason), qPrintable(reason)); // whatever the row before did
        auto b = bench();
        (this->*behaviour().at(index).run)(*b);
        // A failing QVERIFY returns from the scenario early and may leave handles open, so the
        // handle count is only checked after a pass.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(b->openHandles(), 0); // every scenario closes what it opened
    }

    // What only a real reader path has: a card pulled out in the middle of a write, another program holding
    // the card. Each ends in a failure at once, never a hang, and never a write reported as done.
    void pcscFaults()
    {
        if (!onPcsc())
            QSKIP("the PC/SC driver's own faults");
        if (!m_noDaemon.isEmpty())
            QSKIP(qPrintable(m_noDaemon));
        PcscBench b(m_daemon);
        b.insert(CardImage::blankSle4442(kCode));
        // The bench returns its PcscSle4442 member, so the cast reaches the PC/SC reader to drive
        // its faults.
        PcscSle4442 &sle = static_cast<PcscSle4442 &>(b.sle());
        int h = sle.auto_init(0, 9600);
        QCOMPARE(sle.csc_4442(h, 3, kCode), 0);
        // Pulled out after the write, before its read-back: the write is reported as failed.
        b.virtualCard().pullOutAt(0xB0);
        QVERIFY(sle.swr_4442(h, 32, 3, "777") != 0);
        sle.ic_exit(h);

        // Another program holds the card for itself: refused at once.
        b.insert(CardImage::blankSle4442(kCode));
        // A second PC/SC context stands for another program on the same reader.
        SCARDCONTEXT other = 0;
        QCOMPARE(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &other), LONG(SCARD_S_SUCCESS));
        const QStringList readers = pcscReaderNames();
        QVERIFY(!readers.isEmpty());
        SCARDHANDLE card = 0;
        DWORD protocol = 0;
        // An exclusive connection keeps the card for that context until it disconnects.
        QCOMPARE(SCardConnect(other, readers.first().toUtf8().constData(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card,
                              &protocol),
                 LONG(SCARD_S_SUCCESS));
        h = sle.auto_init(0, 9600);
        QCOMPARE(sle.chk_4442(h), readerstatus::kBusy); // told apart from no card
        QVERIFY(sle.csc_4442(h, 3, kCode) != 0);
        // Once the other context lets go, the same open handle sees the card again without
        // reopening.
        SCardDisconnect(card, SCARD_LEAVE_CARD);
        SCardReleaseContext(other);
        QCOMPARE(sle.chk_4442(h), 0); // free again
        sle.ic_exit(h);

        // A Mifare write pulled out before its answer.
        b.insert(CardImage::blankMifare1(kUid, kKey));
        PcscMifare &rf = static_cast<PcscMifare &>(b.rf());
        const int r = rf.rf_init(0, 115200);
        quint32 serial = 0;
        QCOMPARE(rf.rf_load_key_hex(r, 0, 1, kKeyHex), 0);
        QCOMPARE(rf.rf_card(r, 1, serial), 0);
        QCOMPARE(rf.rf_authentication(r, 0, 1), 0);
        // The virtual card vanishes at the chosen step of the write, so rf_write must report a
        // failure.
        b.virtualCard().pullOutAt(0xD6);
        QVERIFY(rf.rf_write(r, 4, QByteArray(16, '5')) != 0);
        rf.rf_exit(r);
        // Every handle opened in the three faults must be closed again.
        QCOMPARE(b.openHandles(), 0);
    }

    // The format rule of the Mifare Classic access bytes (MF1S50yyX data sheet, section 8.7.1, Fig. 10):
    // every bit of C1, C2 and C3 stored beside its complement.
    void trailerFormatRule_data()
    {
        // access holds either the three access bytes or a whole 16-byte trailer; valid is the
        // expected result.
        QTest::addColumn<QByteArray>("access");
        QTest::addColumn<bool>("valid");
        QTest::newRow("transport configuration FF 07 80") << QByteArray::fromHex("FF0780") << true;
        QTest::newRow("data blocks with key B, 78 77 88") << QByteArray::fromHex("787788") << true;
        QTest::newRow("trailer by key B, 7F 07 88") << QByteArray::fromHex("7F0788") << true;
        QTest::newRow("all read-only, 08 77 8F") << QByteArray::fromHex("08778F") << true;
        QTest::newRow("all 000, FF 0F 00") << QByteArray::fromHex("FF0F00") << true;
        QTest::newRow("the old new-card bytes EE 90 95") << QByteArray::fromHex("EE9095") << false;
        QTest::newRow("byte 6 bit 0 flipped") << QByteArray::fromHex("FE0780") << false;
        QTest::newRow("byte 6 bit 7 flipped") << QByteArray::fromHex("7F0780") << false;
        QTest::newRow("byte 7 bit 0 flipped") << QByteArray::fromHex("FF0680") << false;
        QTest::newRow("byte 7 bit 7 flipped") << QByteArray::fromHex("FF8780") << false;
        QTest::newRow("byte 8 bit 0 flipped") << QByteArray::fromHex("FF0781") << false;
        QTest::newRow("zeros") << QByteArray::fromHex("000000") << false;
        QTest::newRow("ones") << QByteArray::fromHex("FFFFFF") << false;
        // For a whole trailer only bytes 6 to 8 are judged, so the same bytes pass or fail as they
        // do alone.
        QTest::newRow("a whole trailer, transport") << QByteArray::fromHex("A1A2A3A4A5A6FF0780695E27B0C4D913") << true;
        QTest::newRow("a whole trailer, EE 90 95") << QByteArray::fromHex("A1A2A3A4A5A6EE9095575E27B0C4D913") << false;
        // Input that is neither three bytes nor a whole trailer is refused.
        QTest::newRow("two bytes") << QByteArray::fromHex("FF07") << false;
    }

    void trailerFormatRule()
    {
        QFETCH(QByteArray, access);
        QFETCH(bool, valid);
        QCOMPARE(mifareAccessBytesValid(access), valid);
    }

    // Of the two trailing numbers in a listed name, the first is dropped and the last (the slot)
    // kept; a name without numbers stays as it is.
    void stableReaderNames_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("stable");
        QTest::newRow("first reader") << "ACS ACR38U 00 00"
                                      << "ACS ACR38U 00";
        QTest::newRow("plugged in second") << "ACS ACR38U 01 00"
                                           << "ACS ACR38U 00";
        QTest::newRow("second slot") << "Virtual PCD 02 01"
                                     << "Virtual PCD 01";
        QTest::newRow("no numbers") << "My Reader"
                                    << "My Reader";
    }

    void stableReaderNames()
    {
        QFETCH(QString, listed);
        QFETCH(QString, stable);
        QCOMPARE(stablePcscReaderName(listed), stable);
        QCOMPARE(stablePcscReaderName(stable), stable); // a stored name is matched again as it is
    }

    // Two readers of one model share a stable name: each is stored with its place among them, and a stored name
    // finds its reader again; files that store only the name (or a listed name) still find one.
    void readersSharingAName_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<int>("index");
        const QStringList two{"ACS ACR38U 00 00", "ACS ACR38U 01 00"};
        const QStringList twoStored{"ACS ACR38U 00 #1", "ACS ACR38U 00 #2"};
        QTest::newRow("the second of two") << two << twoStored << "ACS ACR38U 00 #2" << 1;
        QTest::newRow("the first of two") << two << twoStored << "ACS ACR38U 00 #1" << 0;
        QTest::newRow("a third not there") << two << twoStored << "ACS ACR38U 00 #3" << -1;
        // A stored name without a suffix matches the first reader of that name.
        QTest::newRow("name only, from before") << two << twoStored << "ACS ACR38U 00" << 0;
        QTest::newRow("listed name, from before") << two << twoStored << "ACS ACR38U 01 00" << 1;
        const QStringList mixed{"Virtual PCD 00 00", "Virtual PCD 00 01", "ACS ACR38U 01 00"};
        const QStringList mixedStored{"Virtual PCD 00", "Virtual PCD 01", "ACS ACR38U 00"};
        // Readers whose stable names are unique are stored without a suffix.
        QTest::newRow("names of their own") << mixed << mixedStored << "ACS ACR38U 00" << 2;
        QTest::newRow("none listed") << QStringList{} << QStringList{} << "ACS ACR38U 00" << -1;
    }

    void readersSharingAName()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, stored);
        QFETCH(QString, storedName);
        QFETCH(int, index);
        QCOMPARE(storedPcscReaderNames(listed), stored);
        QCOMPARE(pcscReaderIndex(listed, storedName), index);
    }

    // Runs before every slot: a fresh folder with only port 0 attached and no card in it.
    void init()
    {
        m_folder = m_dir.path() + QStringLiteral("/cardsim");
        QDir(m_folder).removeRecursively();
        attachReader(0);
    }

    // Opening fails for a port with no folder, for a zero baud rate and for a simulator built
    // without a folder.
    void missingReaderFolderFailsToOpen()
    {
        SimulatedSle4442 sle(m_folder);
        SimulatedMifare rf(m_folder);
        QVERIFY(sle.auto_init(1, 9600) <= 0); // no "com2" folder
        QVERIFY(rf.rf_init(1, 115200) <= 0);
        QVERIFY(sle.auto_init(0, 0) <= 0); // no baud
        SimulatedSle4442 unconfigured;
        QVERIFY(unconfigured.auto_init(0, 9600) <= 0);

        // A reader whose folder goes away answers nothing any more.
        const int h = rf.rf_init(0, 115200);
        QVERIFY(h > 0);
        QString status;
        QCOMPARE(rf.rf_get_status(h, status), 0);
        QVERIFY(QDir(m_folder + QStringLiteral("/com1")).removeRecursively());
        QVERIFY(rf.rf_get_status(h, status) != 0);
        QCOMPARE(rf.rf_exit(h), 0);
        QCOMPARE(rf.openHandles(), 0);
    }

    // Saving and loading images keeps every field, including the SLE error counter and a Mifare
    // trailer.
    void imageRoundTrip()
    {
        CardImage sle = CardImage::blankSle4442(kCode);
        sle.memory.replace(32, 15, "000000000000123");
        sle.errorCounter = 1;
        // The fallback secrets differ from the card's own, yet the result is equal, so the secrets
        // written in the text are the ones used.
        auto back = CardImage::fromText(sle.toText(), {kOtherCode, kKey});
        QVERIFY(back);
        QCOMPARE(*back, sle);

        CardImage m1 = CardImage::blankMifare1(kUid, kKey);
        m1.blocks[4] = QByteArray("0000000000000123");
        m1.blocks[7] = QByteArray::fromHex("a1a2a3a4a5a6ee9095575e27b0c4d913");
        const QString path = m_dir.path() + QStringLiteral("/m1.txt");
        QVERIFY(m1.save(path));
        back = CardImage::load(path, {kCode, QByteArray(6, '\0')});
        QVERIFY(back);
        QCOMPARE(*back, m1);

        // The file is text a person can read and edit.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains(QStringLiteral("type = MIFARE1")));
        // Blocks are written with two-digit numbers as spaced upper-case hex bytes.
        QVERIFY(text.contains(QStringLiteral("block 07 = A1 A2 A3 A4 A5 A6 EE 90 95 57 5E 27 B0 C4 D9 13")));
    }

    // Parsing accepts lower-case type and label names and hex with or without spaces.
    void handMadeImages()
    {
        // Left-out lines take a blank card's content with the blank secrets.
        auto m1 =
            CardImage::fromText(QStringLiteral("type = mifare1\nUID = 01 02 03 04\nblock 04 = 30303030303030303030303030313233\n"), {kCode, kKey});
        QVERIFY(m1);
        QCOMPARE(m1->serialNumber(), 0x01020304u);
        QCOMPARE(m1->blocks.at(4), QByteArray("0000000000000123"));
        // The trailer has no line here, so its key A comes from the fallback kKey.
        QCOMPARE(m1->blocks.at(7).left(6), kKey);
        // Block 0 begins with the UID given on the UID line.
        QCOMPARE(m1->blocks.at(0).left(4), QByteArray::fromHex("01020304"));

        auto sle = CardImage::fromText(QStringLiteral("# a card\ntype = SLE4442\nerror counter = 2\n"), {kCode, kKey});
        QVERIFY(sle);
        // With no security code line, the code comes from the fallback kCode, and user memory
        // keeps the blank card's FF bytes.
        QCOMPARE(sle->securityCode, kCode);
        QCOMPARE(sle->errorCounter, 2);
        QCOMPARE(sle->memory.mid(32, 4), QByteArray(4, char(0xFF)));
    }

    void malformedImagesAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no type") << QStringLiteral("security code = 3A9C51\n");
        QTest::newRow("unknown type") << QStringLiteral("type = SLE4428\n");
        QTest::newRow("short code") << QStringLiteral("type = SLE4442\nsecurity code = 3A9C\n");
        QTest::newRow("not hex") << QStringLiteral("type = SLE4442\nsecurity code = 3A9CZ1\n");
        QTest::newRow("counter too high") << QStringLiteral("type = SLE4442\nerror counter = 4\n");
        QTest::newRow("odd memory address") << QStringLiteral("type = SLE4442\nmemory 05 = 00000000000000000000000000000000\n");
        QTest::newRow("unknown label") << QStringLiteral("type = SLE4442\nsecurty code = 3A9C51\n");
        QTest::newRow("mifare without uid") << QStringLiteral("type = MIFARE1\n");
        QTest::newRow("block 64") << QStringLiteral("type = MIFARE1\nuid = 01020304\nblock 64 = 00000000000000000000000000000000\n");
        QTest::newRow("short block") << QStringLiteral("type = MIFARE1\nuid = 01020304\nblock 04 = 0000\n");
        QTest::newRow("no equals") << QStringLiteral("type = MIFARE1\nuid 01020304\n");
    }

    void malformedImagesAreRefused()
    {
        QFETCH(QString, text);
        QString error;
        // Every malformed text must both fail and leave a message in error.
        QVERIFY(!CardImage::fromText(text, {kCode, kKey}, &error));
        QVERIFY(!error.isEmpty());
    }

    // An unparsable card file in a reader counts as no working card: chk_4442 fails and a warning
    // containing "unreadable" is logged.
    void malformedImageInTheReaderIsNoCard()
    {
        QFile f(cardFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("type = SLE4442\nsecurity code = nonsense\n");
        f.close();
        SimulatedSle4442 sle(m_folder);
        const int h = sle.auto_init(0, 9600);
        // ignoreMessage makes that warning expected, so it does not appear as noise or fail the
        // test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unreadable")));
        QVERIFY(sle.chk_4442(h) != 0);
        sle.ic_exit(h);
    }
};

// Table order is the data-row order; a function-local static builds it once on first use.
const QVector<TestCardSimulator::Case> &TestCardSimulator::behaviour()
{
    static const QVector<Case> cases = {
        {"port held by one handle", &TestCardSimulator::portIsHeldByOneHandle},
        {"no card, card of the other kind", &TestCardSimulator::noCardAndCardOfTheOtherKind},
        {"issue and read back, SLE4442", &TestCardSimulator::issueAndReadBackSle4442},
        {"wrong code counts down, third locks", &TestCardSimulator::wrongCodeCountsDownAndLocksAtZero},
        {"right code after a wrong one", &TestCardSimulator::rightCodeAfterAWrongOne},
        {"another card forgets the code", &TestCardSimulator::anotherCardForgetsTheCode},
        {"issue and read back, Mifare sector needs its key A", &TestCardSimulator::mifareSectorNeedsItsKeyA},
        {"Mifare block 0 read-only", &TestCardSimulator::mifareBlockZeroIsReadOnly},
        {"card removed between two calls", &TestCardSimulator::cardRemovedBetweenTwoCalls},
        {"swapped card answers the first call", &TestCardSimulator::swappedCardAnswersTheFirstCall},
        {"broken trailer blocks its sector", &TestCardSimulator::brokenTrailerBlocksItsSector},
        {"no reader", &TestCardSimulator::noReader},
        {"reader service stopped", &TestCardSimulator::serviceStopped},
    };
    return cases;
}

// One port allows only one open handle at a time; closing twice fails, and a closed handle can be
// opened again.
void TestCardSimulator::portIsHeldByOneHandle(ReaderBench &b)
{
    Sle4442Api &sle = b.sle();
    const int h = sle.auto_init(0, 9600);
    QVERIFY(h > 0);
    QVERIFY(sle.auto_init(0, 9600) <= 0);
    QVERIFY(sle.auto_init(0, 0) <= 0); // no baud
    QCOMPARE(sle.ic_exit(h), 0);
    QVERIFY(sle.ic_exit(h) != 0);
    QVERIFY(sle.chk_4442(h) != 0); // a closed handle does nothing
    const int again = sle.auto_init(0, 9600);
    QVERIFY(again > 0);
    sle.ic_exit(again);
}

// With no card chk_4442 returns kNoCard, with a Mifare card kRefused; the Mifare reader finds its
// UID as the serial and ignores an SLE card or an empty reader.
void TestCardSimulator::noCardAndCardOfTheOtherKind(ReaderBench &b)
{
    Sle4442Api &sle = b.sle();
    MifareApi &rf = b.rf();
    const int h = sle.auto_init(0, 9600);
    quint32 serial = 0;
    QCOMPARE(sle.chk_4442(h), readerstatus::kNoCard);
    QByteArray buffer;
    QVERIFY(sle.srd_4442(h, 32, 15, buffer) != 0);
    b.insert(CardImage::blankMifare1(kUid, kKey));
    QCOMPARE(sle.chk_4442(h), readerstatus::kRefused); // a Mifare card is no SLE4442 card
    sle.ic_exit(h);

    const int r = rf.rf_init(0, 115200);
    QCOMPARE(rf.rf_card(r, 1, serial), 0);
    QCOMPARE(serial, 0x1A2B3C4Du);
    b.insert(CardImage::blankSle4442(kCode));
    QVERIFY(rf.rf_card(r, 1, serial) != 0); // an SLE card does not answer in the field
    b.remove();
    QVERIFY(rf.rf_card(r, 1, serial) != 0);
    rf.rf_exit(r);
}

// Writes need the security code: before it is presented the code reads as zeros and writes fail.
// After it is presented, the header stays protected, writes past the end fail, and wsc_4442
// changes the code on the card.
void TestCardSimulator::issueAndReadBackSle4442(ReaderBench &b)
{
    b.insert(CardImage::blankSle4442(kCode));
    Sle4442Api &sle = b.sle();
    const int h = sle.auto_init(0, 9600);
    QByteArray buffer;

    QCOMPARE(sle.chk_4442(h), 0);
    QVERIFY(sle.swr_4442(h, 32, 3, "123") != 0);
    QCOMPARE(sle.rsc_4442(h, 3, buffer), 0);
    QCOMPARE(buffer, QByteArray(3, '\0')); // the code reads as zeros before it is presented

    QCOMPARE(sle.csc_4442(h, 3, kCode), 0);
    QCOMPARE(sle.rsc_4442(h, 3, buffer), 0);
    QCOMPARE(buffer, kCode);
    QCOMPARE(sle.swr_4442(h, 32, 15, "000000000000123"), 0);
    QCOMPARE(sle.srd_4442(h, 32, 15, buffer), 0);
    QCOMPARE(buffer, QByteArray("000000000000123"));
    QVERIFY(sle.swr_4442(h, 0, 2, "xx") != 0);            // the write-protected header
    QVERIFY(sle.swr_4442(h, 250, 10, "0123456789") != 0); // past the end
    QCOMPARE(sle.swr_4442(h, 8, 2, "ab"), 0);             // unprotected bytes of the first 32

    QCOMPARE(sle.wsc_4442(h, 3, kOtherCode), 0);
    sle.ic_exit(h);
    QCOMPARE(b.card().securityCode, kOtherCode);
    QCOMPARE(b.card().memory.mid(32, 15), QByteArray("000000000000123"));
    // The header bytes of the card match the blank's, so the refused header write left nothing
    // behind.
    QCOMPARE(b.card().memory.mid(0, 2), CardImage::blankSle4442(kCode).memory.mid(0, 2));
}

// Each wrong code takes one try off the card's own counter; at 0 the card refuses even the right
// code and any write.
void TestCardSimulator::wrongCodeCountsDownAndLocksAtZero(ReaderBench &b)
{
    b.insert(CardImage::blankSle4442(kCode));
    Sle4442Api &sle = b.sle();
    const int h = sle.auto_init(0, 9600);
    int counter = -1;

    QVERIFY(sle.csc_4442(h, 3, kOtherCode) != 0);
    QCOMPARE(b.card().errorCounter, 2); // kept on the card, not just in the session
    QVERIFY(sle.csc_4442(h, 3, kOtherCode) != 0);
    QCOMPARE(sle.rsct_4442(h, counter), 0);
    QCOMPARE(counter, 1);
    QVERIFY(sle.csc_4442(h, 3, kOtherCode) != 0);
    QCOMPARE(sle.rsct_4442(h, counter), 0);
    QCOMPARE(counter, 0);
    // Locked for good: the right code is refused, nothing can be written, and the count stays 0.
    QVERIFY(sle.csc_4442(h, 3, kCode) != 0);
    QVERIFY(sle.swr_4442(h, 32, 3, "123") != 0);
    QVERIFY(sle.wsc_4442(h, 3, kOtherCode) != 0);
    sle.ic_exit(h);
    QCOMPARE(b.card().errorCounter, 0);
    // The wsc_4442 on a locked card left the old code in place.
    QCOMPARE(b.card().securityCode, kCode);

    // A new session on the same card is still locked.
    const int again = sle.auto_init(0, 9600);
    QVERIFY(sle.csc_4442(again, 3, kCode) != 0);
    sle.ic_exit(again);
}

// A right code after a wrong one restores the counter to 3 and opens writing.
void TestCardSimulator::rightCodeAfterAWrongOne(ReaderBench &b)
{
    b.insert(CardImage::blankSle4442(kCode));
    Sle4442Api &sle = b.sle();
    const int h = sle.auto_init(0, 9600);
    int counter = -1;
    QVERIFY(sle.csc_4442(h, 3, kOtherCode) != 0);
    QVERIFY(sle.swr_4442(h, 32, 1, "1") != 0);
    QCOMPARE(sle.csc_4442(h, 3, kCode), 0); // the right code restores the tries
    QCOMPARE(sle.rsct_4442(h, counter), 0);
    QCOMPARE(counter, 3);
    QCOMPARE(sle.swr_4442(h, 32, 1, "1"), 0);
    sle.ic_exit(h);
    QCOMPARE(b.card().errorCounter, 3);
    QCOMPARE(b.card().memory.at(32), '1');
}

// A code presented to one card does not open a different card put in under the same handle.
void TestCardSimulator::anotherCardForgetsTheCode(ReaderBench &b)
{
    b.insert(CardImage::blankSle4442(kCode));
    Sle4442Api &sle = b.sle();
    const int h = sle.auto_init(0, 9600);
    QCOMPARE(sle.csc_4442(h, 3, kCode), 0);
    CardImage other = CardImage::blankSle4442(kCode);
    other.memory[40] = 'x';
    b.insert(other); // swapped behind the session's back
    QVERIFY(sle.swr_4442(h, 32, 1, "1") != 0);
    sle.ic_exit(h);
    QCOMPARE(b.card().memory.at(32), CardImage::blankSle4442(kCode).memory.at(32));
}

// Key loading refuses bad hex, a wrong length and sector 16. Authentication opens only the sector
// whose key A matches. Writes can be checked against serial and data, and a trailer with broken
// access bytes is never written.
void TestCardSimulator::mifareSectorNeedsItsKeyA(ReaderBench &b)
{
    b.insert(CardImage::blankMifare1(kUid, kKey));
    MifareApi &rf = b.rf();
    const int h = rf.rf_init(0, 115200);
    quint32 serial = 0;
    QByteArray data;

    QVERIFY(rf.rf_load_key_hex(h, 0, 1, QStringLiteral("5e27b0c4d91")) != 0);  // 11 digits
    QVERIFY(rf.rf_load_key_hex(h, 0, 1, QStringLiteral("5e27b0c4d91z")) != 0); // not hex
    QVERIFY(rf.rf_load_key_hex(h, 0, 16, kKeyHex) != 0);                       // no sector 16

    QCOMPARE(rf.rf_load_key_hex(h, 0, 1, QStringLiteral("ffffffffffff")), 0);
    QCOMPARE(rf.rf_card(h, 1, serial), 0);
    QVERIFY(rf.rf_authentication(h, 0, 1) != 0);
    QVERIFY(rf.rf_read(h, 4, data) != 0);

    QCOMPARE(rf.rf_load_key_hex(h, 0, 1, kKeyHex), 0);
    QCOMPARE(rf.rf_card(h, 1, serial), 0);
    QCOMPARE(rf.rf_authentication(h, 0, 1), 0);
    const QByteArray number("0000000000000123");
    QCOMPARE(rf.rf_write(h, 4, number), 0);
    // rf_check_write fails when either the serial or the expected data differs from the card.
    QCOMPARE(rf.rf_check_write(h, serial, 0, 4, number), 0);
    QVERIFY(rf.rf_check_write(h, serial + 1, 0, 4, number) != 0);
    QVERIFY(rf.rf_check_write(h, serial, 0, 4, QByteArray(16, '9')) != 0);
    QCOMPARE(rf.rf_read(h, 4, data), 0);
    QCOMPARE(data, number);
    QVERIFY(rf.rf_read(h, 8, data) != 0); // another sector is not open
    // A write of fewer than 16 bytes is refused.
    QVERIFY(rf.rf_write(h, 5, "short") != 0);

    // A trailer whose access bytes break the format rule is never written (the chip would block the sector).
    QCOMPARE(rf.rf_write_hex(h, 7, QStringLiteral("a1a2a3a4a5a6") + QStringLiteral("ee909557") + kKeyHex), readerstatus::kBadArgument);
    QCOMPARE(b.card().blocks.at(7), CardImage::blankMifare1(kUid, kKey).blocks.at(7));
    // A new trailer: key A changes, the access bits stay exactly as written.
    const QString trailer = QStringLiteral("a1a2a3a4a5a6") + QStringLiteral("7f078800") + kKeyHex;
    QVERIFY(rf.rf_write_hex(h, 7, QStringLiteral("a1a2")) != 0);
    QCOMPARE(rf.rf_write_hex(h, 7, trailer), 0);
    QCOMPARE(rf.rf_read(h, 7, data), 0);
    QCOMPARE(data.left(6), QByteArray(6, '\0')); // key A never reads back
    QCOMPARE(data.mid(6, 4), QByteArray::fromHex("7f078800"));
    QCOMPARE(b.card().blocks.at(7), QByteArray::fromHex(trailer.toLatin1()));
    QCOMPARE(b.card().blocks.at(4), number);

    // Halted: only mode 1 wakes the card; then the old key no longer opens the sector.
    QCOMPARE(rf.rf_halt(h), 0);
    QVERIFY(rf.rf_card(h, 0, serial) != 0);
    QCOMPARE(rf.rf_card(h, 1, serial), 0);
    QVERIFY(rf.rf_authentication(h, 0, 1) != 0);
    QCOMPARE(rf.rf_load_key_hex(h, 0, 1, QStringLiteral("A1A2A3A4A5A6")), 0);
    QCOMPARE(rf.rf_card(h, 1, serial), 0);
    QCOMPARE(rf.rf_authentication(h, 0, 1), 0);
    QCOMPARE(rf.rf_reset(h, 10), 0);
    QCOMPARE(rf.rf_beep(h, 10), 0);
    if (auto *sim = dynamic_cast<SimulatedBench *>(&b))
        QCOMPARE(sim->beeps(), 1);
    QCOMPARE(rf.rf_exit(h), 0);
}

// Block 0 cannot be written even after sector 0 is authenticated, while block 1 of the same sector
// can.
void TestCardSimulator::mifareBlockZeroIsReadOnly(ReaderBench &b)
{
    b.insert(CardImage::blankMifare1(kUid, kKey));
    MifareApi &rf = b.rf();
    const int h = rf.rf_init(0, 115200);
    quint32 serial = 0;
    QCOMPARE(rf.rf_load_key_hex(h, 0, 0, kKeyHex), 0);
    QCOMPARE(rf.rf_card(h, 1, serial), 0);
    QCOMPARE(rf.rf_authentication(h, 0, 0), 0);
    QVERIFY(rf.rf_write(h, 0, QByteArray(16, 'x')) != 0);
    QCOMPARE(rf.rf_write(h, 1, QByteArray(16, 'x')), 0);
    rf.rf_exit(h);
    QCOMPARE(b.card().blocks.at(0), CardImage::blankMifare1(kUid, kKey).blocks.at(0));
}

// Every call fails while the card is out. The same SLE card put back answers the still open
// handle. A Mifare session loses its selection once the card leaves.
void TestCardSimulator::cardRemovedBetweenTwoCalls(ReaderBench &b)
{
    CardImage issued = CardImage::blankSle4442(kCode);
    issued.memory.replace(32, 15, "000000000000042");
    b.insert(issued);
    Sle4442Api &sle = b.sle();
    const int h = sle.auto_init(0, 9600);
    QByteArray buffer;
    QCOMPARE(sle.chk_4442(h), 0);
    QCOMPARE(sle.csc_4442(h, 3, kCode), 0);
    b.remove();
    QVERIFY(sle.srd_4442(h, 32, 15, buffer) != 0);
    QVERIFY(sle.swr_4442(h, 32, 1, "9") != 0);
    QVERIFY(sle.chk_4442(h) != 0);
    b.insert(issued); // back in: it answers again
    QCOMPARE(sle.chk_4442(h), 0);
    QCOMPARE(sle.srd_4442(h, 32, 15, buffer), 0);
    QCOMPARE(buffer, QByteArray("000000000000042"));
    sle.ic_exit(h);

    b.insert(CardImage::blankMifare1(kUid, kKey));
    MifareApi &rf = b.rf();
    const int r = rf.rf_init(0, 115200);
    quint32 serial = 0;
    QCOMPARE(rf.rf_load_key_hex(r, 0, 1, kKeyHex), 0);
    QCOMPARE(rf.rf_card(r, 1, serial), 0);
    QCOMPARE(rf.rf_authentication(r, 0, 1), 0);
    b.remove();
    QByteArray data;
    QVERIFY(rf.rf_read(r, 4, data) != 0);
    QVERIFY(rf.rf_write(r, 4, QByteArray(16, '1')) != 0);
    QVERIFY(rf.rf_card(r, 1, serial) != 0);
    rf.rf_exit(r);
}

// A swapped card answers reads on the open handle, but the code presented to the earlier card does
// not open writing on it.
void TestCardSimulator::swappedCardAnswersTheFirstCall(ReaderBench &b)
{
    CardImage first = CardImage::blankSle4442(kCode);
    first.memory.replace(32, 15, "000000000000042");
    b.insert(first);
    Sle4442Api &sle = b.sle();
    const int h = sle.auto_init(0, 9600);
    QByteArray buffer;
    QCOMPARE(sle.chk_4442(h), 0);
    QCOMPARE(sle.csc_4442(h, 3, kCode), 0);
    CardImage second = CardImage::blankSle4442(kCode);
    second.memory.replace(32, 15, "000000000000043");
    b.insert(second); // another card while the handle stays open
    QCOMPARE(sle.chk_4442(h), 0);
    QCOMPARE(sle.srd_4442(h, 32, 15, buffer), 0);
    QCOMPARE(buffer, QByteArray("000000000000043"));
    QVERIFY(sle.swr_4442(h, 32, 1, "9") != 0); // the code was presented to the card before
    sle.ic_exit(h);
    QCOMPARE(b.card().memory.mid(32, 15), QByteArray("000000000000043"));
}

// The sector 1 trailer is built with the EE 90 95 access bytes, which no key can open; sector 2
// shows that the rest of the card still works.
void TestCardSimulator::brokenTrailerBlocksItsSector(ReaderBench &b)
{
    // Sector 1 as the access bytes EE 90 95 leave it: no key opens it; the other sectors still open.
    CardImage card = CardImage::blankMifare1(kUid, kKey);
    card.blocks[4] = QByteArray("0000000000000123");
    card.blocks[7] = kKey + QByteArray::fromHex("ee909557") + kKey;
    b.insert(card);
    MifareApi &rf = b.rf();
    const int h = rf.rf_init(0, 115200);
    quint32 serial = 0;
    QByteArray data;
    QCOMPARE(rf.rf_load_key_hex(h, 0, 1, kKeyHex), 0);
    QCOMPARE(rf.rf_card(h, 1, serial), 0);
    QVERIFY(rf.rf_authentication(h, 0, 1) != 0);
    QVERIFY(rf.rf_read(h, 4, data) != 0);
    QCOMPARE(rf.rf_load_key_hex(h, 0, 2, kKeyHex), 0);
    QCOMPARE(rf.rf_card(h, 1, serial), 0);
    QCOMPARE(rf.rf_authentication(h, 0, 2), 0);
    QCOMPARE(rf.rf_read(h, 8, data), 0);
    rf.rf_exit(h);
}

void TestCardSimulator::noReader(ReaderBench &b)
{
    // The first reader is there; a third is not (the virtual reader driver offers two, the folder one).
    QVERIFY(b.sle().auto_init(2, 9600) <= 0);
    QVERIFY(b.rf().rf_init(2, 115200) <= 0);
}

// With the service stopped, calls on an open handle and new opens fail, but ic_exit still closes
// the handle; after a restart the port opens again.
void TestCardSimulator::serviceStopped(ReaderBench &b)
{
    if (!b.canStopService())
        QSKIP("a pcscd this test did not start is never stopped");
    b.insert(CardImage::blankSle4442(kCode));
    const int h = b.sle().auto_init(0, 9600);
    QVERIFY(h > 0);
    b.stopService();
    QVERIFY(b.sle().chk_4442(h) != 0);
    QVERIFY(b.sle().csc_4442(h, 3, kCode) != 0);
    QVERIFY(b.sle().auto_init(0, 9600) <= 0);
    QVERIFY(b.rf().rf_init(0, 115200) <= 0);
    QCOMPARE(b.sle().ic_exit(h), 0);
    b.startService();
    const int again = b.sle().auto_init(0, 9600);
    QString why;
    // Logs the listed reader names and any reason, to explain a failed reopen in the test output.
    qDebug() << pcscReaderNames(&why) << why;
    QVERIFY(again > 0);
    b.sle().ic_exit(again);
}

// Runs the test without a GUI application object.
QTEST_GUILESS_MAIN(TestCardSimulator)
#include "tst_cardsimulator.moc"
