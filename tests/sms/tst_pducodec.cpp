#include "sms/pducodec.h"

#include <QTest>

using namespace hy;

class TestPduCodec : public QObject {
    Q_OBJECT
private slots:
    void encodeSingle_data();
    void encodeSingle();
    void encodeLongParts_data();
    void encodeLongParts();
    void longPartsKeepSurrogatePairs();
    void tooManyPartsRefused();
    void phoneNumbers_data();
    void phoneNumbers();
    void prepareRefusesBadInput_data();
    void prepareRefusesBadInput();
    void decodePublicDelivers_data();
    void decodePublicDelivers();
    void decodeConcatenatedUcs2();
    void decodePublicSubmits_data();
    void decodePublicSubmits();
    void decodeConcatenatedSevenBit_data();
    void decodeConcatenatedSevenBit();
    void decodeEightBitData();
    void decodeStatusReports_data();
    void decodeStatusReports();
    void kindIsTakenFromMessageType();
    void malformedPdusAreErrors_data();
    void malformedPdusAreErrors();
    void fieldHelpers();
    void encodedPduDecodesBack();
};

void TestPduCodec::encodeSingle_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pdu");
    QTest::addColumn<int>("length");

    // "abc" to an 11-digit mobile number: 15 fixed octets and 6 of user data.
    QTest::newRow("ascii to mobile") << "13800138000"
                                     << "abc"
                                     << "0031000D91683108108300F00008FF06006100620063" << 21;
    QTest::newRow("chinese to mobile") << "13800138000" << QStringLiteral("你好") << "0031000D91683108108300F00008FF044F60597D" << 19;
    QTest::newRow("international form of the same number")
        << "+8613800138000" << QStringLiteral("你好") << "0031000D91683108108300F00008FF044F60597D" << 19;
    QTest::newRow("other 11-digit mobile") << "15912345678"
                                           << "A"
                                           << "0031000D91685119325476F80008FF020041" << 17;
    // Numbers that are not Chinese mobiles keep their own length and type.
    QTest::newRow("service number") << "10086"
                                    << "abc"
                                    << "00310005810180F60008FF06006100620063" << 17;
    QTest::newRow("landline with area code") << "075512345678"
                                             << "abc"
                                             << "0031000C817055214365870008FF06006100620063" << 20;
    QTest::newRow("foreign international") << "+85291234567"
                                           << "abc"
                                           << "0031000B915892214365F70008FF06006100620063" << 20;
}

void TestPduCodec::encodeSingle()
{
    QFETCH(QString, phone);
    QFETCH(QString, text);
    QFETCH(QString, pdu);
    QFETCH(int, length);

    QString error;
    const auto parts = PrepareSms(phone, text, 0x5A, &error);
    QVERIFY2(parts, qPrintable(error));
    QCOMPARE(parts->size(), 1);
    QCOMPARE(QString::fromLatin1(parts->first().pdu), pdu);
    QCOMPARE(parts->first().tpduLength, length);
}

void TestPduCodec::encodeLongParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sizes");

    const QString zhong = QStringLiteral("中");
    QTest::newRow("70 chinese: one message") << zhong.repeated(70) << QList<int>{70};
    QTest::newRow("71 chinese: 67 + 4") << zhong.repeated(71) << QList<int>{67, 4};
    QTest::newRow("71 ascii: 67 + 4") << QString(71, u'a') << QList<int>{67, 4};
    QTest::newRow("134: two full parts") << zhong.repeated(134) << QList<int>{67, 67};
    QTest::newRow("135: three parts") << zhong.repeated(135) << QList<int>{67, 67, 1};
    QList<int> eleven(10, 67);
    eleven << 1;
    QTest::newRow("671: eleven parts") << QString(671, u'x') << eleven;
}

