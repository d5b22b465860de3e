/*
 * Tests the member top-up flow: amount parsing, commission, the bonus chosen from each card kind's
 * rules, and booking one top-up or a batch into the member row and the hychongmoney ledger. Each
 * test builds a fresh test::TestDatabase, seeds it through the fixture helpers, calls commitTopUp
 * or batchTopUp, then reads the rows back to compare them with the returned outcome. init pins
 * Clock to one fixed day, so every Clock::today() and expiry check below sees that day; cleanup
 * releases it. The race test runs only on PostgreSQL and uses a second connection and a worker
 * thread.
 */
#include "support/rates.h"
#include "core/clock.h"
#include "members/topup.h"
#include "support/testdatabase.h"
#include "topupfixture.h"

#include "core/helpers.h"
#include "core/inistore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

using namespace hy;
using namespace hy::test::topup;

// Every slot is a QtTest case; each *_data slot feeds its same-named case one row at a time
// through QFETCH.
class TestTopUp : public QObject {
    Q_OBJECT

    static TopUpInput input(qint64 member, Money paid, Money credited, Money vouchers, const QString &description = {})
    {
        // Fills every field except the amounts with constants that ledgerRowCarriesTheTopUp checks
        // column by column. The commission is 5% of paid, not of credited: 1000 paid gives 50 even
        // when 1100 is credited.
        TopUpInput in;
        in.memberId = member;
        in.paid = paid;
        in.credited = credited;
        in.vouchers = vouchers;
        in.commission = topUpCommission(paid, test::rate("5"));
        in.description = description;
        in.remark = QStringLiteral("备注");
        in.paymentKind = QStringLiteral("现金付款");
        in.staffId = 3;
        in.handlingStaffId = 4;
        in.date = QDate(2026, 12, 16);
        return in;
    }

    // Holds one hychongmoney row with fields named after its columns, except cardno, which reads
    // hycardno.
    struct Ledger {
        Money sfmoney, czmoney, DaiJQ, zytc;
        QString shuoming, cardno, fkfangshi;
        qint64 cardkindno = 0, zyid = 0, JingBR = 0;
        QDate riqi;
    };
    // Returns a default Ledger when no row has the id, so a missing row fails the comparisons
    // instead of crashing.
    static Ledger ledger(Database &db, qint64 id)
    {
        Query q(db, QStringLiteral("SELECT * FROM hychongmoney WHERE id = :id"), {{":id", id}});
        q.exec();
        Ledger l;
        if (!q.next())
            return l;
        l.sfmoney = Money::fromDb(q.value("sfmoney"));
        l.czmoney = Money::fromDb(q.value("czmoney"));
        l.DaiJQ = Money::fromDb(q.value("DaiJQ"));
        l.zytc = Money::fromDb(q.value("zytc"));
        l.shuoming = q.value("shuoming").toString();
        l.cardno = q.value("hycardno").toString();
        l.fkfangshi = q.value("fkfangshi").toString();
        l.cardkindno = q.value("cardkindno").toLongLong();
        l.zyid = q.value("zyid").toLongLong();
        l.JingBR = q.value("JingBR").toLongLong();
        l.riqi = Database::dateFromDb(q.value("riqi"));
        return l;
    }

private slots:
    // Fixing the clock makes the "expired yesterday" and "expires today" cases in
    // refusedInsideTheTransaction deterministic.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 30))); }
    void cleanup() { Clock::setFixed({}); }

