/*
 * Checks the conversion from Gregorian dates and day counts to Chinese lunar dates, and the table
 * helpers behind it, across the whole covered span from 1901-01-01 to 2051-02-10. Some tests go
 * through the text form from SolarToLunarText, where an empty string means out of range. Others
 * use the LunarDate form from DaysToLunarDate, where day count 0 is 1901-01-01. Two embedded lists
 * of New Years and leap months are compared year by year against the helpers, so one wrong table
 * word shows up as a failed row for its year.
 */
#include "members/lunar.h"
#include "members/lunartables.h"

#include <QtTest>

using hy::LunarDate;

namespace {

// Chinese New Year (lunar Y-01-01) as Gregorian MMDD for Y = 1901... in order, from the published calendar.
const char *const kNewYears = "0219 0208 0129 0216 0204 0125 0213 0202 0122 0210 0130 0218 0206 0126 0214 "
                              "0203 0123 0211 0201 0220 0208 0128 0216 0205 0124 0213 0202 0123 0210 0130 "
                              "0217 0206 0126 0214 0204 0124 0211 0131 0219 0208 0127 0215 0205 0125 0213 "
                              "0202 0122 0210 0129 0217 0206 0127 0214 0203 0124 0212 0131 0218 0208 0128 "
                              "0215 0205 0125 0213 0202 0121 0209 0130 0217 0206 0127 0215 0203 0123 0211 "
                              "0131 0218 0207 0128 0216 0205 0125 0213 0202 0220 0209 0129 0217 0206 0127 "
                              "0215 0204 0123 0210 0131 0219 0207 0128 0216 0205 0124 0212 0201 0122 0209 "
                              "0129 0218 0207 0126 0214 0203 0123 0210 0131 0219 0208 0128 0216 0205 0125 "
                              "0212 0201 0122 0210 0129 0217 0206 0126 0213 0203 0123 0211 0131 0219 0208 "
                              "0128 0215 0204 0124 0212 0201 0122 0210 0130 0217 0206 0126 0214 0202 0123";

// Every leap month of 1901-2050 as year:month; all other years have none.
const char *const kLeapMonths = "1903:5 1906:4 1909:2 1911:6 1914:5 1917:2 1919:7 1922:5 1925:4 1928:2 1930:6 1933:5 1936:3 1938:7 1941:6 "
                                "1944:4 1947:2 1949:7 1952:5 1955:3 1957:8 1960:6 1963:4 1966:3 1968:7 1971:5 1974:4 1976:8 1979:6 1982:4 "
                                "1984:10 1987:6 1990:5 1993:3 1995:8 1998:5 2001:4 2004:2 2006:7 2009:5 2012:4 2014:9 2017:6 2020:4 2023:2 "
                                "2025:6 2028:5 2031:3 2033:11 2036:6 2039:5 2042:2 2044:7 2047:5 2050:3";

// LunarMonthDays packs two lengths into one value: the low 16 bits hold the regular month's length
// and the high 16 bits hold the length of the leap month that follows it, or zero. For example (29
// << 16) | 30 gives 30 here.
int daysOf(quint32 monthDays) { return int(monthDays & 0xFFFF); }

// An empty date stands for "outside the tables", so QCOMPARE can print both sides.
LunarDate lunarOf(int dayCount) { return hy::DaysToLunarDate(dayCount).value_or(LunarDate{}); }

} // namespace

namespace hy {
// Declared in hy so that QCOMPARE on two LunarDate values finds it by argument lookup and prints
// them on failure. Month and day are not padded here, unlike in SolarToLunarText, and a leap month
// gets " (leap)".
char *toString(const LunarDate &d)
{
    // QTest::toString returns a newly allocated C string, which the test framework then owns and
    // frees.
    return QTest::toString(QStringLiteral("%1-%2-%3%4").arg(d.year).arg(d.month).arg(d.day).arg(d.inLeapMonth ? " (leap)" : ""));
}
} // namespace hy

