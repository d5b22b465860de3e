#pragma once

#include "core/db.h"

#include <QString>

namespace hy {

// A WHERE condition with its bound values, for list queries built from the program's fixed column names.
struct SqlFilter {
    QString condition; // empty: no filter
    Params params;

    bool isEmpty() const { return condition.isEmpty(); }
    // Both conditions must hold.
    SqlFilter operator&&(const SqlFilter &other) const;
};

} // namespace hy
