#pragma once

#include "core/points.h"

#include <QtTest/qtestcase.h>

namespace hy {

// Points read in test messages as the operator reads them.
inline char *toString(const Points &p) { return qstrdup(p.toString().toUtf8().constData()); }

namespace test {

// Points as typed ("0.8", "-3"): expectations compare with them, fixtures bind pt("10").toDb().
inline Points pt(const QString &typed) { return *Points::parse(typed, 4, true); }
// Points written in a test's table as a number (12.5): the nearest ten-thousandth of the literal.
inline Points pt(double value) { return Points::fromDouble(value); }

} // namespace test
} // namespace hy
