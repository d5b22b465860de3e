/*
 * Exercises the checkout's payment helpers for member card, cash, credit card and mixed payments.
 * For each kind a refusal function first decides whether the payment may go ahead, then the
 * matching jzmx function builds the Jzmx breakdown, and the test checks which fields carry the due
 * amount. A refusal comes back as an optional message, and an empty one means accepted, so
 * expected refusals are compared through value_or(QString()) with "" meaning no refusal. The last
 * slots cover rounding to cents, the kind captions and custom payment names kept in an IniStore
 * file.
 */
#include "core/inistore.h"
#include "sales/payment.h"
#include "support/rates.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace hy;

namespace {

// Dereferences the parse result unchecked, so every literal given here must be valid decimal text.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

} // namespace

// The payment checks and breakdowns of the four payment kinds, card masking and the custom names.
class TestPayment : public QObject {
    Q_OBJECT
private slots:
    // Rows pair a due amount and a card balance with the card kind's points rate. A balance equal
    // to the due is enough and one cent less is refused; -1 marks a customer without a card kind,
    // while 0 still counts as a card kind and is accepted.
    void memberCard_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<double>("perYuan");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("balance just enough") << "100"
                                             << "100" << 10.0 << "";
        QTest::newRow("one cent short") << "100"
                                        << "99.99" << 10.0 << "卡内剩余金额不足，请选择联合结账";
        QTest::newRow("no card kind, enough balance") << "10"
                                                      << "100" << -1.0 << "无卡客户，不能进行储值卡结账";
        QTest::newRow("points rule 0 is still a card kind") << "10"
                                                            << "100" << 0.0 << "";
    }
    void memberCard()
    {
        QFETCH(QString, due);
        QFETCH(QString, balance);
        QFETCH(double, perYuan);
        QFETCH(QString, refusal);
        // The refusal depends on balance and rate, but the breakdown below is built from the due
        // alone, so it is checked for refused rows as well.
        const auto r = memberCardRefusal(*Money::parse(due), *Money::parse(balance), test::rate(perYuan));
        QCOMPARE(r.value_or(QString()), refusal);
        // For a due of 100, xfjine, gkzhifu and chuzhika all come out as 100, and the other four
        // amount fields must sum to zero.
        const Jzmx j = jzmxMemberCard(*Money::parse(due));
        QCOMPARE(j.jzlx, QStringLiteral("会员卡结账"));
        QCOMPARE(j.xfjine, *Money::parse(due));
        QCOMPARE(j.gkzhifu, j.xfjine);
        QCOMPARE(j.chuzhika, j.xfjine);
        QCOMPARE(j.xianjine + j.daijinequan + j.xinyongka + j.zhaoling, Money());
    }

    void cash()
    {
        // cashChange is received minus due: 100 received on 85 gives 15, and 80 gives -5.
        QCOMPARE(cashChange(m("100"), m("85")), m("15"));
        QVERIFY(!cashRefusal(m("15")));
        // Only a negative change is refused; an exact payment, with a change of zero, passes.
        QVERIFY(!cashRefusal(Money()));
        QCOMPARE(cashChange(m("80"), m("85")), m("-5"));
        QCOMPARE(cashRefusal(m("-5")).value_or(QString()), QStringLiteral("收款金额不够，不能结帐。"));
        // The due comes first and the amount received second: gkzhifu keeps 85, xianjine 100,
        // zhaoling the 15 difference.
        const Jzmx j = jzmxCash(m("85"), m("100"));
        QCOMPARE(j.jzlx, QStringLiteral("现金结账"));
        QCOMPARE(j.gkzhifu, m("85"));
        QCOMPARE(j.xianjine, m("100"));
        QCOMPARE(j.zhaoling, m("15"));
        QCOMPARE(j.gkzhifu + j.zhaoling, m("100")); // the receipt's 收款金额
        QCOMPARE(j.chuzhika, Money());
    }

    // Separators are dropped and every digit but the last four becomes an asterisk, so nineteen
    // typed characters keep sixteen. Three digits are kept as typed, and an empty number stays
    // empty.
    void creditCardIsKeptMasked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("sixteen digits with blanks") << "6222 0212 3456 7890"
                                                    << "************7890";
        QTest::newRow("with dashes") << "4111-1111-1111-1234"
                                     << "************1234";
        QTest::newRow("short") << "123"
                               << "123";
        QTest::newRow("empty is accepted") << ""
                                           << "";
    }
    void creditCardIsKeptMasked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(maskCardNumber(typed), kept);
        // The breakdown stores the masked form in yhkkh and puts the whole due into both xinyongka
        // and gkzhifu.
        const Jzmx j = jzmxCredit(m("58.5"), typed);
        QCOMPARE(j.yhkkh, kept);
        QCOMPARE(j.jzlx, QStringLiteral("信用卡结账"));
        QCOMPARE(j.xinyongka, m("58.5"));
        QCOMPARE(j.gkzhifu, m("58.5"));
    }

    void mixed_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("voucher");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("change");
        // Due 100, balance 200, vouchers 20.
        QTest::newRow("card and cash, paid over") << "60"
                                                  << "0"
                                                  << "50"
                                                  << ""
                                                  << "10";
        // 60 on the card leaves 40 unpaid, so the change is -40 and the shortfall refusal applies.
        QTest::newRow("card alone is short") << "60"
                                             << "0"
                                             << "0"
                                             << "支付金额不足，请填写正确的支付金额"
                                             << "-40";
        // 250 exceeds the card balance of 200 and 30 exceeds the vouchers of 20; only the card
        // refusal is reported, and the change is 280 - 100 = 180.
        QTest::newRow("card above the balance comes first") << "250"
                                                            << "30"
                                                            << "0"
                                                            << "卡内剩余金额不足，请选择联合结账"
                                                            << "180";
        // The card part is within the balance, so the voucher excess is reported even though 80
        // paid is also 20 short.
        QTest::newRow("then vouchers above theirs") << "50"
                                                    << "30"
                                                    << "0"
                                                    << "卡内代金券金额不足，请选择联合结账"
                                                    << "-20";
        QTest::newRow("exact") << "70"
                               << "20"
                               << "10"
                               << ""
                               << "0";
        // Change comes out of the cash part only.
        QTest::newRow("card part above the due") << "110"
                                                 << "0"
                                                 << "0"
                                                 << "卡内剩余金额不足，请选择联合结账"
                                                 << "10";
        // 90 is within the balance, yet card plus vouchers reach 110 with no cash to give the 10
        // back from, so the card refusal applies.
        QTest::newRow("card and vouchers beyond the due") << "90"
                                                          << "20"
                                                          << "0"
                                                          << "卡内剩余金额不足，请选择联合结账"
                                                          << "10";
        // Here the 10 over the due is covered by the cash part, so the same overpayment is
        // accepted.
        QTest::newRow("change within the cash part") << "100"
                                                     << "0"
                                                     << "10"
                                                     << ""
                                                     << "10";
        QTest::newRow("vouchers and cash, change from cash") << "0"
                                                             << "20"
                                                             << "85"
                                                             << ""
                                                             << "5";
    }
    void mixed()
    {
        QFETCH(QString, card);
        QFETCH(QString, voucher);
        QFETCH(QString, cash);
        QFETCH(QString, refusal);
        QFETCH(QString, change);
        MixedAmounts a;
        a.card = *Money::parse(card);
        a.voucher = *Money::parse(voucher);
        a.cash = *Money::parse(cash);
        // mixedRemaining is due minus paid, so its negation is the change: 60 + 50 against 100
        // gives -10, read as 10.
        QCOMPARE(-mixedRemaining(m("100"), a), *Money::parse(change));
        // Every row uses a due of 100, a card balance of 200 and vouchers of 20.
        QCOMPARE(mixedRefusal(m("100"), a, m("200"), m("20")).value_or(QString()), refusal);
        if (refusal.isEmpty()) {
            // Built only for accepted rows. Card, vouchers and cash less the change must equal
            // gkzhifu, for example 70 + 20 + 10 - 0 = 100.
            const Jzmx j = jzmxMixed(m("100"), a, QString());
            QCOMPARE(j.jzlx, QStringLiteral("联合结账"));
            QCOMPARE(j.zhaoling, *Money::parse(change));
            QCOMPARE(j.chuzhika + j.daijinequan + j.xianjine - j.zhaoling, j.gkzhifu);
        }
    }

    void amountsAreStoredWithTwoDecimals()
    {
        // Rounding is half away from zero: 0.125 gives 0.13, where half-even rounding would give
        // 0.12.
        QCOMPARE(checkoutAmount(m("0.886")), m("0.89"));
        QCOMPARE(checkoutAmount(m("0.125")), m("0.13"));
        QCOMPARE(checkoutAmount(m("12.345")), m("12.35"));
        QCOMPARE(checkoutAmount(m("0.135")), m("0.14"));
        // A due amount of four decimals is charged as stored, so the card pays what the checkout says.
        const Jzmx j = jzmxMemberCard(m("8.4915"));
        QCOMPARE(j.chuzhika, m("8.49"));
        QCOMPARE(j.xfjine, m("8.49"));
    }

    // The caption shown for the mixed kind differs from the jzlx text stored for it. The stored
    // text is the one jzmxMixed writes.
    void captionsAndStoredKinds()
    {
        QCOMPARE(paymentKindCaption(PaymentKind::Mixed), QStringLiteral("混合结账"));
        QCOMPARE(paymentKindStored(PaymentKind::Mixed), QStringLiteral("联合结账"));
        QCOMPARE(paymentKindStored(PaymentKind::CreditCard), QStringLiteral("信用卡结账"));
    }

    void customNames()
    {
        QTemporaryDir dir;
        IniStore s(dir.filePath(QStringLiteral("sys.ini")));
        // Before anything is stored, the default name depends on the dialog and numbers from the
        // 0-based index plus one.
        QCOMPARE(customPaymentName(s, 0, CustomNameDefault::MixedDialog), QStringLiteral("自定义结账1"));
        QCOMPARE(customPaymentName(s, 2, CustomNameDefault::NamesDialog), QStringLiteral("自定义3"));
        // Names are trimmed before being stored. The empty second entry reads back empty instead
        // of falling back to a default.
        QVERIFY(storeCustomPaymentNames(s, {QStringLiteral("  美团 "), QString(), QStringLiteral("储值券")}));
        // A fresh IniStore on the same path shows that the names reached the file.
        IniStore again(dir.filePath(QStringLiteral("sys.ini")));
        QCOMPARE(customPaymentName(again, 0, CustomNameDefault::MixedDialog), QStringLiteral("美团"));
        QCOMPARE(customPaymentName(again, 1, CustomNameDefault::MixedDialog), QString());
        QCOMPARE(customPaymentName(again, 2, CustomNameDefault::NamesDialog), QStringLiteral("储值券"));
    }
};

// QTEST_MAIN creates an application object before running the slots.
QTEST_MAIN(TestPayment)
#include "tst_payment.moc"