void TestPduCodec::encodeLongParts()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, sizes);

    const auto parts = PrepareSms(QStringLiteral("13800138000"), text, 0x5A);
    QVERIFY(parts);
    QCOMPARE(parts->size(), sizes.size());
    QString joined;
    for (qsizetype i = 0; i < parts->size(); ++i) {
        const QString pdu = QString::fromLatin1(parts->at(i).pdu);
        const int units = sizes[i];
        if (sizes.size() == 1) {
            QVERIFY(pdu.startsWith(QLatin1String("0031000D91683108108300F00008FF")));
            QCOMPARE(pdu.mid(30, 2).toInt(nullptr, 16), units * 2);
            joined += Ucs2HexToText(pdu.mid(32));
        } else {
            // First octet 71 (user-data header), header 05 00 03, one reference, count and number in hex.
            const QString header = QStringLiteral("050003") + QStringLiteral("5A")
                                   + QStringLiteral("%1").arg(sizes.size(), 2, 16, QLatin1Char('0')).toUpper()
                                   + QStringLiteral("%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper();
            QCOMPARE(pdu.left(30), QStringLiteral("0071000D91683108108300F00008FF"));
            QCOMPARE(pdu.mid(30, 2).toInt(nullptr, 16), 6 + units * 2);
            QCOMPARE(pdu.mid(32, 12), header);
            joined += Ucs2HexToText(pdu.mid(44));
        }
        QCOMPARE(parts->at(i).tpduLength, pdu.size() / 2 - 1);
    }
    QCOMPARE(joined, text);
}

void TestPduCodec::longPartsKeepSurrogatePairs()
{
    // A character outside the BMP at units 67-68 does not fit the first part: it ends one unit early.
    const QString face = QString::fromUcs4(U"\U0001F600");
    const QString text = QString(66, u'a') + face + QString(10, u'b');
    QCOMPARE(SmsCharCount(text), 78);
    const QStringList pieces = SplitSmsText(text);
    QCOMPARE(pieces.size(), 2);
    QCOMPARE(pieces[0], QString(66, u'a'));
    QCOMPARE(pieces[1], face + QString(10, u'b'));
    QCOMPARE(PartEnd(text, 0), 66);

    const auto parts = PrepareSms(QStringLiteral("13800138000"), text, 1);
    QVERIFY(parts);
    QVERIFY(parts->at(1).pdu.contains("D83DDE00"));

    // 70 units with a pair at the end still go as one message.
    QCOMPARE(SplitSmsText(QString(68, u'a') + face).size(), 1);
}

void TestPduCodec::tooManyPartsRefused()
{
    // 255 parts is the most the header can number; one unit more is refused, 5000 characters are fine.
    QCOMPARE(EncodeSubmit(*ParsePhoneNumber(u"13800138000"), QString(255 * 67, u'x'), 1).size(), 255);
    QString error;
    QVERIFY(!PrepareSms(QStringLiteral("13800138000"), QString(255 * 67 + 1, u'x'), 1, &error));
    QVERIFY(error.contains(QStringLiteral("过长")));
    const auto parts = PrepareSms(QStringLiteral("13800138000"), QString(5000, u'x'), 1);
    QVERIFY(parts);
    QCOMPARE(parts->size(), 75);
    QCOMPARE(parts->last().pdu.mid(32, 12), QByteArray("050003014B4B"));
}

void TestPduCodec::phoneNumbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("display");

    QTest::newRow("mobile") << "13800138000"
                            << "0D91683108108300F0"
                            << "13800138000";
    QTest::newRow("mobile with +86") << "+8613800138000"
                                     << "0D91683108108300F0"
                                     << "13800138000";
    QTest::newRow("service") << "10086"
                             << "05810180F6"
                             << "10086";
    QTest::newRow("10 digits stay national") << "1380013800"
                                             << "0A813108108300"
                                             << "1380013800";
    QTest::newRow("12 digits starting with 1") << "138001380001"
                                               << "0C81310810830010"
                                               << "138001380001";
    QTest::newRow("foreign") << "+46708251358"
                             << "0B916407281553F8"
                             << "+46708251358";
    QTest::newRow("chinese landline, international") << "+8675512345678"
                                                     << "0D91685715325476F8"
                                                     << "+8675512345678";
    QTest::newRow("twenty digits") << "12345678901234567890"
                                   << "148121436587092143658709"
                                   << "12345678901234567890";
}

void TestPduCodec::phoneNumbers()
{
    QFETCH(QString, number);
    QFETCH(QString, field);
    QFETCH(QString, display);

    QString error;
    const auto address = ParsePhoneNumber(number, &error);
    QVERIFY2(address, qPrintable(error));
    QCOMPARE(EncodeAddress(*address), field);
    QCOMPARE(address->display(), display);
}

