/*
 * Tests replacing a member's card against a fresh test::TestDatabase built in each case, so no
 * state carries from one case to the next. cardReplacementInputRefusal is checked on its own and
 * returns a refusal text, or an empty string on acceptance. replaceCard is checked for the new
 * cardno and mm it writes on hy and for the one changehycardno row it adds, or for leaving both
 * untouched when it fails. cardReplacementRecordsSql is counted over date ranges, and a last case
 * shows checkMemberPassword replacing a matching plain stored password with its hash.
 */
#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/password.h"
#include "members/cardreplacement.h"
#include "members/memberpasswordcheck.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

namespace {

// Writes hy directly with cardkindno 1 and state 0, storing mm exactly as passed (plain, hashed or
// empty), and returns the new row's id.
qint64 addMember(Database &db, const QString &name, const QString &cardno, const QString &mm)
{
    return insertReturningId(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkindno, state, mm) VALUES (:n, :c, 1, 0, :mm)"),
                             {{":n", name}, {":c", cardno}, {":mm", mm}});
}

// Reads back what replaceCard or checkMemberPassword left in the row, so the tests check stored
// values rather than return codes alone.
QString cardOf(Database &db, qint64 id) { return ScalarText(db, QStringLiteral("SELECT cardno FROM hy WHERE id = :id"), {{":id", id}}); }

QString passwordOf(Database &db, qint64 id) { return ScalarText(db, QStringLiteral("SELECT mm FROM hy WHERE id = :id"), {{":id", id}}); }

} // namespace