    // One typed text goes through both parsers; the columns hold either the amount to two decimals
    // or the exact refusal text.
    void amountEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("paid");     // the amount, or the refusal
        QTest::addColumn<QString>("vouchers"); // the same text as a voucher amount
        QTest::newRow("whole") << "1000"
                               << "1000.00"
                               << "1000.00";
        QTest::newRow("two decimals, blanks") << " 99.5 "
                                              << "99.50"
                                              << "99.50";
        // Blank is refused as paid, with its own refusal text, but reads as 0.00 vouchers.
        QTest::newRow("blank") << "  "
                               << "请填写交付金额"
                               << "0.00";
        // Zero is refused as paid but allowed as vouchers, so only the voucher parser accepts
        // zero.
        QTest::newRow("zero") << "0"
                              << "实际交付应为大于0的金额，最多两位小数"
                              << "0.00";
        QTest::newRow("negative") << "-5"
                                  << "实际交付应为大于0的金额，最多两位小数"
                                  << "赠送金额(代金券)应为不小于0的金额，最多两位小数";
        QTest::newRow("letters") << "abc"
                                 << "实际交付应为大于0的金额，最多两位小数"
                                 << "赠送金额(代金券)应为不小于0的金额，最多两位小数";
        QTest::newRow("three decimals") << "100.126"
                                        << "实际交付应为大于0的金额，最多两位小数"
                                        << "赠送金额(代金券)应为不小于0的金额，最多两位小数";
        QTest::newRow("exponent") << "1e3"
                                  << "实际交付应为大于0的金额，最多两位小数"
                                  << "赠送金额(代金券)应为不小于0的金额，最多两位小数";
    }
    void amountEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, paid);
        QFETCH(QString, vouchers);
        // Compares the formatted value when one is present and the refusal otherwise, so one
        // string column covers both outcomes.
        const AmountEntry p = parsePaidAmount(typed);
        QCOMPARE(p.value ? p.value->toString(2) : p.refusal, paid);
        const AmountEntry v = parseVoucherAmount(typed);
        QCOMPARE(v.value ? v.value->toString(2) : v.refusal, vouchers);
        // Empty credited text has its own refusal text, separate from the paid one.
        QCOMPARE(parseCreditedAmount(QString()).refusal, QStringLiteral("请填写充值金额"));
    }

    void commissionAndTypedAmount()
    {
        // Rates are percentages: 1000 at 5 gives 50.00.
        QCOMPARE(topUpCommission(m("1000"), test::rate("5")).toString(2), QStringLiteral("50.00"));
        QCOMPARE(topUpCommission(m("333.33"), test::rate("3.5")).toString(2), QStringLiteral("11.67")); // 11.66655
        // Exact 0.00495: one rounding to cents gives 0.00 (rounding to 0.0050 first gave 0.01).
        QCOMPARE(topUpCommission(m("0.99"), test::rate("0.5")).toString(2), QStringLiteral("0.00"));
        // 99999999999.99 at 0.5% is 499999999.99995, which rounds up to 500000000.00 without
        // overflowing.
        QCOMPARE(topUpCommission(m("99999999999.99"), test::rate("0.5")).toString(2), QStringLiteral("500000000.00")); // 499999999.99995
        // Unlike the parsers, typedAmountOrZero does not validate: invalid text gives a zero
        // Money, and three decimals are kept rather than rounded or refused.
        QCOMPARE(typedAmountOrZero(QStringLiteral("abc")), Money());
        QCOMPARE(typedAmountOrZero(QStringLiteral("100.126")), m("100.126"));
    }

    // The bonus of the rules at and between their bounds, booked: the ledger row and the member's balances
    // change by exactly the same amounts.
    void bonusBookedExactly_data()
    {
        // An empty mode means no switch value is set; by the rows, "1", "0" and empty pick the
        // fixed rules and "-1" picks the ratio rules.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("vouchers");
        QTest::addColumn<QString>("description");
        // The description expected whenever no range matches, with a voucher of 0.00.
        const QString none = QStringLiteral("不再赠送区间内，无优惠充值");
        QTest::newRow("fixed below the first range") << "1"
                                                     << "999.99"
                                                     << "0.00" << none;
        QTest::newRow("fixed lower bound") << "1"
                                           << "1000"
                                           << "400.00"
                                           << "充值在1000到2999.99之间赠送400";
        QTest::newRow("fixed inside") << "1"
                                      << "2000"
                                      << "400.00"
                                      << "充值在1000到2999.99之间赠送400";
        // Upper bounds are inclusive: 2999.99 still gets the first fixed range's 400.
        QTest::newRow("fixed upper bound") << "1"
                                           << "2999.99"
                                           << "400.00"
                                           << "充值在1000到2999.99之间赠送400";
        // An upper bound of -1 leaves the range open, so 3000 and 100000 both get 1000.
        QTest::newRow("fixed open range start") << "1"
                                                << "3000"
                                                << "1000.00"
                                                << "充值在3000到-1之间赠送1000";
        QTest::newRow("fixed far above") << "1"
                                         << "100000"
                                         << "1000.00"
                                         << "充值在3000到-1之间赠送1000";
        QTest::newRow("missing switch is fixed") << QString() << "1000"
                                                 << "400.00"
                                                 << "充值在1000到2999.99之间赠送400";
        QTest::newRow("switch 0 is fixed") << "0"
                                           << "1000"
                                           << "400.00"
                                           << "充值在1000到2999.99之间赠送400";
        QTest::newRow("ratio lower bound") << "-1"
                                           << "100"
                                           << "10.00"
                                           << "充值在100到500之间赠送10%";
        QTest::newRow("ratio upper bound") << "-1"
                                           << "500"
                                           << "50.00"
                                           << "充值在100到500之间赠送10%";
        // 700 lies between the 100–500 and 1000–open ratio ranges and takes the range below at
        // 10%, giving 70.00.
        QTest::newRow("ratio gap takes the range below") << "-1"
                                                         << "700"
                                                         << "70.00"
                                                         << "充值在100到500之间赠送10%";
        // 1234.56 × 13% = 160.4928, rounded to 160.49.
        QTest::newRow("ratio rounds to the cent") << "-1"
                                                  << "1234.56"
                                                  << "160.49"
                                                  << "充值在1000到-1之间赠送13%"; // 160.4928
        QTest::newRow("ratio below the first range") << "-1"
                                                     << "99.99"
                                                     << "0.00" << none;
    }
    void bonusBookedExactly()
    {
        QFETCH(QString, mode);
        QFETCH(QString, paid);
        QFETCH(QString, vouchers);
        QFETCH(QString, description);
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 kind = addCardKind(db, QStringLiteral("金卡"));
        // The second card kind's generous rules match every amount; because no row expects 9999 or
        // 90%, they check that the lookup keeps to the member's own kind.
        const qint64 other = addCardKind(db, QStringLiteral("银卡"));
        addFixedRule(db, kind, "1000", "2999.99", "400");
        addFixedRule(db, kind, "3000", "-1", "1000");
        addFixedRule(db, other, "0", "-1", "9999");
        addRatioRule(db, kind, "100", "500", 0.1);
        addRatioRule(db, kind, "1000", "-1", 0.13);
        addRatioRule(db, other, "0", "-1", 0.9);
        setMode(db, mode);
        MemberRow row;
        row.kind = kind;
        // The nonzero starting balance and vouchers show that booking adds to them rather than
        // overwriting.
        row.ye = QStringLiteral("12.34");
        row.vouchers = QStringLiteral("5");
        const qint64 id = addMember(db, row);

        // The bonus is computed outside commitTopUp and passed in through the input's vouchers and
        // description, as the window would do.
        const TopUpBonus bonus = GetTopUpBonus(db, m(paid.toLatin1()), readTopUpBonusTable(db), kind);
        QCOMPARE(bonus.description, description);
        const Money voucher = bonusVoucher(bonus, m(paid.toLatin1()));
        QCOMPARE(voucher.toString(2), vouchers);

        // Paid and credited are equal here, so the voucher is the only difference between the
        // ledger amounts.
        const TopUpOutcome out = commitTopUp(db, input(id, m(paid.toLatin1()), m(paid.toLatin1()), voucher, bonus.description), Clock::today());
        QVERIFY2(out.ok(), qPrintable(out.message + out.detail));
        const Ledger l = ledger(db, out.done.ledgerId);
        QCOMPARE(l.sfmoney, m(paid.toLatin1()));
        QCOMPARE(l.czmoney, m(paid.toLatin1()));
        QCOMPARE(l.DaiJQ, voucher);
        QCOMPARE(l.shuoming, description);
        // The balance grows by the credited amount and the vouchers by DaiJQ, so the row and the
        // ledger cannot drift apart.
        QCOMPARE(balanceOf(db, id) - m("12.34"), l.czmoney);
        QCOMPARE(vouchersOf(db, id) - m("5"), l.DaiJQ);
        // balanceBefore is the seeded 12.34; balanceAfter is read back from the member row.
        QCOMPARE(out.done.balanceBefore, m("12.34"));
        QCOMPARE(out.done.balanceAfter, balanceOf(db, id));
    }

    void ledgerRowCarriesTheTopUp()
    {
        test::TestDatabase t;
        Database &db = t.db();
        MemberRow row;
        row.kind = addCardKind(db, QStringLiteral("金卡"));
        row.ye = QString(); // NULL balances count as 0
        row.vouchers = QString();
        const qint64 id = addMember(db, row);
        // credited more than paid ("手动修改"): the commission stays on the paid amount
        const TopUpOutcome out = commitTopUp(db, input(id, m("1000"), m("1100"), m("50")), Clock::today());
        // The credited 1100 reaches czmoney and the balance, while zytc stays 5% of the paid 1000.
        QVERIFY(out.ok());
        const Ledger l = ledger(db, out.done.ledgerId);
        QCOMPARE(l.sfmoney, m("1000"));
        QCOMPARE(l.czmoney, m("1100"));
        QCOMPARE(l.zytc, m("50"));
        // The card number comes from the fixture's default member, and cardkindno from its kind.
        QCOMPARE(l.cardno, QStringLiteral("8001"));
        QCOMPARE(l.cardkindno, row.kind);
        QCOMPARE(l.fkfangshi, QStringLiteral("现金付款"));
        // zyid and JingBR carry input()'s staffId 3 and handlingStaffId 4.
        QCOMPARE(l.zyid, 3);
        QCOMPARE(l.JingBR, 4);
        QCOMPARE(l.riqi, QDate(2026, 12, 16));
        QCOMPARE(balanceOf(db, id), m("1100"));
        QCOMPARE(vouchersOf(db, id), m("50"));
        // A NULL balance is reported as a zero balanceBefore.
        QCOMPARE(out.done.balanceBefore, Money());
    }

    // PostgreSQL: a sale on another counter commits between the top-up's read of the member and its update;
    // the receipt's figures are the row's, not the read's.
    void racingSaleLeavesTheReceiptRight()
    {
        test::TestDatabase t;
        // Skipped on other backends because the race needs a server holding row locks between two
        // sessions.
        if (t.backend() != Backend::Postgres)
            QSKIP("two counters on one member need the server");
        Database &db = t.db();
        MemberRow row;
        row.kind = addCardKind(db, QStringLiteral("金卡"));
        const qint64 id = addMember(db, row); // 100.00
        // The worker thread needs this connection setting to open its own session; a Qt SQL
        // connection may be used only in the thread that created it.
        const QString url = IniStore(t.path(QStringLiteral("data/sys.ini"))).readString(QStringLiteral("databaseinfo"), QStringLiteral("pathinfo"));
        {
            // The inner block ends the query and this cloned connection before removeDatabase,
            // which otherwise would warn that the connection is still in use.
            QSqlDatabase sale = QSqlDatabase::cloneDatabase(db.connection(), QStringLiteral("sale_counter"));
            QVERIFY(sale.open());
            QSqlQuery s(sale);
            // The sale's transaction stays open, holding the member row's lock until COMMIT.
            QVERIFY(s.exec(QStringLiteral("BEGIN")));
            QVERIFY(s.exec(QStringLiteral("UPDATE hy SET ye = ye - 250000 WHERE id = %1").arg(id))); // the sale pays 25.00
            TopUpOutcome out;
            // commitTopUp runs on a worker with its own Database, so it can block on the lock
            // while the test thread keeps polling. If the connection fails, out stays default and
            // the ok() check below fails.
            std::unique_ptr<QThread> counter(QThread::create([&] {
                Database other(QStringLiteral("topup_counter"));
                QString error;
                if (other.openPostgres(url, &error))
                    out = commitTopUp(other, input(id, m("20"), m("20"), m("0")), Clock::today());
            }));
            // The wait below polls until exactly one session in this database waits on a lock,
            // giving up after 10 seconds.
            counter->start();
            // The top-up has read 100.00 and now waits for the sale's row lock.
            QTRY_VERIFY_WITH_TIMEOUT(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                                      "AND datname = current_database()"))
                                         == 1,
                                     10000);
            // Releasing the lock lets the top-up continue on the row as committed: 100 − 25 = 75.
            QVERIFY(s.exec(QStringLiteral("COMMIT")));
            QVERIFY(counter->wait(10000));
            QVERIFY2(out.ok(), qPrintable(out.message + out.detail));
            // 75 + 20 = 95; the sale's deduction is kept, not overwritten by the top-up's earlier
            // read of 100.
            QCOMPARE(balanceOf(db, id), m("95"));
            QCOMPARE(out.done.balanceAfter, m("95"));
            // The before-balance is 75, from the locked row, not 100 from the first read, and the
            // receipt prints the same figure.
            QCOMPARE(out.done.balanceBefore, m("75"));
            QCOMPARE(topUpReceiptVariables(out.done, QString()).value(QStringLiteral("充值前余额")), QStringLiteral("75.00"));
            sale.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("sale_counter"));
    }

    // The card-state guards run again inside the transaction on the row as it is now.
    void refusedInsideTheTransaction_data()
    {
        // Each row corrupts one card-state column after the member was created valid.
        QTest::addColumn<int>("sfyinchang");
        QTest::addColumn<QDate>("validUntil");
        QTest::addColumn<qlonglong>("kind");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("stopped") << 2 << QDate() << 1LL << "该会员卡暂停使用，不能进行操作";
        QTest::newRow("refunded") << 3 << QDate() << 1LL << "该会员已退卡，不能进行操作";
        // Valid-until is a day before the fixed clock, so the card is expired.
        QTest::newRow("expired yesterday") << 0 << QDate(2026, 12, 15) << 1LL << "该会员卡已过有效期，不能进行操作";
        // Card kind 0 is refused as a member without a card.
        QTest::newRow("no card") << 0 << QDate() << 0LL << "无卡会员不能进行该操作";
    }
    void refusedInsideTheTransaction()
    {
        QFETCH(int, sfyinchang);
        QFETCH(QDate, validUntil);
        QFETCH(qlonglong, kind);
        QFETCH(QString, refusal);
        test::TestDatabase t;
        Database &db = t.db();
        // The default member has a balance of 100, checked after each refusal.
        const qint64 id = addMember(db, MemberRow{});
        // the window was opened while the card was fine; it changed before "确定"
        exec(db, QStringLiteral("UPDATE hy SET sfyinchang = :s, yxriqi = :y, cardkindno = :k WHERE id = :id"),
             {{":s", sfyinchang},
              {":y", validUntil.isValid() ? db.toDb(validUntil) : QVariant(QMetaType::fromType<QString>())},
              {":k", kind},
              {":id", id}});
        const TopUpOutcome out = commitTopUp(db, input(id, m("100"), m("100"), m("0")), Clock::today());
        // Refused, not Failed: the guard stops the booking before any write, leaving no ledger row
        // and the balance unchanged.
        QCOMPARE(out.status, TopUpOutcome::Status::Refused);
        QCOMPARE(out.message, refusal);
        QCOMPARE(ledgerRows(db), 0);
        QCOMPARE(balanceOf(db, id), m("100"));
        // a card that expires today is still good
        exec(db, QStringLiteral("UPDATE hy SET sfyinchang = 0, cardkindno = 1, yxriqi = :y WHERE id = :id"),
             {{":y", db.toDb(QDate(2026, 12, 16))}, {":id", id}});
        // The expiry date is inclusive: a card valid until the current day is still accepted.
        QVERIFY(commitTopUp(db, input(id, m("100"), m("100"), m("0")), Clock::today()).ok());
    }

    void badAmountsNeverBooked()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 id = addMember(db, MemberRow{});
        // Covers zero paid with credited 1, negative amounts, three decimals, and negative
        // vouchers; each must be refused by commitTopUp itself, not only by the entry parsers.
        for (const TopUpInput &in : {input(id, Money(), m("1"), Money()), input(id, m("-1"), m("-1"), Money()),
                                     input(id, m("100.126"), m("100.126"), Money()), input(id, m("1"), m("1"), m("-1"))}) {
            const TopUpOutcome out = commitTopUp(db, in, Clock::today());
            QCOMPARE(out.status, TopUpOutcome::Status::Refused);
        }
        // Checked once after the loop, so none of the four left a ledger row or changed the
        // balance.
        QCOMPARE(ledgerRows(db), 0);
        QCOMPARE(balanceOf(db, id), m("100"));
    }

    void databaseFailureRollsBack()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 id = addMember(db, MemberRow{});
        // Per its name, the helper makes updates of this member's row fail, so the ledger insert
        // happens and then must be undone.
        breakMemberUpdates(db, id);
        const TopUpOutcome out = commitTopUp(db, input(id, m("100"), m("100"), m("20")), Clock::today());
        QCOMPARE(out.status, TopUpOutcome::Status::Failed);
        QCOMPARE(out.message, QStringLiteral("充值失败"));
        QCOMPARE(ledgerRows(db), 0); // the ledger row went with the failed update
        QCOMPARE(balanceOf(db, id), m("100"));
        // The failed booking must not leave a transaction open on the shared connection.
        QVERIFY(!db.inTransaction());
    }

    // One transaction per member: a member made invalid between two, and one whose update fails, are named;
    // the others are booked, each with the bonus of the member's own card kind.
    void batchKeepsTheDoneAndNamesTheFailed()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 gold = addCardKind(db, QStringLiteral("金卡"));
        const qint64 silver = addCardKind(db, QStringLiteral("银卡"));
        // Gold gets 30 from 100 up; silver gets 80 only from 500 up.
        addFixedRule(db, gold, "100", "-1", "30");
        addFixedRule(db, silver, "500", "-1", "80");
        MemberRow r;
        r.kind = gold;
        const qint64 a = addMember(db, r);
        r.name = QStringLiteral("李四"), r.card = QStringLiteral("8002");
        const qint64 b = addMember(db, r);
        r.name = QStringLiteral("王五"), r.card = QStringLiteral("8003"), r.kind = silver;
        const qint64 c = addMember(db, r);
        r.name = QStringLiteral("赵六"), r.card = QStringLiteral("8004"), r.kind = gold;
        const qint64 d = addMember(db, r);
        // Member d is the one whose update fails, reported as Other rather than Refused.
        breakMemberUpdates(db, d);

        BatchTopUpInput in;
        // memberId 0 in common is a placeholder; each member's own id is used per booking.
        in.common = input(0, m("200"), m("200"), Money());
        in.table = TopUpBonusTable::Fixed;
        QVector<int> seen;
        const BatchTopUpResult result =
            batchTopUp(db, batchMembers(db, {a, b, c, d}), in, Clock::today(), [&](int index, int count, const TopUpOutcome &) {
                QCOMPARE(count, 4);
                seen << index;
                if (index == 0) // stopped by another desk between the first and the second
                    exec(db, QStringLiteral("UPDATE hy SET sfyinchang = 2 WHERE id = :id"), {{":id", b}});
            });
        // Every member reaches the callback, failed or not.
        QCOMPARE(seen, (QVector<int>{0, 1, 2, 3}));
        QCOMPARE(result.done.size(), 2);
        QCOMPARE(result.failed.size(), 2);
        QCOMPARE(result.failed[0].member.name, QStringLiteral("李四"));
        // The failures list keeps input order and the kind of each failure: a card guard for b, a
        // database error for d.
        QCOMPARE(result.failed[0].kind, DbError::Kind::Refused);
        QCOMPARE(result.failed[0].message, QStringLiteral("该会员卡暂停使用，不能进行操作"));
        QCOMPARE(result.failed[1].member.name, QStringLiteral("赵六"));
        QCOMPARE(result.failed[1].kind, DbError::Kind::Other);
        QCOMPARE(result.failed[1].message, QStringLiteral("充值失败"));
        // The report begins with the failure header, then each failed member's card number and
        // name.
        QVERIFY(result.reportText().startsWith(QStringLiteral("充值失败\n8002 李四：")));
        QVERIFY(result.reportText().contains(QStringLiteral("已充值2位会员，未充值2位会员")));

        // a: 100 + 200 = 300, with the gold bonus of 30.
        QCOMPARE(balanceOf(db, a), m("300"));
        QCOMPARE(vouchersOf(db, a), m("30"));
        QCOMPARE(balanceOf(db, b), m("100"));
        QCOMPARE(balanceOf(db, c), m("300"));
        QCOMPARE(vouchersOf(db, c), Money()); // 200 is below the silver card's first range
        QCOMPARE(balanceOf(db, d), m("100"));
        QCOMPARE(ledgerRows(db, a), 1);
        QCOMPARE(ledgerRows(db, b), 0);
        QCOMPARE(ledgerRows(db, c), 1);
        QCOMPARE(ledgerRows(db, d), 0);
        // done[1] is c, whose amount matched no silver range.
        QCOMPARE(result.done[1].input.description, QStringLiteral("不再赠送区间内，无优惠充值"));

        // typed vouchers go to every member as typed
        in.vouchers = m("5");
        // Setting in.vouchers makes the typed amount replace the table bonus: a goes from 30 to
        // 35, not 65, and c gets 5 although no silver range matches.
        in.common.description = QStringLiteral("店庆");
        const BatchTopUpResult typed = batchTopUp(db, batchMembers(db, {a, c}), in, Clock::today());
        QCOMPARE(typed.done.size(), 2);
        QCOMPARE(vouchersOf(db, a), m("35"));
        QCOMPARE(vouchersOf(db, c), m("5"));
        // A typed description is kept instead of the table's.
        QCOMPARE(typed.done[1].input.description, QStringLiteral("店庆"));
    }

    void receiptAndMessage()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // The message switches and template live in the module settings, not in the database.
        IniStore &settings = t.module().settings();
        const qint64 id = addMember(db, MemberRow{});
        TopUpOutcome out = commitTopUp(db, input(id, m("100"), m("100"), m("20"), QStringLiteral("说明")), Clock::today());
        QVERIFY(out.ok());
        // The staff name passed in becomes the receipt's advisor field; a missing card date gives
        // an empty value.
        const QHash<QString, QString> v = topUpReceiptVariables(out.done, QStringLiteral("小王"));
        QCOMPARE(v.value("会员卡号"), QStringLiteral("8001"));
        QCOMPARE(v.value("会员名称"), QStringLiteral("张三"));
        QCOMPARE(v.value("会员地址"), QStringLiteral("人民路1号"));
        QCOMPARE(v.value("描述"), QStringLiteral("老顾客"));
        QCOMPARE(v.value("办卡日期"), QString());
        QCOMPARE(v.value("充值日期"), QStringLiteral("2026-12-16"));
        QCOMPARE(v.value("会籍顾问"), QStringLiteral("小王"));
        QCOMPARE(v.value("代金券余额"), QStringLiteral("20.00"));
        QCOMPARE(v.value("充值前余额"), QStringLiteral("100.00"));
        QCOMPARE(v.value("充值后余额"), QStringLiteral("200.00"));
        // The variable set has exactly 17 keys.
        QCOMPARE(v.size(), 17);

        // No message is queued until the setting switch is turned on.
        QCOMPARE(queueTopUpMessage(db, settings, out.done), SmsQueued::SwitchedOff);
        settings.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("cz"), true);
        settings.writeString(QStringLiteral("SMSInfo"), QStringLiteral("czinfo"),
                             QStringLiteral("尊敬的[会员姓名]您本次充值[充值金额]元，余额[充值后余额]元[未知]"));
        QCOMPARE(queueTopUpMessage(db, settings, out.done), SmsQueued::Queued);
        Query q(db, QStringLiteral("SELECT shouji, info, flag FROM sendSMS"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("13800000001"));
        // Placeholders use amounts without forced decimals (100, not 100.00), and an unknown
        // placeholder is left as typed.
        QCOMPARE(q.value(1).toString(), QStringLiteral("尊敬的张三您本次充值100元，余额200元[未知]"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("未发"));
        QVERIFY(!q.next());
        // a message too long for the queue is not cut: nothing is queued and the window says so
        settings.writeString(QStringLiteral("SMSInfo"), QStringLiteral("czinfo"), QString(260, u'字'));
        // A 260-character template is refused whole, and the queue still holds only the first
        // message.
        QCOMPARE(queueTopUpMessage(db, settings, out.done), SmsQueued::TooLong);
        out.done.member.dianhua = QStringLiteral("  ");
        // A whitespace-only phone counts as no phone. This result is returned even while the
        // template is still too long, so the phone check comes first.
        QCOMPARE(queueTopUpMessage(db, settings, out.done), SmsQueued::NoPhone);
    }
};

// Expands to a main that creates the application object and runs every slot of TestTopUp.
QTEST_MAIN(TestTopUp)
#include "tst_topup.moc"
