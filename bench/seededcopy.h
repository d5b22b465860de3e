#pragma once

// A scratch program folder holding a copy of a seeded database (hy_seed), started as the program starts,
// so a benchmark that writes never changes the seeded file.
#include "core/datamodule.h"
#include "support/benchrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace hy::bench {

class SeededCopy {
public:
    // False (and a message) when the file is missing or the data module does not start.
    bool open(const QString &seeded, const char *program)
    {
        if (!m_dir.isValid() || !QFileInfo(seeded).isFile()) {
            std::fprintf(stderr, "usage: %s <seeded database>   (make one with hy_seed)\n", program);
            return false;
        }
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        const QString copy = m_dir.filePath(QStringLiteral("data/dizozivivovi.db"));
        if (!QFile::copy(seeded, copy)) {
            std::fprintf(stderr, "%s: cannot copy %s\n", program, qPrintable(seeded));
            return false;
        }
        m_module = std::make_unique<Tdm>(m_dir.path());
        QString error;
        if (m_module->DataModuleCreate(&error) != Tdm::StartResult::Ok) {
            std::fprintf(stderr, "%s: the data module did not start: %s\n", program, qPrintable(error));
            return false;
        }
        return true;
    }
    Database &db() { return m_module->db(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Tdm> m_module;
};

// Medians of the two sides in microseconds, and the median of the per-pair ratios.
struct Alternated {
    double first = 0;
    double second = 0;
    double paired = 0;
};

// Runs a and b in pairs, rounds times, the side that goes first alternating from pair to pair.
template <typename A, typename B>
Alternated alternate(int rounds, A &&a, B &&b)
{
    std::vector<double> ta, tb;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool first = (i + k) % 2 == 0;
            t.start();
            first ? a() : b();
            (first ? ta : tb).push_back(double(t.nsecsElapsed()) / 1e3);
        }
    }
    return {median(ta), median(tb), pairedRatio(ta, tb)};
}

inline void report(const char *what, double engine, double hand, double paired, double target)
{
    std::printf(
        "%s\n  program: %10.1f us (median)\n  by hand: %10.1f us (median)\n  paired ratio: %5.2f (median of the pairs' ratios; target <= %.1f) %s\n",
        what, engine, hand, paired, target, paired <= target ? "met" : "NOT met");
}

inline void report(const char *what, const Alternated &r, double target) { report(what, r.first, r.second, r.paired, target); }

} // namespace hy::bench
