/*
 * Tests balance transfers between member cards, manual points grants and card refunds against a
 * seeded sale shop. Each test builds its own Shop: a fresh TestDatabase seeded by seedSaleShop,
 * plus a second silver-card member who receives transfers. A test sets figures with direct SQL,
 * calls the operation, then reads back the rows it wrote and the member's figures through
 * figuresOf. Failure paths use test::failOn to make updates of hy fail, then check that none of
 * the operation's rows were kept. init fixes the clock before each test and cleanup releases it,
 * so Clock::today and stored dates are predictable.
 */
#include "../members/dbfault.h"
#include "core/clock.h"
#include "core/inistore.h"
#include "core/points.h"
#include "members/pointsgrant.h"
#include "members/transfer.h"
#include "sales/cardrefund.h"
#include "support/quantities.h"
#include "support/saleshop.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;
using namespace hy::test;

namespace {

// Only for literals known to parse: the optional from Money::parse is dereferenced without a
// check.
Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Holds the ye, DaiJQ, jifen, LeiJJF and sfyinchang columns of one hy row, in that order, so a
// test can compare a member's figures in one place.
struct Figures {
    Money ye, vouchers;
    double points = 0, accumulated = 0;
    int state = 0;
};
// The result of next() is not checked, so tests call this only with ids of members they seeded or
// added.
Figures figuresOf(Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT ye, DaiJQ, jifen, LeiJJF, sfyinchang FROM hy WHERE id = :id"), {{":id", id}});
    q.exec();
    q.next();
    return {Money::fromDb(q.value(0)), Money::fromDb(q.value(1)), Points::fromDb(q.value(2)).toDouble(), Points::fromDb(q.value(3)).toDouble(),
            q.value(4).toInt()};
}

// Gives -999 when the product row is missing, so a missing product cannot pass for a real stock
// figure in a comparison.
double stockOf(Database &db, qint64 goods)
{
    Query q(db, QStringLiteral("SELECT shuliang FROM sp WHERE id = :id"), {{":id", goods}});
    q.exec();
    return q.next() ? Quantity::fromDb(q.value(0)).toDouble() : -999;
}

} // namespace

// Balance transfer, points grant and card refund: the member operations that move money or points
// without a sale.
class TestCardRefund : public QObject {
    Q_OBJECT

    struct Shop {
        // Owns the test database; s and receiver are ids inside it, so they are only valid while
        // this Shop lives.
        TestDatabase t;
        SaleShop s;
        qint64 receiver = 0;
        // Seeds the shop, then adds the receiver with a balance of 10 and card B0002. Its DaiJQ is
        // then set to NULL, so the transfer tests check that a NULL voucher value is treated as
        // zero: it is recorded as 0 and gains the full amount sent.
        Shop()
        {
            s = seedSaleShop(t.db());
            receiver = addSaleMember(t.db(), QStringLiteral("王二"), QStringLiteral("B0002"), QStringLiteral("银卡"), s.silver, yuan("10"), Money(),
                                     0, QStringLiteral("13900000001"));
            exec(t.db(), QStringLiteral("UPDATE hy SET DaiJQ = NULL WHERE id = :id"), {{":id", receiver}});
        }
        Database &db() { return t.db(); }
        // Takes a snapshot of the member as stored now. Later changes to hy do not reach it, which
        // transferReadsTheMembersAfresh relies on to give commitTransfer outdated figures.
        TransferSide side(qint64 id)
        {
            const MemberRecord m = *memberById(db(), id);
            return {m.id, m.cardno, m.mingcheng, m.ye, m.DaiJQ, m.dianhua};
        }
        // Buys counted uses for the seeded member, with the seeded staff as both seller and
        // handler, dated today. A failed QVERIFY here returns from buy only; the calling test is
        // already marked failed and carries on.
        void buy(qint64 goods, double quantity, const char *amount)
        {
            CountedPurchaseInput in;
            in.memberId = s.member;
            in.goodsId = goods;
            in.quantity = test::q(quantity);
            in.amount = yuan(amount);
            in.staffId = in.handlingStaffId = s.staff;
            in.date = Clock::today();
            QVERIFY(buyCountedUses(db(), in).ok());
        }
    };

private slots:
    // Fixed before every test so dates written by the operations match Clock::today(); cleanup
    // passes an empty QDateTime to release it.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(9, 30))); }
    void cleanup() { Clock::setFixed({}); }

