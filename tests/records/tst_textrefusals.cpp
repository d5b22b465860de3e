/*
 * Checks that each save path refuses a text the form would refuse and a figure outside the money
 * range, and that nothing is written when it does. Each data function builds rows that pair a Save
 * lambda with the expected refusal and a COUNT query. The lambda calls one service the way its
 * window does and turns any refusal into a string. Each test body makes a fresh TestDatabase and
 * seeds one member with cardMember. It counts rows with the row's query, calls the lambda with a
 * too-long or bad value and then with a value that fits, and compares the messages and counts.
 * init fixes the clock and cleanup clears it, so the dates a save stores do not depend on when the
 * test runs.
 */
#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/operators.h"
#include "members/cardreplacement.h"
#include "members/memberdesk.h"
#include "members/pointsgrant.h"
#include "members/reminders.h"
#include "members/topup.h"
#include "members/transfer.h"
#include "records/otherfinance.h"
#include "records/staff.h"
#include "sales/cardrefund.h"
#include "sales/category.h"
#include "sales/countedgoods.h"
#include "sales/giftredemption.h"
#include "sales/membersalelines.h"
#include "sales/productinfo.h"
#include "sales/purchase.h"
#include "sales/refusal.h"
#include "support/points.h"
#include "support/testdatabase.h"
#include "support/quantities.h"

#include <QtTest>

#include <functional>

using namespace hy;

namespace {

// A save as the windows call it: the refusal it gives (empty when it saved).
using Save = std::function<QString(Database &db, const MemberRecord &member, const QString &text)>;

// Builds n copies of U+20000. That code point lies outside the basic plane, so each copy is a
// surrogate pair: wide(50) has QString::size() 100 but only 50 characters. A save that is given
// wide(width) therefore passes only if its limit counts characters rather than UTF-16 units.
QString wide(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QString::fromUcs4(U"\U00020000");
    return s;
}

// Puts a NUL between two CJK characters, giving a string of size 3. Appending QChar(0) keeps the
// NUL inside the string instead of ending it there. Each save must refuse this value as containing
// a control character.
const QString kNul = QStringLiteral("甲") + QChar(0) + QStringLiteral("乙");

// The member every save works on: card 8001 of 金卡 with 10 points.
MemberRecord cardMember(Database &db, Money balance)
{
    // Only the balance is bound, through :ye from Money::toDb(). Card number 8001 is fixed, so the
    // transfer row's lookup of card 8002 never finds this member.
    const qint64 id =
        insertReturningId(db,
                          QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkind, cardkindno, ye, DaiJQ, jifen, state, sfyinchang) "
                                         "VALUES ('甲', '8001', '金卡', 1, :ye, 0, 100000, 0, 0)"),
                          {{":ye", balance.toDb()}});
    // Dereferences the optional result unchecked, which relies on the row inserted just above
    // being found by its returned id.
    return *memberById(db, id);
}

} // namespace

