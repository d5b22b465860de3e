/*
 * Data-driven Qt tests fix how lineCommission turns a line's price, quantity, amount and
 * discounts, plus a product's commission figures, into one staff member's commission for each
 * mode, slot and CommissionVariant. The anonymous-namespace helpers supply the same settings,
 * product and line values to most rows, so the expected figures in the tables can be traced from
 * shared inputs. Other tests cover several further points: cardCheckoutFactor picks a factor by
 * sale route, and lineCommission multiplies that factor into the exact product before rounding
 * once. The inline mode-2 path must saturate at Money's range exactly as lineCommissionOtherwise
 * does. SaleDraft switches between plain and card figures without compounding.
 */
#include "support/rates.h"
#include "sales/commission.h"
#include "support/quantities.h"
#include "sales/pricing.h"
#include "sales/saledraft.h"

#include <QtTest>

using namespace hy;

// Registers the enum with Qt's meta-type system so it can be a QTest column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(hy::CommissionVariant)

namespace {

// Parses a decimal literal into Money and dereferences the result directly, so callers pass only
// literals that parse.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Percents 10 and 6 feed mode 7. The apprentice amount is flat. The two top-up percents become the
// card factors 0.9 (member card) and 0.8 (counted goods) in the factorByRoute rows.
CommissionSettings settings(int mode)
{
    CommissionSettings s;
    s.mode = mode;
    s.technicianPercent = test::rate("10");
    s.assistantPercent = test::rate("6");
    // The apprentice slot gets this flat amount in every mode, including 0 and unknown modes, and
    // it is not multiplied by quantity.
    s.apprenticeAmount = m("3");
    s.topUpPercent = test::rate("10");
    s.countedTopUpPercent = test::rate("20");
    return s;
}

// Besides the type, the product holds the four figures that the card-factor comment calls base,
// technician, assistant and cost, here 10, 7, 5 and 30. Only the type varies between callers, and
// it selects the goods or service staff rate.
ProductCommissionBase goods(const QString &type = kStockedGoods) { return ProductCommissionBase{type, m("10"), m("7"), m("5"), m("30")}; }

// q 2, p 100, member 0.8, category 0.9 without 折上折: the dialog's amount is 180.
CommissionValues values()
{
    CommissionValues v;
    v.price = m("100");
    v.quantity = test::q(2);
    v.memberFactor = test::rate("0.8");
    v.categoryFactor = test::rate("0.9");
    // Formulas that read the amount see 180, while those that multiply price by quantity see 200
    // before any factor. That is why mode 2 gives 9 in the member-sale dialog but 10 at the front
    // desk.
    v.amount = m("180");
    // The SaleCommission rows use this discount: 100 × 2 × 0.8 = 160. So sale mode 2 gives 160 ×
    // 0.05 = 8, and mode 7 gives 160 × 10 % = 16.
    v.discount = test::rate("0.8");
    return v;
}

} // namespace

