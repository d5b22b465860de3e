#pragma once
// What every benchmark's run shares: its arguments (the seeded database and a count of rounds or runs),
// a timed piece of work, and the median and spread of the times. Header only: each benchmark is one program.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

namespace hy::bench {

// "<seeded database> [option N]": the last argument that is neither the option, its count nor another
// "--" flag is the database; count keeps the default unless the option gives one.
struct SeededArgs {
    QString seeded;
    int count = 0;
};

inline SeededArgs seededArgs(const QStringList &args, const char *option, int defaultCount)
{
    SeededArgs a;
    a.count = defaultCount;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String(option) && i + 1 < args.size())
            a.count = args[++i].toInt();
        else if (!args[i].startsWith(QLatin1String("--")))
            a.seeded = args[i];
    }
    return a;
}

// The middle value of the times (0 for none).
template <typename Times>
double median(Times v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

// The least, middle and greatest of the times (all 0 for none).
template <typename Times>
Spread spread(Times v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// The median of the per-pair ratios of two sides timed in pairs (0 when a side has no time).
template <typename Times>
double pairedRatio(const Times &program, const Times &hand)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(size_t(program.size()), size_t(hand.size())); ++i)
        if (hand[i] > 0)
            ratios.push_back(program[i] / hand[i]);
    return median(ratios);
}

// Times the two sides of one pair, the first of them alternating with the pair's number, and appends each
// side's time to its list.
template <typename Times>
void timePair(int pair, const std::function<void()> &program, const std::function<void()> &hand, Times &programTimes, Times &handTimes)
{
    QElapsedTimer t;
    double a = 0, b = 0;
    for (int side = 0; side < 2; ++side) {
        const bool programNow = (side == 0) == (pair % 2 == 0);
        t.start();
        (programNow ? program : hand)();
        (programNow ? a : b) = double(t.nsecsElapsed()) / 1e6;
    }
    programTimes.push_back(a);
    handTimes.push_back(b);
}

// The work's wall time in milliseconds.
inline double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace hy::bench