    // The payer holds 500 and 80 in vouchers and sends all of both. Expected: the payer ends at 0
    // and 0; the receiver ends at 10 + 500 = 510, with NULL + 80 = 80 in vouchers.
    void wholeTransferToAReceiverWithoutVouchers()
    {
        Shop shop;
        Database &db = shop.db();
        exec(db, QStringLiteral("UPDATE hy SET ye = :y, DaiJQ = :d WHERE id = :id"),
             {{":y", yuan("500").toDb()}, {":d", yuan("80").toDb()}, {":id", shop.s.member}});
        TransferInput in;
        in.payer = shop.side(shop.s.member);
        in.receiver = shop.side(shop.receiver);
        in.amount = in.payer.balance;
        in.vouchers = in.payer.vouchers;
        in.remark = QStringLiteral("全部");
        in.date = Clock::today();
        const TransferOutcome out = commitTransfer(db, in);
        QVERIFY2(out.ok(), qPrintable(out.message + out.detail));
        QCOMPARE(figuresOf(db, shop.s.member).ye, Money());
        QCOMPARE(figuresOf(db, shop.s.member).vouchers, Money());
        QCOMPARE(figuresOf(db, shop.receiver).ye, yuan("510"));
        QCOMPARE(figuresOf(db, shop.receiver).vouchers, yuan("80"));
        // One changehymoney row records each side's figures before the transfer and the amounts
        // moved; tcardno (column 5) is read but not checked.
        Query q(db, QStringLiteral("SELECT fkhbh, fcardno, fjine, fDaiJQ, tkhbh, tcardno, tjine, tDaiJQ, jine, DaiJQ, bz FROM changehymoney"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), shop.s.member);
        QCOMPARE(q.value(1).toString(), QStringLiteral("000000000000123"));
        QCOMPARE(Money::fromDb(q.value(2)), yuan("500"));
        QCOMPARE(Money::fromDb(q.value(3)), yuan("80"));
        QCOMPARE(q.value(4).toLongLong(), shop.receiver);
        // The receiver's before figures, 10 and a NULL voucher value read back as zero, not its
        // after figures.
        QCOMPARE(Money::fromDb(q.value(6)), yuan("10"));
        QCOMPARE(Money::fromDb(q.value(7)), Money());
        QCOMPARE(Money::fromDb(q.value(8)), yuan("500"));
        QCOMPARE(Money::fromDb(q.value(9)), yuan("80"));
        QCOMPARE(q.value(10).toString(), QStringLiteral("全部"));
        QCOMPARE(out.done.payerBalanceAfter, Money());
        QCOMPARE(out.done.receiverBalanceAfter, yuan("510"));
    }