// Staff commissions under every mode, slot and variant, and the card-checkout factor applied once.
class TestCommission : public QObject {
    Q_OBJECT
private slots:
    // Each row names variant, mode, slot (0 technician, 1 assistant, 2 apprentice) and product
    // type, with the expected commission kept as a string and parsed in modes().
    void modes_data()
    {
        QTest::addColumn<CommissionVariant>("variant");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        using V = CommissionVariant;
        const QString g = kStockedGoods;
        const QString s = kService;
        // Member-sale line dialog.
        QTest::newRow("dialog m0") << V::MemberSaleDialog << 0 << 0 << g << "0";
        // Mode 1 ignores prices: base 10 × quantity 2 = 20.
        QTest::newRow("dialog m1 base x q") << V::MemberSaleDialog << 1 << 0 << g << "20";
        // 180 × goods rate 0.05 = 9. In the next row, slot 1 with the service type uses the second
        // staff rate, 180 × 0.08 = 14.4, while any other type string stays on the goods rate.
        QTest::newRow("dialog m2 amount x rate") << V::MemberSaleDialog << 2 << 0 << g << "9";
        QTest::newRow("dialog m2 service rate") << V::MemberSaleDialog << 2 << 1 << s << "14.4";
        QTest::newRow("dialog m2 other type as long as the service's") << V::MemberSaleDialog << 2 << 1 << QString("服务商品") << "9";
        // The expected 6.2 matches (100 × 0.8 × 0.9 − 10) × 2 × 0.05. The front-desk row without
        // discounts matches (100 − 10) × 2 × 0.05 = 9, and the sale row matches (80 − 10) × 2 ×
        // 0.05 = 7.
        QTest::newRow("dialog m3 both factors less base") << V::MemberSaleDialog << 3 << 0 << g << "6.2";
        // The assistant slot on goods still uses the goods rate: 0.05 × 10 × 2 = 1.
        QTest::newRow("dialog m4 rate x base x q") << V::MemberSaleDialog << 4 << 1 << g << "1";
        // Mode 5 pays the product's technician (7) or assistant (5) figure as it stands, and
        // quantity 2 does not double it.
        QTest::newRow("dialog m5 technician") << V::MemberSaleDialog << 5 << 0 << g << "7";
        QTest::newRow("dialog m5 assistant") << V::MemberSaleDialog << 5 << 1 << g << "5";
        // The cost is taken once per unit: 180 − 30 × 2 = 120, and 120 × 0.05 = 6. The sale row
        // gives (160 − 60) × 0.05 = 5.
        QTest::newRow("dialog m6 amount less cost") << V::MemberSaleDialog << 6 << 0 << g << "6";
        // Mode 7 applies the settings percents to the amount: 180 × 10 % = 18 for the technician,
        // 180 × 6 % = 10.8 for the assistant.
        QTest::newRow("dialog m7 technician percent") << V::MemberSaleDialog << 7 << 0 << g << "18";
        QTest::newRow("dialog m7 assistant percent") << V::MemberSaleDialog << 7 << 1 << g << "10.8";
        // A mode outside 0 to 7 gives zero rather than an error.
        QTest::newRow("dialog unknown mode") << V::MemberSaleDialog << 9 << 0 << g << "0";
        QTest::newRow("dialog apprentice any mode") << V::MemberSaleDialog << 2 << 2 << g << "3";
        // Slot 2 still returns 3 in mode 0, where the other slots get nothing.
        QTest::newRow("dialog apprentice mode 0") << V::MemberSaleDialog << 0 << 2 << g << "3";
        // Front-desk line dialog: modes 2 and 3 take no discounts.
        QTest::newRow("front desk m2") << V::FrontDeskDialog << 2 << 0 << g << "10";
        QTest::newRow("front desk m3") << V::FrontDeskDialog << 3 << 0 << g << "9";
        // Mode 6 at the front desk still reads the amount of 180, so it matches the member-sale
        // dialog.
        QTest::newRow("front desk m6") << V::FrontDeskDialog << 6 << 0 << g << "6";
        // SaleCommission (price 100, quantity 2, discount 0.8).
        QTest::newRow("sale m1") << V::SaleCommission << 1 << 0 << g << "20";
        QTest::newRow("sale m2") << V::SaleCommission << 2 << 0 << g << "8";
        QTest::newRow("sale m3") << V::SaleCommission << 3 << 0 << g << "7";
        QTest::newRow("sale m4") << V::SaleCommission << 4 << 0 << g << "1";
        QTest::newRow("sale m6") << V::SaleCommission << 6 << 0 << g << "5";
        QTest::newRow("sale m7") << V::SaleCommission << 7 << 0 << g << "16";
        QTest::newRow("sale m7 assistant") << V::SaleCommission << 7 << 1 << g << "9.6";
    }
    // Staff rates are 0.05 for goods and 0.08 for service. The product changes only in type, and
    // values() is shared, so each row differs from the others only in variant, mode and slot.
    void modes()
    {
        QFETCH(CommissionVariant, variant);
        QFETCH(int, mode);
        QFETCH(int, slot);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        const StaffRates rates{test::rate("0.05"), test::rate("0.08")};
        const ProductCommissionBase product = goods(type);
        const Money got = lineCommission(settings(mode), variant, slot, &rates, &product, values());
        QCOMPARE(got, *Money::parse(expected));
    }