void TestPduCodec::prepareRefusesBadInput_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QString digitsOnly = QStringLiteral("电话号码只能由数字组成，开头可加一个“+”号");
    QTest::newRow("letters") << "1380013800a"
                             << "hi" << digitsOnly;
    QTest::newRow("blank inside") << "138 0013 8000"
                                  << "hi" << digitsOnly;
    QTest::newRow("trailing blank") << "13800138000 "
                                    << "hi" << digitsOnly;
    QTest::newRow("two plus signs") << "++8613800138000"
                                    << "hi" << digitsOnly;
    QTest::newRow("plus alone") << "+"
                                << "hi" << digitsOnly;
    QTest::newRow("plus inside") << "138+00138000"
                                 << "hi" << digitsOnly;
    QTest::newRow("command smuggled") << "13800138000\rAT+CMGD=1"
                                      << "hi" << digitsOnly;
    QTest::newRow("hex letters") << "1380013800F"
                                 << "hi" << digitsOnly;
    QTest::newRow("full-width digits") << QStringLiteral("１３８００１３８０００") << "hi" << digitsOnly;
    QTest::newRow("empty number") << ""
                                  << "hi" << QStringLiteral("电话号码不能为空");
    QTest::newRow("21 digits") << QString(21, u'1') << "hi" << QStringLiteral("电话号码过长");
    QTest::newRow("empty text") << "13800138000"
                                << "" << QStringLiteral("短信内容不能为空");
}

void TestPduCodec::prepareRefusesBadInput()
{
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(QString, error);

    QString why;
    QVERIFY(!PrepareSms(number, text, 1, &why));
    QCOMPARE(why, error);
}

void TestPduCodec::decodePublicDelivers_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QString>("center");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("timeZone");
    QTest::addColumn<QString>("text");

    // The classic tutorial example: 7-bit "hellohello", sender of type C8, centre of 11 digits.
    QTest::newRow("hellohello") << QByteArray("07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37") << "+27381000015"
                                << "27838890001"
                                << "99/03/29 15:16:59" << 8 << "hellohello";
    QTest::newRow("how are you") << QByteArray("07911326040000F0040B911346610089F60000208062917314480CC8F71D14969741F977FD07") << "+31624000000"
                                 << "+31641600986"
                                 << "02/08/26 19:37:41" << -4 << "How are you?";
    QTest::newRow("alphanumeric sender") << QByteArray("0791447758100650040DD0F334FC1CA6970100008080312170224008D4F29CDE0EA7D9") << "+447785016005"
                                         << "sipgate"
                                         << "08/08/13 12:07:22" << 4 << "Testmail";
    // Chinese centre and mobile sender, UCS2.
    QTest::newRow("ucs2 chinese") << QByteArray("0891683108200505F0240D91683129413485F700086080404123510004963F62C9") << "13800250500"
                                  << "13921443587"
                                  << "06/08/04 14:32:15" << 0 << QStringLiteral("阿拉");
    // 7-bit through the GSM alphabet: "@" and "_" are not the codes 0 and 17.
    QTest::newRow("7-bit gsm alphabet") << QByteArray("0891683108200505F0240D91683185157052F7000081300331855523392A331DAE7BBDAC65747ACC2EEBAC65747A"
                                                      "CC2E8F5400194CE68AC1642E580EE68AD96C3A59EC454D6A83112315EA12A7DD23")
                                        << "13800250500"
                                        << "13585107257"
                                        << "18/03/30 13:58:55" << 32 << "*ftp://Vehicle:Vehicle#*@202.102.090.166:21/TIZA_FTP.bin#";
}

void TestPduCodec::decodePublicDelivers()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QString, center);
    QFETCH(QString, phone);
    QFETCH(QString, time);
    QFETCH(int, timeZone);
    QFETCH(QString, text);

    QString error;
    const auto sms = DecodeDeliver(pdu, &error);
    QVERIFY2(sms, qPrintable(error));
    QCOMPARE(sms->kind, SmsKind::Deliver);
    QCOMPARE(sms->center.display(), center);
    QCOMPARE(sms->address.display(), phone);
    QCOMPARE(sms->time, time);
    QCOMPARE(sms->timeZone, timeZone);
    QCOMPARE(sms->text, text);
    QVERIFY(!sms->concat.present());
}

