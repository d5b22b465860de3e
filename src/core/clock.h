#pragma once

#include <QDate>
#include <QDateTime>

namespace hy {

// "Now" and "today" for every rule, so tests can fix the time.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Fixes the clock (tests); an invalid value returns to the system clock.
    static void setFixed(const QDateTime &value);
};

} // namespace hy