    // The card-checkout factor is a factor of the commission's exact product, rounded once: every mode and slot,
    // each variant, with figures where rounding the commission first and the factored figure again is a cent
    // off. Product: base 5.005, technician 5.005, assistant 2.925, cost 10.85; staff rates 0.05 (goods), 0.15
    // (service); percents 5 and 15. Expected values worked out with Python's decimal.
    void cardFactorInTheProduct_data()
    {
        QTest::addColumn<CommissionVariant>("variant");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("amount"); // the dialog's 总价, both discounts 1
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("byCard");
        using V = CommissionVariant;
        const QString g = kStockedGoods;
        const QString s = kService;
        QTest::newRow("dialog m0") << V::MemberSaleDialog << 0 << 0 << g << "100.10" << 1 << "100.10"
                                   << "0.9"
                                   << "0"
                                   << "0";
        // 5.005 × 0.9 = 4.5045, which rounds to 4.50, whereas 5.01 × 0.9 = 4.509 would give 4.51.
        // For the assistant, 5.005 × 0.95 = 4.75475 gives 4.75.
        QTest::newRow("dialog m1 technician") << V::MemberSaleDialog << 1 << 0 << g << "100.10" << 1 << "100.10"
                                              << "0.9"
                                              << "5.01"
                                              << "4.50";
        QTest::newRow("dialog m1 assistant") << V::MemberSaleDialog << 1 << 1 << g << "100.10" << 1 << "100.10"
                                             << "0.95"
                                             << "5.01"
                                             << "4.75";
        QTest::newRow("dialog m2 x 0.05 x 0.9") << V::MemberSaleDialog << 2 << 0 << g << "100.10" << 1 << "100.10"
                                                << "0.9"
                                                << "5.01"
                                                << "4.50";
        QTest::newRow("dialog m2 x 0.15 x 0.95") << V::MemberSaleDialog << 2 << 1 << s << "100.10" << 1 << "100.10"
                                                 << "0.95"
                                                 << "15.02"
                                                 << "14.26";
        QTest::newRow("dialog m2 58.50") << V::MemberSaleDialog << 2 << 0 << g << "58.50" << 1 << "58.50"
                                         << "0.9"
                                         << "2.93"
                                         << "2.63";
        // With base 5.005: (100.10 − 5.005) × 0.05 = 4.75475, which gives 4.75, and × 0.95 gives
        // 4.52. On the service rate, 95.095 × 0.15 = 14.26425, which gives 14.26, and × 0.9 =
        // 12.837825 gives 12.84.
        QTest::newRow("dialog m3 technician") << V::MemberSaleDialog << 3 << 0 << g << "100.10" << 1 << "100.10"
                                              << "0.95"
                                              << "4.75"
                                              << "4.52";
        QTest::newRow("dialog m3 service") << V::MemberSaleDialog << 3 << 1 << s << "100.10" << 1 << "100.10"
                                           << "0.9"
                                           << "14.26"
                                           << "12.84";
        // 0.05 × 5.005 × 20 = 5.005, which gives 5.01, so quantity enters before the single
        // rounding. The service row computes 0.15 × 5.005 × 19 = 14.26425, which gives 14.26 plain
        // and 12.84 by card.
        QTest::newRow("dialog m4 technician") << V::MemberSaleDialog << 4 << 0 << g << "100.10" << 20 << "2002.00"
                                              << "0.9"
                                              << "5.01"
                                              << "4.50";
        QTest::newRow("dialog m4 service") << V::MemberSaleDialog << 4 << 1 << s << "100.10" << 19 << "1901.90"
                                           << "0.9"
                                           << "14.26"
                                           << "12.84";
        // Mode 5's plain figure keeps the product's four decimals (5.005 and 2.925) unrounded. The
        // factored figure is still rounded once: 4.5045 gives 4.50, and 2.6325 gives 2.63.
        QTest::newRow("dialog m5 technician") << V::MemberSaleDialog << 5 << 0 << g << "100.10" << 1 << "100.10"
                                              << "0.9"
                                              << "5.005"
                                              << "4.50";
        QTest::newRow("dialog m5 assistant") << V::MemberSaleDialog << 5 << 1 << g << "100.10" << 1 << "100.10"
                                             << "0.9"
                                             << "2.925"
                                             << "2.63";
        // (100.10 − 10.85) × 0.05 = 4.4625 gives 4.46. × 0.9 = 4.01625 gives 4.02, while 4.46 ×
        // 0.9 = 4.014 would give 4.01. The assistant row uses the same goods rate and so the same
        // figures.
        QTest::newRow("dialog m6 technician") << V::MemberSaleDialog << 6 << 0 << g << "100.10" << 1 << "100.10"
                                              << "0.9"
                                              << "4.46"
                                              << "4.02";
        QTest::newRow("dialog m6 assistant") << V::MemberSaleDialog << 6 << 1 << g << "100.10" << 1 << "100.10"
                                             << "0.9"
                                             << "4.46"
                                             << "4.02";
        // Percents 5 and 15 on 100.10 give 5.005, which becomes 5.01, and 15.015, which becomes
        // 15.02. By card at 0.95, 15.015 × 0.95 = 14.26425 gives 14.26.
        QTest::newRow("dialog m7 technician") << V::MemberSaleDialog << 7 << 0 << g << "100.10" << 1 << "100.10"
                                              << "0.9"
                                              << "5.01"
                                              << "4.50";
        QTest::newRow("dialog m7 assistant") << V::MemberSaleDialog << 7 << 1 << g << "100.10" << 1 << "100.10"
                                             << "0.95"
                                             << "15.02"
                                             << "14.26";
        // The apprentice's flat 3 is the same with and without the factor.
        QTest::newRow("dialog apprentice never") << V::MemberSaleDialog << 2 << 2 << g << "100.10" << 1 << "100.10"
                                                 << "0.9"
                                                 << "3"
                                                 << "3";
        QTest::newRow("front desk m2") << V::FrontDeskDialog << 2 << 0 << g << "100.10" << 1 << "100.10"
                                       << "0.9"
                                       << "5.01"
                                       << "4.50";
        QTest::newRow("front desk m3 service") << V::FrontDeskDialog << 3 << 1 << s << "100.10" << 1 << "100.10"
                                               << "0.9"
                                               << "14.26"
                                               << "12.84";
        QTest::newRow("sale m2 service") << V::SaleCommission << 2 << 1 << s << "100.10" << 1 << "100.10"
                                         << "0.95"
                                         << "15.02"
                                         << "14.26";
        QTest::newRow("sale m6") << V::SaleCommission << 6 << 0 << g << "100.10" << 1 << "100.10"
                                 << "0.9"
                                 << "4.46"
                                 << "4.02";
        QTest::newRow("sale m7 assistant") << V::SaleCommission << 7 << 1 << g << "100.10" << 1 << "100.10"
                                           << "0.95"
                                           << "15.02"
                                           << "14.26";
    }
    // Computes each row twice, once without the factor argument and once with it, then checks that
    // SaleDraft hands back the matching stored figure depending on factorApplies.
    void cardFactorInTheProduct()
    {
        QFETCH(CommissionVariant, variant);
        QFETCH(int, mode);
        QFETCH(int, slot);
        QFETCH(QString, type);
        QFETCH(QString, price);
        QFETCH(int, quantity);
        QFETCH(QString, amount);
        QFETCH(QString, factor);
        QFETCH(QString, plain);
        QFETCH(QString, byCard);
        // Settings come from the shared helper, with percents replaced by 5 and 15 and staff rates
        // 0.05 and 0.15, so these products land on half-cent boundaries.
        CommissionSettings s = settings(mode);
        s.technicianPercent = test::rate("5");
        s.assistantPercent = test::rate("15");
        const StaffRates rates{test::rate("0.05"), test::rate("0.15")};
        const ProductCommissionBase product{type, m("5.005"), m("5.005"), m("2.925"), m("10.85")};
        CommissionValues v;
        v.price = *Money::parse(price);
        v.quantity = test::q(quantity);
        v.amount = *Money::parse(amount);
        const Rate f = test::rate(factor);
        const Money withoutFactor = lineCommission(s, variant, slot, &rates, &product, v);
        const Money withFactor = lineCommission(s, variant, slot, &rates, &product, v, f);
        QCOMPARE(withoutFactor, *Money::parse(plain));
        QCOMPARE(withFactor, *Money::parse(byCard));
        // The draft pays the kept figure by member card and the plain one otherwise, in its totals too.
        SaleDraft draft;
        draft.cardCheckoutFactor = f;
        SaleLine line;
        // The slot stores both figures and the factor used for the card one, so the draft can
        // return withFactor instead of multiplying an already rounded plain figure.
        line.staff[slot] = StaffSlot{5, QStringLiteral("张三"), withoutFactor, withFactor, f};
        draft.lines << line;
        // Reads the totals field that matches the slot under test, so one check covers technician,
        // assistant and apprentice rows.
        const auto slotTotal = [&] {
            const SaleTotals t = draft.totals();
            return slot == Technician ? t.technician : slot == Assistant ? t.assistant : t.apprentice;
        };
        draft.factorApplies = true;
        QCOMPARE(draft.effectiveCommission(0, slot), *Money::parse(byCard));
        QCOMPARE(slotTotal(), *Money::parse(byCard));
        draft.factorApplies = false;
        QCOMPARE(draft.effectiveCommission(0, slot), *Money::parse(plain));
        QCOMPARE(slotTotal(), *Money::parse(plain));
    }

