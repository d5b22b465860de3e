// Prices 1 000 sale lines (amount with 折上折 and the category rule, the cut to one decimal, the technician's
// commission, totals with card-kind points and the card-checkout factor) through the shared rules, and the same
// exact arithmetic written out by hand as well as it can be (64-bit integers, constant divisors), in pairs whose first side
// alternates, and prints both medians and the median of the per-pair ratios (target: at most 1.5).
#include "../support/benchrun.h"
#include "sales/commission.h"
#include "sales/pricing.h"
#include "sales/saledraft.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace hy;

namespace {

constexpr int kLines = 1000;
constexpr int kRounds = 2000;

struct Raw {
    qint64 price, quantity, member, category; // ten-thousandths
    bool doubleZK, earns;
};

std::vector<Raw> makeLines()
{
    QRandomGenerator rng(7);
    const qint64 factors[] = {10000, 9000, 8500, 8000, 0};
    std::vector<Raw> out;
    // Weighed quantities with up to three decimals, so the products have more decimals than the cut keeps.
    for (int i = 0; i < kLines; ++i)
        out.push_back(Raw{qint64(rng.bounded(100, 50000)) * 100, qint64(1 + rng.bounded(5000)) * 10, factors[rng.bounded(4)], factors[rng.bounded(5)],
                          rng.bounded(4) == 0, rng.bounded(3) != 0});
    return out;
}

// n / d rounded half away from zero, for n >= 0 and d > 0 (d a constant where it is called).
constexpr qint64 halfAway(qint64 n, qint64 d) { return (2 * n + d) / (2 * d); }

struct Result {
    qint64 amount = 0, commission = 0;
    qint64 points = 0; // ten-thousandths
};

Result viaRules(SaleDraft &draft, const std::vector<Raw> &raw, const CommissionSettings &settings)
{
    const StaffRates rates{Rate::fromUnits(500), Rate::fromUnits(800)};
    const ProductCommissionBase base{kStockedGoods, Money::fromYuan(2), {}, {}, Money::fromYuan(1)};
    for (int i = 0; i < kLines; ++i) {
        SaleLine &l = draft.lines[i];
        l.price = Money::fromUnits(raw[i].price);
        l.quantity = Quantity::fromUnits(raw[i].quantity);
        l.memberFactor = Rate::fromUnits(raw[i].member);
        l.categoryFactor = Rate::fromUnits(raw[i].category);
        l.doubleDiscount = raw[i].doubleZK;
        repriceLine(l, draft.truncation);
        CommissionValues v{l.price, l.quantity, l.memberFactor, l.categoryFactor, l.amount, Rate::one()};
        l.staff[Technician].commission = lineCommission(settings, CommissionVariant::MemberSaleDialog, Technician, &rates, &base, v);
    }
    const SaleTotals t = draft.totals();
    return Result{t.amount.units(), t.technician.units(), t.points.units()};
}

// The best exact arithmetic for these figures: 64-bit integers and constant divisors (the places are
// known: quantities and factors in ten-thousandths, the cut at one decimal, commissions to the cent).
Result byHand(const std::vector<Raw> &raw, qint64 *amounts)
{
    constexpr qint64 kScale = 10000;
    // Each rounded figure is held to the money range, as the rules hold theirs (all of these lie inside it).
    const auto inRange = [](qint64 units) { return std::min(units, Money::kMaxUnits); };
    qint64 total = 0, earning = 0, commission = 0;
    for (int i = 0; i < kLines; ++i) {
        const Raw &r = raw[i];
        // price × quantity × the factors the dialog's rule takes, cut once to one decimal (1 000 units) toward
        // zero; price × quantity × one factor fits 64 bits (at most 2.5e15 here), so one constant divisor
        // does. With 折上折 the second factor would leave 64 bits: the first quotient and its remainder
        // carry it, exactly (floor((k·10^4 + rest)·c / 10^15) = floor((k·c + floor(rest·c / 10^4)) / 10^11)).
        const qint64 pq = r.price * r.quantity;
        qint64 cut;
        if (r.doubleZK) {
            const qint64 x = pq * r.member;
            const qint64 k = x / kScale, rest = x % kScale;
            cut = (k * r.category + rest * r.category / kScale) / (kScale * kScale * 1000);
        } else {
            const qint64 f = r.category != kScale && r.category != 0 ? r.category : r.member;
            cut = pq * f / (kScale * kScale * 1000);
        }
        const qint64 a = inRange(cut * 1000);
        amounts[i] = a;
        total += a;
        if (r.earns)
            earning += a;
        // 5 % of the amount to the cent, then the card-checkout factor 0.9 to the cent
        const qint64 c = inRange(halfAway(a * 500, kScale * 100) * 100);
        commission += inRange(halfAway(c * 9000, kScale * 100) * 100);
    }
    // one point per 10 yuan of the earning lines, whole points rounded down (the amounts are not negative)
    const qint64 points = earning / (10 * kScale) * kScale;
    return Result{total, commission, points};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::vector<Raw> raw = makeLines();
    CommissionSettings settings;
    settings.mode = 2;
    settings.cardCheckout = QStringLiteral("1");
    settings.topUpPercent = Rate::fromUnits(10 * Rate::kScale);
    SaleDraft draft;
    draft.truncation = PrecisionSetting{true, 1};
    draft.rules.PointsPerYuan = Rate::fromUnits(10 * Rate::kScale);
    draft.rules.PointsRounding = 1;
    draft.cardCheckoutFactor = cardCheckoutFactor(settings, SaleRoute::MemberSale);
    draft.factorApplies = true;
    draft.lines.resize(kLines);
    for (int i = 0; i < kLines; ++i) {
        draft.lines[i].earnsPoints = raw[i].earns;
        draft.lines[i].staff[Technician].id = 1;
    }
    std::vector<qint64> amounts(kLines);

    // Same figures both ways, or the comparison means nothing.
    const Result a = viaRules(draft, raw, settings);
    const Result b = byHand(raw, amounts.data());
    if (a.amount != b.amount || a.commission != b.commission || a.points != b.points) {
        std::fprintf(stderr, "results differ: rules %lld/%lld/%lld, by hand %lld/%lld/%lld\n", (long long)a.amount, (long long)a.commission,
                     (long long)a.points, (long long)b.amount, (long long)b.commission, (long long)b.points);
        return 1;
    }

    // The two ways in pairs, which goes first alternating, so a busy moment of the machine weighs on both
    // alike; the figure is the median of the per-pair ratios.
    volatile qint64 sink = 0;
    std::vector<double> rulesUs, handUs;
    for (int round = 0; round < kRounds; ++round)
        bench::timePair(
            round, [&] { sink = sink + viaRules(draft, raw, settings).amount; }, [&] { sink = sink + byHand(raw, amounts.data()).amount; }, rulesUs,
            handUs);
    for (double &us : rulesUs)
        us *= 1e3;
    for (double &us : handUs)
        us *= 1e3;
    const double ratio = bench::pairedRatio(rulesUs, handUs);
    std::printf("pricing %d lines through the rules: median %.1f us\n", kLines, bench::median(rulesUs));
    std::printf("pricing %d lines by hand:           median %.1f us\n", kLines, bench::median(handUs));
    std::printf("paired ratio rules / hand: %.2f (median of %d pairs; target <= 1.5) %s\n", ratio, kRounds, ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
