/*
 * Checks the birthday reminder list and the entered reminders against a fresh test database in
 * each test. Helpers insert members and related persons and collect the names BirthdayQuery::run
 * lists. The window tests pin down the month-day ranges the query searches. Other tests cover how
 * stored birthdays are read back, lunar and leap-day birthdays, the due rules and texts for
 * reminder modes, and card look-up with related-person saving, loading and deleting.
 */
#include "support/testdatabase.h"

#include "core/db.h"
#include "core/helpers.h"
#include "members/birthdayquery.h"
#include "members/lunar.h"
#include "members/reminders.h"

#include <QtTest>

using namespace hy;

namespace {

// Inserts a gold-card member with a zero balance and state, and returns its id; a null birthday is
// stored as NULL, otherwise the date goes through db.toDb, and iscc is passed as given, so a NULL
// iscc can be tested.
qint64 member(Database &db, const QString &name, const QString &cardno, const QVariant &birthday, const QVariant &iscc, const QString &lunar = {})
{
    return insertReturningId(
        db,
        QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkind, buyfirst, iscc, nlbirthday, ye, state) "
                       "VALUES (:n, :c, '金卡', :b, :i, :l, 0, 0)"),
        {{":n", name}, {":c", cardno}, {":b", birthday.isNull() ? QVariant() : db.toDb(birthday.toDate())}, {":i", iscc}, {":l", lunar}});
}

// Saves a related person under the given member with the placeholder card number "x", which the
// birthday list does not check against the member's.
void related(Database &db, qint64 memberId, const QString &name, const QDate &birthday)
{
    RelatedPerson p;
    p.memberId = memberId;
    p.cardno = QStringLiteral("x");
    p.name = name;
    p.birthday = birthday;
    saveRelatedPerson(db, p);
}

// Sorting makes the comparison independent of the query's row order; duplicates are kept, so a
// name appears as often as the query returned it.
QStringList listed(Database &db, const QDate &today, int days)
{
    QStringList names;
    for (const BirthdayRow &r : BirthdayQuery::run(db, today, days))
        names << r.mingcheng;
    names.sort();
    return names;
}

} // namespace

