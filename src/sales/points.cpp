#include "sales/points.h"

namespace hy {

namespace {

using Wide = __int128;

// Floor and ceiling of n / d for d > 0.
Wide floorDiv(Wide n, Wide d)
{
    Wide q = n / d;
    if ((n % d != 0) && (n < 0))
        --q;
    return q;
}

Wide ceilDiv(Wide n, Wide d)
{
    Wide q = n / d;
    if ((n % d != 0) && (n > 0))
        ++q;
    return q;
}

// n / d rounded to the nearest integer, halves to even; d > 0.
Wide halfEvenDiv(Wide n, Wide d)
{
    const Wide q = floorDiv(n, d);
    const Wide r = n - q * d; // 0 <= r < d
    if (2 * r > d)
        return q + 1;
    if (2 * r < d)
        return q;
    return (q % 2 == 0) ? q : q + 1;
}

// n / d rounded to the nearest integer, halves away from zero; d > 0.
Wide halfAwayDiv(Wide n, Wide d)
{
    const Wide q = floorDiv(n, d);
    const Wide r = n - q * d; // 0 <= r < d
    if (2 * r > d || (2 * r == d && n >= 0))
        return q + 1;
    return q;
}

// The points of amount / per (both in ten-thousandths, per > 0) by a rule on the quotient; the quotient of
// two stored figures stays far inside 128 bits.
enum class Place { Whole, WholeUp, CentsEven, TenThousandth };

Points quotient(qint64 amount, qint64 per, Place place)
{
    const Wide n = amount;
    const Wide d = per;
    const Wide scale = Points::kScale;
    switch (place) {
    case Place::Whole:
        return Points::fromUnits(qint64(floorDiv(n, d) * scale));
    case Place::WholeUp:
        return Points::fromUnits(qint64(ceilDiv(n, d) * scale));
    case Place::CentsEven:
        return Points::fromUnits(qint64(halfEvenDiv(n * 100, d) * 100));
    case Place::TenThousandth:
        return Points::fromUnits(qint64(halfAwayDiv(n * scale, d)));
    }
    return {};
}

} // namespace

Points pointsByCardKind(Money base, Rate perYuan, int rounding, PointsVariant variant)
{
    if (perYuan.isZero())
        return {};
    qint64 n = base.units();
    qint64 d = perYuan.units();
    if (d < 0) {
        n = -n;
        d = -d;
    }
    if (n < 0)
        return {};
    switch (rounding) {
    case 0:
        return quotient(n, d, Place::WholeUp);
    case 1:
        return quotient(n, d, Place::Whole);
    case 2:
        return quotient(n, d, variant == PointsVariant::QuickCheckout ? Place::CentsEven : Place::TenThousandth);
    default:
        return quotient(n, d, Place::TenThousandth);
    }
}

Points linePointsByCategory(Money amount, Money standard, int rule)
{
    if (standard.isZero())
        return {};
    qint64 n = amount.units();
    qint64 d = standard.units();
    if (d < 0) {
        n = -n;
        d = -d;
    }
    switch (rule) {
    case 0:
        return quotient(n, d, Place::WholeUp);
    case 1:
        return quotient(n, d, Place::Whole);
    case 2:
        return quotient(n, d, Place::CentsEven);
    default:
        return quotient(n, d, Place::TenThousandth);
    }
}

} // namespace hy
