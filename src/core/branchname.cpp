/*
 * Reads the stored branch name, and sets it both in memory and in the settings file.
 */
#include "core/branchname.h"

#include "core/datamodule.h"

namespace hy {

QString storedBranchName(Tdm &module) { return module.settings().readString(QStringLiteral("dianbie"), QStringLiteral("dianbie")); }

bool storeBranchName(Tdm &module, const QString &name)
{
    // This is assigned before the write, so a failed write still changes the name for this run.
    module.BranchName = name;
    return module.settings().writeString(QStringLiteral("dianbie"), QStringLiteral("dianbie"), name);
}

} // namespace hy