class TestReminders : public QObject {
    Q_OBJECT
private slots:
    void windows_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("days");
        QTest::addColumn<MonthDayRanges>("gregorian");
        QTest::addColumn<MonthDayRanges>("lunar");
        // The window covers today plus days more: 12-29 plus 5 reaches 01-03, so the Gregorian
        // window breaks at the year end into two ranges.
        QTest::newRow("year end") << QDate(2024, 12, 29) << 5 << MonthDayRanges{{"12-29", "12-31"}, {"01-01", "01-03"}}
                                  << MonthDayRanges{{"11-29", "12-04"}};
        QTest::newRow("lunar new year") << QDate(2024, 2, 7) << 5 << MonthDayRanges{{"02-07", "02-12"}}
                                        << MonthDayRanges{{"12-28", "12-31"}, {"01-01", "01-03"}};
        // With zero days each window is the single day of today.
        QTest::newRow("no days") << QDate(2024, 6, 1) << 0 << MonthDayRanges{{"06-01", "06-01"}} << MonthDayRanges{{"04-25", "04-25"}};
        // Beyond the range the lunar conversion covers, the lunar window is empty while the
        // Gregorian one is still built.
        QTest::newRow("past the lunar tables") << QDate(2051, 2, 8) << 5 << MonthDayRanges{{"02-08", "02-13"}} << MonthDayRanges{};
    }
    void windows()
    {
        QFETCH(QDate, today);
        QFETCH(int, days);
        QFETCH(MonthDayRanges, gregorian);
        QFETCH(MonthDayRanges, lunar);
        QCOMPARE(BirthdayQuery::gregorianWindow(today, days), gregorian);
        QCOMPARE(BirthdayQuery::lunarWindow(today, days), lunar);
    }

    // Today 2024-12-29 with 5 days: 01-02, 12-30 and 01-01 fall in the window, and 12-28, a day
    // before today, does not; a NULL iscc is treated like a Gregorian birthday.
    void membersAndRelatedPersons()
    {
        test::TestDatabase t;
        Database &db = t.db();
        member(db, QStringLiteral("一月二日"), QStringLiteral("1"), QDate(1990, 1, 2), 0);
        member(db, QStringLiteral("腊月廿八"), QStringLiteral("2"), QDate(1990, 12, 28), 0);
        member(db, QStringLiteral("未定"), QStringLiteral("3"), QDate(1991, 12, 30), QVariant());
        // By the lunar birthday only: its Gregorian one is in the window, its lunar one is not.
        member(db, QStringLiteral("农历会员"), QStringLiteral("4"), QDate(1992, 12, 31), 1, QStringLiteral("1992-06-01"));
        // Its 01-01 birthday is in the window, yet the member without a card number is not
        // expected in the list, while both of its related persons are.
        const qint64 noCard = member(db, QStringLiteral("无卡"), QString(), QDate(1993, 1, 1), 0);
        related(db, noCard, QStringLiteral("无卡的家人"), QDate(2010, 12, 30));
        related(db, noCard, QStringLiteral("双胞胎"), QDate(2012, 1, 1));
        related(db, noCard, QStringLiteral("双胞胎"), QDate(2012, 1, 1));
        // The two identical related persons saved above are expected once, so the query itself
        // returns a single row for them.
        QCOMPARE(listed(db, QDate(2024, 12, 29), 5), (QStringList{"一月二日", "双胞胎", "无卡的家人", "未定"}));
    }

    // The listed member's birthday as stored: the written shapes read straight, any other shape the general way.
    void birthdayAsStored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("birthday");
        QTest::newRow("date and midnight") << "1990-12-30 00:00:00" << QDate(1990, 12, 30);
        QTest::newRow("date and a time") << "1990-12-30 23:59:59" << QDate(1990, 12, 30);
        QTest::newRow("date only") << "1990-12-30" << QDate(1990, 12, 30);
        QTest::newRow("date with a T") << "1990-12-30T08:00:00" << QDate(1990, 12, 30);
        QTest::newRow("no such day") << "1990-02-30 00:00:00" << QDate();
        QTest::newRow("leap day") << "2000-02-29 00:00:00" << QDate(2000, 2, 29);
        QTest::newRow("letters for digits") << "199x-12-30 00:00:00" << QDate();
    }
    void birthdayAsStored()
    {
        QFETCH(QString, stored);
        QFETCH(QDate, birthday);
        test::TestDatabase t;
        Database &db = t.db();
        if (db.backend() != Backend::Sqlite)
            QSKIP("a text of any shape is stored in the SQLite file only");
        // Listed by the month and day of the text (its characters 6 to 10), whatever the rest.
        const QDate today = stored.mid(5, 2) == u"12" ? QDate(2024, 12, 29) : QDate(2024, 2, 26);
        // The text goes in unconverted, so each shape listed in the data reaches the query exactly
        // as written.
        insertReturningId(db,
                          QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkind, buyfirst, iscc, ye, state) "
                                         "VALUES ('甲', '1', '金卡', :b, 0, 0, 0)"),
                          {{":b", stored}});
        const QVector<BirthdayRow> rows = BirthdayQuery::run(db, today, 5);
        QCOMPARE(rows.size(), 1);
        // The date must equal both the expected value and Database::dateFromDb of the same text,
        // so the list reads birthdays the same way as the general conversion; unreadable text
        // still lists the row, with an invalid date.
        QCOMPARE(rows.at(0).buyfirst, birthday);
        QCOMPARE(rows.at(0).buyfirst, Database::dateFromDb(stored));
    }

    void birthdayFromEveryBackEnd()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // Written through db.toDb, the birthday must come back as the same QDate on whichever
        // backend the test database uses.
        member(db, QStringLiteral("甲"), QStringLiteral("1"), QDate(1990, 12, 30), 0);
        const QVector<BirthdayRow> rows = BirthdayQuery::run(db, QDate(2024, 12, 29), 5);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).buyfirst, QDate(1990, 12, 30));
    }

    // On 2024-02-07, lunar 12-28, the lunar window spans 12-28 to 01-03: lunar 01-02 and 12-29 are
    // in, 01-05 is out, and the member with iscc 0 is listed by its Gregorian 02-08, its lunar
    // text ignored.
    void lunarBirthdays()
    {
        test::TestDatabase t;
        Database &db = t.db();
        member(db, QStringLiteral("初二"), QStringLiteral("1"), QDate(1980, 7, 1), 1, QStringLiteral("1980-01-02"));
        member(db, QStringLiteral("初五"), QStringLiteral("2"), QDate(1980, 7, 2), 1, QStringLiteral("1980-01-05"));
        member(db, QStringLiteral("腊月廿九"), QStringLiteral("3"), QDate(1980, 7, 3), 1, QStringLiteral("1979-12-29"));
        member(db, QStringLiteral("公历初八"), QStringLiteral("4"), QDate(1980, 2, 8), 0, QStringLiteral("1979-12-22"));
        QCOMPARE(listed(db, QDate(2024, 2, 7), 5), (QStringList{"公历初八", "初二", "腊月廿九"}));
    }

    // In 2023, a common year, the window from 02-26 still lists a 02-29 birthday, but the one from
    // 03-01 does not, so the birthday is not moved to March 1.
    void leapDayBirthdayInCommonYear()
    {
        test::TestDatabase t;
        Database &db = t.db();
        member(db, QStringLiteral("闰日"), QStringLiteral("1"), QDate(2000, 2, 29), 0);
        QCOMPARE(listed(db, QDate(2023, 2, 26), 5), QStringList{"闰日"});
        QCOMPARE(listed(db, QDate(2023, 3, 1), 5), QStringList{});
    }

    // fs 0 is a one-off on the date in qtriqi, 1 weekly on the listed weekday digits with 7 for
    // Sunday, and 2 monthly on the day number; the text is built from qtriqi even when the
    // reminder can never be due.
    void dueTable_data()
    {
        QTest::addColumn<int>("fs");
        QTest::addColumn<QString>("qtriqi");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("due");
        QTest::addColumn<QString>("text");
        const QDate wed(2024, 1, 3);
        QTest::newRow("once today") << 0 << "2024-01-03" << wed << true << "一次提醒：日期2024-01-03";
        QTest::newRow("once tomorrow") << 0 << "2024-01-04" << wed << false << "一次提醒：日期2024-01-04";
        QTest::newRow("weekly 135 on Wednesday") << 1 << "135" << wed << true << "每周135提醒";
        QTest::newRow("weekly 246 on Wednesday") << 1 << "246" << wed << false << "每周246提醒";
        QTest::newRow("weekly 7 on Sunday") << 1 << "7" << QDate(2024, 1, 7) << true << "每周7提醒";
        QTest::newRow("monthly 3") << 2 << "3" << wed << true << "每月3号提醒";
        // April has no 31st, so a monthly 31 is not due on April 30.
        QTest::newRow("monthly 31 in April") << 2 << "31" << QDate(2024, 4, 30) << false << "每月31号提醒";
        QTest::newRow("monthly no number") << 2 << "abc" << wed << false << "每月abc号提醒";
        QTest::newRow("monthly empty") << 2 << "" << wed << false << "每月号提醒";
    }
    void dueTable()
    {
        QFETCH(int, fs);
        QFETCH(QString, qtriqi);
        QFETCH(QDate, day);
        QFETCH(bool, due);
        QFETCH(QString, text);
        QCOMPARE(reminderDue(fs, qtriqi, day), due);
        QCOMPARE(reminderDateText(fs, qtriqi), text);
    }

    void enteredReminders()
    {
        test::TestDatabase t;
        Database &db = t.db();
        ReminderInput in;
        in.date = QDate(2024, 1, 3);
        // A reminder without a title is refused with this message; an empty string means it was
        // saved.
        QCOMPARE(addReminder(db, in), QStringLiteral("提醒标题为必填项"));
        in.title = QStringLiteral("回访");
        in.mode = ReminderMode::Weekly;
        // The flags run Monday to Sunday, so Monday, Wednesday and Sunday are stored as the digits
        // 137.
        in.weekdays = {true, false, true, false, false, false, true};
        QCOMPARE(addReminder(db, in), QString());
        in.mode = ReminderMode::Monthly;
        in.monthDay = 4;
        addReminder(db, in);
        in.mode = ReminderMode::Once;
        // The same input is saved three times with only the mode changed, giving three rows with
        // the one title and date.
        addReminder(db, in);
        Query q(db, QStringLiteral("SELECT fs, qtriqi FROM ohterhytixing ORDER BY id"));
        q.exec();
        QStringList stored;
        while (q.next())
            stored << q.value(0).toString() + u':' + q.value(1).toString();
        QCOMPARE(stored, (QStringList{"1:137", "2:4", "0:2024-01-03"}));
        // 2024-01-03 is a Wednesday, so the weekly 137 and the one-off are due; on the 4th only
        // the monthly 4.
        QCOMPARE(dueReminderIds(db, QDate(2024, 1, 3)).size(), 2); // Wednesday, and the one-off
        QCOMPARE(dueReminderIds(db, QDate(2024, 1, 4)).size(), 1); // the 4th
        QCOMPARE(weekdayDigits({false, true, false, false, false, true, false}), QStringLiteral("26"));
    }

    void cardLookUpAndRelatedPersons()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 id = member(db, QStringLiteral("张三"), QStringLiteral("A001"), QDate(1990, 1, 2), 0);
        QCOMPARE(memberNameByCard(db, QStringLiteral("A001")).value_or(QString()), QStringLiteral("张三"));
        // Look-up is by the whole card number: the prefix "A0" finds nobody.
        QVERIFY(!memberNameByCard(db, QStringLiteral("A0")).has_value());

        RelatedPerson p;
        p.memberId = id;
        p.cardno = QStringLiteral("A001");
        p.name = QStringLiteral("李小红");
        p.birthday = QDate(2015, 6, 1);
        const qint64 pid = saveRelatedPerson(db, p);
        Query q(db, QStringLiteral("SELECT hyid, cardno, pinyin, nlbirthday FROM hy_others WHERE id = :id"), {{":id", pid}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), id);
        QCOMPARE(q.value(1).toString(), QStringLiteral("A001"));
        // The pinyin column holds the initials of each character of the name.
        QCOMPARE(q.value(2).toString(), QStringLiteral("lxh"));
        QCOMPARE(q.value(3).toString(), SolarToLunarText(QDate(2015, 6, 1)));
        auto loaded = loadRelatedPerson(db, pid);
        QVERIFY(loaded);
        loaded->dianhua = QStringLiteral("139");
        // Saving a loaded person updates its row under the same id, and the birthday survives the
        // round trip.
        saveRelatedPerson(db, *loaded);
        QCOMPARE(loadRelatedPerson(db, pid)->birthday, QDate(2015, 6, 1));
        QCOMPARE(loadRelatedPerson(db, pid)->dianhua, QStringLiteral("139"));
        deleteRelatedPerson(db, pid);
        // After deletion loading the id gives an empty result.
        QVERIFY(!loadRelatedPerson(db, pid));
    }
};

QTEST_GUILESS_MAIN(TestReminders)
#include "tst_reminders.moc"
