#pragma once

#include <QString>

namespace hy {

class Tdm;

// The store identifier (店别) that printed slips show: setting dianbie/dianbie, loaded into BranchName at start.
QString storedBranchName(Tdm &module);
// Sets BranchName at once (slips printed later in this run use it) and stores it; false when the settings
// file could not be written (BranchName is set all the same).
bool storeBranchName(Tdm &module, const QString &name);

} // namespace hy
