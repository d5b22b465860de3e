#include "sales/points.h"

#include "core/rounding.h"

#include <cmath>

namespace hy {

namespace {

// Floor and ceiling of n / d for d > 0.
qint64 floorDiv(qint64 n, qint64 d)
{
    qint64 q = n / d;
    if ((n % d != 0) && (n < 0))
        --q;
    return q;
}

qint64 ceilDiv(qint64 n, qint64 d)
{
    qint64 q = n / d;
    if ((n % d != 0) && (n > 0))
        ++q;
    return q;
}

// n / d rounded to the nearest integer, halves to even; d > 0.
qint64 halfEvenDiv(qint64 n, qint64 d)
{
    const qint64 q = floorDiv(n, d);
    const qint64 r = n - q * d; // 0 <= r < d
    if (2 * r > d)
        return q + 1;
    if (2 * r < d)
        return q;
    return (q % 2 == 0) ? q : q + 1;
}

// The quick checkout names halves to even for its two decimals.
double roundTwoHalfEven(long double v)
{
    return roundCents(double(v), Ties::ToEven);
}

} // namespace

double pointsByCardKind(Money base, double perYuan, int rounding, PointsVariant variant)
{
    if (perYuan == 0)
        return 0;
    long double q = static_cast<long double>(base.units()) / Money::kScale / static_cast<long double>(perYuan);
    if (q < 0)
        return 0;
    // A quotient within a hair of a whole number is that number: base and rate are decimals, and the binary
    // division must not move a point across the rounding edge.
    const long double nearest = std::nearbyintl(q);
    if (std::fabs(q - nearest) < 1e-9L * std::max<long double>(1.0L, nearest))
        q = nearest;
    switch (rounding) {
    case 0:
        return double(std::ceil(q));
    case 1:
        return double(std::floor(q));
    case 2:
        return variant == PointsVariant::QuickCheckout ? roundTwoHalfEven(q) : double(q);
    default:
        return double(q);
    }
}

double linePointsByCategory(Money amount, Money standard, int rule)
{
    if (standard.isZero())
        return 0;
    qint64 n = amount.units();
    qint64 d = standard.units();
    if (d < 0) {
        n = -n;
        d = -d;
    }
    switch (rule) {
    case 0:
        return double(ceilDiv(n, d));
    case 1:
        return double(floorDiv(n, d));
    case 2:
        return double(halfEvenDiv(n * 100, d)) / 100.0;
    default:
        return double(n) / double(d);
    }
}

} // namespace hy
