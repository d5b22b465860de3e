/*
 * Checks fixed-point amounts. Money and Quantity both count signed 64-bit ten-thousandths
 * ("units"), so "12" is 120000 units and sums are exact. The tests cover parsing, formatting to a
 * chosen number of decimals, cuts to a place, the rounding modes and the database round trip.
 * Products go through hy::ExactProduct, which chains times with a Quantity or a Rate and rounds
 * once at the end. rounded yields an empty optional-like value when the result reaches a hundred
 * billion yuan, and roundedOrBound yields a Money marked out of range. Most slots are data-driven:
 * a _data slot fills the columns and the matching slot fetches one row per run.
 */
#include "core/money.h"
#include "core/quantity.h"
#include "core/rate.h"
#include "core/rounding.h"

#include <QtTest>

#include <limits>

using hy::Money;
using hy::Quantity;
using hy::Rounding;

class TestMoney : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qlonglong>("units");
        QTest::newRow("whole") << "12" << true << 120000LL;
        // Text is read digit by digit into units, so 0.29 is exactly 2900 with no binary error.
        QTest::newRow("cents") << "0.29" << true << 2900LL;
        QTest::newRow("four decimals") << "1.2345" << true << 12345LL;
        QTest::newRow("negative") << "-3.5" << true << -35000LL;
        QTest::newRow("leading point") << ".5" << true << 5000LL;
        // Surrounding blanks are trimmed. More than four decimals, stray letters, a second point,
        // or a lone sign or point are refused rather than truncated.
        QTest::newRow("blanks") << " 7.10 " << true << 71000LL;
        QTest::newRow("five decimals") << "1.23456" << false << 0LL;
        QTest::newRow("letters") << "12a" << false << 0LL;
        QTest::newRow("two points") << "1.2.3" << false << 0LL;
        QTest::newRow("empty") << "" << false << 0LL;
        QTest::newRow("sign only") << "-" << false << 0LL;
        QTest::newRow("point only") << "." << false << 0LL;
        // Twenty nines lie past the range and parse to nothing instead of wrapping.
        QTest::newRow("beyond range") << "99999999999999999999" << false << 0LL;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qlonglong, units);
        const auto m = Money::parse(text);
        QCOMPARE(m.has_value(), valid);
        if (valid)
            QCOMPARE(m->units(), units);
    }

    void parseRefusesWhatTheCallerForbids()
    {
        // The optional arguments narrow what parse accepts: with 2 and false, "-1" is refused;
        // with 2 alone, three decimals are refused and two pass.
        QVERIFY(!Money::parse(u"-1", 2, false));
        QVERIFY(!Money::parse(u"1.234", 2));
        QVERIFY(Money::parse(u"1.23", 2));
    }

    void exactSums()
    {
        Money sum;
        // Each 0.1 adds exactly 1000 units, so ten of them make 10000 units, one yuan; toString
        // without an argument shows two decimals.
        for (int i = 0; i < 10; ++i)
            sum += *Money::parse(u"0.1");
        QCOMPARE(sum, Money::fromYuan(1));
        QCOMPARE((*Money::parse(u"0.1") + *Money::parse(u"0.2")).toString(), QStringLiteral("0.30"));
    }

    void format_data()
    {
        QTest::addColumn<qlonglong>("units");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("cents") << 123400LL << 2 << "12.34";
        // 125 units is 0.0125 yuan, which is below half a cent and gives 0.01 or -0.01. The -50
        // row is 0.005 yuan, exactly half a cent, and goes away from zero to -0.01.
        QTest::newRow("half away up") << 125LL << 2 << "0.01";
        QTest::newRow("half away negative") << -125LL << 2 << "-0.01";
        // 125000 units is 12.5 yuan; with no decimals the tie goes away from zero, to 13.
        QTest::newRow("whole") << 125000LL << 0 << "13";
        QTest::newRow("four") << 1LL << 4 << "0.0001";
        QTest::newRow("negative small") << -50LL << 2 << "-0.01";
        QTest::newRow("zero") << 0LL << 2 << "0.00";
    }
    void format()
    {
        QFETCH(qlonglong, units);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(Money::fromUnits(units).toString(decimals), text);
    }

    void toPrecision_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("expected");
        // toPrecision cuts toward zero at the given decimal place, and negative places cut tens
        // and hundreds. A place outside the known set yields zero, as the "unknown place" row
        // shows.
        QTest::newRow("two places") << "12.349" << 2 << "12.34";
        QTest::newRow("one place") << "12.39" << 1 << "12.3";
        QTest::newRow("whole") << "12.9" << 0 << "12";
        QTest::newRow("tens") << "129" << -1 << "120";
        QTest::newRow("hundreds") << "1299" << -2 << "1200";
        QTest::newRow("unknown place") << "5" << 3 << "0";
        QTest::newRow("negative cut toward zero") << "-12.345" << 2 << "-12.34";
        // 0.29 survives the cut at two places because the cut works on units, not on a double.
        QTest::newRow("binary trap") << "0.29" << 2 << "0.29";
    }
    void toPrecision()
    {
        QFETCH(QString, amount);
        QFETCH(int, place);
        QFETCH(QString, expected);
        QCOMPARE(Money::parse(amount)->toPrecision(place), *Money::parse(expected));
    }

    void roundings()
    {
        // 2.125 is a tie at two decimals: HalfEven keeps 2.12 because 2 is even, HalfAway gives
        // 2.13 (and -2.13 for the negative), and Cut drops the last digit.
        const Money m = *Money::parse(u"2.125");
        QCOMPARE(m.rounded(2, Rounding::HalfEven), *Money::parse(u"2.12"));
        QCOMPARE(m.rounded(2, Rounding::HalfAway), *Money::parse(u"2.13"));
        QCOMPARE(m.rounded(2, Rounding::Cut), *Money::parse(u"2.12"));
        QCOMPARE((-m).rounded(2, Rounding::HalfAway), *Money::parse(u"-2.13"));
    }

    // The ties of the one two-decimal rounding: away from zero unless the rule names halves to even.
    void roundCentsTies_data()
    {
        // roundCents rounds to cents, with halves away from zero by default and to the even cent
        // under Ties::ToEven. 0.135 gives 0.14 either way because 4 is even, and 8.4949 is below
        // the tie, so both give 8.49.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("away");
        QTest::addColumn<QString>("even");
        QTest::newRow("12.345 due") << "12.345"
                                    << "12.35"
                                    << "12.34";
        QTest::newRow("0.125") << "0.125"
                               << "0.13"
                               << "0.12";
        QTest::newRow("0.135") << "0.135"
                               << "0.14"
                               << "0.14";
        QTest::newRow("0.025") << "0.025"
                               << "0.03"
                               << "0.02";
        QTest::newRow("negative tie") << "-0.125"
                                      << "-0.13"
                                      << "-0.12";
        QTest::newRow("not a tie") << "0.886"
                                   << "0.89"
                                   << "0.89";
        QTest::newRow("four decimals below a tie") << "8.4949"
                                                   << "8.49"
                                                   << "8.49";
        QTest::newRow("whole") << "100"
                               << "100"
                               << "100";
    }
    void roundCentsTies()
    {
        QFETCH(QString, value);
        QFETCH(QString, away);
        QFETCH(QString, even);
        const Money v = *Money::parse(value);
        QCOMPARE(hy::roundCents(v), *Money::parse(away));
        QCOMPARE(hy::roundCents(v, hy::Ties::ToEven), *Money::parse(even));
    }

    void timesRoundsToTenThousandths()
    {
        // at4 does one multiplication and rounds to four decimals: 12.34 × 0.9 is exactly 11.106,
        // and 0.0001 × 0.5 is half a unit, which rounds away to 1 unit.
        const auto at4 = [](const char16_t *amount, const char16_t *factor) {
            return hy::ExactProduct(*Money::parse(amount)).times(*hy::Rate::parse(factor)).rounded(4);
        };
        QCOMPARE(*at4(u"12.34", u"0.9"), *Money::parse(u"11.106"));
        QCOMPARE(*at4(u"0.01", u"0.5"), *Money::parse(u"0.005"));
        QCOMPARE(*at4(u"19.99", u"3"), *Money::parse(u"59.97"));
        QCOMPARE(*at4(u"0.0001", u"0.5"), Money::fromUnits(1)); // half away from zero
    }

    // A product or sum beyond a hundred billion yuan is refused, never wrapped to a negative 64-bit figure.
    void productsBeyondTheRangeNeverWrap()
    {
        const Money price = Money::fromYuan(1);
        // Quantity and factor are multiplied onto one yuan before any rounding takes place.
        const auto times = [&](const char16_t *quantity, const char16_t *factor) {
            return hy::ExactProduct(price).times(*Quantity::parse(quantity, 4, true)).times(*hy::Rate::parse(factor));
        };
        // 99999999999 × 1000 passes the range: rounded gives nothing, and roundedOrBound gives a
        // value whose inRange is false.
        QVERIFY(!times(u"99999999999", u"1000").rounded(4));
        QVERIFY(!times(u"99999999999", u"1000").roundedOrBound(4).inRange());
        // A negative product past the range keeps its sign in the bound instead of wrapping to a
        // positive figure.
        const Money below = times(u"-99999999999", u"99999999999").roundedOrBound(4);
        QVERIFY(below.isNegative() && !below.inRange());
        QCOMPARE(*times(u"99999999999", u"1").rounded(4), Money::fromYuan(99999999999));
        // 60000000000 + 40000000000 reaches 100000000000 yuan and is refused, while one yuan less
        // still fits.
        QVERIFY(!Money::checkedSum(Money::fromYuan(60000000000), Money::fromYuan(40000000000)));
        QCOMPARE(*Money::checkedSum(Money::fromYuan(60000000000), Money::fromYuan(39999999999)), Money::fromYuan(99999999999));
        // isBeyondMoneyRange judges the text: twenty nines and 100000000000 are beyond, a leading
        // zero before 99999999999.99 is not, and the exponent form "1e20" is not reported as
        // beyond.
        QVERIFY(hy::isBeyondMoneyRange(u"99999999999999999999"));
        QVERIFY(hy::isBeyondMoneyRange(u"100000000000"));
        QVERIFY(!hy::isBeyondMoneyRange(u"099999999999.99"));
        QVERIFY(!hy::isBeyondMoneyRange(u"1e20"));
    }

    void databaseForm()
    {
        const Money m = *Money::parse(u"-8.7654");
        // The database form keeps every unit, including the sign and all four decimals, and a null
        // QVariant reads as zero.
        QCOMPARE(Money::fromDb(m.toDb()), m);
        QCOMPARE(Money::fromDb(QVariant()), Money());
    }

    // Quantities read through the number boxes' grammar, within the money range, and show as typed.
    void quantityText_data()
    {
        // Quantity::parse is called with 4 and the negativeAllowed flag. toString drops trailing
        // zeros (2.500 shows 2.5), and the largest value, 99999999999.9999, is 999999999999999
        // units.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("negativeAllowed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qlonglong>("units");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << "10" << false << true << 100000LL << "10";
        QTest::newRow("tenth") << "1.5" << false << true << 15000LL << "1.5";
        QTest::newRow("ten-thousandth") << "0.0001" << false << true << 1LL << "0.0001";
        QTest::newRow("trailing zeros") << "2.500" << false << true << 25000LL << "2.5";
        QTest::newRow("negative refused") << "-2" << false << false << 0LL << "";
        QTest::newRow("negative allowed") << "-0.25" << true << true << -2500LL << "-0.25";
        QTest::newRow("five decimals") << "0.00001" << false << false << 0LL << "";
        // Exponent notation is refused even though it names a small whole number.
        QTest::newRow("exponent") << "1e5" << false << false << 0LL << "";
        QTest::newRow("largest") << "99999999999.9999" << false << true << 999999999999999LL << "99999999999.9999";
        QTest::newRow("beyond the range") << "100000000000" << false << false << 0LL << "";
        QTest::newRow("twenty nines") << "99999999999999999999" << false << false << 0LL << "";
    }
    void quantityText()
    {
        QFETCH(QString, text);
        QFETCH(bool, negativeAllowed);
        QFETCH(bool, valid);
        QFETCH(qlonglong, units);
        QFETCH(QString, shown);
        const auto q = Quantity::parse(text, 4, negativeAllowed);
        QCOMPARE(bool(q), valid);
        if (!q)
            return;
        QCOMPARE(q->units(), units);
        QCOMPARE(q->toString(), shown);
        QCOMPARE(Quantity::fromDb(q->toDb()), *q);
    }

    // Tenths add up exactly: ten of 0.1 on 10 are 11, not 10.999999999999998; a sum the driver hands over as a
    // double reads as its nearest unit.
    void quantitySumsAreExact()
    {
        // Each 0.1 adds 1000 units, so ten of them on 10 give exactly 110000 units, which is 11.
        Quantity stock = Quantity::fromWhole(10);
        for (int i = 0; i < 10; ++i)
            stock += *Quantity::parse(u"0.1");
        QCOMPARE(stock, Quantity::fromWhole(11));
        QVERIFY(!(Quantity::fromWhole(11) > stock));
        QCOMPARE(*Quantity::parse(u"1.5") + *Quantity::parse(u"2") + *Quantity::parse(u"0.1") - *Quantity::parse(u"3.6"), Quantity());
        // 109999.99999999999 stands for a units sum that arrives as a double; fromDb picks the
        // nearest unit, 110000, which is 11.
        QCOMPARE(Quantity::fromDb(QVariant(109999.99999999999)), Quantity::fromWhole(11));
        QCOMPARE(Quantity::fromDb(QVariant()), Quantity());
    }

    // price × quantity (× factor) on the units, rounded once, halves away from zero; beyond the money range
    // refused before anything wraps.
    void moneyTimesQuantity_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QString>("product");
        QTest::newRow("three at 19.99") << "19.99"
                                        << "3"
                                        << "1" << true << "59.9700";
        QTest::newRow("tenths") << "8"
                                << "0.1"
                                << "1" << true << "0.8000";
        // 0.0001 × 0.5 is half a unit and goes away from zero to ±0.0001; 0.0001 × 0.4999 is below
        // half and gives 0.
        QTest::newRow("half up") << "0.0001"
                                 << "0.5"
                                 << "1" << true << "0.0001";
        QTest::newRow("half away below zero") << "0.0001"
                                              << "-0.5"
                                              << "1" << true << "-0.0001";
        QTest::newRow("below half") << "0.0001"
                                    << "0.4999"
                                    << "1" << true << "0.0000";
        QTest::newRow("with a discount") << "12.34"
                                         << "1"
                                         << "0.9" << true << "11.1060";
        // 0.0003 × 1.5 × 0.5 is 2.25 units, which one rounding makes 2. Rounding after each step
        // would give 4.5 → 5, then 2.5 → 3 units.
        QTest::newRow("quantity and discount, one rounding") << "0.0003"
                                                             << "1.5"
                                                             << "0.5" << true << "0.0002";
        QTest::newRow("largest product") << "1"
                                         << "99999999999.9999"
                                         << "1" << true << "99999999999.9999";
        // 10 × 10000000000 is 100000000000, the first value past the range.
        QTest::newRow("product beyond the range") << "10"
                                                  << "10000000000"
                                                  << "1" << false << "";
        QTest::newRow("huge price and quantity") << "99999999999"
                                                 << "99999999999"
                                                 << "1" << false << "";
        // The product 99999999999 fits, and only the 1.5 factor pushes it past the range.
        QTest::newRow("factor beyond the range") << "99999999999"
                                                 << "1"
                                                 << "1.5" << false << "";
    }
    void moneyTimesQuantity()
    {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(QString, factor);
        QFETCH(bool, fits);
        QFETCH(QString, product);
        const Money p = *Money::parse(price);
        // Negatives are allowed so that the row with a quantity of -0.5 parses.
        const Quantity q = *Quantity::parse(quantity, 4, true);
        const auto checked = hy::ExactProduct(p).times(q).times(*hy::Rate::parse(factor)).rounded(4);
        QCOMPARE(bool(checked), fits);
        if (checked)
            QCOMPARE(checked->toString(4), product);
        if (factor == u"1") {
            // Without a factor the plain product is the same one rounding.
            QCOMPARE(hy::checkedTimes(p, q), checked);
            if (!fits)
                QVERIFY(!hy::times(p, q).inRange());
        }
    }
};

QTEST_APPLESS_MAIN(TestMoney)
#include "tst_money.moc"
