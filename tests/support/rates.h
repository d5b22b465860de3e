#pragma once

#include "core/rate.h"

#include <QtTest/qtestcase.h>

namespace hy {

// Rates read in test messages as the operator reads them.
inline char *toString(const Rate &r) { return qstrdup(r.toString().toUtf8().constData()); }

namespace test {

// A rate as typed ("0.85") or written in a test's table (0.85): the nearest ten-thousandth of the literal.
inline Rate rate(const QString &typed) { return *Rate::parse(typed, 4, true); }
inline Rate rate(double value) { return Rate::fromDouble(value); }

} // namespace test
} // namespace hy
