/*
 * Tests exact money arithmetic: an amount is parsed as Money, turned into an ExactProduct, taken
 * through a string of steps, and rounded once to a number of decimals in one of three modes. Each
 * test slot is paired with a _data slot whose rows QtTest feeds in one at a time through QFETCH.
 * The rows cover ties in every mode, products past 64 and 128 bits, and results at or beyond the
 * money bound, where rounded() gives nothing and roundedOrBound() gives a value out of range. The
 * later slots cover reading rates from database values, parsing and printing rate text, and
 * rounding a factor to two decimals.
 */
#include "core/money.h"
#include "core/quantity.h"
#include "core/rate.h"

#include <QtTest>

using hy::ExactProduct;
using hy::Money;
using hy::Quantity;
using hy::Rate;
using hy::Rounding;

// Without this declaration Rounding could not be a column type in addColumn or be read back with
// QFETCH.
Q_DECLARE_METATYPE(hy::Rounding)

namespace {

// The parse result is dereferenced without a check, so every amount and subtrahend in the tables
// must be text that Money::parse accepts.
Money money(const QString &text) { return *Money::parse(text); }

// "q0.005 r0.9 p0.5 /0.9 -10": times a quantity, a rate, a percent, divided by a factor, minus an amount.
ExactProduct product(const QString &amount, const QString &steps)
{
    // The product starts as the bare amount, and the steps are applied to it from left to right in
    // the order written.
    ExactProduct p(money(amount));
    // SkipEmptyParts drops doubled and trailing spaces, and an empty steps string leaves the
    // amount alone, so those rows round the amount itself.
    for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
        // Each part holds at least one character after the split, so front() always has something
        // to read; a letter other than q, r, p, / or - is skipped.
        const QChar kind = step.front();
        const QString figure = step.mid(1);
        if (kind == u'q')
            p.times(*Quantity::parse(figure, 4, true));
        else if (kind == u'r')
            p.times(*Rate::parse(figure));
        else if (kind == u'p')
            p.timesPercent(*Rate::parse(figure));
        else if (kind == u'/')
            p.dividedBy(*Rate::parse(figure, 4, true));
        else if (kind == u'-')
            p.minus(ExactProduct(money(figure)));
    }
    // The product is returned unrounded, so each caller chooses the decimals and mode, or asks for
    // the bound.
    return p;
}

} // namespace