// The card replacement: its checks, its one transaction, unique card numbers, and its records by day.
class TestCardReplacement : public QObject {
    Q_OBJECT
private slots:
    // The number is checked before the passwords: "blanks only" has matching empty passwords and
    // is still refused for the number. Both password boxes empty are accepted.
    void inputChecks_data()
    {
        QTest::addColumn<QString>("cardno");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty number") << ""
                                      << "1"
                                      << "1"
                                      << "请填写会员卡号";
        QTest::newRow("blanks only") << "   "
                                     << ""
                                     << ""
                                     << "请填写会员卡号";
        QTest::newRow("passwords differ") << "N1"
                                          << "123"
                                          << "124"
                                          << "密码和确认密码不一致，请从新填写密码";
        QTest::newRow("accepted") << "N1"
                                  << "123"
                                  << "123"
                                  << "";
        QTest::newRow("no password") << "N1"
                                     << ""
                                     << ""
                                     << "";
    }
    void inputChecks()
    {
        QFETCH(QString, cardno);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, refusal);
        QCOMPARE(cardReplacementInputRefusal(cardno, password, confirm), refusal);
    }

    void replacementIsRecordedWithTheNewCard_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("new password") << "8888";
        QTest::newRow("both boxes empty remove the password") << "";
    }
    // Runs once with a new password and once with both boxes empty.
    void replacementIsRecordedWithTheNewCard()
    {
        QFETCH(QString, password);
        test::TestDatabase t;
        // The member starts with a hashed "1111", so the empty-password row shows that the old
        // hash is removed rather than kept.
        const qint64 id = addMember(t.db(), QStringLiteral("张三"), QStringLiteral("A100"), PasswordHasher::hash(QStringLiteral("1111")));
        // The spaces around " B200 " show that the number is trimmed before it is stored. The date
        // is yesterday, to show that the given date is recorded and not today's.
        CardReplacement r{id,       QStringLiteral("张三"),     QStringLiteral("A100"),  QStringLiteral(" B200 "),
                          password, Clock::today().addDays(-1), QStringLiteral("卡丢了")};
        QCOMPARE(replaceCard(t.db(), r), QString());
        QCOMPARE(cardOf(t.db(), id), QStringLiteral("B200"));
        const QString stored = passwordOf(t.db(), id);
        if (password.isEmpty()) {
            QVERIFY(stored.isEmpty());
        } else {
            QVERIFY(PasswordHasher::isHash(stored));
            QVERIFY(checkMemberPassword(t.db(), id, stored, password));
        }
        // Only the first row is read; the fresh database holds no other replacement.
        Query q(t.db(), QStringLiteral("SELECT hybianhao, hymingcheng, cardno, newcardno, riqi, bz FROM changehycardno"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), id);
        QCOMPARE(q.value(1).toString(), QStringLiteral("张三"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("A100"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("B200"));
        QCOMPARE(Database::dateFromDb(q.value(4)), Clock::today().addDays(-1));
        QCOMPARE(q.value(5).toString(), QStringLiteral("卡丢了"));
    }

    // Card numbers stay unique without letter case: another member's number is refused and nothing changes;
    // the member's own number (a new card printed with it) is accepted.
    void takenNumberIsRefused()
    {
        test::TestDatabase t;
        const qint64 a = addMember(t.db(), QStringLiteral("张三"), QStringLiteral("A100"), QString());
        addMember(t.db(), QStringLiteral("李四"), QStringLiteral("VIP01"), QString());
        CardReplacement r{a, QStringLiteral("张三"), QStringLiteral("A100"), QStringLiteral("vip01"), QString(), Clock::today(), QString()};
        // The refusal text is built from the number as typed, in lower case, although the taken
        // number is "VIP01".
        QCOMPARE(replaceCard(t.db(), r), cardNumberTakenText(QStringLiteral("vip01")));
        QCOMPARE(cardOf(t.db(), a), QStringLiteral("A100"));
        // No changehycardno row and an unchanged cardno show the refusal comes before anything is
        // written.
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM changehycardno")), 0);
        // The member's own number in another case passes the uniqueness check and is stored as
        // typed.
        r.newCardNo = QStringLiteral("a100");
        QCOMPARE(replaceCard(t.db(), r), QString());
        QCOMPARE(cardOf(t.db(), a), QStringLiteral("a100"));
    }

    void missingMemberRollsBack()
    {
        test::TestDatabase t;
        // Id 4711 was never inserted, so updating hy fails. The zero count then shows the log row
        // did not outlive the failed update.
        CardReplacement r{4711, QStringLiteral("无此人"), QStringLiteral("A"), QStringLiteral("B"), QString(), Clock::today(), QString()};
        QVERIFY_THROWS_EXCEPTION(DbError, replaceCard(t.db(), r));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM changehycardno")), 0);
    }

    void recordsByDay_data()
    {
        QTest::addColumn<int>("fromDays");
        QTest::addColumn<int>("toDays");
        QTest::addColumn<int>("rows");
        QTest::newRow("today") << 0 << 0 << 1;
        QTest::newRow("yesterday to today") << -1 << 0 << 2;
        // The SQL takes :from and the day after the end as :dayAfterTo, so the range is half-open.
        // "yesterday to today" gives from = today-1 and dayAfterTo = today+1, which holds both
        // records. "from after to" gives from = today and dayAfterTo = today, an empty range.
        QTest::newRow("from after to") << 0 << -1 << 0;
    }
    void recordsByDay()
    {
        QFETCH(int, fromDays);
        QFETCH(int, toDays);
        QFETCH(int, rows);
        test::TestDatabase t;
        const qint64 a = addMember(t.db(), QStringLiteral("张三"), QStringLiteral("A1"), QString());
        // Two replacements on one member, one dated yesterday and one today, give one record per
        // day for the rows above to count.
        replaceCard(t.db(),
                    {a, QStringLiteral("张三"), QStringLiteral("A1"), QStringLiteral("A2"), QString(), Clock::today().addDays(-1), QString()});
        replaceCard(t.db(), {a, QStringLiteral("张三"), QStringLiteral("A2"), QStringLiteral("A3"), QString(), Clock::today(), QString()});
        Query q(t.db(), QStringLiteral("SELECT COUNT(*) FROM (") + cardReplacementRecordsSql(t.db()) + QStringLiteral(") r"),
                {{":from", t.db().toDb(Clock::today().addDays(fromDays))}, {":dayAfterTo", t.db().toDb(Clock::today().addDays(toDays + 1))}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), rows);
    }

    void legacyPlainPasswordIsReplacedByItsHash()
    {
        test::TestDatabase t;
        const qint64 a = addMember(t.db(), QStringLiteral("张三"), QStringLiteral("A1"), QStringLiteral("abc"));
        // A wrong-case attempt fails and, as the next line checks, leaves the plain "abc" in
        // place.
        QVERIFY(!checkMemberPassword(t.db(), a, QStringLiteral("abc"), QStringLiteral("ABC"))); // exactly as typed
        QCOMPARE(passwordOf(t.db(), a), QStringLiteral("abc"));
        // Once the plain password matches, mm holds a hash, and that hash then verifies the same
        // typed password.
        QVERIFY(checkMemberPassword(t.db(), a, QStringLiteral("abc"), QStringLiteral("abc")));
        QVERIFY(PasswordHasher::isHash(passwordOf(t.db(), a)));
        QVERIFY(checkMemberPassword(t.db(), a, passwordOf(t.db(), a), QStringLiteral("abc")));
    }
};

// QTEST_MAIN supplies main and runs each slot, once per row of its _data function.
QTEST_MAIN(TestCardReplacement)
#include "tst_cardreplacement.moc"
