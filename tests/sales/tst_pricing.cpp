/*
 * Checks how sale lines are priced on each route: scanned barcode lines, the line dialog's presets
 * per SaleRoute, the amount formula with its discount factors and precision cut, repricing on a
 * rescan, return amounts, points by card kind or by category, a SaleDraft's totals and the points
 * rule text. Two local builders make a fixed product and card-kind rules, so each row varies only
 * the discount flag, category rate, product type and price option. Rates, quantities and points go
 * through the test helpers and are compared exactly, so expected values are written as decimal
 * text.
 */
#include "sales/cardkindrules.h"
#include "support/points.h"
#include "support/quantities.h"
#include "support/rates.h"
#include "sales/pricing.h"
#include "sales/points.h"
#include "sales/saledraft.h"

#include <QtTest>

using namespace hy;

// Registers SaleRoute so it can serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(hy::SaleRoute)

namespace {

// Dereferences the parse result unchecked, so each literal must be valid decimal text.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Fixed product priced 10 with member price 8 and cost 4. notzk sets noDiscount and zk the
// category discount; the category is always marked as found.
ProductInfo product(const QString &type, bool notzk, double zk)
{
    ProductInfo p;
    p.id = 7;
    p.name = QStringLiteral("洗发水");
    p.type = type;
    p.price = m("10");
    p.memberPrice = m("8");
    p.cost = m("4");
    p.noDiscount = notzk;
    p.categoryFound = true;
    p.categoryDiscount = test::rate(zk);
    p.isjf = 1;
    return p;
}

// A negative priceOption stands for no card kind: both discounts become 1 and PointsPerYuan
// becomes -1. Otherwise goods take 0.8, services 0.7, and points are 10 per yuan with rounding
// rule 1.
CardKindRules rules(int priceOption, double stock = 0.8, double service = 0.7, double perYuan = 10)
{
    CardKindRules r; // without a card kind both discounts are 1, as CardKindRules::load reads them
    if (priceOption < 0)
        stock = service = 1;
    r.PriceOption = priceOption;
    r.StockDiscount = test::rate(stock);
    r.ServiceDiscount = test::rate(service);
    r.PointsPerYuan = test::rate(priceOption < 0 ? -1 : perYuan);
    r.PointsRounding = 1;
    return r;
}

} // namespace

// Line prices, factors and amounts of every sale route, and the points and rule text of a sale.
class TestPricing : public QObject {
    Q_OBJECT
private slots:
    void barcodeLine_data()
    {
        QTest::addColumn<bool>("notzk");
        QTest::addColumn<double>("zk");
        QTest::addColumn<int>("priceOption");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("scans");
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("member");
        QTest::addColumn<double>("category");
        QTest::addColumn<QString>("amount");
        // Product type decides which card-kind rate applies: stocked goods take the stock
        // discount, services the service discount.
        const QString goods = kStockedGoods;
        const QString service = kService;
        // Option 0 with a category rate of 0.9 shows that rate as categoryFactor and leaves
        // memberFactor at 1. A category rate of 0 or 1 lets the card-kind rate for the product
        // type apply, for example 10 x 0.8 = 8.
        QTest::newRow("category discount wins over card kind") << false << 0.9 << 0 << goods << 1 << "10" << 1.0 << 0.9 << "9";
        QTest::newRow("card kind rate for goods") << false << 0.0 << 0 << goods << 1 << "10" << 0.8 << 1.0 << "8";
        QTest::newRow("card kind rate for services") << false << 1.0 << 0 << service << 1 << "10" << 0.7 << 1.0 << "7";
        // Option 1 switches to the member price of 8 only when no category discount is set; with
        // 0.9 the line keeps the price of 10 and the category factor.
        QTest::newRow("member price without category discount") << false << 1.0 << 1 << goods << 1 << "8" << 1.0 << 1.0 << "8";
        QTest::newRow("member price not with category discount") << false << 0.9 << 1 << goods << 1 << "10" << 1.0 << 0.9 << "9";
        QTest::newRow("no card kind") << false << 1.0 << -1 << goods << 1 << "10" << 1.0 << 1.0 << "10";
        QTest::newRow("no discount product") << true << 0.9 << 1 << goods << 1 << "10" << 1.0 << 1.0 << "10";
        // Three scans of a 0.9 line give 3 x 10 x 0.9 = 27.
        QTest::newRow("scanned three times") << false << 0.9 << 0 << goods << 3 << "10" << 1.0 << 0.9 << "27";
    }
    void barcodeLine()
    {
        QFETCH(bool, notzk);
        QFETCH(double, zk);
        QFETCH(int, priceOption);
        QFETCH(QString, type);
        QFETCH(int, scans);
        QFETCH(QString, price);
        QFETCH(double, member);
        QFETCH(double, category);
        QFETCH(QString, amount);
        const PrecisionSetting none;
        // scannedLine prices the first unit, and each further scan goes through addScannedUnit, so
        // scans 3 means two added units.
        SaleLine line = scannedLine(product(type, notzk, zk), rules(priceOption), none);
        for (int i = 1; i < scans; ++i)
            addScannedUnit(line, none);
        QCOMPARE(line.price, *Money::parse(price));
        QCOMPARE(line.memberFactor, test::rate(member));
        QCOMPARE(line.categoryFactor, test::rate(category));
        QCOMPARE(line.quantity, test::q(double(scans)));
        QCOMPARE(line.amount, *Money::parse(amount));
        QCOMPARE(line.cost, m("4"));
        // A scanned line starts with no technician, so the id is 0.
        QCOMPARE(line.staff[Technician].id, qint64(0));
    }

