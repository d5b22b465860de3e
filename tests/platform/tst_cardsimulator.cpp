#include "platform/cardreader/cardimage.h"
#include "platform/cardreader/simulatedreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace hy;

namespace {

const QByteArray kCode = QByteArray::fromHex("3A9C51");
const QByteArray kOtherCode = QByteArray::fromHex("010203");
const QByteArray kKey = QByteArray::fromHex("5e27b0c4d913");
const QString kKeyHex = QStringLiteral("5e27b0c4d913");
const QByteArray kUid = QByteArray::fromHex("1A2B3C4D");

} // namespace

class TestCardSimulator : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_folder;

    void attachReader(int port) { QVERIFY(QDir().mkpath(m_folder + u'/' + SimulatedReaderBase::portFolderName(port))); }
    QString cardFile(int port = 0) const
    {
        return m_folder + u'/' + SimulatedReaderBase::portFolderName(port) + QStringLiteral("/card.txt");
    }
    void insert(const CardImage &card, int port = 0) { QVERIFY(card.save(cardFile(port))); }
    CardImage inserted(int port = 0) const
    {
        auto card = CardImage::load(cardFile(port), {kCode, kKey});
        return card.value_or(CardImage{});
    }

private slots:
    void init()
    {
        m_folder = m_dir.path() + QStringLiteral("/cardsim");
        QDir(m_folder).removeRecursively();
        attachReader(0);
    }

    void missingReaderFolderFailsToOpen()
    {
        SimulatedSle4442 sle(m_folder);
        SimulatedMifare rf(m_folder);
        QVERIFY(sle.auto_init(1, 9600) <= 0); // no "com2" folder
        QVERIFY(rf.rf_init(1, 115200) <= 0);
        QVERIFY(sle.auto_init(0, 0) <= 0);    // no baud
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

    void portIsHeldByOneHandle()
    {
        SimulatedSle4442 sle(m_folder);
        const int h = sle.auto_init(0, 9600);
        QVERIFY(h > 0);
        QVERIFY(sle.auto_init(0, 9600) <= 0);
        QCOMPARE(sle.ic_exit(h), 0);
        QVERIFY(sle.ic_exit(h) != 0);
        QVERIFY(sle.chk_4442(h) != 0); // a closed handle does nothing
        const int again = sle.auto_init(0, 9600);
        QVERIFY(again > 0);
        sle.ic_exit(again);
    }

    void noCardAndCardOfTheOtherKind()
    {
        SimulatedSle4442 sle(m_folder);
        SimulatedMifare rf(m_folder);
        const int h = sle.auto_init(0, 9600);
        quint32 serial = 0;
        QVERIFY(sle.chk_4442(h) != 0);
        QByteArray buffer;
        QVERIFY(sle.srd_4442(h, 32, 15, buffer) != 0);
        insert(CardImage::blankMifare1(kUid, kKey));
        QVERIFY(sle.chk_4442(h) != 0); // a Mifare card is no SLE4442 card
        sle.ic_exit(h);

        const int r = rf.rf_init(0, 115200);
        QCOMPARE(rf.rf_card(r, 1, serial), 0);
        QCOMPARE(serial, 0x1A2B3C4Du);
        insert(CardImage::blankSle4442(kCode));
        QVERIFY(rf.rf_card(r, 1, serial) != 0); // an SLE card does not answer in the field
        QFile::remove(cardFile());
        QVERIFY(rf.rf_card(r, 1, serial) != 0);
        rf.rf_exit(r);
    }

    void wrongCodeCountsDownAndLocksAtZero()
    {
        insert(CardImage::blankSle4442(kCode));
        SimulatedSle4442 sle(m_folder);
        const int h = sle.auto_init(0, 9600);
        int counter = -1;

        QVERIFY(sle.csc_4442(h, 3, kOtherCode) != 0);
        QCOMPARE(inserted().errorCounter, 2); // kept on the card, not just in the session
        QVERIFY(sle.csc_4442(h, 3, kOtherCode) != 0);
        QCOMPARE(sle.rsct_4442(h, counter), 0);
        QCOMPARE(counter, 1);

        // The right code restores the tries.
        QCOMPARE(sle.csc_4442(h, 3, kCode), 0);
        QCOMPARE(sle.rsct_4442(h, counter), 0);
        QCOMPARE(counter, 3);

        for (int i = 0; i < 3; ++i)
            QVERIFY(sle.csc_4442(h, 3, kOtherCode) != 0);
        QCOMPARE(sle.rsct_4442(h, counter), 0);
        QCOMPARE(counter, 0);
        // Locked for good: the right code is refused, nothing can be written, and the count stays 0.
        QVERIFY(sle.csc_4442(h, 3, kCode) != 0);
        QVERIFY(sle.swr_4442(h, 32, 3, "123") != 0);
        QVERIFY(sle.wsc_4442(h, 3, kOtherCode) != 0);
        sle.ic_exit(h);
        QCOMPARE(inserted().errorCounter, 0);

        // A new session on the same card is still locked.
        const int again = sle.auto_init(0, 9600);
        QVERIFY(sle.csc_4442(again, 3, kCode) != 0);
        sle.ic_exit(again);
    }

    void writesNeedThePresentedCode()
    {
        CardImage card = CardImage::blankSle4442(kCode);
        insert(card);
        SimulatedSle4442 sle(m_folder);
        const int h = sle.auto_init(0, 9600);
        QByteArray buffer;

        QVERIFY(sle.swr_4442(h, 32, 3, "123") != 0);
        QCOMPARE(sle.rsc_4442(h, 3, buffer), 0);
        QCOMPARE(buffer, QByteArray(3, '\0')); // the code reads as zeros before it is presented

        QCOMPARE(sle.csc_4442(h, 3, kCode), 0);
        QCOMPARE(sle.rsc_4442(h, 3, buffer), 0);
        QCOMPARE(buffer, kCode);
        QCOMPARE(sle.swr_4442(h, 32, 15, "000000000000123"), 0);
        QCOMPARE(sle.srd_4442(h, 32, 15, buffer), 0);
        QCOMPARE(buffer, QByteArray("000000000000123"));
        QVERIFY(sle.swr_4442(h, 0, 2, "xx") != 0);          // the write-protected header
        QVERIFY(sle.swr_4442(h, 250, 10, "0123456789") != 0); // past the end
        QCOMPARE(sle.swr_4442(h, 8, 2, "ab"), 0);           // unprotected bytes of the first 32

        QCOMPARE(sle.wsc_4442(h, 3, kOtherCode), 0);
        sle.ic_exit(h);
        QCOMPARE(inserted().securityCode, kOtherCode);
        QCOMPARE(inserted().memory.mid(32, 15), QByteArray("000000000000123"));
    }

    void anotherCardForgetsTheCode()
    {
        insert(CardImage::blankSle4442(kCode));
        SimulatedSle4442 sle(m_folder);
        const int h = sle.auto_init(0, 9600);
        QCOMPARE(sle.csc_4442(h, 3, kCode), 0);
        CardImage other = CardImage::blankSle4442(kCode);
        other.memory[40] = 'x';
        insert(other); // swapped behind the session's back
        QVERIFY(sle.swr_4442(h, 32, 1, "1") != 0);
        sle.ic_exit(h);
    }

    void mifareSectorNeedsItsKeyA()
    {
        insert(CardImage::blankMifare1(kUid, kKey));
        SimulatedMifare rf(m_folder);
        const int h = rf.rf_init(0, 115200);
        quint32 serial = 0;
        QByteArray data;

        QVERIFY(rf.rf_load_key_hex(h, 0, 1, QStringLiteral("5e27b0c4d91")) != 0);  // 11 digits
        QVERIFY(rf.rf_load_key_hex(h, 0, 1, QStringLiteral("5e27b0c4d91z")) != 0); // not hex
        QVERIFY(rf.rf_load_key_hex(h, 0, 16, kKeyHex) != 0);                        // no sector 16

        QCOMPARE(rf.rf_load_key_hex(h, 0, 1, QStringLiteral("ffffffffffff")), 0);
        QCOMPARE(rf.rf_card(h, 1, serial), 0);
        QVERIFY(rf.rf_authentication(h, 0, 1) != 0);
        QVERIFY(rf.rf_read(h, 4, data) != 0);

        QCOMPARE(rf.rf_load_key_hex(h, 0, 1, kKeyHex), 0);
        QCOMPARE(rf.rf_card(h, 1, serial), 0);
        QCOMPARE(rf.rf_authentication(h, 0, 1), 0);
        const QByteArray number("0000000000000123");
        QCOMPARE(rf.rf_write(h, 4, number), 0);
        QCOMPARE(rf.rf_check_write(h, serial, 0, 4, number), 0);
        QVERIFY(rf.rf_check_write(h, serial + 1, 0, 4, number) != 0);
        QVERIFY(rf.rf_check_write(h, serial, 0, 4, QByteArray(16, '9')) != 0);
        QCOMPARE(rf.rf_read(h, 4, data), 0);
        QCOMPARE(data, number);
        QVERIFY(rf.rf_read(h, 8, data) != 0);       // another sector is not open
        QVERIFY(rf.rf_write(h, 5, "short") != 0);

        // A new trailer: key A changes, the access bits stay exactly as written.
        const QString trailer = QStringLiteral("a1a2a3a4a5a6") + QStringLiteral("ee909557") + kKeyHex;
        QVERIFY(rf.rf_write_hex(h, 7, QStringLiteral("a1a2")) != 0);
        QCOMPARE(rf.rf_write_hex(h, 7, trailer), 0);
        QCOMPARE(rf.rf_read(h, 7, data), 0);
        QCOMPARE(data.left(6), QByteArray(6, '\0')); // key A never reads back
        QCOMPARE(data.mid(6, 4), QByteArray::fromHex("ee909557"));
        QCOMPARE(inserted().blocks.at(7), QByteArray::fromHex(trailer.toLatin1()));
        QCOMPARE(inserted().blocks.at(4), number);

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
        QCOMPARE(rf.beeps(), 1);
        QCOMPARE(rf.rf_exit(h), 0);
    }

    void mifareBlockZeroIsReadOnly()
    {
        insert(CardImage::blankMifare1(kUid, kKey));
        SimulatedMifare rf(m_folder);
        const int h = rf.rf_init(0, 115200);
        quint32 serial = 0;
        QCOMPARE(rf.rf_load_key_hex(h, 0, 0, kKeyHex), 0);
        QCOMPARE(rf.rf_card(h, 1, serial), 0);
        QCOMPARE(rf.rf_authentication(h, 0, 0), 0);
        QVERIFY(rf.rf_write(h, 0, QByteArray(16, 'x')) != 0);
        QCOMPARE(rf.rf_write(h, 1, QByteArray(16, 'x')), 0);
        rf.rf_exit(h);
    }

    void imageRoundTrip()
    {
        CardImage sle = CardImage::blankSle4442(kCode);
        sle.memory.replace(32, 15, "000000000000123");
        sle.errorCounter = 1;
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
        QVERIFY(text.contains(QStringLiteral("block 07 = A1 A2 A3 A4 A5 A6 EE 90 95 57 5E 27 B0 C4 D9 13")));
    }

    void handMadeImages()
    {
        // Left-out lines take a blank card's content with the blank secrets.
        auto m1 = CardImage::fromText(QStringLiteral("type = mifare1\nUID = 01 02 03 04\nblock 04 = 30303030303030303030303030313233\n"),
                                      {kCode, kKey});
        QVERIFY(m1);
        QCOMPARE(m1->serialNumber(), 0x01020304u);
        QCOMPARE(m1->blocks.at(4), QByteArray("0000000000000123"));
        QCOMPARE(m1->blocks.at(7).left(6), kKey);
        QCOMPARE(m1->blocks.at(0).left(4), QByteArray::fromHex("01020304"));

        auto sle = CardImage::fromText(QStringLiteral("# a card\ntype = SLE4442\nerror counter = 2\n"), {kCode, kKey});
        QVERIFY(sle);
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
        QVERIFY(!CardImage::fromText(text, {kCode, kKey}, &error));
        QVERIFY(!error.isEmpty());
    }

    void malformedImageInTheReaderIsNoCard()
    {
        QFile f(cardFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("type = SLE4442\nsecurity code = nonsense\n");
        f.close();
        SimulatedSle4442 sle(m_folder);
        const int h = sle.auto_init(0, 9600);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unreadable")));
        QVERIFY(sle.chk_4442(h) != 0);
        sle.ic_exit(h);
    }
};

QTEST_GUILESS_MAIN(TestCardSimulator)
#include "tst_cardsimulator.moc"
