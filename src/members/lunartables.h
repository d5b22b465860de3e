#pragma once

#include <QtGlobal>

// The two constant tables of the lunar conversion; the data lives in the generated lunartables.cpp.
namespace hy::lunar_detail {

inline constexpr int kFirstYear = 1901;
inline constexpr int kYearCount = 150; // lunar years 1901-2050

// One word per lunar year: the year's months in calendar order (the leap month after its namesake) from bit 15
// downwards, a set bit meaning 30 days and a clear one 29.
extern const quint16 kMonthWords[kYearCount];
// Two years per byte: the high nibble for an even offset from 1901. The nibble is the month followed by a leap
// month, 0 for none.
extern const quint8 kLeapNibbles[kYearCount / 2];

} // namespace hy::lunar_detail
