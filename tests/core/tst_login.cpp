/*
 * Checks operator login against a fresh test::TestDatabase built per slot. Each slot edits the log
 * table (operator name, password and the qx/qxext rights columns) or the hy member table through
 * exec. It then calls login and inspects CurrentOperator, the record table and the stored password
 * form. A plain stored password is expected to be replaced by a hash on a successful login or by
 * SchemaUpgrade, except while a test::HashMemoryRefused object is alive, when the plain value must
 * stay. Rights are read through hasRight, checkRight and checkDelete, and test::ScriptedPrompter
 * captures each refusal message shown.
 */
#include "core/helpers.h"
#include "core/password.h"
#include "core/session.h"
#include "core/upgrade.h"
#include "support/hashmemoryrefused.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    // The fresh admin row holds an empty plain password. A successful login writes its own entry
    // as the newest record row and stores a hash in place of the plain value, so the second login
    // proves that the hash still accepts the empty password.
    void installedAdministratorLogsInWithEmptyPassword()
    {
        test::TestDatabase t(false);
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QString()), LoginResult::Ok);
        QCOMPARE(CurrentOperator()->Role, QStringLiteral("a"));
        // Whatever the stored rights text holds, the operator's rights string comes out exactly
        // kRightsLength long.
        QCOMPARE(CurrentOperator()->Rights.size(), kRightsLength);
        // ORDER BY id DESC picks the newest record row, which must be the entry this login wrote.
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT content FROM record ORDER BY id DESC")), QStringLiteral("登录系统"));
        // the plain stored value was replaced by its hash, and the same password still works
        QVERIFY(PasswordHasher::isHash(ScalarText(t.db(), QStringLiteral("SELECT password FROM log"))));
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QString()), LoginResult::Ok);
    }

    // A database without the operation log (its first upgrade failed) still lets the operator in.
    void loginCreatesTheMissingOperationLog()
    {
        test::TestDatabase t(false);
        // Dropping record stands for a failed first upgrade; login must recreate the table before
        // it writes its entry.
        exec(t.db(), QStringLiteral("DROP TABLE record"));
        QVERIFY(!TableExists(t.db(), QStringLiteral("record")));
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QString()), LoginResult::Ok);
        QVERIFY(TableExists(t.db(), QStringLiteral("record")));
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT content FROM record")), QStringLiteral("登录系统"));
    }

    void cases_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        // Plain stored passwords compare without letter case, so the typed "sECRET" matches the
        // stored "Secret".
        QTest::newRow("plain, other case") << "Secret"
                                           << "admin"
                                           << "sECRET" << true;
        QTest::newRow("plain, wrong") << "Secret"
                                      << "admin"
                                      << "secret1" << false;
        // Operator names also match in any letter case.
        QTest::newRow("name in other case") << "x"
                                            << "ADMIN"
                                            << "x" << true;
        // These last three rows must fail: an unknown name fails even when the stored password is
        // empty, and the quote and % characters must be taken literally rather than as SQL or a
        // pattern.
        QTest::newRow("unknown name, empty password") << ""
                                                      << "nobody"
                                                      << "" << false;
        QTest::newRow("sql in the name") << ""
                                         << "admin' OR '1'='1"
                                         << "" << false;
        QTest::newRow("wildcard name") << ""
                                       << "adm%"
                                       << "" << false;
    }
    void cases()
    {
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        test::TestDatabase t(false);
        // The UPDATE has no WHERE, so every operator row gets the same stored value; :p is bound,
        // so the stored text cannot change the statement.
        exec(t.db(), QStringLiteral("UPDATE log SET password = :p"), {{":p", stored}});
        QCOMPARE(login(t.db(), name, typed) == LoginResult::Ok, ok);
        // Rows run in one process in order, so a failing row such as "plain, wrong" follows a
        // success and still must leave CurrentOperator null.
        QCOMPARE(CurrentOperator() != nullptr, ok);
        // After the first login the stored value is a hash, and "sECRET".toLower() is "secret",
        // which must still pass.
        if (ok) // migrated: the hash accepts the password in any letter case
            QCOMPARE(login(t.db(), name, typed.toLower()), LoginResult::Ok);
    }

    // A plain password that matched but cannot be hashed now still lets the operator in and stays as it was
    // for the next login, never emptied.
    void plainPasswordThatCannotBeHashedStays()
    {
        test::TestDatabase t(false);
        exec(t.db(), QStringLiteral("UPDATE log SET password = 'Secret'"));
        {
            // While noMemory lives no hash can be made, yet the plain comparison still lets the
            // operator in.
            test::HashMemoryRefused noMemory;
            QCOMPARE(login(t.db(), QStringLiteral("admin"), QStringLiteral("secret")), LoginResult::Ok);
        }
        // The plain value is left exactly as stored, so later logins can still compare against it.
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT password FROM log")), QStringLiteral("Secret"));
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QStringLiteral("wrong")), LoginResult::WrongPassword);
        // With hashing available again, a matching login in any case finally replaces the plain
        // value with a hash.
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QStringLiteral("SECRET")), LoginResult::Ok);
        QVERIFY(PasswordHasher::isHash(ScalarText(t.db(), QStringLiteral("SELECT password FROM log"))));
    }

    // An older file's plain passwords are hashed by the upgrade, none left readable, and each still lets in what it
    // let in before: an operator's in any letter case, a member's card password exactly as typed.
    void upgradeHashesPlainPasswords()
    {
        test::TestDatabase t(false);
        exec(t.db(), QStringLiteral("UPDATE log SET password = 'Secret'"));
        // Adds operators with the plain password "12ab" and with an empty one, plus members with
        // "Pw1", an empty password and NULL. Only admin, clerk and member A1 hold non-empty plain
        // text, which gives the count of 3 expected below.
        exec(t.db(), QStringLiteral("INSERT INTO log (name, password, qx) VALUES ('clerk', '12ab', '0'), ('open', '', '0')"));
        exec(t.db(), QStringLiteral("INSERT INTO hy (cardno, mingcheng, mm) VALUES ('A1', 'one', 'Pw1'), ('A2', 'two', ''), "
                                    "('A3', 'three', NULL)"));
        // Hashes that cannot be made leave every value as it was, never emptied, for the next start.
        {
            test::HashMemoryRefused noMemory;
            // This run, with hashing refused, must leave both operator passwords and A1's password
            // readable.
            SchemaUpgrade(t.db(), nullptr).run();
        }
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM log WHERE password IN ('Secret', '12ab')")), 2);
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT mm FROM hy WHERE cardno = 'A1'")), QStringLiteral("Pw1"));
        QStringList lines;
        // The third argument receives each report line of the run. The expected line names 3
        // passwords hashed, so the empty and NULL values are not counted.
        SchemaUpgrade(t.db(), nullptr, [&](const QString &line) { lines << line; }).run();
        QVERIFY2(lines.contains(QStringLiteral("加密保存明文密码：3 个")), qPrintable(lines.join(u'\n')));

        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM log WHERE password IN ('Secret', '12ab')")), 0);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy WHERE mm = 'Pw1'")), 0);
        for (const char *name : {"admin", "clerk"})
            QVERIFY(PasswordHasher::isHash(ScalarText(t.db(), QStringLiteral("SELECT password FROM log WHERE name = :n"), {{":n", name}})));
        const QString member = ScalarText(t.db(), QStringLiteral("SELECT mm FROM hy WHERE cardno = 'A1'"));
        QVERIFY(PasswordHasher::isHash(member));
        // An empty member password stays empty and is not turned into a hash.
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT mm FROM hy WHERE cardno = 'A2'")), QString());

        // Operator hashes accept any letter case ("secret" for "Secret", "12AB" for "12ab"). The
        // row with the empty password accepts only an empty entry.
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QStringLiteral("secret")), LoginResult::Ok);
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QStringLiteral("Secret1")), LoginResult::WrongPassword);
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QStringLiteral("12AB")), LoginResult::Ok);
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QStringLiteral("12ac")), LoginResult::WrongPassword);
        QCOMPARE(login(t.db(), QStringLiteral("open"), QString()), LoginResult::Ok);
        QCOMPARE(login(t.db(), QStringLiteral("open"), QStringLiteral("x")), LoginResult::WrongPassword);
        bool rehash = false;
        // Called with false, the member hash accepts only the exact "Pw1", and rehash stays false
        // after both checks.
        QVERIFY(PasswordHasher::verify(member, QStringLiteral("Pw1"), false, &rehash));
        QVERIFY(!PasswordHasher::verify(member, QStringLiteral("pw1"), false, &rehash));
        QVERIFY(!rehash);

        // Hashed once: a second run finds nothing plain.
        lines.clear();
        SchemaUpgrade(t.db(), nullptr, [&](const QString &line) { lines << line; }).run();
        // No plain passwords are left, so the second run reports no line about them.
        QVERIFY(!lines.join(u'\n').contains(QStringLiteral("明文密码")));
    }

    void hashedUpperCaseMatchesLowerCaseTyping()
    {
        test::TestDatabase t(false);
        // The hash is made from operatorForm("Abc1"), so login must apply the same form to the
        // typed text for "abc1" to match while "abc2" fails.
        exec(t.db(), QStringLiteral("UPDATE log SET password = :p"), {{":p", PasswordHasher::hash(PasswordHasher::operatorForm("Abc1"))}});
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QStringLiteral("abc1")), LoginResult::Ok);
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QStringLiteral("abc2")), LoginResult::WrongPassword);
    }

    void rights()
    {
        test::TestDatabase t(false);
        // qxext gets 199 zeros followed by "1", so only position 199 is granted in the 200
        // characters stored.
        exec(t.db(), QStringLiteral("INSERT INTO log (name, password, qx, qxext) VALUES ('clerk', '', '1', :r)"),
             {{":r", QString(199, u'0') + u'1'}});
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QString()), LoginResult::Ok);
        QCOMPARE(CurrentOperator()->Rights.size(), kRightsLength);
        QVERIFY(hasRight(199));
        QVERIFY(!hasRight(0));
        // Past the 200 stored characters the string is padded with "0", so right 200 is off.
        QVERIFY(!hasRight(200)); // padded with "0"
        // prompts records each message a refused check shows: checkRight falls back to a default
        // text unless it is given its own, and checkDelete has its own text.
        test::ScriptedPrompter prompts;
        QVERIFY(!checkRight(5));
        QCOMPARE(prompts.last(), QStringLiteral("您没有权限操作此选项"));
        QVERIFY(!checkRight(15, QStringLiteral("您没有新增会员的权限")));
        QCOMPARE(prompts.last(), QStringLiteral("您没有新增会员的权限"));
        QVERIFY(!checkDelete());
        QCOMPARE(prompts.last(), QStringLiteral("您没有对数据进行删除的权限"));

        // Logging in as admin replaces the current operator; admin holds rights 0 and 243 and may
        // delete.
        QCOMPARE(login(t.db(), QStringLiteral("admin"), QString()), LoginResult::Ok);
        QVERIFY(hasRight(0) && hasRight(243) && canDelete());
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
