#include "core/branding.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace hy;

class TestBranding : public QObject {
    Q_OBJECT

    static QString hex(std::initializer_list<int> bytes)
    {
        QString s;
        for (int b : bytes)
            s += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
        return s;
    }

private slots:
    void descrambles_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("plain");
        const QString k = QStringLiteral("ABCDEFGH"); // 'A' = 0x41
        QTest::newRow("blank") << QStringLiteral("   ") << k << QByteArray();
        QTest::newRow("one pair") << QStringLiteral("10") << k << QByteArray();
        // c = 0x41 ^ 0x41 = 0 ... take c so that c ^ 'A' = 0x51: c = 0x10; s = 0x10 -> v 0x51 - 0x10 = 0x41 'A'
        QTest::newRow("one byte") << hex({0x10, 0x10}) << k << QByteArray("A");
        QTest::newRow("odd digits ignore the last") << hex({0x10, 0x10}) + u'7' << k << QByteArray("A");
        QTest::newRow("hex upper case") << hex({0x10, 0x10}).toUpper() << k << QByteArray("A");
        // c ^ k == s: the byte is 255 (v - s + 255 with v == s)
        QTest::newRow("xor equals start") << hex({0x20, 0x20 ^ 0x41}) << k << QByteArray("\xff");
        // v below s wraps with 255: s 0x50, c ^ 'A' = 0x10 -> 0x10 - 0x50 + 255 = 0xbf
        QTest::newRow("wraps with 255") << hex({0x50, 0x10 ^ 0x41}) << k << QByteArray("\xbf");
        QTest::newRow("stops at a non-hex pair") << hex({0x10, 0x10}) + QStringLiteral("zz") + hex({0x10}) << k << QByteArray("A");
    }
    void descrambles()
    {
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QByteArray, plain);
        QCOMPARE(branding::descramble(value, key).toUtf8(), QString::fromUtf8(plain).toUtf8());
    }

    void keyRestartsWithTheNinthByte()
    {
        // Nine equal plain bytes under a key of eight different characters: the ninth cipher pair repeats the
        // key's first character, which the round trip proves by decoding each byte with the right one.
        const QString key = QStringLiteral("12345678");
        const QByteArray plain(9, 'x');
        const QString value = branding::scramble(plain, key, 0x33);
        QCOMPARE(value.size(), 2 + 9 * 2);
        QCOMPARE(branding::descramble(value, key).toUtf8(), plain);
        // Decoding with a key whose first character differs changes byte 1 and byte 9 only.
        const QString other = branding::descramble(value, QStringLiteral("02345678"));
        QCOMPARE(other.toUtf8().mid(1, 7), plain.mid(1, 7));
        QVERIFY(other.toUtf8().at(0) != 'x');
    }

    void writerRoundTrip()
    {
        const QString key = branding::defaultKey();
        QCOMPARE(key.size(), 8);
        for (const QString &text : {QStringLiteral("会员管理系统"), QStringLiteral("0571-88886666"), QStringLiteral("杭州 某某 有限公司")})
            for (int start : {0, 1, 0x7f, 0xfe, 0xff})
                QCOMPARE(branding::descramble(branding::scramble(text.toUtf8(), key, start), key), text);
    }

    void readsTheFileWithKeysOfInnerBlanks()
    {
        QTemporaryDir dir;
        const QString key = branding::defaultKey();
        QFile f(dir.filePath(QStringLiteral("softini.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[公司信息]\r\n软件名称：=%1\r\n地    址：=%2\r\n电    话：=%3\r\n公司名称：=%4\r\n")
                    .arg(branding::scramble("会员宝", key, 9), branding::scramble("中山路1号", key, 200), branding::scramble("110", key, 3),
                         branding::scramble("某公司", key, 77))
                    .toUtf8());
        f.close();
        QCOMPARE(branding::ReadCompanyInfo(dir.path(), QStringLiteral("地    址："), key), QStringLiteral("中山路1号"));
        QCOMPARE(branding::ReadCompanyInfo(dir.path(), QStringLiteral("地址："), key), QString());
        QCOMPARE(branding::windowCaption(dir.path(), key), QStringLiteral("会员宝 110 某公司"));
    }

    void noFileGivesTwoBlanks()
    {
        QTemporaryDir dir;
        QCOMPARE(branding::windowCaption(dir.path(), branding::defaultKey()), QStringLiteral("  "));
    }
};

QTEST_GUILESS_MAIN(TestBranding)
#include "tst_branding.moc"
