/*
 * Tests of IniStore, which reads and writes a file of sections holding key=value lines. Reads
 * match section and key names in any letter case, skip malformed lines and fall back to the
 * caller's default. Writes rewrite the file, keeping the other sections and their order, and
 * create a missing file. A failed write returns false and sets lastError, leaving the old bytes in
 * place. Each test writes its own sys.ini into a temporary directory owned by the test object.
 */
#include "core/inistore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using hy::IniStore;

class TestIniStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const QByteArray &content)
    {
        const QString p = m_dir.filePath(QStringLiteral("sys.ini"));
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        return p;
    }

private slots:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("def");
        QTest::addColumn<int>("expected");
        // Names match in any letter case: section "Option" and key "jifenfangshi" are found as
        // "option" and "JiFenFangShi".
        QTest::newRow("other letter case") << QByteArray("[Option]\njifenfangshi=2\n") << "option"
                                           << "JiFenFangShi" << 0 << 2;
        QTest::newRow("letters give default") << QByteArray("[option]\nJiFenFangShi=abc\n") << "option"
                                              << "JiFenFangShi" << 0 << 0;
        // Both hex forms are read: 0x1F and $1F each give 31.
        QTest::newRow("hex 0x") << QByteArray("[a]\nb=0x1F\n") << "a"
                                << "b" << 0 << 31;
        QTest::newRow("hex dollar") << QByteArray("[a]\nb=$1F\n") << "a"
                                    << "b" << 0 << 31;
        QTest::newRow("negative") << QByteArray("[a]\nb=-2\n") << "a"
                                  << "b" << 0 << -2;
        QTest::newRow("missing key") << QByteArray("[a]\nc=1\n") << "a"
                                     << "b" << 7 << 7;
        // "garbage", "=x", "[a" without its closing bracket and "noequals" are all skipped; b=5
        // under the real [a] is still found.
        QTest::newRow("garbage lines") << QByteArray("garbage\n=x\n[a\n[a]\nnoequals\nb=5\n") << "a"
                                       << "b" << 0 << 5;
        // CRLF endings are stripped, so "9\r" reads as 9.
        QTest::newRow("crlf") << QByteArray("[a]\r\nb=9\r\n") << "a"
                              << "b" << 0 << 9;
        // A null QByteArray, unlike an empty one, makes reads() point at none.ini, which is never
        // created, so the default comes back.
        QTest::newRow("missing file") << QByteArray() << "a"
                                      << "b" << 3 << 3;
    }
    void reads()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(int, def);
        QFETCH(int, expected);
        const QString p = content.isNull() ? m_dir.filePath(QStringLiteral("none.ini")) : write(content);
        IniStore s(p);
        QCOMPARE(s.readInteger(section, key, def), expected);
    }

    // Blanks around "=" belong to no value; blanks inside a value stay.
    void textValuesLoseTheBlanksAroundTheirEqualsSign_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks around =") << QByteArray("pos_setting = POS58 Printer") << "POS58 Printer";
        QTest::newRow("tabs and trailing blanks") << QByteArray("pos_setting=\t POS58 Printer  \t") << "POS58 Printer";
        QTest::newRow("inner blanks kept") << QByteArray("pos_setting=a  b") << "a  b";
        // A key present with only blanks reads as an empty string, not the default "none", so an
        // empty value differs from a missing key.
        QTest::newRow("only blanks") << QByteArray("pos_setting=   ") << "";
    }
    void textValuesLoseTheBlanksAroundTheirEqualsSign()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        IniStore s(write("[option]\r\n" + line + "\r\n"));
        QCOMPARE(s.readString(QStringLiteral("option"), QStringLiteral("pos_setting"), QStringLiteral("none")), expected);
    }

    void booleansAndDefaults()
    {
        IniStore s(write("[x]\non=1\noff=0\nword=yes\n"));
        QCOMPARE(s.readBool("x", "on", false), true);
        QCOMPARE(s.readBool("x", "off", true), false);
        // "yes" is not a number, so readBool returns whatever default the call passes, as the next
        // line shows with false.
        QCOMPARE(s.readBool("x", "word", true), true); // not a number: the call site's default
        QCOMPARE(s.readBool("x", "word", false), false);
        // Letter case is ignored in readString too, for both section and key.
        QCOMPARE(s.readString("X", "ON"), QStringLiteral("1"));
        QCOMPARE(s.readString("x", "none", QStringLiteral("默认")), QStringLiteral("默认"));
    }

    void writeKeepsTheRestAndCreatesNothingOnRead()
    {
        const QString p = write("[b]\nk=v\n[a]\nx=1\n");
        IniStore s(p);
        s.readString("a", "never");
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        // Reading a missing key must not write it into the file.
        QVERIFY(!f.readAll().contains("never"));
        f.close();
        QVERIFY(s.writeBool("A", "flag", true));
        QVERIFY(s.writeString("新节", "键", QStringLiteral("值")));
        IniStore again(p);
        QCOMPARE(again.readString("b", "k"), QStringLiteral("v"));
        QCOMPARE(again.readString("a", "x"), QStringLiteral("1"));
        // writeBool stores true as "1", into the existing section "a" although the call named "A".
        QCOMPARE(again.readString("a", "FLAG"), QStringLiteral("1"));
        QCOMPARE(again.readString("新节", "键"), QStringLiteral("值"));
        // Existing sections keep their order, and a new one is appended after them.
        QCOMPARE(again.sections(), QStringList({"b", "a", "新节"}));
    }

    void writeToMissingFileCreatesIt()
    {
        const QString p = m_dir.filePath(QStringLiteral("fresh.ini"));
        IniStore s(p);
        QVERIFY(s.writeInteger("s", "n", 4));
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("fresh.ini"))));
    }

    void failedWriteIsReportedAndOldFileIntact()
    {
        const QString p = write("[a]\nx=1\n");
        // The path lies in a folder that does not exist, so the write must fail; the file at p
        // must not change.
        IniStore s(m_dir.filePath(QStringLiteral("nofolder/sys.ini")));
        QVERIFY(!s.writeString("a", "x", "2"));
        IniStore ok(p);
        QCOMPARE(ok.readString("a", "x"), QStringLiteral("1"));
    }

    // A full disk while the file is rewritten (here a file-size limit below the new file's size): the old
    // file stays byte for byte, and the write says it failed.
    void fullDiskKeepsTheOldFile()
    {
        // With a 150-byte file-size limit, the 200-character value makes the rewritten file too
        // large, while the old file is never written to.
        QByteArray old = "[databaseinfo]\r\npathinfo=postgresql://hy@localhost:5432/shop\r\n\r\n[IC_setting]\r\nmm=010203\r\n\r\n";
        const QString p = write(old);
        IniStore s(p);
        QCOMPARE(s.readString("IC_setting", "mm"), QStringLiteral("010203"));
        struct rlimit before {};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        // By default SIGXFSZ ends the process when a write passes RLIMIT_FSIZE; ignoring it makes
        // the write fail with an error instead.
        sigaction(SIGXFSZ, &ignore, &previous);
        struct rlimit small = before;
        small.rlim_cur = 150;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
            // The signal handler is restored before skipping, so later tests run with the default
            // action.
            sigaction(SIGXFSZ, &previous, nullptr);
            QSKIP("this runner cannot limit the file size");
        }
        const bool written = s.writeString("打印", "打印份数", QString(200, u'1'));
        // Limit and handler are restored right after the write and before any check, since a
        // failing QVERIFY returns early and would otherwise leave the limit in place.
        setrlimit(RLIMIT_FSIZE, &before);
        sigaction(SIGXFSZ, &previous, nullptr);
        QVERIFY(!written);
        QVERIFY(!s.lastError().isEmpty());
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        // A leftover file whose name starts with "sys.ini." would mean a temporary from the failed
        // rewrite was left behind.
        QVERIFY(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("sys.ini.")).isEmpty()); // no temporary left
    }

    // A pasted two-line text never becomes keys or sections of its own.
    void valuesAreSingleLine_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("line feed") << QStringLiteral("分店\n[databaseinfo]\npathinfo=gone.db");
        QTest::newRow("carriage return") << QStringLiteral("分店\r[databaseinfo]\rpathinfo=gone.db");
        // Line feed, carriage return and NUL are each tested, in both writeString and
        // replaceSection.
        QTest::newRow("nul") << QStringLiteral("分店") + QChar(0) + QStringLiteral("x");
    }
    void valuesAreSingleLine()
    {
        QFETCH(QString, value);
        const QByteArray old = "[databaseinfo]\r\npathinfo=shop.db\r\n\r\n";
        const QString p = write(old);
        IniStore s(p);
        QVERIFY(!s.writeString("dianbie", "dianbie", value));
        QVERIFY(!s.replaceSection("dianbie", {{"dianbie", value}}));
        QCOMPARE(IniStore(p).readString("databaseinfo", "pathinfo"), QStringLiteral("shop.db"));
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Both refused writes leave the file byte for byte as before.
        QCOMPARE(f.readAll(), old);
        // A value with a space is still accepted, so only line breaks and NUL are refused, not
        // blanks.
        QVERIFY(s.writeString("dianbie", "dianbie", QStringLiteral("分店 一")));
        QCOMPARE(IniStore(p).readString("dianbie", "dianbie"), QStringLiteral("分店 一"));
    }
};

// No application object is created; the tests need only files and value types.
QTEST_APPLESS_MAIN(TestIniStore)
#include "tst_inistore.moc"
