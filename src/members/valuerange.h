#pragma once

#include "core/money.h"
#include "core/points.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace hy {

// Value ranges of one kind (card kinds over accumulated points, member grades over points, top-up bonus rules
// over the amount): inclusive bounds, an upper bound of -1 meaning unbounded. Bounds are Points for points and
// Money for amounts.
inline bool isUnboundedUpper(Points upper) { return upper == Points::fromWhole(-1); }
inline bool isUnboundedUpper(Money upper) { return upper == Money::fromYuan(-1); }

template <typename T>
struct ValueRange {
    T lower{};
    T upper{};
    bool unbounded() const { return isUnboundedUpper(upper); }
};

enum class RangeConflict {
    AlreadyUnbounded, // a second open-ended range
    LowerInside,      // the new lower bound lies in another range
    UpperInside,      // the new upper bound lies in another range
    Contains,         // the new range holds another range
};

struct RangeConflictAt {
    RangeConflict kind;
    std::size_t index; // the other range, in the order given
};

// Tests a new range [lower, upper] against the others (in ascending lower bound); the first range that
// conflicts ends the test. Ranges touching at a bound overlap.
template <typename T>
std::optional<RangeConflictAt> findRangeConflict(const std::vector<ValueRange<T>> &others, T lower, T upper)
{
    const bool newUnbounded = isUnboundedUpper(upper);
    for (std::size_t i = 0; i < others.size(); ++i) {
        const T L = others[i].lower;
        const T U = others[i].upper;
        if (others[i].unbounded()) {
            if (newUnbounded)
                return RangeConflictAt{RangeConflict::AlreadyUnbounded, i};
            if (lower >= L)
                return RangeConflictAt{RangeConflict::LowerInside, i};
            // A bounded range that starts below an open-ended one and reaches it would share values with it.
            if (upper >= L)
                return RangeConflictAt{RangeConflict::UpperInside, i};
        } else if (newUnbounded) {
            if (lower <= U)
                return RangeConflictAt{RangeConflict::LowerInside, i};
        } else {
            if (L <= lower && lower <= U)
                return RangeConflictAt{RangeConflict::LowerInside, i};
            if (L <= upper && upper <= U)
                return RangeConflictAt{RangeConflict::UpperInside, i};
            if (lower <= L && upper >= U)
                return RangeConflictAt{RangeConflict::Contains, i};
        }
    }
    return std::nullopt;
}

// The range a value belongs to (ranges in ascending lower bound): the range that holds it, else the nearest
// range below it; nothing below the first range. On a bound shared by two ranges the lower range wins.
template <typename T>
std::optional<std::size_t> findRangeFor(const std::vector<ValueRange<T>> &ranges, T value)
{
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const T L = ranges[i].lower;
        const T U = ranges[i].upper;
        if (ranges[i].unbounded())
            return L <= value ? std::optional<std::size_t>(i) : chosen;
        if (L <= value && value <= U)
            return i;
        if (L > value)
            return chosen;
        chosen = i; // U < value: the nearest range below so far
    }
    return chosen;
}

} // namespace hy