class TestLunar : public QObject {
    Q_OBJECT
private slots:
    // The text form has no leap mark, so 2023-03-22 (the first day of the leap second month) reads
    // "2023-02-01", the same as the regular month's first day.
    void knownDays_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("lunar");
        // Day 0 of the tables is lunar 1900-11-11, part-way through a lunar year.
        QTest::newRow("table start") << QDate(1901, 1, 1) << "1900-11-11";
        QTest::newRow("last of lunar 1900-11") << QDate(1901, 1, 19) << "1900-11-29";
        QTest::newRow("first of lunar 1900-12") << QDate(1901, 1, 20) << "1900-12-01";
        // This row pins the length of lunar 1900's twelfth month at 30. newYears relies on it for
        // the 1901 eve.
        QTest::newRow("eve of 1901") << QDate(1901, 2, 18) << "1900-12-30";
        QTest::newRow("new year 1901") << QDate(1901, 2, 19) << "1901-01-01";
        QTest::newRow("new year 2000") << QDate(2000, 2, 5) << "2000-01-01";
        QTest::newRow("new year's day 2024") << QDate(2024, 1, 1) << "2023-11-20";
        // Traced for 2023: the regular second month has 30 days and ends on 03-21. The leap second
        // month runs 29 days, from 03-22 to 04-19. The third month starts on 04-20.
        QTest::newRow("before leap 2nd 2023") << QDate(2023, 3, 21) << "2023-02-30";
        QTest::newRow("first of leap 2nd 2023") << QDate(2023, 3, 22) << "2023-02-01";
        QTest::newRow("last of leap 2nd 2023") << QDate(2023, 4, 19) << "2023-02-29";
        QTest::newRow("after leap 2nd 2023") << QDate(2023, 4, 20) << "2023-03-01";
        QTest::newRow("first of leap 4th 2020") << QDate(2020, 5, 23) << "2020-04-01";
        QTest::newRow("first of leap 11th 2033") << QDate(2033, 12, 22) << "2033-11-01";
        QTest::newRow("mid-autumn 2024") << QDate(2024, 9, 17) << "2024-08-15";
        // Day count 54827, the last one DaysToLunarDate accepts.
        QTest::newRow("last day covered") << QDate(2051, 2, 10) << "2050-12-29";
    }
    // Every row is checked twice: once as a QDate and once as a QDateTime one second before
    // midnight.
    void knownDays()
    {
        QFETCH(QDate, date);
        QFETCH(QString, lunar);
        QCOMPARE(hy::SolarToLunarText(date), lunar);
        // The time of day does not count.
        QCOMPARE(hy::SolarToLunarText(QDateTime(date, QTime(23, 59, 59))), lunar);
    }

    // Dates before 1901-01-01, after 2051-02-10, or invalid all give an empty string, not an
    // error.
    void outsideTheTables_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::newRow("day before") << QDate(1901, 1, 1).addDays(-1);
        QTest::newRow("eleven days before") << QDate(1900, 12, 21);
        QTest::newRow("long before") << QDate(1850, 6, 1);
        QTest::newRow("day after") << QDate(2051, 2, 11);
        QTest::newRow("long after") << QDate(2100, 1, 1);
        QTest::newRow("invalid") << QDate();
    }
    void outsideTheTables()
    {
        QFETCH(QDate, date);
        QCOMPARE(hy::SolarToLunarText(date), QString());
    }

    // 0 and 54827 are the inclusive limits. One step past either end gives an empty optional.
    void dayCountBounds()
    {
        QCOMPARE(lunarOf(0), (LunarDate{1900, 11, 11, false}));
        QCOMPARE(lunarOf(54827), (LunarDate{2050, 12, 29, false}));
        QVERIFY(!hy::DaysToLunarDate(-1));
        QVERIFY(!hy::DaysToLunarDate(54828));
        // The 150 table years end exactly where the text conversion stops.
        int sum = 49;
        for (int y = 1901; y <= 2050; ++y)
            sum += hy::LunarYearDays(y);
        QCOMPARE(sum, 54828);
    }

    // Compares the raw table word stored for a few years with the leap month and year length the
    // helpers report for the same years.
    void tellingRows_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("leap");
        QTest::addColumn<int>("days");
        // A year without a leap month has 354 days here. With one, as in 1903 (leap fifth month),
        // it has 383.
        QTest::newRow("1901") << 1901 << 0x4AE0 << 0 << 354;
        QTest::newRow("1903") << 1903 << 0x5268 << 5 << 383;
        QTest::newRow("2023") << 2023 << 0x4DA8 << 2 << 384;
        QTest::newRow("2033") << 2033 << 0x4AE8 << 11 << 384;
        QTest::newRow("2050") << 2050 << 0x55B0 << 3 << 384;
    }
    void tellingRows()
    {
        QFETCH(int, year);
        QFETCH(int, word);
        QFETCH(int, leap);
        QFETCH(int, days);
        // kMonthWords is indexed from 1901, so index 0 is 1901 and index 149 is 2050.
        QCOMPARE(int(hy::lunar_detail::kMonthWords[year - 1901]), word);
        QCOMPARE(hy::LunarLeapMonth(year), leap);
        QCOMPARE(hy::LunarYearDays(year), days);
    }

    void monthDays()
    {
        // 2023: a 30-day second month followed by a 29-day leap second month.
        QCOMPARE(hy::LunarMonthDays(2023, 2), (29u << 16) | 30u);
        // A month with no leap month after it has zero in the high half, so the plain length
        // compares directly.
        QCOMPARE(hy::LunarMonthDays(2023, 3), 29u);
        QCOMPARE(hy::LunarMonthDays(2033, 11), (29u << 16) | 30u);
        QCOMPARE(hy::LunarMonthDays(2033, 12), 30u);
        // These three lines pin what the helpers return for years outside the tables, 1900 and
        // 2051.
        QCOMPARE(hy::LunarMonthDays(1900, 5), 30u);
        QCOMPARE(hy::LunarLeapMonth(1900), 0);
        QCOMPARE(hy::LunarLeapMonth(2051), 0);
    }

    // One New Year per table year: a single mistyped word anywhere shifts every later New Year.
    void newYears_data()
    {
        // Rows are generated from kNewYears, one per year.
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("newYear");
        const QStringList days = QString::fromLatin1(kNewYears).split(u' ', Qt::SkipEmptyParts);
        // Guards the list itself: a dropped or extra entry would shift every later year.
        QCOMPARE(days.size(), 150);
        for (int i = 0; i < days.size(); ++i) {
            const int year = 1901 + i;
            // Each entry is MMDD, so "0219" becomes month 2, day 19 of that row's year.
            const QDate d(year, days[i].left(2).toInt(), days[i].mid(2).toInt());
            QTest::addRow("%d", year) << year << d;
        }
    }
    void newYears()
    {
        QFETCH(int, year);
        QFETCH(QDate, newYear);
        QCOMPARE(hy::SolarToLunarText(newYear), QStringLiteral("%1-01-01").arg(year));
        // The eve is the last day of the previous lunar year's twelfth month.
        const int lastMonthDays = year == 1901 ? 30 : daysOf(hy::LunarMonthDays(year - 1, 12));
        // The day before New Year must read as the previous year's twelfth month on its last day.
        // For 1901 the length 30 comes from the "eve of 1901" row instead of asking the helper
        // about 1900.
        QCOMPARE(hy::SolarToLunarText(newYear.addDays(-1)), QStringLiteral("%1-12-%2").arg(year - 1).arg(lastMonthDays));
    }

    // Years missing from kLeapMonths must report leap month 0. Year lengths must fall in 383–385
    // with a leap month and 353–355 without.
    void leapMonthsOfAllYears()
    {
        QMap<int, int> expected;
        for (const QString &item : QString::fromLatin1(kLeapMonths).split(u' ', Qt::SkipEmptyParts))
            expected.insert(item.section(u':', 0, 0).toInt(), item.section(u':', 1, 1).toInt());
        for (int y = 1901; y <= 2050; ++y) {
            QCOMPARE(hy::LunarLeapMonth(y), expected.value(y, 0));
            const int days = hy::LunarYearDays(y);
            QVERIFY2(expected.contains(y) ? (days >= 383 && days <= 385) : (days >= 353 && days <= 355),
                     qPrintable(QStringLiteral("year %1 has %2 days").arg(y).arg(days)));
        }
    }

    // Each row gives the Gregorian first day of a leap month, with its year and month number.
    void leapMonthStarts_data()
    {
        QTest::addColumn<QDate>("firstDay");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::newRow("1903 leap 5th") << QDate(1903, 6, 25) << 1903 << 5;
        QTest::newRow("1984 leap 10th") << QDate(1984, 11, 23) << 1984 << 10;
        QTest::newRow("2012 leap 4th") << QDate(2012, 5, 21) << 2012 << 4;
        QTest::newRow("2014 leap 9th") << QDate(2014, 10, 24) << 2014 << 9;
        QTest::newRow("2017 leap 6th") << QDate(2017, 7, 23) << 2017 << 6;
        QTest::newRow("2020 leap 4th") << QDate(2020, 5, 23) << 2020 << 4;
        QTest::newRow("2023 leap 2nd") << QDate(2023, 3, 22) << 2023 << 2;
        QTest::newRow("2025 leap 6th") << QDate(2025, 7, 25) << 2025 << 6;
        QTest::newRow("2033 leap 11th") << QDate(2033, 12, 22) << 2033 << 11;
    }
    void leapMonthStarts()
    {
        QFETCH(QDate, firstDay);
        QFETCH(int, year);
        QFETCH(int, month);
        // n is the day count of the leap month's first day.
        const int n = int(QDate(1901, 1, 1).daysTo(firstDay));
        QCOMPARE(lunarOf(n), (LunarDate{year, month, 1, true}));
        // The day before a leap month is the last day of the regular month with the same number.
        // Its length comes from the low half.
        const int regularDays = daysOf(hy::LunarMonthDays(year, month));
        QCOMPARE(lunarOf(n - 1), (LunarDate{year, month, regularDays, false}));
        // For 2023 this is 29. So n + 28 is the leap month's 29th and n + 29 is 2023-03-01.
        const int leapDays = int(hy::LunarMonthDays(year, month) >> 16);
        QCOMPARE(lunarOf(n + leapDays - 1), (LunarDate{year, month, leapDays, true}));
        // No row has a leap twelfth month, so month + 1 stays within 1–12 here.
        QCOMPARE(lunarOf(n + leapDays), (LunarDate{year, month + 1, 1, false}));
    }
};

// Runs the tests without creating a Qt application object. Nothing here needs one.
QTEST_APPLESS_MAIN(TestLunar)
#include "tst_lunar.moc"
