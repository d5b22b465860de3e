/*
 * Reads the rounding setting from the INI store on every call and cuts the amount with
 * Money::toPrecision; the overload without settings uses the data module's.
 */
#include "core/precision.h"

#include "core/datamodule.h"
#include "core/inistore.h"

namespace hy {

PrecisionSetting PrecisionSetting::read(const IniStore &settings)
{
    PrecisionSetting s;
    // Missing keys give a disabled cut at place 0.
    s.enabled = settings.readBool(QStringLiteral("取整设置"), QStringLiteral("是否取整"), false);
    s.place = settings.readInteger(QStringLiteral("取整设置"), QStringLiteral("取整范围"), 0);
    return s;
}

Money PrecisionSetting::apply(Money amount) const
{
    // When the cut is off, or the place is outside -2..2, the amount is returned unchanged.
    if (!enabled || !isValidPlace(place))
        return amount;
    return amount.toPrecision(place);
}

Money toConfiguredPrecision(Money amount, const IniStore &settings) { return PrecisionSetting::read(settings).apply(amount); }

Money toConfiguredPrecision(Money amount) { return toConfiguredPrecision(amount, dm().settings()); }

} // namespace hy