    // Every row is refused, and the rows show the order of the checks. With 600 against a balance
    // of 500, "balance before the same card" gets the balance message, not the same-card message,
    // so the balance check runs before the same-card check.
    void transferRefusals_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("vouchers");
        QTest::addColumn<int>("receiver"); // 0 none, 1 the receiver, 2 the payer
        QTest::addColumn<QString>("message");
        QTest::newRow("negative amount") << "-100"
                                         << "0" << 1 << "转账金额和代金券不能为负数，也不能都为0";
        QTest::newRow("negative vouchers") << "10"
                                           << "-1" << 1 << "转账金额和代金券不能为负数，也不能都为0";
        QTest::newRow("both zero") << "0"
                                   << "0" << 1 << "转账金额和代金券不能为负数，也不能都为0";
        QTest::newRow("above the balance") << "600"
                                           << "0" << 1 << "会员卡内金额不足，不能进行相应的转入";
        QTest::newRow("above the vouchers") << "10"
                                            << "90" << 1 << "会员代金券不足，不能进行相应的转入";
        QTest::newRow("balance before the same card") << "600"
                                                      << "0" << 2 << "会员卡内金额不足，不能进行相应的转入";
        QTest::newRow("same card") << "10"
                                   << "0" << 2 << "不能进行同卡转账";
        QTest::newRow("no receiver") << "10"
                                     << "0" << 0 << "请输入正确的会员卡编号";
    }
    // Whatever the refusal, no changehymoney row is written and the payer keeps 500.
    void transferRefusals()
    {
        QFETCH(QString, amount);
        QFETCH(QString, vouchers);
        QFETCH(int, receiver);
        QFETCH(QString, message);
        Shop shop;
        Database &db = shop.db();
        exec(db, QStringLiteral("UPDATE hy SET ye = :y, DaiJQ = :d WHERE id = :id"),
             {{":y", yuan("500").toDb()}, {":d", yuan("80").toDb()}, {":id", shop.s.member}});
        TransferInput in;
        in.payer = shop.side(shop.s.member);
        if (receiver)
            in.receiver = shop.side(receiver == 1 ? shop.receiver : shop.s.member);
        in.amount = *Money::parse(amount);
        in.vouchers = *Money::parse(vouchers);
        const TransferOutcome out = commitTransfer(db, in);
        QCOMPARE(out.status, TransferOutcome::Status::Refused);
        QCOMPARE(out.message, message);
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM changehymoney")), 0);
        QCOMPARE(figuresOf(db, shop.s.member).ye, yuan("500"));
    }

    // The payer snapshot shows the seeded 100, but the stored balance is then lowered to 50.
    // commitTransfer rereads it: 80 is refused against 50, while 30 goes through and the row
    // records 50, not 100. After that the payer has 20 and the receiver 10 + 30 = 40.
    void transferReadsTheMembersAfresh()
    {
        Shop shop;
        Database &db = shop.db();
        TransferInput in;
        in.payer = shop.side(shop.s.member); // 100 shown
        in.receiver = shop.side(shop.receiver);
        in.amount = yuan("80");
        exec(db, QStringLiteral("UPDATE hy SET ye = :y WHERE id = :id"), {{":y", yuan("50").toDb()}, {":id", shop.s.member}});
        TransferOutcome out = commitTransfer(db, in);
        QCOMPARE(out.message, QStringLiteral("会员卡内金额不足，不能进行相应的转入"));
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM changehymoney")), 0);
        in.amount = yuan("30");
        out = commitTransfer(db, in);
        QVERIFY(out.ok());
        QCOMPARE(out.done.input.payer.balance, yuan("50")); // the row records what the card held
        QCOMPARE(figuresOf(db, shop.s.member).ye, yuan("20"));

        // With updates of hy failing, the transfer reports Failed. Both balances and the single
        // earlier row stay as they were, so the row insert and the balance updates commit or roll
        // back together.
        test::failOn(db, QStringLiteral("hy"), QStringLiteral("UPDATE"));
        in.amount = yuan("10");
        out = commitTransfer(db, in);
        QCOMPARE(out.status, TransferOutcome::Status::Failed);
        QCOMPARE(out.message, QStringLiteral("转账失败"));
        QCOMPARE(figuresOf(db, shop.s.member).ye, yuan("20"));
        QCOMPARE(figuresOf(db, shop.receiver).ye, yuan("40"));
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM changehymoney")), 1);
    }

    // The rows show when messages are queued. Both phones valid gives two. A 10-character receiver
    // phone gives one. A payer with no phone gives none, even though the receiver's phone is
    // valid.
    void transferMessages_data()
    {
        QTest::addColumn<QString>("payerPhone");
        QTest::addColumn<QString>("receiverPhone");
        QTest::addColumn<int>("queued");
        QTest::newRow("both phones") << "13800000000"
                                     << "13900000001" << 2;
        QTest::newRow("receiver of 10 characters") << "13800000000"
                                                   << "1390000000" << 1;
        QTest::newRow("payer without a phone") << ""
                                               << "13900000001" << 0;
    }
    // Turns on the transfer message and sets a template of both names with their before and after
    // balances. Sending 40 from 100 to 10 gives 100->60 and 10->50, and every queued row carries
    // the same text.
    void transferMessages()
    {
        QFETCH(QString, payerPhone);
        QFETCH(QString, receiverPhone);
        QFETCH(int, queued);
        Shop shop;
        Database &db = shop.db();
        IniStore &ini = shop.t.module().settings();
        ini.writeBool(QStringLiteral("SMSInfo"), QStringLiteral("zz"), true);
        ini.writeString(QStringLiteral("SMSInfo"), QStringLiteral("zzinfo"),
                        QStringLiteral("[转出会员姓名][转出前会员余额]->[转出后会员余额],[转入会员姓名][转入前会员余额]->[转入后会员余额]"));
        TransferInput in;
        in.payer = shop.side(shop.s.member);
        in.payer.phone = payerPhone;
        in.receiver = shop.side(shop.receiver);
        in.receiver.phone = receiverPhone;
        in.amount = yuan("40");
        const TransferOutcome out = commitTransfer(db, in);
        QVERIFY(out.ok());
        QCOMPARE(queueTransferMessages(db, ini, out.done), queued);
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM sendSMS")), qint64(queued));
        if (queued) {
            Query q(db, QStringLiteral("SELECT info FROM sendSMS"));
            q.exec();
            while (q.next())
                QCOMPARE(q.value(0).toString(), QStringLiteral("张三100->60,王二10->50"));
        }
    }

    // Two names share the prefix 50 so that a typed % can be told apart from a LIKE wildcard.
    // "50%" must find only the name that really contains 50%. An empty search lists the four
    // members who have a card, and the lower-case b0002 still finds card B0002.
    void pickerSearchIsLiteral()
    {
        Shop shop;
        Database &db = shop.db();
        addSaleMember(db, QStringLiteral("50%会员"), QStringLiteral("C50"), QStringLiteral("银卡"), shop.s.silver, Money(), Money(), 0, QString());
        addSaleMember(db, QStringLiteral("500会员"), QStringLiteral("C500"), QStringLiteral("银卡"), shop.s.silver, Money(), Money(), 0, QString());
        auto names = [&](const QString &typed) {
            Params p;
            // transferPickerSql fills p with its bound values. Column 2 of its select is the
            // member name.
            Query q(db, transferPickerSql(db, typed, &p) + QStringLiteral(" ORDER BY id"), p);
            q.exec();
            QStringList out;
            while (q.next())
                out << q.value(2).toString();
            return out;
        };
        QCOMPARE(names(QStringLiteral("50%")), QStringList{QStringLiteral("50%会员")});
        QCOMPARE(names(QString()).size(), 4); // 李四 has no card
        QCOMPARE(names(QStringLiteral("b0002")), QStringList{QStringLiteral("王二")});
    }

    // Typed text is stored as points as given: 50 and -20 are kept, and text that is not a number
    // counts as 0. The after column is the starting 120 plus the stored value.
    void pointsGrant_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("after");
        QTest::newRow("50") << "50" << 50.0 << 170.0;
        QTest::newRow("deduction") << "-20" << -20.0 << 100.0;
        QTest::newRow("no number") << "abc" << 0.0 << 120.0;
    }
    void pointsGrant()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(double, after);
        Shop shop;
        Database &db = shop.db();
        // 1200000 in storage reads back as 120 points, as the after values in the data rows show.
        exec(db, QStringLiteral("UPDATE hy SET jifen = 1200000 WHERE id = :id"), {{":id", shop.s.member}});
        PointsGrantInput in{shop.s.member,
                            QStringLiteral("000000000000123"),
                            QStringLiteral("张三"),
                            QStringLiteral("生日"),
                            typed,
                            QDateTime(QDate(2026, 12, 16), QTime(10, 5, 7))};
        QVERIFY(grantPoints(db, in));
        QCOMPARE(figuresOf(db, shop.s.member).points, after);
        // The grant leaves the accumulated points at the seeded 95, whatever amount is given.
        QCOMPARE(figuresOf(db, shop.s.member).accumulated, 95.0);
        Query q(db, QStringLiteral("SELECT jifen, bz, hycardno, riqi FROM addjf"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(Points::fromDb(q.value(0)).toDouble(), stored);
        QCOMPARE(q.value(1).toString(), QStringLiteral("生日"));
        QCOMPARE(Database::dateTimeFromDb(q.value(3)), in.when);
        // When the hy update fails, grantPoints returns false and the second addjf row is not
        // kept, so the log row and the points change share one transaction.
        test::failOn(db, QStringLiteral("hy"), QStringLiteral("UPDATE"));
        QVERIFY(!grantPoints(db, in));
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM addjf")), 1);
    }

    // The member holds 200 and 30 in vouchers. It buys 5 haircut uses for 100 and 2 shampoos for
    // 100, then refunds 150 of its balance plus each product's paid amount, given as {product,
    // unit price, amount}.
    void refundOfBalanceAndHeldGoods()
    {
        Shop shop;
        Database &db = shop.db();
        exec(db, QStringLiteral("UPDATE hy SET ye = :y, DaiJQ = :d, cardno = '00123' WHERE id = :id"),
             {{":y", yuan("200").toDb()}, {":d", yuan("30").toDb()}, {":id", shop.s.member}});
        shop.buy(shop.s.haircut, 5, "100"); // 20 a use
        shop.buy(shop.s.shampoo, 2, "100"); // 50 each
        const double stock = stockOf(db, shop.s.shampoo);
        CardRefundInput in;
        in.memberId = shop.s.member;
        in.shownBalance = yuan("200");
        in.storedRefund = yuan("150");
        // given in the other order: the amounts follow their goods, not their position
        in.goods = {{shop.s.shampoo, yuan("50"), yuan("100")}, {shop.s.haircut, yuan("20"), yuan("80")}};
        in.staffId = shop.s.staff;
        in.staffName = QStringLiteral("王五");
        in.date = Clock::today();
        in.remark = QStringLiteral("搬家");
        const CardRefundOutcome out = commitCardRefund(db, in);
        QVERIFY2(out.ok(), qPrintable(out.message + out.detail));
        // HuiYTK holds the shown balance 200, the 150 refunded from it, 100 + 80 = 180 for goods,
        // and 150 + 180 = 330 as the total.
        Query t(db, QStringLiteral("SELECT KaNYE, SFKaNYE, SFCongCYE, SFZongJE, JingBR, BZ, BZ1, id FROM HuiYTK"));
        t.exec();
        QVERIFY(t.next());
        QCOMPARE(Money::fromDb(t.value(0)), yuan("200"));
        QCOMPARE(Money::fromDb(t.value(1)), yuan("150"));
        QCOMPARE(Money::fromDb(t.value(2)), yuan("180"));
        QCOMPARE(Money::fromDb(t.value(3)), yuan("330"));
        QCOMPARE(t.value(4).toLongLong(), shop.s.staff);
        QCOMPARE(t.value(5).toString(), QStringLiteral("搬家"));
        QVERIFY(t.value(7).toLongLong() > 0);
        // Goods come back as negative chongsp rows, -2 shampoo and -5 haircut, and the two
        // returned shampoos go back into stock.
        Query rows(db, QStringLiteral("SELECT spbianhao, shuliang, jine, danjia FROM chongsp WHERE shuoming = '会员退卡' ORDER BY spbianhao"));
        rows.exec();
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toLongLong(), shop.s.shampoo);
        QCOMPARE(Quantity::fromDb(rows.value(1)), test::q("-2"));
        QCOMPARE(Money::fromDb(rows.value(2)), yuan("100"));
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toLongLong(), shop.s.haircut);
        QCOMPARE(Quantity::fromDb(rows.value(1)), test::q("-5"));
        QCOMPARE(Money::fromDb(rows.value(2)), yuan("80"));
        QCOMPARE(Money::fromDb(rows.value(3)), yuan("20"));
        QCOMPARE(stockOf(db, shop.s.shampoo), stock + 2);
        // The money row records 150 paid out against the 200 on the card, with the 30 in vouchers.
        // After that the member's state is 3, and ye and DaiJQ keep 200 and 30, so the refund does
        // not zero them.
        Query m(db, QStringLiteral("SELECT sfmoney, czmoney, DaiJQ, shuoming, bz, hycardno FROM hychongmoney"));
        m.exec();
        QVERIFY(m.next());
        QCOMPARE(Money::fromDb(m.value(0)), yuan("150"));
        QCOMPARE(Money::fromDb(m.value(1)), yuan("200"));
        QCOMPARE(Money::fromDb(m.value(2)), yuan("30"));
        QCOMPARE(m.value(3).toString(), QStringLiteral("会员退卡"));
        QCOMPARE(m.value(4).toString(), QStringLiteral("会员退卡"));
        QCOMPARE(m.value(5).toString(), QStringLiteral("00123"));
        const Figures f = figuresOf(db, shop.s.member);
        QCOMPARE(f.state, 3);
        QCOMPARE(f.ye, yuan("200"));
        QCOMPARE(f.vouchers, yuan("30"));
        Query log(db, QStringLiteral("SELECT content, leixing FROM record WHERE leixing = '会员卡操作'"));
        log.exec();
        QVERIFY(log.next());
        QCOMPARE(log.value(0).toString(), QStringLiteral("%1 王五给会员:00123  张三办理退卡").arg(shop.s.staff));
        // refundedGoods lists both products; the second entry is the haircut, with 80 refunded and
        // the 5 uses still shown as held.
        const auto info = refundedGoods(db, shop.s.member);
        QCOMPARE(info.size(), 2);
        QCOMPARE(info[1].refunded, yuan("80"));
        QCOMPARE(info[1].held.remaining, test::q("5"));
        // a card is refunded once
        QCOMPARE(commitCardRefund(db, in).message, QStringLiteral("该会员已退卡，不能进行操作"));
    }

    // The checks run in a fixed order: a missing staff is refused first, then a negative refund
    // amount. After that, a failing hy update leaves no HuiYTK, hychongmoney, chongsp or
    // card-operation log row.
    void refundWithoutHeldGoodsAndItsFailures()
    {
        Shop shop;
        Database &db = shop.db();
        CardRefundInput in;
        in.memberId = shop.s.member;
        in.shownBalance = yuan("100");
        in.storedRefund = yuan("60");
        in.date = Clock::today();
        QCOMPARE(commitCardRefund(db, in).message, QStringLiteral("请选择经办人！"));
        in.staffId = shop.s.staff;
        in.storedRefund = yuan("-1");
        QCOMPARE(commitCardRefund(db, in).message, QStringLiteral("退还金额不能为负数"));
        in.storedRefund = yuan("60");
        test::failOn(db, QStringLiteral("hy"), QStringLiteral("UPDATE"));
        const CardRefundOutcome failed = commitCardRefund(db, in);
        QCOMPARE(failed.message, QStringLiteral("退卡失败"));
        for (const char *table : {"HuiYTK", "hychongmoney", "chongsp"})
            QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0);
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE leixing = '会员卡操作'")), 0);
        // Drops fail_hy_update so that hy can be updated again. PostgreSQL's DROP TRIGGER needs
        // the table name, while SQLite's takes the trigger name alone.
        exec(db, QStringLiteral("DROP TRIGGER fail_hy_update") + (db.backend() == Backend::Postgres ? QStringLiteral(" ON hy") : QString()));
        const CardRefundOutcome out = commitCardRefund(db, in);
        QVERIFY(out.ok());
        // With no goods listed, the total is just the 60 refunded from the balance, and no chongsp
        // row is written.
        QCOMPARE(out.done.total, yuan("60"));
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM chongsp")), 0);
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM HuiYTK")), 1);
        QCOMPARE(countRows(db, QStringLiteral("SELECT COUNT(*) FROM hychongmoney")), 1);
        QCOMPARE(figuresOf(db, shop.s.member).state, 3);
        // refundAmount treats empty text as zero and rounds 12.345 to 12.35. It refuses text that
        // is not a number, a negative amount, and an amount too large to store.
        QCOMPARE(refundAmount(QString()).value, std::optional<Money>(Money()));
        QCOMPARE(refundAmount(QStringLiteral("12.345")).value, std::optional<Money>(*Money::parse(u"12.35")));
        QCOMPARE(refundAmount(QStringLiteral("abc")).refusal, QStringLiteral("请填写正确的退还金额"));
        QCOMPARE(refundAmount(QStringLiteral("-5")).refusal, QStringLiteral("退还金额不能为负数"));
        QCOMPARE(refundAmount(QStringLiteral("100000000000")).refusal, cardRefundTooLargeText());
    }
};

// Runs the tests under a QCoreApplication, since none of them need widgets.
QTEST_GUILESS_MAIN(TestCardRefund)
#include "tst_cardrefund.moc"
