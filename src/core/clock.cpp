/*
 * Gives a fixed time while one is set, and otherwise the system time cut to whole seconds.
 */
#include "core/clock.h"

namespace hy {

namespace {
QDateTime g_fixed;
}

QDateTime Clock::now()
{
    if (g_fixed.isValid())
        return g_fixed;
    QDateTime n = QDateTime::currentDateTime();
    return n.addMSecs(-n.time().msec());
}

void Clock::setFixed(const QDateTime &value) { g_fixed = value; }

} // namespace hy