void TestPduCodec::decodeConcatenatedUcs2()
{
    // Three parts of a Russian UCS2 text from a public test suite; a 3-octet centre field and DCS 0x19.
    const QByteArray part1 = "038121F340048155550119906041001222048C0500031E0301041804420430043A002C002004100"
                             "43B0435043A04410430043D04340440002000200441043B044304480430043B00200437043"
                             "000200434043204350440044C044E0020002004380020002004320441043500200431043E0"
                             "43B044C044804350020043F0440043504380441043F043E043B043D044F043B0441044F002"
                             "000200433043D0435";
    const QByteArray part3 = "038121F340048155550119906041001222044A0500031E0303043C043D043004420443002C00200"
                             "43F043E043704300431044B0432000A0434043004360435002C002004470442043E0020002"
                             "00431044B043B0020043D04300433002E";
    QString error;
    const auto first = DecodeDeliver(part1, &error);
    QVERIFY2(first, qPrintable(error));
    QCOMPARE(first->center.value, QStringLiteral("123"));
    QCOMPARE(first->address.display(), QStringLiteral("5555"));
    QCOMPARE(first->alphabet, SmsAlphabet::Ucs2);
    QCOMPARE(first->concat.reference, 0x1E);
    QCOMPARE(first->concat.total, 3);
    QCOMPARE(first->concat.sequence, 1);
    QVERIFY(!first->concat.sixteenBit);
    QCOMPARE(first->text.size(), 67);
    QVERIFY(first->text.startsWith(QStringLiteral("Итак, Александр")));

    const auto third = DecodeDeliver(part3, &error);
    QVERIFY2(third, qPrintable(error));
    QCOMPARE(third->concat.sequence, 3);
    QVERIFY(third->text.endsWith(QStringLiteral("был наг.")));
}

void TestPduCodec::decodePublicSubmits_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("text");

    // Stored outgoing messages from public tutorials and test suites.
    QTest::newRow("hellohello") << QByteArray("0011000B916407281553F80000AA0AE8329BFD4697D9EC37") << "+46708251358"
                                << "hellohello";
    QTest::newRow("33 septets") << QByteArray("07915892000000F001000B915892214365F7000021493A283D0795C3F33C88FE06CDCB6E32885EC6D341EDF27C1E3E97"
                                              "E72E")
                                << "+85291234567"
                                << "It is easy to send text messages.";
    QTest::newRow("13-digit centre") << QByteArray("079153485002020911000C915348870420140000A71154747A0E4ACF41F4F29C9E769F4121") << "+358478400241"
                                     << "This is testing !";
    // Extension table: form feed, ^ { } \ [ ~ ] | and the euro sign (a plain blank in between).
    QTest::newRow("extension table") << QByteArray("0001000B915310101010100000151BC58602DAA036A9CD6BC3DBF436BE0D705306") << "+35010101010"
                                     << QStringLiteral("\f^ {}\\[~]|€");
    // EMS examples: 7-bit text after headers of 27 and 36 octets (1 and 6 fill bits).
    QTest::newRow("one fill bit") << QByteArray("0041000B915121551532F40000631A0A031906200A032104100A032705040A032E05080A043807002B8ACD29A85D9ECF"
                                                "C3E7F21C340EBB41E3B79B1E4EBB41697A989D1EB340E2379BCC02B1C3F27399059AB7C36C3628EC2683C66FF65B5E26"
                                                "83E8653C1D")
                                  << "+15125551234"
                                  << "EMS messages can contain italic, bold, large, small and colored text";
    QTest::newRow("six fill bits") << QByteArray("079194712272303351030B915121340195F60000FF80230A030F07230A031806130A031E0A430A032E0D830A033D1402"
                                                 "0A035104F60A0355010600159D9E83D2735018442FCFE98A243DCC4E97C92C90F8CD26B3407537B92C67A7DD65320B14"
                                                 "76934173BA3CBD2ED3D1F277FD8C76299CEF3B280C92A7CF683A28CC4E9FDD6532E8FE96935D")
                                   << "+15124310596"
                                   << "This is a test\nItalied, bold, underlined, and strikethrough.\nNow a right aligned word.";
}

void TestPduCodec::decodePublicSubmits()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QString, phone);
    QFETCH(QString, text);

    QString error;
    const auto sms = DecodePdu(pdu, &error);
    QVERIFY2(sms, qPrintable(error));
    QCOMPARE(sms->kind, SmsKind::Submit);
    QCOMPARE(sms->address.display(), phone);
    QCOMPARE(sms->text, text);
}

void TestPduCodec::decodeConcatenatedSevenBit_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<bool>("sixteenBit");
    QTest::addColumn<int>("reference");

    // "Hi" as part 1 of 2 after a 6-octet header (8-bit reference, 1 fill bit) and as part 2 of 3 after a
    // 7-octet header (16-bit reference, no fill bits).
    QTest::newRow("8-bit reference") << QByteArray("004004815555000099010100000000090500032A02019069") << false << 0x2A;
    QTest::newRow("16-bit reference") << QByteArray("0040048155550000990101000000000A060804ABCD0302C834") << true << 0xABCD;
}

