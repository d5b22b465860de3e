/*
 * Builds a Truncation from the 取整设置 section of a settings store; current() reads the data module's
 * store again on each call.
 */
#include "sales/truncation.h"

#include "core/datamodule.h"
#include "core/inistore.h"

namespace hy {

Truncation Truncation::fromSettings(const IniStore &settings)
{
    Truncation t;
    t.enabled = settings.readBool(QStringLiteral("取整设置"), QStringLiteral("是否取整"), false);
    t.place = settings.readInteger(QStringLiteral("取整设置"), QStringLiteral("取整范围"), 0);
    return t;
}

Truncation Truncation::current()
{
    return fromSettings(dm().settings());
}

} // namespace hy