    void missingStaffOrProductGivesZero()
    {
        const StaffRates rates{test::rate("0.05"), test::rate("0.08")};
        const ProductCommissionBase product = goods();
        // A null staff-rates pointer or a null product each give a zero Money instead of a formula
        // result.
        QCOMPARE(lineCommission(settings(2), CommissionVariant::MemberSaleDialog, 0, nullptr, &product, values()), Money());
        QCOMPARE(lineCommission(settings(2), CommissionVariant::MemberSaleDialog, 0, &rates, nullptr, values()), Money());
        // Formulas never go below zero.
        CommissionValues cheap = values();
        // Price 5 and amount 9 push the subtracting formulas negative: mode 3 gives 5 × 0.72 − 10
        // and mode 6 gives 9 − 60. Both results are clamped to zero.
        cheap.price = m("5");
        cheap.amount = m("9");
        QCOMPARE(lineCommission(settings(3), CommissionVariant::MemberSaleDialog, 0, &rates, &product, cheap), Money());
        QCOMPARE(lineCommission(settings(6), CommissionVariant::MemberSaleDialog, 0, &rates, &product, cheap), Money());
    }

    // Mode 2 in the member sale's dialog is worked out inline (the usual case); at the money range's edge it
    // refuses as the general path does: beyond the range the range's bound with the sign, also where the
    // product leaves 64 bits (a rate of ten thousand). Figures from Python's decimal, halves away from zero.
    void modeTwoAtTheRangesEdge_data()
    {
        // Each row gives the line amount, the goods rate used for the technician, the card factor,
        // and the expected figure or a bound marker.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("expected"); // "beyond" / "-beyond": the bound
        // The amount fits, but rounded to the cent it becomes 100000000000.00, which is past the
        // range, so the result is the bound.
        QTest::newRow("last ten-thousandth rounds out") << "99999999999.9999"
                                                        << "1"
                                                        << "1"
                                                        << "beyond";
        QTest::newRow("last cent stays") << "99999999999.99"
                                         << "1"
                                         << "1"
                                         << "99999999999.99";
        QTest::newRow("twice half the range") << "50000000000"
                                              << "2"
                                              << "1"
                                              << "beyond";
        // 49999999999.99 × 2 = 99999999999.98 stays inside the range.
        QTest::newRow("twice just below") << "49999999999.99"
                                          << "2"
                                          << "1"
                                          << "99999999999.98";
        QTest::newRow("beyond 64 bits") << "99999999999.99"
                                        << "10000"
                                        << "1"
                                        << "beyond";
        QTest::newRow("negative beyond") << "-50000000000"
                                         << "2"
                                         << "1"
                                         << "-beyond";
        QTest::newRow("negative just inside") << "-49999999999.99"
                                              << "2"
                                              << "1"
                                              << "-99999999999.98";
        // 55555555555.55 × 2 × 0.9 = 99999999999.99 exactly. One cent more on the amount gives
        // 100000000000.008, which rounds to 100000000000.01 and leaves the range.
        QTest::newRow("card factor inside") << "55555555555.55"
                                            << "2"
                                            << "0.9"
                                            << "99999999999.99";
        QTest::newRow("card factor rounds out") << "55555555555.56"
                                                << "2"
                                                << "0.9"
                                                << "beyond";
    }
    // Only the amount is replaced and the technician slot is fixed, so mode 2 reduces to amount ×
    // row rate × factor.
    void modeTwoAtTheRangesEdge()
    {
        QFETCH(QString, amount);
        QFETCH(QString, rate);
        QFETCH(QString, factor);
        QFETCH(QString, expected);
        const StaffRates rates{test::rate(rate), test::rate("0.08")};
        const ProductCommissionBase product = goods();
        CommissionValues v = values();
        v.amount = *Money::parse(amount);
        const Money got = lineCommission(settings(2), CommissionVariant::MemberSaleDialog, Technician, &rates, &product, v, test::rate(factor));
        // The bound markers map to ±kMaxUnits through fromUnits. Every other string parses as an
        // ordinary figure.
        const Money want = expected == u"beyond"    ? Money::fromUnits(Money::kMaxUnits)
                           : expected == u"-beyond" ? Money::fromUnits(-Money::kMaxUnits)
                                                    : *Money::parse(expected);
        QCOMPARE(got, want);
        // The general path gives the same figure.
        QCOMPARE(lineCommissionOtherwise(settings(2), CommissionVariant::MemberSaleDialog, Technician, &rates, &product, v, test::rate(factor)),
                 want);
    }

