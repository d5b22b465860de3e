#include "core/clock.h"
#include "core/inistore.h"
#include "core/smsqueue.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QtTest>

using namespace hy;

namespace {

struct QueuedRow {
    QString phone;
    QString info;
    QDateTime time;
    QString flag;
};

QList<QueuedRow> queued(Database &db)
{
    QList<QueuedRow> rows;
    Query q(db, QStringLiteral("SELECT shouji, info, riqi, flag FROM sendSMS ORDER BY id"));
    q.exec();
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), Database::dateTimeFromDb(q.value(2)), q.value(3).toString()});
    return rows;
}

const QString kTopUp = QStringLiteral("尊敬的[会员姓名]您本次充值[充值金额]元");

} // namespace

class TestSmsQueue : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Clock::setFixed({}); }

    void fill_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("expected");
        QTest::newRow("top-up example") << kTopUp << "尊敬的张三您本次充值100元";
        QTest::newRow("not a placeholder of the event") << "[未知][会员姓名]"
                                                        << "[未知]张三";
        QTest::newRow("blank inside is no placeholder") << "[会员 姓名]"
                                                        << "[会员 姓名]";
        QTest::newRow("twice filled twice") << "[会员姓名][会员姓名]"
                                            << "张三张三";
        QTest::newRow("letter case ignored") << "[Card]"
                                             << "123";
        QTest::newRow("nested bracket") << "[[会员姓名]]"
                                        << "[[会员姓名]]";
        QTest::newRow("empty template") << ""
                                        << "";
    }
    void fill()
    {
        QFETCH(QString, templ);
        QFETCH(QString, expected);
        const SmsValues values{{QStringLiteral("[会员姓名]"), QStringLiteral("张三")},
                               {QStringLiteral("[充值金额]"), smsMoneyText(Money::fromYuan(100))},
                               {QStringLiteral("[CARD]"), QStringLiteral("123")}};
        QCOMPARE(FillSmsTemplate(templ, values), expected);
    }

    // A value is never scanned again: a member named like a placeholder keeps the name, and the real
    // placeholder after it is still filled.
    void valueHoldingAPlaceholderIsNotFilledAgain()
    {
        const SmsValues values{{QStringLiteral("[会员姓名]"), QStringLiteral("[会员卡号]")}, {QStringLiteral("[会员卡号]"), QStringLiteral("123")}};
        QCOMPARE(FillSmsTemplate(QStringLiteral("[会员姓名]/[会员卡号]"), values), QStringLiteral("[会员卡号]/123"));
    }

    void valueTexts()
    {
        // Message amounts carry no trailing zeros, whichever message they are in.
        QCOMPARE(smsMoneyText(Money::fromYuan(100)), QStringLiteral("100"));
        QCOMPARE(smsMoneyText(*Money::parse(u"99.5")), QStringLiteral("99.5"));
        QCOMPARE(smsMoneyText(*Money::parse(u"99.05")), QStringLiteral("99.05"));
        QCOMPARE(smsMoneyText(*Money::parse(u"1234567.5")), QStringLiteral("1234567.5"));
        QCOMPARE(smsMoneyText(*Money::parse(u"0.1") + *Money::parse(u"0.2")), QStringLiteral("0.3"));
        QCOMPARE(smsMoneyText(Money()), QStringLiteral("0"));
        QCOMPARE(smsMoneyText(*Money::parse(u"-2.50")), QStringLiteral("-2.5"));
        QCOMPARE(smsMoneyText(*Money::parse(u"12.345")), QStringLiteral("12.35"));
        QCOMPARE(smsTimeText(QDateTime(QDate(2026, 1, 5), QTime(9, 7, 3))), QStringLiteral("2026-01-05 09:07:03"));
    }

    void queueSmsWritesOneUnsentRow()
    {
        test::TestDatabase t;
        const QDateTime now(QDate(2026, 1, 5), QTime(14, 30, 15));
        Clock::setFixed(now);
        QCOMPARE(QueueSms(t.db(), QStringLiteral(" 13800138000 "), QStringLiteral("您好")), SmsQueued::Queued);
        const auto rows = queued(t.db());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].phone, QStringLiteral("13800138000"));
        QCOMPARE(rows[0].info, QStringLiteral("您好"));
        QCOMPARE(rows[0].time, now);
        QCOMPARE(rows[0].flag, QStringLiteral("未发"));
    }

    void lengthLimit()
    {
        test::TestDatabase t;
        QCOMPARE(QueueSms(t.db(), QStringLiteral("138"), QString(kSmsInfoLength, u'字')), SmsQueued::Queued);
        QCOMPARE(QueueSms(t.db(), QStringLiteral("138"), QString(kSmsInfoLength + 1, u'字')), SmsQueued::TooLong);
        QCOMPARE(queued(t.db()).size(), 1);
        QCOMPARE(smsQueuedText(SmsQueued::TooLong), QStringLiteral("短信内容超过252个字，未加入发送队列"));
    }

    void eventSms_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("queued") << true << kTopUp << "138" << int(SmsQueued::Queued) << "尊敬的张三您本次充值100元";
        QTest::newRow("switch off") << false << kTopUp << "138" << int(SmsQueued::SwitchedOff) << "";
        QTest::newRow("no phone") << true << kTopUp << "" << int(SmsQueued::NoPhone) << "";
        QTest::newRow("blank phone") << true << kTopUp << "   " << int(SmsQueued::NoPhone) << "";
        QTest::newRow("empty template queues an empty text") << true << ""
                                                             << "138" << int(SmsQueued::Queued) << "";
        QTest::newRow("time from the clock") << true << "[时间]"
                                             << "138" << int(SmsQueued::Queued) << "2026-01-05 14:30:15";
        QTest::newRow("line break kept") << true << "第一行\n[会员姓名]"
                                         << "138" << int(SmsQueued::Queued) << "第一行\n张三";
    }
    void eventSms()
    {
        QFETCH(bool, on);
        QFETCH(QString, templ);
        QFETCH(QString, phone);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        test::TestDatabase t;
        Clock::setFixed(QDateTime(QDate(2026, 1, 5), QTime(14, 30, 15)));
        IniStore &settings = t.module().settings();
        SmsSettings s = SmsSettings::read(settings);
        s.message(SmsEvent::TopUp) = {on, templ};
        QVERIFY(s.write(settings));
        const SmsValues values{{QStringLiteral("[会员姓名]"), QStringLiteral("张三")},
                               {QStringLiteral("[充值金额]"), smsMoneyText(Money::fromYuan(100))}};
        QCOMPARE(int(QueueEventSms(t.db(), settings, SmsEvent::TopUp, phone, values)), outcome);
        const auto rows = queued(t.db());
        QCOMPARE(rows.size(), outcome == int(SmsQueued::Queued) ? 1 : 0);
        if (!rows.isEmpty())
            QCOMPARE(rows[0].info, message);
    }

    void settingsRoundTrip()
    {
        test::TestDatabase t;
        IniStore &settings = t.module().settings();
        QVERIFY(settings.writeString(QStringLiteral("SMSInfo"), QStringLiteral("ydinfo"), QStringLiteral("预订[会员姓名]")));
        QVERIFY(settings.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("yd"), true));
        SmsSettings s = SmsSettings::read(settings);
        QVERIFY(!s.message(SmsEvent::Sale).enabled);
        QCOMPARE(s.message(SmsEvent::Sale).text, QString());
        QCOMPARE(s.lowUsesThreshold, 0);
        s.message(SmsEvent::Sale) = {true, QStringLiteral("消费[消费金额]\n余额 C:\\[会员余额]")};
        s.message(SmsEvent::CountedConsumed) = {true, QStringLiteral("剩[剩余次数]次")};
        s.message(SmsEvent::LowUses).enabled = true;
        s.lowUsesThreshold = 3;
        QVERIFY(s.write(settings));
        IniStore reread(settings.path()); // as the next start reads the file
        const SmsSettings back = SmsSettings::read(reread);
        QVERIFY(back.message(SmsEvent::Sale).enabled);
        QCOMPARE(back.message(SmsEvent::Sale).text, QStringLiteral("消费[消费金额]\n余额 C:\\[会员余额]"));
        QCOMPARE(back.message(SmsEvent::LowUses).text, QStringLiteral("剩[剩余次数]次")); // shares the consumed text
        QVERIFY(back.message(SmsEvent::LowUses).enabled);
        QCOMPARE(back.lowUsesThreshold, 3);
        QVERIFY(back.message(SmsEvent::Booking).enabled); // kept as stored
        QCOMPARE(back.message(SmsEvent::Booking).text, QStringLiteral("预订[会员姓名]"));
        // A template never spills onto lines of its own in the file.
        QFile f(settings.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains(QStringLiteral("xfinfo=消费[消费金额]\\n余额 C:\\\\[会员余额]\r\n").toUtf8()));
    }

    void threshold_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("zero") << true << "0" << true;
        QTest::newRow("letters") << true << "abc" << true;
        QTest::newRow("negative") << true << "-1" << true;
        QTest::newRow("empty") << true << "" << true;
        QTest::newRow("three") << true << "3" << false;
        QTest::newRow("unticked letters") << false << "abc" << false;
    }
    void threshold()
    {
        QFETCH(bool, ticked);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        QCOMPARE(SmsSettings::checkThreshold(ticked, text), refused ? QStringLiteral("充次商品低于次数应为大于0的数字！！！") : QString());
    }
};

QTEST_MAIN(TestSmsQueue)
#include "tst_smsqueue.moc"