// The exact product of an amount, quantities and rates, rounded once; expected values worked out with Python's
// decimal module.
class TestRate : public QObject {
    Q_OBJECT
private slots:
    void exactProduct_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<Rounding>("mode");
        // An empty expectation means rounded() must give nothing and roundedOrBound() must give a
        // value out of range.
        QTest::addColumn<QString>("expected"); // empty: beyond the money range or undefined
        // One-letter aliases keep the rows short: A is half away from zero, E is half to even, C
        // cuts.
        const auto A = Rounding::HalfAway;
        const auto E = Rounding::HalfEven;
        const auto C = Rounding::Cut;
        // Exact 0.06495: one rounding gives 0.06 (rounding to 0.0650 first would give 0.07).
        QTest::newRow("weighed 12.99 x 0.005") << "12.99"
                                               << "q0.005" << 2 << A << "0.06";
        // 789.41 × 8.517 = 6723.40497, which rounds to 6723.40.
        QTest::newRow("789.41 x 8.517") << "789.41"
                                        << "q8.517" << 2 << A << "6723.40";
        // 988.59 × 2.21 × 0.81 = 1769.674959, which rounds to 1769.67.
        QTest::newRow("two factors 988.59 x 2.21 x 0.9 x 0.9") << "988.59"
                                                               << "q2.21 r0.9 r0.9" << 2 << A << "1769.67";
        // 0.99 × 0.5 % = 0.00495, which is below half a cent and gives 0; rows 148 and 150 round
        // the same value to four places.
        QTest::newRow("percent 0.99 at 0.5") << "0.99"
                                             << "p0.5" << 2 << A << "0";
        // Exact 85.00085: a factor held as the decimal 0.85 makes this a true half.
        QTest::newRow("half at the ten-thousandth") << "100.001"
                                                    << "r0.85" << 4 << A << "85.0009";
        // -0.06495 goes to -0.06: the magnitude is rounded and the sign is kept.
        QTest::newRow("negative rounds away") << "-12.99"
                                              << "q0.005" << 2 << A << "-0.06";
        // The amount alone holds three places, so -0.125 is an exact half, and away from zero
        // gives -0.13.
        QTest::newRow("negative half away") << "-0.125"
                                            << "" << 2 << A << "-0.13";
        // Half to even keeps 0.12 because 2 is even, and the next row lifts 0.135 to 0.14 because
        // 3 is odd.
        QTest::newRow("half to even down") << "0.125"
                                           << "" << 2 << E << "0.12";
        QTest::newRow("half to even up") << "0.135"
                                         << "" << 2 << E << "0.14";
        // 9.99 × 0.9 = 8.991, which is cut to 8 at zero decimals.
        QTest::newRow("cut to yuan") << "9.99"
                                     << "r0.9" << 0 << C << "8";
        // Negative decimals round to the left of the point: 123.45 × 0.95 = 117.2775, which is cut
        // to tens and gives 110.
        QTest::newRow("cut to tens") << "123.45"
                                     << "r0.95" << -1 << C << "110";
        QTest::newRow("divided by a factor") << "9"
                                             << "/0.9" << 2 << A << "10";
        // 3.3333 / 0.3 = 11.111 exactly, which rounds to 11.11 with no rounding in between.
        QTest::newRow("divided, rounded once") << "3.3333"
                                               << "/0.3" << 2 << A << "11.11";
        // Division by zero has no value, so it is checked the same way as an overflow.
        QTest::newRow("divided by zero") << "9"
                                         << "/0" << 2 << A << "";
        // 100 × 0.8 × 0.9 = 72, and 72 - 10 = 62.
        QTest::newRow("minus a base") << "100"
                                      << "r0.8 r0.9 -10" << 2 << A << "62";
        // 10 × 0.5 - 6 = -1: a subtraction may take the result below zero.
        QTest::newRow("below zero after minus") << "10"
                                                << "r0.5 -6" << 2 << A << "-1";
        QTest::newRow("two factors of the card kinds") << "100"
                                                       << "q2 r0.98 r0.95" << 2 << A << "186.2";
        // 99 999 999 999.99 is the largest value in range, one cent below the bound.
        QTest::newRow("just below the bound") << "99999999999.99"
                                              << "q1" << 2 << A << "99999999999.99";
        // 99 999 999 999.9999 to cents is 100 000 000 000.00, the bound itself.
        QTest::newRow("rounds onto the bound") << "99999999999.9999"
                                               << "" << 2 << A << "";
        // 70 000 000 000 × 1.5 = 105 000 000 000, which is past the bound.
        QTest::newRow("beyond the bound") << "70000000000"
                                          << "r1.5" << 2 << A << "";
        // A later small factor does not pull an overflowed product back into range: about 10^33 ×
        // 0.0001 is still about 10^29.
        QTest::newRow("far beyond, then scaled back") << "99999999999"
                                                      << "q99999999999 q99999999999 r0.0001" << 2 << A << "";
        // A zero quantity makes the product 0, however large the later factors are.
        QTest::newRow("zero quantity of a huge price") << "99999999999"
                                                       << "q0 q99999999999" << 2 << A << "0";
        // Ties in every mode, through a product (64-bit numerators) and with a sign.
        QTest::newRow("tie of a product, away") << "2.5"
                                                << "q0.005" << 3 << A << "0.013";
        // 2.5 × 0.005 = 0.0125 is a tie at three places: away from zero gives 0.013, while even
        // and cut give 0.012.
        QTest::newRow("tie of a product, even") << "2.5"
                                                << "q0.005" << 3 << E << "0.012";
        QTest::newRow("tie of a product, cut") << "2.5"
                                               << "q0.005" << 3 << C << "0.012";
        QTest::newRow("negative tie, away") << "-2.5"
                                            << "q0.005" << 3 << A << "-0.013";
        QTest::newRow("negative tie, even") << "-2.5"
                                            << "q0.005" << 3 << E << "-0.012";
        QTest::newRow("negative tie, cut") << "-2.5"
                                           << "q0.005" << 3 << C << "-0.012";
        // 0.25 × 0.5 = 0.125, which goes to 0.12 at cents under half to even.
        QTest::newRow("tie at cents, even") << "0.25"
                                            << "r0.5" << 2 << E << "0.12";
        // Numerators beyond 64 bits (a large price, a weighed quantity, two factors): the wide division.
        QTest::newRow("wide, tie away") << "40240"
                                        << "q2.5 r0.95 r0.85" << 0 << A << "81235";
        // 40240 × 2.5 × 0.95 × 0.85 = 81234.5, a tie at whole yuan.
        QTest::newRow("wide, tie even down") << "40240"
                                             << "q2.5 r0.95 r0.85" << 0 << E << "81234";
        QTest::newRow("wide, tie cut") << "40240"
                                       << "q2.5 r0.95 r0.85" << 0 << C << "81234";
        // -40080 × 2.5 × 0.95 × 0.85 = -80911.5: away and even both give -80912, and cut gives
        // -80911.
        QTest::newRow("wide negative, tie away") << "-40080"
                                                 << "q2.5 r0.95 r0.85" << 0 << A << "-80912";
        QTest::newRow("wide negative, tie even up") << "-40080"
                                                    << "q2.5 r0.95 r0.85" << 0 << E << "-80912";
        QTest::newRow("wide negative, tie cut") << "-40080"
                                                << "q2.5 r0.95 r0.85" << 0 << C << "-80911";
        QTest::newRow("wide, cents") << "-45678.91"
                                     << "q7.777 r0.85 r0.95" << 2 << A << "-286860.24";
        // Factors of 1 send the value through the wide division while leaving it unchanged.
        QTest::newRow("wide, at the bound") << "99999999999.99"
                                            << "q1 r1 r1" << 2 << A << "99999999999.99";
        QTest::newRow("wide negative, at the bound") << "-99999999999.99"
                                                     << "q1 r1 r1" << 2 << C << "-99999999999.99";
        // -99 999 999 999.9999 rounds to -100 000 000 000.00, so the negative bound is out of
        // range too.
        QTest::newRow("wide, onto the bound") << "-99999999999.9999"
                                              << "q1 r1 r1" << 2 << A << "";
        // 99 999 999 999² is about 10^22, too large for a 64-bit quotient.
        QTest::newRow("wide, quotient beyond 64 bits") << "99999999999"
                                                       << "q99999999999" << 2 << A << "";
        // More factors than a 64-bit power of ten holds: the general fraction.
        QTest::newRow("five factors") << "100"
                                      << "r0.9 r0.9 r0.9 r0.9 r0.9" << 2 << A << "59.05";
        // 100 × 0.9^5 = 59.049, which gives 59.05 away from zero and 59.04 when cut.
        QTest::newRow("five factors, cut") << "100"
                                           << "r0.9 r0.9 r0.9 r0.9 r0.9" << 2 << C << "59.04";
        QTest::newRow("percent to ten-thousandths, even") << "0.99"
                                                          << "p0.5" << 4 << E << "0.005";
        QTest::newRow("percent to ten-thousandths, cut") << "0.99"
                                                         << "p0.5" << 4 << C << "0.0049";
        // 100 × 0.85 = 85.0000, and 85 - 84.99 = 0.01, although the two operands have different
        // numbers of places.
        QTest::newRow("minus over different places") << "100"
                                                     << "r0.85 -84.99" << 2 << A << "0.01";
        // Where the 64-bit numerator ends: 303 700.0499² is just below 2^63, 303 700.05² just above.
        QTest::newRow("numerator just below 2^63") << "303700.0499"
                                                   << "q303700.0499" << 2 << A << "92233720309.26";
        // 303 700.0499² = 92 233 720 309.26249001, which gives .26 at cents, .2625 rounded to four
        // places and .2624 cut.
        QTest::newRow("numerator just below 2^63, 4 places") << "303700.0499"
                                                             << "q303700.0499" << 4 << A << "92233720309.2625";
        QTest::newRow("numerator just below 2^63, cut") << "303700.0499"
                                                        << "q303700.0499" << 4 << C << "92233720309.2624";
        // 303 700.05² = 92 233 720 370.0025, which gives 92 233 720 370 at cents.
        QTest::newRow("numerator just above 2^63") << "303700.05"
                                                   << "q303700.05" << 2 << A << "92233720370";
        QTest::newRow("negative just below 2^63") << "-303700.0499"
                                                  << "q303700.0499" << 4 << E << "-92233720309.2625";
        QTest::newRow("negative just above 2^63") << "-303700.05"
                                                  << "q303700.05" << 2 << C << "-92233720370";
        // Ties in every mode on either side of 2^63: 92 233 720 368.5 and 92 233 720 369.5 yuan.
        QTest::newRow("tie below 2^63, away") << "46116860184.25"
                                              << "q2" << 0 << A << "92233720369";
        QTest::newRow("tie below 2^63, even") << "46116860184.25"
                                              << "q2" << 0 << E << "92233720368";
        QTest::newRow("tie below 2^63, cut") << "46116860184.25"
                                             << "q2" << 0 << C << "92233720368";
        // × 2 gives 92 233 720 369.5: away and even give 370, and cut gives 369.
        QTest::newRow("tie above 2^63, away") << "46116860184.75"
                                              << "q2" << 0 << A << "92233720370";
        QTest::newRow("tie above 2^63, even") << "46116860184.75"
                                              << "q2" << 0 << E << "92233720370";
        QTest::newRow("tie above 2^63, cut") << "46116860184.75"
                                             << "q2" << 0 << C << "92233720369";
        // The negative rows mirror the positive ones: each mode rounds the magnitude the same way
        // and keeps the sign.
        QTest::newRow("negative tie below 2^63, away") << "-46116860184.25"
                                                       << "q2" << 0 << A << "-92233720369";
        QTest::newRow("negative tie below 2^63, even") << "-46116860184.25"
                                                       << "q2" << 0 << E << "-92233720368";
        QTest::newRow("negative tie below 2^63, cut") << "-46116860184.25"
                                                      << "q2" << 0 << C << "-92233720368";
        QTest::newRow("negative tie above 2^63, away") << "-46116860184.75"
                                                       << "q2" << 0 << A << "-92233720370";
        QTest::newRow("negative tie above 2^63, even") << "-46116860184.75"
                                                       << "q2" << 0 << E << "-92233720370";
        QTest::newRow("negative tie above 2^63, cut") << "-46116860184.75"
                                                      << "q2" << 0 << C << "-92233720369";
        // A numerator of exactly -2^63 (2^44 ten-thousandths times 2^19), and +2^63, one beyond 64 bits.
        QTest::newRow("numerator -2^63") << "-1759218604.4416"
                                         << "q52.4288" << 4 << A << "-92233720368.5478";
        QTest::newRow("numerator -2^63, cut") << "-1759218604.4416"
                                              << "q52.4288" << 4 << C << "-92233720368.5477";
        QTest::newRow("numerator -2^63, cents") << "-1759218604.4416"
                                                << "q52.4288" << 2 << E << "-92233720368.55";
        QTest::newRow("numerator +2^63") << "1759218604.4416"
                                         << "q52.4288" << 4 << A << "92233720368.5478";
        // Four factors: 10^19 is the largest denominator divided by multiplying, 10^20 takes the fraction.
        QTest::newRow("tie over 10^19, away") << "0.05"
                                              << "r1 r1 r1 r1" << 1 << A << "0.1";
        QTest::newRow("tie over 10^19, even") << "0.05"
                                              << "r1 r1 r1 r1" << 1 << E << "0";
        QTest::newRow("negative tie over 10^19, away") << "-0.05"
                                                       << "r1 r1 r1 r1" << 1 << A << "-0.1";
        QTest::newRow("negative tie over 10^19, cut") << "-0.05"
                                                      << "r1 r1 r1 r1" << 1 << C << "0";
        // 0.15 is a tie between 0.1 and 0.2: even picks 0.2, and cut keeps 0.1.
        QTest::newRow("tie over 10^19 beyond 2^63, even") << "0.15"
                                                          << "r1 r1 r1 r1" << 1 << E << "0.2";
        QTest::newRow("tie over 10^19 beyond 2^63, cut") << "0.15"
                                                         << "r1 r1 r1 r1" << 1 << C << "0.1";
        // 100 × 0.9^4 = 65.61, which gives 66, is cut to 65, and rounds to 100 at hundreds.
        QTest::newRow("four factors over 10^20") << "100"
                                                 << "r0.9 r0.9 r0.9 r0.9" << 0 << A << "66";
        QTest::newRow("four factors over 10^20, cut") << "100"
                                                      << "r0.9 r0.9 r0.9 r0.9" << 0 << C << "65";
        QTest::newRow("four factors to hundreds") << "100"
                                                  << "r0.9 r0.9 r0.9 r0.9" << -2 << A << "100";
    }
    void exactProduct()
    {
        QFETCH(QString, amount);
        QFETCH(QString, steps);
        QFETCH(int, decimals);
        QFETCH(Rounding, mode);
        QFETCH(QString, expected);
        // The result comes from one rounding of the exact product, never from rounding step by
        // step.
        const auto got = product(amount, steps).rounded(decimals, mode);
        if (expected.isEmpty()) {
            // When a value comes back by mistake, it is printed at four places in the failure
            // message.
            QVERIFY2(!got, qPrintable(got ? got->toString(4) : QString()));
            // A second product is built from the same inputs, so the bound check does not depend
            // on the first call to rounded().
            const Money bound = product(amount, steps).roundedOrBound(decimals, mode);
            QVERIFY(!bound.inRange());
        } else {
            QVERIFY(got);
            // Both sides are printed through Money at four places, so an expectation of "62"
            // matches a result of 62.00.
            QCOMPARE(got->toString(4), money(expected).toString(4));
        }
    }

    // A product far beyond 128 bits keeps its sign: roundedOrBound gives the bound on the product's side.
    void boundOfAnOverflow_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("negative");
        // The trailing space keeps the concatenated steps apart. The amount times three factors of
        // 99 999 999 999 is about 10^44, which is past 2^128 (about 3.4 × 10^38).
        const QString huge = QStringLiteral("q99999999999 q99999999999 ");
        QTest::newRow("positive") << "99999999999" << huge + "q99999999999" << false;
        QTest::newRow("negative amount") << "-99999999999" << huge + "q99999999999" << true;
        QTest::newRow("negative last quantity") << "99999999999" << huge + "q-99999999999" << true;
        QTest::newRow("two negatives") << "-99999999999" << huge + "q-99999999999" << false;
        // Dividing by -0.5 after the overflow still flips the sign, so the bound must be the
        // negative one.
        QTest::newRow("divided by a negative factor after") << "99999999999" << huge + "q99999999999 /-0.5" << true;
        QTest::newRow("negative quantity after") << "99999999999" << huge + "q99999999999 q-1" << true;
        // The division by 0.3 comes first, so the product is already a general fraction when it
        // overflows.
        QTest::newRow("general fraction, then beyond") << "-99999999999"
                                                       << "/0.3 " + huge + "q99999999999" << true;
    }
    void boundOfAnOverflow()
    {
        QFETCH(QString, amount);
        QFETCH(QString, steps);
        QFETCH(bool, negative);
        const ExactProduct p = product(amount, steps);
        QVERIFY(!p.rounded(2));
        // The sign of the product alone decides between the negative and the positive bound,
        // however far past the range it is.
        QCOMPARE(p.roundedOrBound(2).units(), negative ? -Money::kMaxUnits : Money::kMaxUnits);
    }

    void rateReadings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qlonglong>("units");
        // An integer is taken as units as stored: 8500 stays 8500 and is not read as a factor.
        QTest::newRow("integer units") << QVariant(qlonglong(8500)) << 8500LL;
        // A double is scaled to ten-thousandths, so 0.85 gives 8500 and 5.5 gives 55000.
        QTest::newRow("legacy double 0.85") << QVariant(0.85) << 8500LL;
        QTest::newRow("legacy double 0.7") << QVariant(0.7) << 7000LL;
        // A double just below 0.98 still gives 9800, so the conversion rounds and does not
        // truncate.
        QTest::newRow("legacy double just below 0.98") << QVariant(0.98 - 1e-12) << 9800LL;
        QTest::newRow("legacy percent 5.5") << QVariant(5.5) << 55000LL;
        // A null value reads as 0 units.
        QTest::newRow("null") << QVariant() << 0LL;
    }
    void rateReadings()
    {
        QFETCH(QVariant, stored);
        QFETCH(qlonglong, units);
        QCOMPARE(Rate::fromDb(stored).units(), units);
    }

    void rateText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("shortest");
        // toString gives the shortest form: trailing zeros are dropped, so "1.00" prints as "1"
        // and "5.50" as "5.5".
        QTest::newRow("factor") << "0.85" << true << "0.85";
        QTest::newRow("one") << "1.00" << true << "1";
        QTest::newRow("percent") << "5.50" << true << "5.5";
        // Five decimals, a sign, values of 10^11 and more, and stray letters are all refused.
        QTest::newRow("five decimals") << "0.12345" << false << "";
        QTest::newRow("negative") << "-0.5" << false << "";
        QTest::newRow("beyond the range") << "100000000000" << false << "";
        QTest::newRow("letters") << "0.8a" << false << "";
    }
    void rateText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QString, shortest);
        const auto r = Rate::parse(typed);
        QCOMPARE(bool(r), valid);
        // The shortest form is compared only when the parse succeeded.
        if (r)
            QCOMPARE(r->toString(), shortest);
    }

    // A factor at two decimals, as the sale lines store them: halves away from zero, once.
    void rateAtTwoDecimals_data()
    {
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("expected");
        // A value already at two places passes through unchanged.
        QTest::newRow("already two") << "0.85"
                                     << "0.85";
        QTest::newRow("below the half") << "0.9549"
                                        << "0.95";
        // 0.855 is an exact half and goes up to 0.86, while 0.9549 stays at 0.95.
        QTest::newRow("half goes up") << "0.855"
                                      << "0.86";
        QTest::newRow("product 0.98 x 0.95") << "0.931"
                                             << "0.93";
        QTest::newRow("above the half") << "0.9351"
                                        << "0.94";
        QTest::newRow("negative half away") << "-0.125"
                                            << "-0.13";
        QTest::newRow("one stays one") << "1"
                                       << "1";
    }
    void rateAtTwoDecimals()
    {
        QFETCH(QString, factor);
        QFETCH(QString, expected);
        // Both sides are parsed with (4, true), under which the negative row is accepted; the
        // plain parse in rateText refuses -0.5.
        const Rate r = *Rate::parse(factor, 4, true);
        QCOMPARE(r.rounded(2).units(), Rate::parse(expected, 4, true)->units());
    }
};

// No QApplication object is created, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestRate)
#include "tst_rate.moc"