    void dialogPreset_data()
    {
        QTest::addColumn<SaleRoute>("route");
        QTest::addColumn<bool>("notzk");
        QTest::addColumn<double>("zk");
        QTest::addColumn<int>("priceOption");
        QTest::addColumn<bool>("cardNo");
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("member");
        QTest::addColumn<double>("category");
        using R = SaleRoute;
        // Routes differ in which factors the dialog presets. A member sale shows both factors and
        // treats a category rate of 0 as 1.
        QTest::newRow("member sale: both factors shown") << R::MemberSale << false << 0.9 << 0 << true << "10" << 0.8 << 0.9;
        QTest::newRow("member sale: zk 0 reads 1") << R::MemberSale << false << 0.0 << 0 << true << "10" << 0.8 << 1.0;
        QTest::newRow("member sale: member price") << R::MemberSale << false << 1.0 << 1 << true << "8" << 1.0 << 1.0;
        QTest::newRow("member sale: member price not on discounted category") << R::MemberSale << false << 0.9 << 1 << true << "10" << 1.0 << 0.9;
        QTest::newRow("member sale: no discount product") << R::MemberSale << true << 0.9 << 1 << true << "10" << 1.0 << 1.0;
        // A quick sale keeps the category factor even on a no-discount product, whereas a member
        // sale clears both.
        QTest::newRow("quick sale: no discount keeps category") << R::QuickSale << true << 0.9 << 0 << true << "10" << 1.0 << 0.9;
        QTest::newRow("quick sale: factors") << R::QuickSale << false << 0.9 << 0 << true << "10" << 0.8 << 0.9;
        QTest::newRow("front desk: card number") << R::FrontDesk << false << 0.9 << 0 << true << "10" << 0.8 << 0.9;
        // At the front desk, a line without a card number gets no member factor, and option 1
        // gives no member price.
        QTest::newRow("front desk: no card number") << R::FrontDesk << false << 0.9 << 0 << false << "10" << 1.0 << 0.9;
        QTest::newRow("front desk: member price needs card") << R::FrontDesk << false << 1.0 << 1 << false << "10" << 1.0 << 1.0;
        // Returns take the member price of 8 under option 0 together with both factors. A
        // no-discount product keeps the member price and category factor, and only the member
        // factor drops to 1.
        QTest::newRow("return: member price by points rule") << R::Return << false << 0.9 << 0 << true << "8" << 0.8 << 0.9;
        QTest::newRow("return: no card kind") << R::Return << false << 0.0 << -1 << true << "10" << 1.0 << 1.0;
        QTest::newRow("return: no discount product") << R::Return << true << 0.9 << 0 << true << "8" << 1.0 << 0.9;
    }
    void dialogPreset()
    {
        QFETCH(SaleRoute, route);
        QFETCH(bool, notzk);
        QFETCH(double, zk);
        QFETCH(int, priceOption);
        QFETCH(bool, cardNo);
        QFETCH(QString, price);
        QFETCH(double, member);
        QFETCH(double, category);
        // Qualified with hy:: because the slot's own name would otherwise hide the free function.
        // Every preset starts at quantity 1.
        const LinePreset p = hy::dialogPreset(route, product(kStockedGoods, notzk, zk), rules(priceOption), cardNo);
        QCOMPARE(p.price, *Money::parse(price));
        QCOMPARE(p.memberFactor, test::rate(member));
        QCOMPARE(p.categoryFactor, test::rate(category));
        QCOMPARE(p.quantity, test::q(1.0));
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("member");
        QTest::addColumn<double>("category");
        QTest::addColumn<bool>("doubleZK");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("amount");
        // Without doubleZK a category factor other than 0 replaces the member factor (100 x 2 x
        // 0.9 = 180); with it both apply (100 x 2 x 0.8 x 0.9 = 144).
        QTest::newRow("category wins") << "100" << 2.0 << 0.8 << 0.9 << false << false << 0 << "180";
        QTest::newRow("double discount") << "100" << 2.0 << 0.8 << 0.9 << true << false << 0 << "144";
        QTest::newRow("member factor without category") << "100" << 2.0 << 0.8 << 1.0 << false << false << 0 << "160";
        QTest::newRow("category 0 means none") << "100" << 2.0 << 0.8 << 0.0 << false << false << 0 << "160";
        QTest::newRow("no cut keeps 9.90") << "9.9" << 1.0 << 1.0 << 1.0 << false << false << 0 << "9.9";
        // A cut truncates at the given place: 0 keeps whole yuan, 1 one decimal, -1 tens, -2
        // hundreds, 2 cents. Without a cut the amount is rounded to cents.
        QTest::newRow("cut to whole") << "9.9" << 1.0 << 1.0 << 1.0 << false << true << 0 << "9";
        QTest::newRow("cut to one decimal") << "3.33" << 3.0 << 1.0 << 1.0 << false << true << 1 << "9.9";
        QTest::newRow("cut to tens") << "129" << 1.0 << 1.0 << 1.0 << false << true << -1 << "120";
        QTest::newRow("cut to hundreds") << "1299" << 1.0 << 1.0 << 1.0 << false << true << -2 << "1200";
        QTest::newRow("unknown place leaves the amount") << "12" << 1.0 << 1.0 << 1.0 << false << true << 3 << "12";
        // Each known place is its own case of the cut; any other place rounds to cents with halves away from zero.
        QTest::newRow("unknown place -3: cents, halves away") << "0.25" << 1.0 << 0.5 << 1.0 << false << true << -3 << "0.13";
        // At place 2 the 0.125 is truncated to 0.12, a cent below the rounding that place -3
        // gives.
        QTest::newRow("cut at two decimals, not rounded") << "0.25" << 1.0 << 0.5 << 1.0 << false << true << 2 << "0.12";
        // In binary floating point 2.01 x 100 falls just below 201, and a cut would give 200. The
        // expected 201 needs exact decimal arithmetic.
        QTest::newRow("no binary loss: 100 x 2.01") << "2.01" << 100.0 << 1.0 << 1.0 << false << true << 0 << "201";
        QTest::newRow("no binary loss: 0.29") << "0.29" << 1.0 << 1.0 << 1.0 << false << true << 2 << "0.29";
        // 12.34 x 0.9 = 11.106, rounded to 11.11.
        QTest::newRow("amount charged with two decimals") << "12.34" << 1.0 << 1.0 << 0.9 << false << false << 0 << "11.11";
        // 9.99 x 0.85 = 8.4915, and the third decimal 1 rounds down.
        QTest::newRow("9.99 x 0.85 is 8.49") << "9.99" << 1.0 << 0.85 << 1.0 << false << false << 0 << "8.49";
        QTest::newRow("tie away from zero") << "0.25" << 1.0 << 0.5 << 1.0 << false << false << 0 << "0.13";
        // 19.99 x 1.5 = 29.985; the cut at cents gives 29.98 where rounding would give 29.99.
        QTest::newRow("fractional quantity") << "19.99" << 1.5 << 1.0 << 1.0 << false << true << 2 << "29.98";
        // A returned line (negative quantity): the cut goes toward zero, the cents' half away from it.
        QTest::newRow("negative quantity, cut toward zero") << "3.33" << -3.0 << 1.0 << 1.0 << false << true << 1 << "-9.9";
        QTest::newRow("negative quantity, half away from zero") << "0.25" << -1.0 << 0.5 << 1.0 << false << false << 0 << "-0.13";
        // Products beyond 64 bits before the rounding (exact 80 749 911.175008075 and 92 233 720 368.5).
        QTest::newRow("double discount beyond 64 bits") << "99999.99" << 999.999 << 0.95 << 0.85 << true << false << 0 << "80749911.18";
        QTest::newRow("double discount beyond 64 bits, cut") << "99999.99" << 999.999 << 0.95 << 0.85 << true << true << 0 << "80749911";
        // 80749911.175008075 truncated at one decimal gives .1, while rounding to cents gives .18.
        QTest::newRow("double discount beyond 64 bits, cut to one decimal")
            << "99999.99" << 999.999 << 0.95 << 0.85 << true << true << 1 << "80749911.1";
        QTest::newRow("beyond 64 bits, cut to whole") << "46116860184.25" << 2.0 << 1.0 << 1.0 << false << true << 0 << "92233720368";
    }
    void amounts()
    {
        QFETCH(QString, price);
        QFETCH(double, quantity);
        QFETCH(double, member);
        QFETCH(double, category);
        QFETCH(bool, doubleZK);
        QFETCH(bool, cut);
        QFETCH(int, place);
        QFETCH(QString, amount);
        // Braced as the cut flag first, then the place.
        const PrecisionSetting t{cut, place};
        QCOMPARE(dialogAmount(*Money::parse(price), test::q(quantity), test::rate(member), test::rate(category), doubleZK, t), *Money::parse(amount));
    }

