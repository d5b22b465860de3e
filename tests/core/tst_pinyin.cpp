#include "core/pinyin.h"

#include <QtTest>

using hy::PinyinKind;

class TestPinyin : public QObject {
    Q_OBJECT
private slots:
    void initials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PinyinKind>("kind");
        QTest::addColumn<QString>("initials");
        const auto name = PinyinKind::Name;
        const auto plain = PinyinKind::Plain;

        // Surnames read as surnames, whatever the character's everyday reading.
        QTest::newRow("曾 zeng") << "曾小明" << name << "zxm";
        QTest::newRow("单 shan") << "单雄信" << name << "sxx";
        QTest::newRow("解 xie") << "解晓东" << name << "xxd";
        QTest::newRow("区 ou") << "区志强" << name << "ozq";
        QTest::newRow("仇 qiu") << "仇英" << name << "qy";
        QTest::newRow("朴 piao") << "朴槿惠" << name << "pjh";
        QTest::newRow("查 zha") << "查良镛" << name << "zly";
        QTest::newRow("乐 yue") << "乐嘉" << name << "yj";
        QTest::newRow("覃 qin") << "覃海洋" << name << "qhy";
        QTest::newRow("翟 zhai") << "翟志刚" << name << "zzg";
        QTest::newRow("召 shao") << "召小军" << name << "sxj";
        QTest::newRow("重 chong") << "重小红" << name << "cxh";
        QTest::newRow("尉迟 yu chi") << "尉迟恭" << name << "ycg";
        QTest::newRow("万俟 mo qi") << "万俟卨" << name << "mqx";
        QTest::newRow("长孙 zhang sun") << "长孙无忌" << name << "zswj";
        QTest::newRow("欧阳") << "欧阳娜娜" << name << "oynn";
        QTest::newRow("surname alone") << "乐" << name << "y";
        QTest::newRow("blanks around") << "  曾小明 " << name << "zxm";
        QTest::newRow("latin given name") << "曾Tony" << name << "ztony";
        // Given names read in context; other surnames by their usual reading.
        QTest::newRow("given name phrase 长发") << "张长发" << name << "zcf";
        QTest::newRow("given name phrase 重阳") << "李重阳" << name << "lcy";
        QTest::newRow("given name alone 行") << "王行" << name << "wx";

        // The same texts as plain text: no surname reading.
        QTest::newRow("plain 曾") << "曾小明" << plain << "cxm";
        QTest::newRow("plain 单") << "单雄信" << plain << "dxx";
        QTest::newRow("plain 乐") << "乐" << plain << "l";

        // Products and categories: the phrase decides.
        QTest::newRow("长城 chang") << "长城葡萄酒" << plain << "ccptj";
        QTest::newRow("长大 zhang") << "长大" << plain << "zd";
        QTest::newRow("校长 zhang") << "校长" << plain << "xz";
        QTest::newRow("长发护理 chang") << "长发护理" << plain << "cfhl";
        QTest::newRow("长袖T恤") << "长袖T恤" << plain << "cxtx";
        QTest::newRow("重庆 chong") << "重庆火锅" << plain << "cqhg";
        QTest::newRow("重量 zhong") << "重量" << plain << "zl";
        QTest::newRow("银行 hang") << "银行卡" << plain << "yhk";
        QTest::newRow("行长 hang zhang") << "行长" << plain << "hz";
        QTest::newRow("自行车 xing") << "自行车" << plain << "zxc";
        QTest::newRow("音乐 yue") << "音乐盒" << plain << "yyh";
        QTest::newRow("可乐 le") << "百事可乐" << plain << "bskl";
        // 快乐 is read as a whole, so 乐工 (yue gong) does not take its 乐.
        QTest::newRow("longest phrase first") << "快乐工厂" << plain << "klgc";
        QTest::newRow("曾经 ceng") << "曾经" << plain << "cj";
        QTest::newRow("单车 dan") << "单车" << plain << "dc";
        QTest::newRow("解放 jie") << "解放鞋" << plain << "jfx";
        QTest::newRow("朴素 pu") << "朴素" << plain << "ps";
        QTest::newRow("调味 tiao") << "调味品" << plain << "twp";
        QTest::newRow("朝阳 chao") << "朝阳区" << plain << "cyq";

        // Letters and digits stay, lower-cased; the rest goes.
        QTest::newRow("latin and digits") << "iPhone 15 Pro" << plain << "iphone15pro";
        QTest::newRow("mixed") << "维C 100ml" << plain << "wc100ml";
        QTest::newRow("full-width") << "Ａ１bc-9號" << plain << "a1bc9h";
        QTest::newRow("punctuation only") << "，。！（）" << plain << "";
        QTest::newRow("empty") << "" << name << "";
    }
    void initials()
    {
        QFETCH(QString, text);
        QFETCH(PinyinKind, kind);
        QFETCH(QString, initials);
        QCOMPARE(hy::PinyinInitials(text, kind), initials);
    }

    void wordsAreTheDefault_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("asName");
        // Without a kind a text is a word: no surname reading, though its first character could be one.
        QTest::newRow("单价") << "单价"
                              << "dj"
                              << "sj";
        QTest::newRow("曾经") << "曾经"
                              << "cj"
                              << "zj";
        QTest::newRow("重量") << "重量"
                              << "zl"
                              << "cl";
        QTest::newRow("单车") << "单车"
                              << "dc"
                              << "sc";
    }
    void wordsAreTheDefault()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QFETCH(QString, asName);
        QCOMPARE(hy::PinyinInitials(text), plain);
        QCOMPARE(hy::PinyinInitials(text, PinyinKind::Name), asName);
    }

    void oneLetterPerCharacter()
    {
        // Every Chinese character gives exactly one letter, also inside phrases and surnames.
        const QString text = QStringLiteral("尉迟长城银行音乐快乐工厂重庆");
        QCOMPARE(hy::PinyinInitials(text).size(), text.size());
    }
};

QTEST_APPLESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