void TestPduCodec::decodeConcatenatedSevenBit()
{
    QFETCH(QByteArray, pdu);
    QFETCH(bool, sixteenBit);
    QFETCH(int, reference);

    QString error;
    const auto sms = DecodeDeliver(pdu, &error);
    QVERIFY2(sms, qPrintable(error));
    QCOMPARE(sms->concat.sixteenBit, sixteenBit);
    QCOMPARE(sms->concat.reference, reference);
    QVERIFY(sms->concat.sequence >= 1 && sms->concat.sequence <= sms->concat.total);
    QCOMPARE(sms->text, QStringLiteral("Hi"));
}

void TestPduCodec::decodeEightBitData()
{
    // DCS 0xF4: class 0 group with 8-bit data; the octets come through unchanged.
    const QByteArray pdu = "00040481555500F499010100000000030041FF";
    QString error;
    const auto sms = DecodeDeliver(pdu, &error);
    QVERIFY2(sms, qPrintable(error));
    QCOMPARE(sms->alphabet, SmsAlphabet::Data8);
    QCOMPARE(sms->data, QByteArray::fromHex("0041FF"));
    QCOMPARE(sms->text.size(), 3);
}

void TestPduCodec::decodeStatusReports_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("discharge");
    QTest::addColumn<int>("status");

    // Public test-suite reports (no centre field), then a Chinese one whose two time stamps differ.
    QTest::newRow("international recipient") << QByteArray("0006040D91945152991136F00160124130340A0160124130940A00") << "+4915259911630" << 4
                                             << "10-06-21 14:03:43"
                                             << "10-06-21 14:03:49" << 0;
    QTest::newRow("national recipient") << QByteArray("000606098121436587F9019012413064A0019012413045A000") << "123456789" << 6 << "10-09-21 14:03:46"
                                        << "10-09-21 14:03:54" << 0;
    QTest::newRow("chinese mobile") << QByteArray("0891683108200505F0061A0D91683108108300F0521011410523005210114105630000") << "13800138000" << 0x1A
                                    << "25-01-11 14:50:32"
                                    << "25-01-11 14:50:36" << 0;
    QTest::newRow("not delivered") << QByteArray("0891683108200505F0061A0D91683108108300F0521011410523005210114105630045") << "13800138000" << 0x1A
                                   << "25-01-11 14:50:32"
                                   << "25-01-11 14:50:36" << 0x45;
}

void TestPduCodec::decodeStatusReports()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QString, phone);
    QFETCH(int, reference);
    QFETCH(QString, time);
    QFETCH(QString, discharge);
    QFETCH(int, status);

    QString error;
    const auto report = DecodeStatusReport(pdu, &error);
    QVERIFY2(report, qPrintable(error));
    QCOMPARE(report->kind, SmsKind::StatusReport);
    QCOMPARE(report->address.display(), phone);
    QCOMPARE(report->messageReference, reference);
    QCOMPARE(report->time, time);
    QCOMPARE(report->dischargeTime, discharge);
    QCOMPARE(report->status, status);
    QCOMPARE(report->delivered(), status < 0x20);
}

void TestPduCodec::kindIsTakenFromMessageType()
{
    const QByteArray report = "0891683108200505F0061A0D91683108108300F0521011410523005210114105630000";
    const QByteArray deliver = "0891683108200505F0240D91683129413485F700086080404123510004963F62C9";
    const QByteArray submit = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";
    QString error;
    QVERIFY(!DecodeDeliver(report, &error));
    QCOMPARE(error, QStringLiteral("不是接收到的短信"));
    QVERIFY(!DecodeStatusReport(deliver, &error));
    QCOMPARE(error, QStringLiteral("不是状态报告"));
    const auto sms = DecodePdu(submit);
    QVERIFY(sms);
    QCOMPARE(sms->kind, SmsKind::Submit);
    QCOMPARE(sms->address.display(), QStringLiteral("+46708251358"));
    QCOMPARE(sms->validityPeriod, 0xAA);
    QCOMPARE(sms->text, QStringLiteral("hellohello"));
}