// A text that bypasses the boxes is refused by the save with the form's message, before the database sees
// it (never the engine's own error), and nothing is written; a text of the column's width in characters
// outside the basic plane is saved.
class TestTextRefusals : public QObject {
    Q_OBJECT
private slots:
    // Clock::today() and Clock::now() feed the dates of every save below, so they must be fixed
    // before any data lambda runs.
    void init() { Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(10, 0))); }
    // Clears the fixed time set in init, so it does not leak into the next test function.
    void cleanup() { Clock::setFixed({}); }

    // Each row gives the save, the column width in characters, the caption that starts the refusal
    // message, and a query whose count must stay the same after a refusal and rise by exactly one
    // after the accepted save.
    void savesRefuseWhatTheBoxesRefuse_data()
    {
        QTest::addColumn<Save>("save");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("rows"); // counts what the save writes
        QTest::newRow("staff name") << Save([](Database &db, const MemberRecord &, const QString &text) {
            StaffRecord r;
            r.name = text;
            QString why;
            // StaffService::save reports through its result and fills why only when it refuses.
            // The lambda maps Saved to an empty string and anything else to that message.
            return StaffService(db).save(r, &why) == StaffService::SaveResult::Saved ? QString() : why;
        }) << 50 << "姓名"
                                    << "SELECT COUNT(*) FROM zy";
        QTest::newRow("operator memo") << Save([](Database &db, const MemberRecord &, const QString &text) {
            OperatorInput in;
            // The name clerk matches the row query's WHERE clause, so only rows written for this
            // operator are counted.
            in.name = QStringLiteral("clerk");
            in.password = QStringLiteral("1");
            in.memo = text;
            in.role = QStringLiteral("0");
            // add gives no message, so on refusal the text is rebuilt from OperatorStore::refusal
            // on the same input.
            return OperatorStore(db).add(in) == OperatorStore::SaveResult::Saved ? QString() : OperatorStore::refusal(in);
        }) << 200 << "备注"
                                       << "SELECT COUNT(*) FROM log WHERE name = 'clerk'";
        QTest::newRow("expense memo") << Save([](Database &db, const MemberRecord &, const QString &text) {
            OtherFinance rules(OtherFinanceKind::expense());
            OtherFinanceEntry e;
            e.item = QStringLiteral("房租");
            e.amountText = QStringLiteral("8");
            e.memo = text;
            e.staffId = 0;
            e.date = Clock::today();
            // Mirrors the form: refusal() is checked first, and store() runs only when it returns
            // an empty string.
            if (QString why = rules.refusal(e); !why.isEmpty())
                return why;
            rules.store(db, e);
            return QString();
        }) << 200 << "摘要"
                                      << "SELECT COUNT(*) FROM gsqtzc";
        QTest::newRow("reminder title") << Save([](Database &db, const MemberRecord &, const QString &text) {
            ReminderInput in;
            in.title = text;
            in.date = Clock::today();
            // addReminder returns the refusal itself, with an empty string on success, so it needs
            // no mapping.
            return addReminder(db, in);
        }) << 100 << "提醒标题"
                                        << "SELECT COUNT(*) FROM ohterhytixing";
        QTest::newRow("card replacement memo") << Save([](Database &db, const MemberRecord &m, const QString &text) {
            CardReplacement r;
            r.memberId = m.id;
            r.memberName = m.mingcheng;
            r.oldCardNo = m.cardno;
            // The new card number must differ from the member's 8001 for the replacement to be a
            // real change.
            r.newCardNo = QStringLiteral("8002");
            r.date = Clock::today();
            r.remark = text;
            return replaceCard(db, r);
        }) << 50 << "备注"
                                               << "SELECT COUNT(*) FROM changehycardno";
        QTest::newRow("points reason") << Save([](Database &db, const MemberRecord &m, const QString &text) {
            // Here the text goes in as the reason, with a fixed grant of 5.
            PointsGrantInput in{m.id, m.cardno, m.mingcheng, text, QStringLiteral("5"), Clock::now()};
            QString why;
            return grantPoints(db, in, &why) ? QString() : why;
        }) << 200 << "赠送事由"
                                       << "SELECT COUNT(*) FROM addjf";
        QTest::newRow("category name") << Save([](Database &db, const MemberRecord &, const QString &text) {
            CategoryInput in;
            in.name = text;
            // addCategory signals a refusal by throwing Refusal. Catching it here keeps the test
            // body's QVERIFY_THROWS_NO_EXCEPTION failing only for other exceptions.
            try {
                addCategory(db, {}, in, 0, CategoryStore::Full);
            } catch (const Refusal &r) {
                return r.message();
            }
            return QString();
        }) << 50 << "分类名称"
                                       << "SELECT COUNT(*) FROM spfl";
        QTest::newRow("top-up remark") << Save([](Database &db, const MemberRecord &m, const QString &text) {
            TopUpInput in;
            in.memberId = m.id;
            // The paid and credited amounts are both 10 yuan, well inside the range, so only the
            // remark decides the outcome.
            in.paid = in.credited = Money::fromYuan(10);
            in.remark = text;
            in.paymentKind = QStringLiteral("现金付款");
            in.date = Clock::today();
            const TopUpOutcome out = commitTopUp(db, in, Clock::today());
            return out.ok() ? QString() : out.message;
        }) << 50 << "备注说明"
                                       << "SELECT COUNT(*) FROM hychongmoney";
        QTest::newRow("gift note") << Save([](Database &db, const MemberRecord &m, const QString &text) {
            // Each call inserts a fresh sp row to redeem. The row query counts dhsp, so these
            // inserts do not affect the count.
            const qint64 gift = insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng, shuliang) VALUES ('礼品', 50000)"));
            GiftRedemption r{m.id, m.cardno, m.mingcheng, gift, QStringLiteral("礼品"), QStringLiteral("1"), Clock::now(), text};
            // The refusal check runs against a balance of test::pt("10") before redeemGift writes
            // anything.
            if (QString why = giftRedemptionRefusal(r, test::pt("10")); !why.isEmpty())
                return why;
            return redeemGift(db, r);
        }) << 200 << "备注"
                                   << "SELECT COUNT(*) FROM dhsp";
    }
    void savesRefuseWhatTheBoxesRefuse()
    {
        QFETCH(Save, save);
        QFETCH(int, width);
        QFETCH(QString, caption);
        QFETCH(QString, rows);
        test::TestDatabase t;
        Database &db = t.db();
        // The balance is only Money::fromUnits(100), which is enough because the text saves do not
        // depend on it.
        const MemberRecord member = cardMember(db, Money::fromUnits(100));
        const qint64 before = ScalarInteger(db, rows);
        QString refused;
        // width + 1 copies of a basic-plane character exceed the limit in both code units and
        // characters. For the staff row this is 51 characters, and the expected message is the
        // caption followed by the limit suffix with %1 set to 50.
        QVERIFY_THROWS_NO_EXCEPTION(refused = save(db, member, QString(width + 1, u'字')));
        QCOMPARE(refused, caption + QStringLiteral("不能超过%1个字符").arg(width));
        QVERIFY_THROWS_NO_EXCEPTION(refused = save(db, member, kNul));
        QCOMPARE(refused, caption + QStringLiteral("不能包含控制字符"));
        // Checks both refusals together: neither the over-long text nor the NUL may have written a
        // row.
        QCOMPARE(ScalarInteger(db, rows), before);
        // wide(width) has exactly width characters but twice as many UTF-16 units, so accepting it
        // shows that the limit counts characters.
        QVERIFY_THROWS_NO_EXCEPTION(refused = save(db, member, wide(width)));
        QCOMPARE(refused, QString());
        // Exactly one row is written, so the accepted save writes once and neither refusal left a
        // partial row.
        QCOMPARE(ScalarInteger(db, rows), before + 1);
    }

    // A figure beyond the money range (a hundred billion yuan), or one whose product with a price or whose
    // stored sum would leave it, is refused by the save with the form's message and writes nothing; the
    // largest figure below the bound is still taken.
    void savesRefuseFiguresBeyondTheMoneyRange_data()
    {
        QTest::addColumn<Save>("save");
        QTest::addColumn<QString>("tooLarge");
        QTest::addColumn<QString>("fits");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("rows");
        // The dialog check and the save are both exercised. The returned string joins their two
        // verdicts with '|', so the expected message requires both to refuse. For the fitting
        // value, both must accept, which leaves an empty string.
        QTest::newRow("purchase quantity") << Save([](Database &db, const MemberRecord &, const QString &text) {
            const qint64 goods =
                insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng, splx, shuliang) VALUES ('洗发水', '计库存商品', 0)"));
            const ProductInfo product = *loadProduct(db, goods);
            // The dialog refuses the line, and so does the save when a line comes past the dialog.
            const QString dialog = purchaseLine(product, QStringLiteral("1"), text) ? QString() : kBadPurchaseLine;
            PurchaseLine line{goods, product.name, {}, {}, Money::fromYuan(1), Quantity::fromDouble(text.toDouble())};
            try {
                savePurchase(db, {{line}, Clock::today(), 1, QStringLiteral("王五")});
            } catch (const Refusal &r) {
                return dialog + u'|' + r.message();
            }
            return dialog;
        }) << "100000000000000"
                                           << "99999999999"
                                           << "请填写正确的进价和数量|请填写正确的进价和数量"
                                           << "SELECT COUNT(*) FROM jh";
        // The price is the variable and the quantity is fixed at 1000. 100000000 × 1000 =
        // 100,000,000,000 reaches the bound, while 99999999 × 1000 = 99,999,999,000 stays below
        // it.
        QTest::newRow("purchase price times quantity") << Save([](Database &db, const MemberRecord &, const QString &text) {
            const qint64 goods =
                insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng, splx, shuliang) VALUES ('洗发水', '计库存商品', 0)"));
            const ProductInfo product = *loadProduct(db, goods);
            const QString dialog = purchaseLine(product, text, QStringLiteral("1000")) ? QString() : kBadPurchaseLine;
            // Money::parse is dereferenced unchecked, so both the too-large and the fitting texts
            // must parse as money.
            PurchaseLine line{goods, product.name, {}, {}, *Money::parse(text), test::q(1000)};
            try {
                savePurchase(db, {{line}, Clock::today(), 1, QStringLiteral("王五")});
            } catch (const Refusal &r) {
                return dialog + u'|' + r.message();
            }
            return dialog;
        }) << "100000000"
                                                       << "99999999"
                                                       << "请填写正确的进价和数量|请填写正确的进价和数量"
                                                       << "SELECT COUNT(*) FROM jh";
        QTest::newRow("counted quantity") << Save([](Database &db, const MemberRecord &m, const QString &text) {
            const qint64 goods = insertReturningId(db, QStringLiteral("INSERT INTO sp (mingcheng, splx, shuliang) VALUES ('剪发', '服务项目', 0)"));
            // The staff row supplies both staff ids of the input, and the service item is inserted
            // fresh on each call.
            const qint64 staff = insertReturningId(db, QStringLiteral("INSERT INTO zy (mingcheng) VALUES ('王五')"));
            CountedPurchaseInput in{m.id, goods, Quantity::fromDouble(text.toDouble()), Money::fromYuan(30), staff, staff, Clock::today(), {}};
            const auto out = buyCountedUses(db, in);
            return out.ok() ? QString() : out.message;
        }) << "100000000000"
                                          << "99999999999"
                                          << "请填写正确的充次数量"
                                          << "SELECT COUNT(*) FROM chongsp";
        QTest::newRow("top-up") << Save([](Database &db, const MemberRecord &m, const QString &text) {
            TopUpInput in;
            in.memberId = m.id;
            // With the 200-yuan balance from the test body, 99,999,999,799 + 200 = 99,999,999,999,
            // the largest sum below a hundred billion.
            in.paid = in.credited = *Money::parse(text);
            in.paymentKind = QStringLiteral("现金付款");
            in.date = Clock::today();
            const TopUpOutcome out = commitTopUp(db, in, Clock::today());
            return out.ok() ? QString() : out.message;
            // the member holds 200.00: the largest top-up that keeps the balance inside the range
        }) << "100000000000"
                                << "99999999799"
                                << "实际交付超出范围，请填写正确的实际交付金额"
                                << "SELECT COUNT(*) FROM hychongmoney";
        QTest::newRow("points grant") << Save([](Database &db, const MemberRecord &m, const QString &text) {
            // With 10 points held, a grant of 99,999,999,989 lands the total at 99,999,999,999.
            PointsGrantInput in{m.id, m.cardno, m.mingcheng, QStringLiteral("活动"), text, Clock::now()};
            QString why;
            return grantPoints(db, in, &why) ? QString() : why;
            // the member holds 10 points: the largest grant that keeps them inside the range
        }) << "100000000000"
                                      << "99999999989"
                                      << "赠送积分超出范围，请填写正确的赠送积分"
                                      << "SELECT COUNT(*) FROM addjf";
        QTest::newRow("other income") << Save([](Database &db, const MemberRecord &, const QString &text) {
            OtherFinance rules(OtherFinanceKind::income());
            OtherFinanceEntry e;
            e.item = QStringLiteral("租金");
            e.amountText = text;
            e.staffId = 1;
            e.date = Clock::today();
            // Like the expense row, the amount is checked as typed text through refusal() before
            // store() is reached.
            if (QString why = rules.refusal(e); !why.isEmpty())
                return why;
            rules.store(db, e);
            return QString();
        }) << "100000000000"
                                      << "99999999999"
                                      << "收支金额超出范围，请填写正确的收支金额"
                                      << "SELECT COUNT(*) FROM gsqtsr";
        QTest::newRow("card refund") << Save([](Database &db, const MemberRecord &m, const QString &text) {
            // refundAmount parses the typed text and gives either a value or a refusal message.
            // The too-large text is refused here, before any member data is consulted.
            const RefundEntry amount = refundAmount(text);
            if (!amount.value)
                return amount.refusal;
            CardRefundInput in;
            in.memberId = m.id;
            // The fitting refund is 200, equal to the 200-yuan balance the test body gives the
            // member.
            in.shownBalance = m.ye;
            in.storedRefund = *amount.value;
            in.staffId = 1;
            in.date = Clock::today();
            const CardRefundOutcome out = commitCardRefund(db, in);
            return out.ok() ? QString() : out.message;
        }) << "100000000000"
                                     << "200"
                                     << "退还金额超出范围，请填写正确的退还金额"
                                     << "SELECT COUNT(*) FROM HuiYTK";
        QTest::newRow("transfer") << Save([](Database &db, const MemberRecord &m, const QString &text) {
            // COALESCE turns "no such card" into 0. Reusing an existing 8002 row means the two
            // calls in one test share one receiver rather than inserting a second card 8002.
            qint64 other = ScalarInteger(db, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM hy WHERE cardno = '8002'"));
            if (!other)
                other = insertReturningId(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkind, cardkindno, ye, DaiJQ, jifen, state, "
                                                             "sfyinchang) VALUES ('乙', '8002', '金卡', 1, 0, 0, 0, 0, 0)"));
            TransferInput in;
            in.payer = {m.id, m.cardno, m.mingcheng, m.ye, m.DaiJQ, {}};
            in.receiver = {other, QStringLiteral("8002"), QStringLiteral("乙"), Money(), Money(), {}};
            // typedTransferAmount parses the 20-digit text, and commitTransfer is expected to give
            // the range message for it. The fitting amount is 0.01, the smallest positive figure.
            in.amount = typedTransferAmount(text);
            in.date = Clock::today();
            const TransferOutcome out = commitTransfer(db, in);
            return out.ok() ? QString() : out.message;
        }) << "99999999999999999999"
                                  << "0.01"
                                  << "转账金额或代金券超出范围，请填写正确的金额"
                                  << "SELECT COUNT(*) FROM changehymoney";
        QTest::newRow("sale lines") << Save([](Database &db, const MemberRecord &, const QString &text) {
            const qint64 goods =
                insertReturningId(db,
                                  QStringLiteral(
                                      "INSERT INTO sp (mingcheng, splx, xsjia, hyjia, shuliang) VALUES ('洗发水', '计库存商品', :p, :p2, 0)"),
                                  {{":p", Money::parse(text)->toDb()}, {":p2", Money::parse(text)->toDb()}});
            SaleDraft draft;
            SaleLine line = lineFromProduct(*loadProduct(db, goods));
            line.price = *Money::parse(text);
            line.quantity = test::q(1000);
            // The amount is the price times 1000 units, so 100000000 gives 100,000,000,000 and
            // must fail checkedLineTotal.
            line.amount = times(line.price, line.quantity);
            draft.lines << line;
            // Only the total check is exercised. Nothing is saved, so the row query is the
            // constant SELECT 0.
            return checkedLineTotal(draft) ? QString() : QStringLiteral("too large");
        }) << "100000000"
                                    << "99999999"
                                    << "too large"
                                    << "SELECT 0";
    }
    void savesRefuseFiguresBeyondTheMoneyRange()
    {
        QFETCH(Save, save);
        QFETCH(QString, tooLarge);
        QFETCH(QString, fits);
        QFETCH(QString, message);
        QFETCH(QString, rows);
        test::TestDatabase t;
        Database &db = t.db();
        // This 200-yuan balance is what the top-up, card-refund and transfer rows rely on for
        // their fitting values.
        const MemberRecord member = cardMember(db, Money::fromYuan(200));
        const qint64 before = ScalarInteger(db, rows);
        QString refused;
        QVERIFY_THROWS_NO_EXCEPTION(refused = save(db, member, tooLarge));
        QCOMPARE(refused, message);
        // Only the refusal is checked for writing nothing; the fitting value is checked just for
        // an empty message.
        QCOMPARE(ScalarInteger(db, rows), before);
        QVERIFY_THROWS_NO_EXCEPTION(refused = save(db, member, fits));
        QCOMPARE(refused, QString());
    }
};

QTEST_MAIN(TestTextRefusals)
#include "tst_textrefusals.moc"
