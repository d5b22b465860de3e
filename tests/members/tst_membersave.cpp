/*
 * Tests member form validation and member saving. It covers the messages and check order of
 * checkMemberForm, batch card number parsing, addMembers for single and batch adds, updateMember
 * for edits, and the queued card issue message. initTestCase fixes the clock so the issue date is
 * 2026-03-10, which the date rules and ledger rows are checked against. Save tests build their own
 * test::TestDatabase, add a card kind with addKind, change only the fields under test in
 * validForm, and read the tables back with Query and countRows. test::failOn and
 * test::HashMemoryRefused force a failing insert or password hash, to show what a failed add or
 * edit leaves behind.
 */
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/inistore.h"
#include "core/password.h"
#include "dbfault.h"
#include "members/memberpasswordcheck.h"
#include "members/membersave.h"
#include "support/hashmemoryrefused.h"
#include "support/points.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;
using test::countRows;

// Registers MemberForm with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(hy::MemberForm)

class TestMemberSave : public QObject {
    Q_OBJECT

    static qint64 addKind(Database &db, const QString &name)
    {
        // Inserts a card kind with only a name and a jifen of 1000000, and returns its id for
        // forms that need a stored kind.
        return insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing, jifen) VALUES (:n, 1000000)"), {{":n", name}});
    }

    // A form that passes every check on its own. kind defaults to 1 for the validation rows, which
    // run without a database.
    static MemberForm validForm(qint64 kind = 1)
    {
        MemberForm f;
        f.cardno = QStringLiteral("8001");
        f.mingcheng = QStringLiteral("张三");
        f.cardKindId = kind;
        f.cardKindName = QStringLiteral("金卡");
        // Clock::now() is the fixed 2026-03-10 10:30 while these tests run, so valid-until dates
        // are compared against that day.
        f.bkriqi = Clock::now();
        f.buyfirst = QDate(1990, 5, 1);
        f.dianhua = QStringLiteral("13800000000");
        return f;
    }

