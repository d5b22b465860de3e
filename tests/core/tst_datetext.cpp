/*
 * Table-driven tests of plainDate and plainTime, which return an optional date or time read from
 * text in fixed digit shapes. Each row pairs an input with the expected value, or with an invalid
 * value meaning no result. For rows that expect a value, the same text is also parsed with Qt's
 * own format parse, so both readers must agree on it.
 */
#include "core/datetext.h"

#include <QtTest>

using namespace hy;

// The digit reading must give exactly what Qt's format parse gives for the shapes it takes, and nothing for
// the rest (the callers then go the general way).
class TestDateText : public QObject {
    Q_OBJECT
private slots:
    // The rows mix calendar checks with shapes other than four, two and two ASCII digits joined by
    // dashes. Calendar checks are February 29 in a leap and a common year, April 31, and zero or
    // 13 fields. The other shapes are a one-digit month, slashes, a letter, a sign, a trailing
    // time, a full-width digit and empty text.
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("plain") << "2024-03-09" << QDate(2024, 3, 9);
        QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
        QTest::newRow("leap day of a common year") << "2023-02-29" << QDate();
        QTest::newRow("no such day") << "2024-04-31" << QDate();
        QTest::newRow("month 0") << "2024-00-10" << QDate();
        QTest::newRow("month 13") << "2024-13-10" << QDate();
        QTest::newRow("day 0") << "2024-03-00" << QDate();
        QTest::newRow("year 0") << "0000-03-09" << QDate();
        QTest::newRow("one-digit month") << "2024-3-09" << QDate();
        QTest::newRow("slashes") << "2024/03/09" << QDate();
        QTest::newRow("letter") << "2024-03-0x" << QDate();
        QTest::newRow("sign") << "+024-03-09" << QDate();
        QTest::newRow("with a time") << "2024-03-09 10:00:00" << QDate();
        QTest::newRow("full-width digit") << "2024-03-0９" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // value_or(QDate()) turns "no result" into an invalid date, so a row expecting QDate()
        // passes when plainDate gives nothing.
        QCOMPARE(plainDate(text).value_or(QDate()), date);
        // Only accepted rows are compared with Qt's parse; a rejected row need only yield nothing
        // here.
        if (date.isValid())
            QCOMPARE(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), date);
    }

    // The valid range runs from 00:00:00 to 23:59:59; hour 24 and minute or second 60 are out, as
    // are a missing seconds field, dots and a letter.
    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("midnight") << "00:00:00" << QTime(0, 0);
        QTest::newRow("last second") << "23:59:59" << QTime(23, 59, 59);
        QTest::newRow("hour 24") << "24:00:00" << QTime();
        QTest::newRow("minute 60") << "10:60:00" << QTime();
        QTest::newRow("second 60") << "10:00:60" << QTime();
        QTest::newRow("no seconds") << "10:00" << QTime();
        QTest::newRow("dots") << "10.00.00" << QTime();
        QTest::newRow("letter") << "1a:00:00" << QTime();
    }
    void times()
    {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        QCOMPARE(plainTime(text).value_or(QTime()), time);
        if (time.isValid())
            QCOMPARE(QTime::fromString(text, QStringLiteral("HH:mm:ss")), time);
    }
};

// No application object is created, since these tests use only date and time values.
QTEST_APPLESS_MAIN(TestDateText)
#include "tst_datetext.moc"