    void apprenticeIgnoresQuantity()
    {
        const StaffRates rates{test::rate("0.05"), test::rate("0.08")};
        const ProductCommissionBase product = goods();
        CommissionValues five = values();
        five.quantity = test::q(5);
        // Mode 1 multiplies by quantity for the other slots, so the apprentice staying at 3 with
        // quantity 5 shows the flat amount is left as it is.
        QCOMPARE(lineCommission(settings(1), CommissionVariant::MemberSaleDialog, Apprentice, &rates, &product, values()), m("3"));
        QCOMPARE(lineCommission(settings(1), CommissionVariant::MemberSaleDialog, Apprentice, &rates, &product, five), m("3"));
    }

    // The route decides which top-up percent applies: 10 % gives 0.9 for member sale and front
    // desk, and 20 % gives 0.8 for counted goods. Quick sale and return stay at 1 even when the
    // switch is on, and a switched-off setting gives 1.
    void factorByRoute_data()
    {
        QTest::addColumn<SaleRoute>("route");
        QTest::addColumn<bool>("on");
        QTest::addColumn<double>("factor");
        QTest::newRow("member sale on") << SaleRoute::MemberSale << true << 0.9;
        QTest::newRow("front desk on") << SaleRoute::FrontDesk << true << 0.9;
        QTest::newRow("counted goods on") << SaleRoute::CountedGoods << true << 0.8;
        QTest::newRow("quick sale never") << SaleRoute::QuickSale << true << 1.0;
        QTest::newRow("return never") << SaleRoute::Return << true << 1.0;
        QTest::newRow("member sale off") << SaleRoute::MemberSale << false << 1.0;
    }
    void factorByRoute()
    {
        QFETCH(SaleRoute, route);
        QFETCH(bool, on);
        QFETCH(double, factor);
        CommissionSettings s = settings(2);
        // The switch is a string setting: "1" turns it on and "0" turns it off in these rows.
        s.cardCheckout = on ? QStringLiteral("1") : QStringLiteral("0");
        QCOMPARE(cardCheckoutFactor(s, route), test::rate(factor));
    }