private slots:
    // Fixing the clock makes issue dates, ledger dates and the valid-until rule reproducible;
    // cleanupTestCase clears it with an empty QDateTime.
    void initTestCase() { Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(10, 30))); }
    void cleanupTestCase() { Clock::setFixed({}); }

    // Each row is validForm with one change made by with, plus the edit flag and the expected
    // message, where empty means accepted. Where a row breaks two rules, the message shows which
    // check runs first.
    void validation_data()
    {
        QTest::addColumn<MemberForm>("form");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("message");
        auto with = [](auto change) {
            MemberForm f = validForm();
            change(f);
            return f;
        };
        QTest::newRow("valid") << validForm() << false << "";
        QTest::newRow("batch start not a number") << with([](MemberForm &f) {
            f.batch = true;
            f.batchStart = "a";
            f.batchEnd = "10";
        }) << false << "起始会员卡号输入不是有效整数";
        // A leading minus sign is refused as not a valid integer, so batch numbers take digits
        // only.
        QTest::newRow("batch sign refused") << with([](MemberForm &f) {
            f.batch = true;
            f.batchStart = "-1";
            f.batchEnd = "10";
        }) << false << "起始会员卡号输入不是有效整数";
        QTest::newRow("batch end not a number") << with([](MemberForm &f) {
            f.batch = true;
            f.batchStart = "1";
            f.batchEnd = "b";
        }) << false << "结束会员卡号输入不是有效整数";
        // Start and end must have the same number of digits, and 1 and 10 do not.
        QTest::newRow("batch lengths differ") << with([](MemberForm &f) {
            f.batch = true;
            f.batchStart = "1";
            f.batchEnd = "10";
        }) << false << "起始会员卡号，必须和结束会员卡号长度相等";
        // End 0098 is below start 0102.
        QTest::newRow("batch end below start") << with([](MemberForm &f) {
            f.batch = true;
            f.batchStart = "0102";
            f.batchEnd = "0098";
        }) << false << "结束会员卡号不能小于起始会员卡号";
        // Both the name and the batch start are bad, and the batch message comes back, so batch
        // fields are checked before the name.
        QTest::newRow("batch checked before the name") << with([](MemberForm &f) {
            f.mingcheng.clear();
            f.batch = true;
            f.batchStart = "x";
        }) << false << "起始会员卡号输入不是有效整数";
        // Name and card number are both empty and the name message wins; a name made only of
        // blanks counts as empty.
        QTest::newRow("name first") << with([](MemberForm &f) {
            f.mingcheng = "  ";
            f.cardno.clear();
        }) << false << "会员姓名为必填项";
        // With both the card number and the kind missing, the card number message comes first.
        QTest::newRow("card number") << with([](MemberForm &f) {
            f.cardno.clear();
            f.cardKindId = -1;
        }) << false << "会员卡卡号为必填项";
        // A kind id of -1 is treated as no kind chosen.
        QTest::newRow("card kind") << with([](MemberForm &f) { f.cardKindId = -1; }) << false << "请选择会员卡类型";
        QTest::newRow("name of 200 characters") << with([](MemberForm &f) { f.mingcheng = QString(200, u'张'); }) << false
                                                << "会员姓名不能超过50个字符";
        // Blanks anywhere in the card number are refused, trailing ones included, so the number is
        // not trimmed first.
        QTest::newRow("card number with a blank") << with([](MemberForm &f) { f.cardno = "80 01"; }) << false << "会员卡号不能包含空格";
        QTest::newRow("card number with a trailing blank") << with([](MemberForm &f) { f.cardno = "8001 "; }) << false << "会员卡号不能包含空格";
        QTest::newRow("phone with a blank") << with([](MemberForm &f) { f.dianhua = "138 0000"; }) << false << "电话不能包含空格";
        QTest::newRow("passwords differ") << with([](MemberForm &f) {
            f.password = "Abc";
            f.confirm = "abc";
        }) << false << "密码和确认密码不一致，请从新填写密码";
        // Valid-until must come after the issue day: 2026-03-10 is refused and 2026-03-11 passes.
        QTest::newRow("valid-until on the issue day")
            << with([](MemberForm &f) { f.yxriqi = QDate(2026, 3, 10); }) << false << "有效日期必须大于办卡日期！";
        QTest::newRow("valid-until next day") << with([](MemberForm &f) { f.yxriqi = QDate(2026, 3, 11); }) << false << "";
        // Birthdays are accepted from 1901-01-01 through 2051-02-10 inclusive; one day past either
        // end is refused.
        QTest::newRow("birthday before the lunar tables") << with([](MemberForm &f) { f.buyfirst = QDate(1900, 12, 31); }) << false
                                                          << "会员生日超出农历日期范围（1901-01-01至2051-02-10），请重新选择";
        QTest::newRow("birthday after the lunar tables") << with([](MemberForm &f) { f.buyfirst = QDate(2051, 2, 11); }) << false
                                                         << "会员生日超出农历日期范围（1901-01-01至2051-02-10），请重新选择";
        QTest::newRow("last lunar day") << with([](MemberForm &f) { f.buyfirst = QDate(2051, 2, 10); }) << false << "";
        // Vouchers of 1000000 are over the limit. The balance is accepted from 0 through 999999,
        // and 999999.01 is over.
        QTest::newRow("vouchers too high") << with([](MemberForm &f) { f.daiJQ = "1000000"; }) << false << "代金券余额输入超限！";
        QTest::newRow("balance negative") << with([](MemberForm &f) { f.ye = "-1"; }) << false << "储值卡余额输入超限！";
        QTest::newRow("balance too high") << with([](MemberForm &f) { f.ye = "999999.01"; }) << false << "储值卡余额输入超限！";
        QTest::newRow("balance at the top") << with([](MemberForm &f) { f.ye = "999999"; }) << false << "";
        // The balance takes at most two decimal places; 10.005 and trailing letters get the same
        // message.
        QTest::newRow("balance with three decimals")
            << with([](MemberForm &f) { f.ye = "10.005"; }) << false << "储值卡余额输入有误，请输入最多两位小数的数字！";
        QTest::newRow("balance with letters") << with([](MemberForm &f) { f.ye = "12abc"; }) << false
                                              << "储值卡余额输入有误，请输入最多两位小数的数字！";
        // With kind id 0 the member has no card and the balance box is not read, so abc passes.
        QTest::newRow("no card: balance box ignored") << with([](MemberForm &f) {
            f.cardKindId = 0;
            f.ye = "abc";
        }) << false << "";
        // Edits skip the balance and voucher checks and the batch fields entirely.
        QTest::newRow("edit: balances not checked") << with([](MemberForm &f) {
            f.ye = "-5";
            f.daiJQ = "9999999";
        }) << true << "";
        QTest::newRow("edit: batch ignored") << with([](MemberForm &f) {
            f.batch = true;
            f.batchStart = "x";
        }) << true << "";
        // Widths in characters as the database counts them.
        QTest::newRow("name of 51 characters") << with([](MemberForm &f) { f.mingcheng = QString(51, u'张'); }) << false
                                               << "会员姓名不能超过50个字符";
        // 50 characters is the limit: 51 fails and 50 passes.
        QTest::newRow("name of 50 characters") << with([](MemberForm &f) { f.mingcheng = QString(50, u'张'); }) << false << "";
        // U+20000 is one character but two UTF-16 units in QString. Thirty of them are 60 units
        // yet pass, and 51 fail, so the length is counted in code points.
        QTest::newRow("30 characters outside the basic plane fit") << with([](MemberForm &f) {
            f.mingcheng.clear();
            for (int i = 0; i < 30; ++i)
                f.mingcheng += QString::fromUcs4(U"\U00020000");
        }) << false << "";
        QTest::newRow("51 characters outside the basic plane") << with([](MemberForm &f) {
            f.mingcheng.clear();
            for (int i = 0; i < 51; ++i)
                f.mingcheng += QString::fromUcs4(U"\U00020000");
        }) << false << "会员姓名不能超过50个字符";
        // A NUL, a \x01 or a line break is refused as a control character, with the field named in
        // the message.
        QTest::newRow("NUL in the card number") << with([](MemberForm &f) { f.cardno = QStringLiteral("80") + QChar(0) + QStringLiteral("01"); })
                                                << false << "会员卡号不能包含控制字符";
        QTest::newRow("control character in the address")
            << with([](MemberForm &f) { f.dizhi = QStringLiteral("路\x01"); }) << false << "地址不能包含控制字符";
        QTest::newRow("line break in the name") << with([](MemberForm &f) { f.mingcheng = QStringLiteral("张\n三"); }) << false
                                                << "会员姓名不能包含控制字符";
        // The points box: one decimal reading, anything else refused.
        const char *badPoints[] = {"NaN", "inf", "1e20", "1e-5", "１２", "0x10", "1.2.3", "12abc"};
        // Each bad text becomes its own row named after it: NaN, infinity, exponents, full-width
        // digits, hex, a second point and trailing letters.
        for (const char *p : badPoints)
            QTest::addRow("points %s", p) << with([p](MemberForm &f) { f.jifen = QString::fromUtf8(p); }) << false
                                          << "积分输入有误，请输入最多四位小数的数字！";
        // A plain decimal, a negative value and an empty box are all accepted.
        QTest::newRow("points decimal") << with([](MemberForm &f) { f.jifen = "12.5"; }) << false << "";
        QTest::newRow("points negative") << with([](MemberForm &f) { f.jifen = "-3"; }) << false << "";
        QTest::newRow("points empty") << with([](MemberForm &f) { f.jifen = ""; }) << false << "";
    }
    void validation()
    {
        QFETCH(MemberForm, form);
        QFETCH(bool, edit);
        QFETCH(QString, message);
        QCOMPARE(checkMemberForm(form, edit).message, message);
    }

    // A NUL never reaches the engine (PostgreSQL's driver would fail with a raw error): the statement is
    // refused with a plain message on both back ends.
    void nulIsRefusedBeforeTheEngine()
    {
        test::TestDatabase t;
        try {
            exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES (:n, '1')"),
                 {{":n", QStringLiteral("a") + QChar(0) + QStringLiteral("b")}});
            // Reaching this line means the row was stored, which fails the test.
            QFAIL("stored");
        } catch (const DbError &e) {
            // The error text is Database::kNulText, and the count below shows hy is still empty.
            QCOMPARE(e.message(), Database::kNulText);
        }
        QCOMPARE(countRows(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")), 0);
    }

    void batchNumbers()
    {
        BatchNumbers b;
        // Fifteen-digit numbers parse and count inclusively: 100000000000001 through
        // 100000000000003 is 3 numbers.
        QVERIFY(parseBatch("100000000000001", "100000000000003", &b).ok());
        QCOMPARE(b.count(), 3);
        // number turns a value back into text; b.end is the parsed end.
        QCOMPARE(b.number(b.end), QStringLiteral("100000000000003"));
        QVERIFY(parseBatch("0098", "0102", &b).ok());
        // Leading zeros are kept: 99 comes back as 0099, padded to the width of 0098.
        QCOMPARE(b.number(99), QStringLiteral("0099"));
    }

    void singleAddWithOpeningBalance()
    {
        test::TestDatabase t;
        // The commission set here is stored with the new member in zytc, as checked below.
        dm().IntroCommission = Money::fromYuan(5);
        MemberForm f = validForm(addKind(t.db(), "金卡"));
        f.ye = "50.5";
        f.payment = "银行卡结账";
        f.password = f.confirm = "Ab1";
        const AddReport r = addMembers(t.db(), f);
        QVERIFY(r.failures.isEmpty());
        QCOMPARE(r.ids.size(), 1);
        const qint64 id = r.ids.first();
        Query m(t.db(), "SELECT ye, DaiJQ, state, sfyinchang, temppid, zytc, mm, cardkindno, pinyin, nlbirthday FROM hy WHERE id = :id",
                {{":id", id}});
        m.exec();
        QVERIFY(m.next());
        // Search initials and the lunar birthday (1990-05-01 is lunar 1990-04-07) are kept with the member.
        QCOMPARE(m.value(8).toString(), QStringLiteral("zs"));
        QCOMPARE(m.value(9).toString(), QStringLiteral("1990-04-07"));
        // The opening balance 50.5 is stored as given. state, sfyinchang and temppid start at 0,
        // and zytc holds the commission of 5.
        QCOMPARE(Money::fromDb(m.value(0)), *Money::parse(u"50.5"));
        QCOMPARE(m.value(2).toInt(), 0);
        QCOMPARE(m.value(3).toInt(), 0);
        QCOMPARE(m.value(4).toInt(), 0);
        QCOMPARE(Money::fromDb(m.value(5)), Money::fromYuan(5));
        // rehash is an out parameter of verify. The stored mm matches Ab1 but not ab1, so the
        // password keeps its case.
        bool rehash = true;
        QVERIFY(PasswordHasher::verify(m.value(6).toString(), "Ab1", false, &rehash));
        QVERIFY(!PasswordHasher::verify(m.value(6).toString(), "ab1", false, &rehash));

        // The opening balance writes exactly one hychongmoney row for the member. It holds the
        // card number, the kind id stored in hy, the fixed clock's date, the payment method, and
        // the same note in shuoming and bz.
        Query l(t.db(), "SELECT hycardno, cardkindno, riqi, sfmoney, czmoney, shuoming, bz, fkfangshi FROM hychongmoney WHERE hybianhao = :id",
                {{":id", id}});
        l.exec();
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toString(), QStringLiteral("8001"));
        QCOMPARE(l.value(1).toLongLong(), m.value(7).toLongLong());
        QCOMPARE(Database::dateFromDb(l.value(2)), QDate(2026, 3, 10));
        // The ledger says exactly what the balance holds.
        QCOMPARE(Money::fromDb(l.value(3)), Money::fromDb(m.value(0)));
        QCOMPARE(Money::fromDb(l.value(4)), Money::fromDb(m.value(0)));
        QCOMPARE(l.value(5).toString(), QStringLiteral("会员期初金额"));
        QCOMPARE(l.value(6).toString(), QStringLiteral("会员期初金额"));
        QCOMPARE(l.value(7).toString(), QStringLiteral("银行卡结账"));
        QVERIFY(!l.next());
        // One record row logs the add with the member's name.
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content = :c", {{":c", "新增了会员卡：张三"}}), 1);
    }

    // A zero balance, and a member with no card (kind 0) whose balance text of 50 is ignored.
    void noLedgerRowWithoutOpeningBalance_data()
    {
        QTest::addColumn<bool>("cardless");
        QTest::addColumn<QString>("balance");
        QTest::newRow("zero balance") << false << "0";
        QTest::newRow("no card forces zero") << true << "50";
    }
    void noLedgerRowWithoutOpeningBalance()
    {
        QFETCH(bool, cardless);
        QFETCH(QString, balance);
        test::TestDatabase t;
        MemberForm f = validForm(cardless ? 0 : addKind(t.db(), "金卡"));
        f.ye = balance;
        const AddReport r = addMembers(t.db(), f);
        QCOMPARE(r.ids.size(), 1);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hychongmoney"), 0);
        // countRows gives back the query's first value, here the stored balance, which is 0 even
        // when the form held 50.
        QCOMPARE(countRows(t.db(), "SELECT ye FROM hy"), 0);
        // With no password given, mm is left null or empty.
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy WHERE mm IS NULL OR mm = ''"), 1);
    }

    void duplicateCardNumberIgnoresCase()
    {
        test::TestDatabase t;
        MemberForm f = validForm(addKind(t.db(), "金卡"));
        f.cardno = "vip01";
        QCOMPARE(addMembers(t.db(), f).ids.size(), 1);
        // VIP01 clashes with the stored vip01 regardless of case. The add is refused as a whole,
        // so no second member and no ledger row for its balance of 20 are written.
        f.cardno = "VIP01";
        f.ye = "20";
        const AddReport r = addMembers(t.db(), f);
        QCOMPARE(r.refusal, QStringLiteral("会员卡号不能重复"));
        QVERIFY(r.ids.isEmpty());
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy"), 1);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hychongmoney"), 0);
    }

    void batchSkipsTakenNumbers()
    {
        test::TestDatabase t;
        MemberForm f = validForm(addKind(t.db(), "金卡"));
        f.cardno = "0100";
        // 0100 is taken first, so the batch 0098..0102 adds the four free numbers and lists 0100
        // as a duplicate.
        QCOMPARE(addMembers(t.db(), f).ids.size(), 1);
        f.batch = true;
        f.batchStart = "0098";
        f.batchEnd = "0102";
        f.ye = "10";
        const AddReport r = addMembers(t.db(), f);
        QCOMPARE(r.cardnos, (QStringList{"0098", "0099", "0101", "0102"}));
        QCOMPARE(r.duplicatesMessage, QStringLiteral("会员卡号：\n0100 \n已存在，不能重复创建"));
        // Each of the four batch members gets its own ledger row of 10. The record log has five
        // adds: the single one plus four.
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hychongmoney WHERE sfmoney = :m", {{":m", Money::fromYuan(10).toDb()}}), 4);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content = :c", {{":c", "新增了会员卡：张三"}}), 5);
    }

    void batchCancelledBetweenMembers()
    {
        test::TestDatabase t;
        MemberForm f = validForm(addKind(t.db(), "金卡"));
        f.batch = true;
        f.batchStart = "001";
        f.batchEnd = "100";
        QList<qint64> asked;
        // The progress callback gets the count done and the total, 100 for 001..100, and returns
        // false to stop. Stopping at 3 leaves exactly the first three members saved and the report
        // marked cancelled.
        const AddReport r = addMembers(t.db(), f, {}, [&](qint64 done, qint64 total) {
            asked << done;
            return !(done == 3 && total == 100);
        });
        QVERIFY(r.cancelled);
        QCOMPARE(r.cardnos, (QStringList{"001", "002", "003"}));
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy"), 3);
    }

    void failedAddLeavesNothing()
    {
        test::TestDatabase t;
        MemberForm f = validForm(addKind(t.db(), "金卡"));
        f.ye = "30";
        // test::failOn makes inserts into hychongmoney fail, so the opening balance ledger row
        // cannot be written.
        test::failOn(t.db(), "hychongmoney", "INSERT");
        const AddReport r = addMembers(t.db(), f);
        QVERIFY(r.ids.isEmpty());
        QCOMPARE(r.failures.size(), 1);
        QVERIFY(r.failures.first().startsWith(QStringLiteral("添加失败,原因：")));
        // Nothing of the add remains: no hy row and no record entry, only the failure message in
        // the report.
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy"), 0);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content LIKE '新增了%'"), 0);
    }

    // A card password that cannot be hashed is never stored empty (no password): the add stores no member and
    // says why, the edit changes nothing, and a plain password that matched stays for the next check.
    void unhashablePasswordStoresNothing()
    {
        test::TestDatabase t;
        const QString refused = QStringLiteral("密码加密所需的内存不足，密码没有保存，请关闭其他程序后重试");
        MemberForm f = validForm(addKind(t.db(), "金卡"));
        f.password = f.confirm = "old";
        // The first add runs with hashing available, so old is stored as a hash.
        const qint64 id = addMembers(t.db(), f).ids.first();
        // loaded is the stored record as an edit starts from; it is used for the edit and for the
        // comparisons afterwards.
        const MemberRecord loaded = *memberById(t.db(), id);
        MemberForm other = f;
        other.cardno = "8002";
        MemberForm changed = f;
        changed.mingcheng = "张三丰";
        changed.password = changed.confirm = "new";
        {
            // While noMemory is in scope, hashing is refused. The add reports the refusal text,
            // and the edit throws PasswordHashError carrying the same text.
            test::HashMemoryRefused noMemory;
            const AddReport r = addMembers(t.db(), other);
            QCOMPARE(r.refusal, refused);
            QVERIFY(r.ids.isEmpty());
            try {
                updateMember(t.db(), loaded, changed);
                QFAIL("the edit saved without its password");
            } catch (const PasswordHashError &e) {
                QCOMPARE(QString::fromUtf8(e.what()), refused);
            }
        }
        // After the scope there is still one member. The edit's name change was not written, mm is
        // unchanged, and old still checks while new does not.
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy"), 1);
        const MemberRecord after = *memberById(t.db(), id);
        QCOMPARE(after.mingcheng, QStringLiteral("张三"));
        QCOMPARE(after.mm, loaded.mm);
        QVERIFY(checkMemberPassword(t.db(), id, after.mm, "old"));
        QVERIFY(!checkMemberPassword(t.db(), id, after.mm, "new"));

        // Writing Plain1 straight into mm leaves a stored password that is not a hash.
        exec(t.db(), "UPDATE hy SET mm = 'Plain1' WHERE id = :id", {{":id", id}});
        {
            test::HashMemoryRefused noMemory;
            // A plain stored password matches even with hashing refused, and mm stays Plain1
            // afterwards.
            QVERIFY(checkMemberPassword(t.db(), id, QStringLiteral("Plain1"), "Plain1"));
        }
        QCOMPARE(memberById(t.db(), id)->mm, QStringLiteral("Plain1"));
    }

    void afterCommitFailureKeepsMember()
    {
        test::TestDatabase t;
        MemberForm f = validForm(addKind(t.db(), "金卡"));
        f.batch = true;
        f.batchStart = "1";
        f.batchEnd = "3";
        QStringList photos;
        // The second callback runs once per added member with its id and card number. Exceptions
        // it throws go into afterErrors, and the remaining members are still added.
        const AddReport r = addMembers(t.db(), f, [&](qint64, const QString &cardno) {
            photos << cardno;
            if (cardno == "2")
                throw std::runtime_error("照片保存失败");
            if (cardno == "3")
                throw DbError(QStringLiteral("disk I/O error [INSERT INTO hyphoto ...]"));
        });
        // All three members are kept even though two of the callbacks threw.
        QCOMPARE(r.cardnos.size(), 3);
        QCOMPARE(photos, (QStringList{"1", "2", "3"}));
        // The program's own text as it is; an engine's text never reaches the operator.
        QCOMPARE(r.afterErrors, (QStringList{"照片保存失败", "数据库操作失败"}));
    }

    void editKeepsWhatOnlyOtherOperationsChange()
    {
        test::TestDatabase t;
        const qint64 kind = addKind(t.db(), "金卡");
        MemberForm f = validForm(kind);
        f.ye = "80";
        f.yxriqi = QDate(2027, 1, 1);
        f.password = f.confirm = "old";
        f.jifen = "10";
        // The member starts with balance 80, valid-until 2027-01-01, password old and 10 points.
        const qint64 id = addMembers(t.db(), f).ids.first();
        // A sale after the dialog opened changed points and balance.
        const MemberRecord loaded = *memberById(t.db(), id);
        // Balance is set to 60, and jifen to 250000 as stored, which reads back as 25 points.
        exec(t.db(), "UPDATE hy SET ye = :ye, jifen = 250000 WHERE id = :id", {{":ye", Money::fromYuan(60).toDb()}, {":id", id}});
        // The commission changes to 7 before the edit.
        dm().IntroCommission = Money::fromYuan(7);

        // The edit sends the same balance 80 and points 10 as loaded, an empty valid-until and no
        // password.
        MemberForm e = f;
        e.mingcheng = "张三丰";
        e.yxriqi = QDate();
        e.password.clear();
        e.confirm.clear();
        e.ye = "80";
        e.jifen = "10";
        // The form's balance and points equal the loaded ones, so the stored 60 and 25 are kept.
        // The blank valid-until and password keep the stored values, while the name and the
        // commission of 7 are written.
        updateMember(t.db(), loaded, e);
        MemberRecord after = *memberById(t.db(), id);
        QCOMPARE(after.mingcheng, QStringLiteral("张三丰"));
        QCOMPARE(after.yxriqi, QDate(2027, 1, 1));
        QCOMPARE(after.ye, Money::fromYuan(60));
        QCOMPARE(after.jifen, test::pt("25"));
        bool rehash = true;
        QVERIFY(PasswordHasher::verify(after.mm, "old", false, &rehash));
        // countRows returns the stored zytc, compared with 7 yuan in Money units.
        QCOMPARE(countRows(t.db(), "SELECT zytc FROM hy WHERE id = :id", {{":id", id}}), Money::fromYuan(7).units());
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content = :c", {{":c", "修改会员卡：张三丰"}}), 1);

        // A second edit starting from after, with a new password, points and valid-until, writes
        // all three.
        e.password = e.confirm = "New";
        e.jifen = "100";
        e.yxriqi = QDate(2028, 6, 1);
        updateMember(t.db(), after, e);
        after = *memberById(t.db(), id);
        QVERIFY(PasswordHasher::verify(after.mm, "New", false, &rehash));
        QCOMPARE(after.jifen, test::pt("100"));
        QCOMPARE(after.yxriqi, QDate(2028, 6, 1));
    }

    void cardIssueMessageQueuedAfterCommit()
    {
        test::TestDatabase t;
        IniStore &s = t.module().settings();
        // The SMSInfo settings turn on the card issue message and give its template with bracketed
        // placeholders.
        s.writeBool("SMSInfo", "bk", true);
        s.writeString("SMSInfo", "bkinfo", "[会员姓名]您好，卡号[会员卡号]，余额[会员余额]元");
        MemberForm f = validForm(addKind(t.db(), "金卡"));
        f.ye = "50.50";
        QCOMPARE(addMembers(t.db(), f).ids.size(), 1);
        f.cardno = "8002";
        // The second member has no phone.
        f.dianhua.clear();
        QCOMPARE(addMembers(t.db(), f).ids.size(), 1);
        Query q(t.db(), "SELECT shouji, info, flag FROM sendSMS");
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("13800000000"));
        // The placeholders are filled with the name, the card number and the balance, 50.50
        // printed as 50.5, and the row starts with the flag 未发.
        QCOMPARE(q.value(1).toString(), QStringLiteral("张三您好，卡号8001，余额50.5元"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("未发"));
        QVERIFY(!q.next()); // a member without a phone gets no message
    }

    void duplicatesWrap()
    {
        // An empty list gives an empty message. Otherwise the numbers are written four to a line,
        // each followed by a space, between the header line and the closing line.
        QCOMPARE(duplicatesMessage({}), QString());
        const QString m = duplicatesMessage({"0001", "0002", "0003", "0004", "0005"});
        QCOMPARE(m, QStringLiteral("会员卡号：\n0001 0002 0003 0004 \n0005 \n已存在，不能重复创建"));
    }
};

QTEST_GUILESS_MAIN(TestMemberSave)
#include "tst_membersave.moc"