void TestPduCodec::malformedPdusAreErrors_data()
{
    QTest::addColumn<QByteArray>("pdu");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("odd length") << QByteArray("0891683");
    QTest::newRow("not hex") << QByteArray("0891683108200505F0240D9168312941348ZF7");
    QTest::newRow("centre longer than the pdu") << QByteArray("0B91683108");
    QTest::newRow("centre field too long") << QByteArray("0C91683108200505F0683108200505F0");
    QTest::newRow("cut after first octet") << QByteArray("0004");
    QTest::newRow("address too long") << QByteArray("0004159168310820050500000000000000000000");
    QTest::newRow("time stamp cut") << QByteArray("00040481555500009901");
    QTest::newRow("user data shorter than its length") << QByteArray("0891683108200505F0240D91683129413485F700086080404123510008963F62C9");
    QTest::newRow("seven-bit data shorter than its length") << QByteArray("0004048155550000990101000000000AE832");
    QTest::newRow("header longer than the user data") << QByteArray("0044048155550008990101000000000409000300");
    QTest::newRow("header element overruns") << QByteArray("004404815555000899010100000000040300050041");
    QTest::newRow("compressed text") << QByteArray("0004048155550020990101000000000141");
    QTest::newRow("reserved message type") << QByteArray("0003048155550000990101000000000141");
    QTest::newRow("report cut before status") << QByteArray("0006040D91945152991136F00160124130340A0160124130940A");
}

void TestPduCodec::malformedPdusAreErrors()
{
    QFETCH(QByteArray, pdu);
    QString error;
    QVERIFY(!DecodePdu(pdu, &error));
    QVERIFY(!error.isEmpty());
}

void TestPduCodec::fieldHelpers()
{
    QCOMPARE(SwapDigitPairs(u"13800138000F"), QStringLiteral("3108108300F0"));
    QCOMPARE(SwapDigitPairs(u"12345"), QStringLiteral("21435"));
    QCOMPARE(TextToUcs2Hex(u"a中"), QStringLiteral("00614E2D"));
    QCOMPARE(Ucs2HexToText(u"0061 4E2D"), QStringLiteral("a中"));
    QCOMPARE(Ucs2HexToText(u"00614E2"), QString());  // not a multiple of four
    QCOMPARE(Ucs2HexToText(u"0061XE2D"), QString()); // not hex
    QCOMPARE(HexToBytes("00ff7A"), std::optional<QByteArray>(QByteArray::fromHex("00FF7A")));
    QVERIFY(!HexToBytes("0G"));
    QVERIFY(!HexToBytes("123"));
    // Eight septets in seven octets; the last septet of a full octet is not made up when absent.
    QCOMPARE(Unpack7Bit(QByteArray::fromHex("E8329BFD4697D9EC37"), 10), QStringLiteral("hellohello"));
    QCOMPARE(Unpack7Bit(QByteArray::fromHex("E8329BFD4697D9EC37"), 20), QStringLiteral("hellohello"));
    QCOMPARE(Unpack7Bit(QByteArray::fromHex("00"), 1), QStringLiteral("@"));
    const QString ref = RandomReference();
    QCOMPARE(ref.size(), 2);
    bool ok = false;
    ref.toInt(&ok, 16);
    QVERIFY(ok);
    QCOMPARE(ref, ref.toUpper());
}

void TestPduCodec::encodedPduDecodesBack()
{
    // What we send is a well-formed SUBMIT: an independent reading of every field gives it back.
    const QString text = QStringLiteral("会员您好，本店周末八折，欢迎光临！") + QString::fromUcs4(U"\U0001F600");
    const auto parts = PrepareSms(QStringLiteral("13912345678"), text.repeated(4), 0x33);
    QVERIFY(parts);
    QCOMPARE(parts->size(), 2);
    QString joined;
    for (qsizetype i = 0; i < parts->size(); ++i) {
        const auto sms = DecodePdu(parts->at(i).pdu);
        QVERIFY(sms);
        QCOMPARE(sms->kind, SmsKind::Submit);
        QVERIFY(sms->statusReport);
        QCOMPARE(sms->address.type, quint8(0x91));
        QCOMPARE(sms->address.display(), QStringLiteral("13912345678"));
        QCOMPARE(sms->validityPeriod, 0xFF);
        QCOMPARE(sms->concat.reference, 0x33);
        QCOMPARE(sms->concat.total, 2);
        QCOMPARE(sms->concat.sequence, int(i + 1));
        joined += sms->text;
    }
    QCOMPARE(joined, text.repeated(4));
}

QTEST_GUILESS_MAIN(TestPduCodec)
#include "tst_pducodec.moc"