    // Every mode and slot: the factor scales technician and assistant once, never the apprentice, and the
    // commission returns to its base value when the payment leaves the member card.
    void factorAppliedOnce_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("slot");
        // 8 modes × 3 slots gives 24 rows.
        for (int mode = 0; mode <= 7; ++mode)
            for (int slot = 0; slot < 3; ++slot)
                QTest::addRow("mode %d slot %d", mode, slot) << mode << slot;
    }
    void factorAppliedOnce()
    {
        QFETCH(int, mode);
        QFETCH(int, slot);
        CommissionSettings s = settings(mode);
        s.cardCheckout = QStringLiteral("1");
        const StaffRates rates{test::rate("0.05"), test::rate("0.08")};
        const ProductCommissionBase product = goods();
        // The base is computed without a factor, so any card reduction has to come from the draft.
        const Money base = lineCommission(s, CommissionVariant::MemberSaleDialog, slot, &rates, &product, values());
        SaleDraft draft;
        draft.cardCheckoutFactor = cardCheckoutFactor(s, SaleRoute::MemberSale);
        SaleLine line;
        // No card figure is given here, so the draft must derive it from the base and
        // cardCheckoutFactor.
        line.staff[slot] = StaffSlot{5, QStringLiteral("张三"), base};
        draft.lines << line;
        // Every base here has at most one decimal, so nine tenths of it is exact to the cent.
        const Money byCard = slot == Apprentice ? base : Money::fromUnits(base.units() / 10 * 9);
        // Repeated switching shows the factor is not written back: a second application would give
        // 0.81 of the base, not 0.9.
        for (int round = 0; round < 3; ++round) {
            draft.factorApplies = true;
            QCOMPARE(draft.effectiveCommission(0, slot), byCard);
            draft.factorApplies = false;
            QCOMPARE(draft.effectiveCommission(0, slot), base);
        }
        // After all the switching, the stored commission must still equal the base.
        QCOMPARE(draft.lines[0].staff[slot].commission, base);
    }

    // The card-checkout example: total 200, rate 0.05 → 10; by member card with 10 % top-up commission 9;
    // back to cash 10. A top-up commission of 100 % makes it 0 by card and still 10 by cash.
    void cardPaymentExample()
    {
        CommissionSettings s = settings(2);
        s.cardCheckout = QStringLiteral("1");
        CommissionValues v = values();
        v.amount = m("200");
        // The service rate is default-constructed and never read, because the product is goods.
        const StaffRates rates{test::rate("0.05"), Rate()};
        const ProductCommissionBase product = goods();
        const Money base = lineCommission(s, CommissionVariant::MemberSaleDialog, Technician, &rates, &product, v);
        QCOMPARE(base, m("10"));
        SaleDraft draft;
        SaleLine line;
        line.staff[Technician] = StaffSlot{1, QStringLiteral("李四"), base};
        line.staff[Apprentice] = StaffSlot{2, QStringLiteral("王五"), m("3")};
        draft.lines << line;
        // topUpPercent 10 gives factor 0.9, so the technician's 10 becomes 9 by card while the
        // apprentice's 3 stays.
        draft.cardCheckoutFactor = cardCheckoutFactor(s, SaleRoute::MemberSale);
        draft.factorApplies = true;
        QCOMPARE(draft.totals().technician, m("9"));
        QCOMPARE(draft.totals().apprentice, m("3"));
        draft.factorApplies = false;
        QCOMPARE(draft.totals().technician, m("10"));
        // A top-up of 100 % gives factor 0: the card pays nothing, and cash still pays 10.
        s.topUpPercent = test::rate("100");
        draft.cardCheckoutFactor = cardCheckoutFactor(s, SaleRoute::MemberSale);
        draft.factorApplies = true;
        QCOMPARE(draft.totals().technician, Money());
        draft.factorApplies = false;
        QCOMPARE(draft.totals().technician, m("10"));
        // With the factor off, commission() adds the technician's 10 and the apprentice's 3.
        QCOMPARE(draft.totals().commission(), m("13"));
    }
};

// Runs the test slots without constructing an application object.
QTEST_APPLESS_MAIN(TestCommission)
#include "tst_commission.moc"