    // A line from the line dialog scanned once more is priced by the dialog's rule on the new quantity:
    // each factor applies once.
    void rescanRepricesOnce_data()
    {
        QTest::addColumn<double>("member");
        QTest::addColumn<double>("category");
        QTest::addColumn<bool>("doubleZK");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("rescanned");
        // The first amount is 100 times the applied factors; the rescanned amount is exactly twice
        // that.
        QTest::newRow("category wins") << 0.8 << 0.9 << false << "90"
                                       << "180";
        // A category rate typed as 0 counts as none, so only the 0.8 member factor applies.
        QTest::newRow("product discount typed 0") << 0.8 << 0.0 << false << "80"
                                                  << "160";
        QTest::newRow("double discount") << 0.8 << 0.9 << true << "72"
                                         << "144";
        QTest::newRow("member factor only") << 0.8 << 1.0 << false << "80"
                                            << "160";
    }
    void rescanRepricesOnce()
    {
        QFETCH(double, member);
        QFETCH(double, category);
        QFETCH(bool, doubleZK);
        QFETCH(QString, first);
        QFETCH(QString, rescanned);
        const PrecisionSetting none;
        SaleLine line;
        line.price = m("100");
        line.memberFactor = test::rate(member);
        line.categoryFactor = test::rate(category);
        line.doubleDiscount = doubleZK;
        // A first amount of 100 times the factors shows that a default SaleLine holds quantity 1.
        repriceLine(line, none);
        QCOMPARE(line.amount, *Money::parse(first));
        // The amount is recomputed from price and factors on the new quantity, not from the
        // discounted amount. So 0.9 applies once: 100 x 2 x 0.9 = 180, not 90 x 2 x 0.9 = 162.
        addScannedUnit(line, none);
        QCOMPARE(line.quantity, test::q(2.0));
        QCOMPARE(line.amount, *Money::parse(rescanned));
    }

    void returnAmounts()
    {
        const PrecisionSetting cut{true, 0};
        // 9.9 x 2 x 0.9 = 17.82, and 9.99 x 0.85 = 8.4915 rounds to 8.49.
        QCOMPARE(returnListAmount(m("9.9"), test::q(2), test::rate("0.9")), m("17.82"));
        QCOMPARE(returnListAmount(m("9.99"), test::q(1), test::rate("0.85")), m("8.49"));
        // Both factors apply here: 9.9 x 2 x 0.9 x 0.5 = 8.91, cut to the whole 8.
        QCOMPARE(returnDialogAmount(m("9.9"), test::q(2), test::rate("0.9"), test::rate("0.5"), cut), m("8"));
    }

    void pointsByCardKind_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("perYuan");
        QTest::addColumn<int>("rounding");
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QString>("points");
        // Base divided by the rate gives the raw points, 95 / 10 = 9.5. Rule 0 rounds up to 10,
        // rule 1 down to 9, and rule 2 keeps 9.5.
        QTest::newRow("round up") << "95"
                                  << "10" << 0 << false << "10";
        QTest::newRow("round down") << "95"
                                    << "10" << 1 << false << "9";
        QTest::newRow("exact") << "95"
                               << "10" << 2 << false << "9.5";
        // A rate of -1 or 0 and a negative base each give zero points.
        QTest::newRow("no card kind") << "95"
                                      << "-1" << 1 << false << "0";
        QTest::newRow("rate 0") << "95"
                                << "0" << 0 << false << "0";
        QTest::newRow("negative base") << "-95"
                                       << "10" << 0 << false << "0";
        // 29.4 / 4.2 and 19.6 / 2.8 are both exactly 7, so they must stay 7 whether the rule
        // rounds up or down.
        QTest::newRow("decimal quotient down") << "29.4"
                                               << "4.2" << 1 << false << "7";
        QTest::newRow("decimal quotient up") << "19.6"
                                             << "2.8" << 0 << false << "7";
        QTest::newRow("whole stays") << "100"
                                     << "10" << 0 << false << "10";
        // 0.3 yuan a point: 0.9 / 0.3 is 3 (in binary floating point 3.0000000000000004, which rounds up to 4).
        QTest::newRow("0.3 a point, whole quotient up") << "0.9"
                                                        << "0.3" << 0 << false << "3";
        QTest::newRow("0.3 a point, whole quotient down") << "0.9"
                                                          << "0.3" << 1 << false << "3";
        QTest::newRow("0.3 a point, up") << "1"
                                         << "0.3" << 0 << false << "4";
        QTest::newRow("0.3 a point, down") << "1"
                                           << "0.3" << 1 << false << "3";
        // Rule 2 keeps four decimals, rounding the fifth: 2 / 0.3 gives 6.6667.
        QTest::newRow("0.3 a point, exact") << "1"
                                            << "0.3" << 2 << false << "3.3333";
        QTest::newRow("0.3 a point, exact rounds the fifth decimal") << "2"
                                                                     << "0.3" << 2 << false << "6.6667";
        // In quick checkout, rule 2 rounds to two decimals half to even: 0.125 gives 0.12 and
        // 0.375 gives 0.38. Other rules keep four decimals.
        QTest::newRow("quick checkout two decimals") << "200"
                                                     << "3" << 2 << true << "66.67";
        QTest::newRow("quick checkout half even") << "0.25"
                                                  << "2" << 2 << true << "0.12";
        QTest::newRow("quick checkout half even up") << "0.75"
                                                     << "2" << 2 << true << "0.38";
        QTest::newRow("quick checkout other rule unrounded") << "10"
                                                             << "4" << 5 << true << "2.5";
        QTest::newRow("quick checkout other rule, thirds") << "10"
                                                           << "3" << 5 << true << "3.3333";
    }
    void pointsByCardKind()
    {
        QFETCH(QString, base);
        QFETCH(QString, perYuan);
        QFETCH(int, rounding);
        QFETCH(bool, quick);
        QFETCH(QString, points);
        const Points got =
            hy::pointsByCardKind(*Money::parse(base), test::rate(perYuan), rounding, quick ? PointsVariant::QuickCheckout : PointsVariant::Standard);
        QCOMPARE(got, test::pt(points));
    }

    void pointsByCategory_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("standard");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("points");
        // Points are amount divided by standard: 150 / 100 = 1.5. Rule 0 rounds up to 2, rule 1
        // down to 1, rule 2 keeps two decimals half to even.
        QTest::newRow("proportional") << "150"
                                      << "100" << 2 << "1.5";
        QTest::newRow("up") << "150"
                            << "100" << 0 << "2";
        QTest::newRow("down") << "150"
                              << "100" << 1 << "1";
        // A standard of 0 gives zero points.
        QTest::newRow("standard 0") << "150"
                                    << "0" << 0 << "0";
        QTest::newRow("two decimals half even down") << "0.125"
                                                     << "1" << 2 << "0.12";
        QTest::newRow("two decimals half even up") << "0.135"
                                                   << "1" << 2 << "0.14";
        QTest::newRow("exact division up stays") << "300"
                                                 << "100" << 0 << "3";
        QTest::newRow("thirds") << "200"
                                << "3" << 2 << "66.67";
        // Rules other than 0, 1 and 2 keep four decimals: 200 / 3 gives 66.6667.
        QTest::newRow("another rule: thirds to the ten-thousandth") << "200"
                                                                    << "3" << 7 << "66.6667";
        // 0.7 / 0.1 is exactly 7, so rounding up must not reach 8.
        QTest::newRow("0.7 on a standard of 0.1, up") << "0.7"
                                                      << "0.1" << 0 << "7";
    }
    void pointsByCategory()
    {
        QFETCH(QString, amount);
        QFETCH(QString, standard);
        QFETCH(int, rule);
        QFETCH(QString, points);
        QCOMPARE(linePointsByCategory(*Money::parse(amount), *Money::parse(standard), rule), test::pt(points));
    }

    void draftPoints()
    {
        SaleDraft draft;
        draft.rules = rules(0);
        // With rounding rule 0 and 10 yuan a point, the 95 base gives 9.5 raw points, rounded up
        // to 10.
        draft.rules.PointsRounding = 0;
        // The product's category rate of 1 leaves the line undiscounted before its amount is set
        // to 95.
        SaleLine earning = lineFromProduct(product(kStockedGoods, false, 1));
        earning.amount = m("95");
        earning.earnsPoints = true;
        earning.categoryStandard = m("100");
        earning.categoryRule = 2;
        // The copy differs only in earnsPoints, its amount of 50 and a category standard of 0.
        SaleLine silent = earning;
        silent.earnsPoints = false;
        silent.amount = m("50");
        silent.categoryStandard = m("0");
        draft.lines << earning << silent;
        // By card kind: only lines whose product earns points count.
        SaleTotals t = draft.totals();
        // Both lines count toward the amount, but only the earning line's 95 enters the points
        // base.
        QCOMPARE(t.amount, m("145"));
        QCOMPARE(t.pointsBase, m("95"));
        QCOMPARE(t.points, test::pt("10"));
        // By category: every line by its own category, whatever the card kind says.
        draft.pointsMode = 1;
        // 95 / 100 under rule 2 gives 0.95; the second line's standard of 0 gives it no points.
        QCOMPARE(draft.linePoints(0), test::pt("0.95"));
        QCOMPARE(draft.linePoints(1), test::pt("0"));
        QCOMPARE(draft.totals().points, test::pt("0.95"));
        // Returns count by card kind on the amount in both modes.
        draft.route = SaleRoute::Return;
        QCOMPARE(draft.totals().points, test::pt("10"));
        // 30 / 10 = 3 under the draft's card-kind rules.
        QCOMPARE(draft.pointsForBase(m("30")), test::pt("3"));
    }

    void ruleText_data()
    {
        QTest::addColumn<QString>("perYuan");
        QTest::addColumn<int>("rounding");
        QTest::addColumn<QString>("text");
        // The text repeats PointsPerYuan as given, -1 included, and each rounding rule 0, 1 and 2
        // adds its own closing phrase. An unknown rule gives empty text.
        QTest::newRow("up") << "10" << 0 << "消费10元积一分不满消费金额积一分";
        QTest::newRow("no card kind") << "-1" << 1 << "消费-1元积一分不满消费金额不积分";
        QTest::newRow("proportional") << "2.5" << 2 << "消费2.5元积一分不满消费按比例积分";
        QTest::newRow("unknown rounding") << "10" << 7 << "";
    }
    void ruleText()
    {
        QFETCH(QString, perYuan);
        QFETCH(int, rounding);
        QFETCH(QString, text);
        // Only the two fields the text reads are set on an otherwise default CardKindRules.
        CardKindRules r;
        r.PointsPerYuan = test::rate(perYuan);
        r.PointsRounding = rounding;
        QCOMPARE(pointsRuleText(r), text);
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestPricing)
#include "tst_pricing.moc"
