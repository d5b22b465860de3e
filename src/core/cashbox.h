#pragma once

#include "platform/drawer/cashdrawer.h"

namespace hy {

class IniStore;

// The cash box settings of section CashBoxSetting: Avaiable (spelled so; Boolean, false), Port (text,
// "LPT1") and PrinterType (text, "EPSON及POS58兼容").
struct CashBoxSettings {
    bool enabled = false;
    DrawerConfig drawer;

    static CashBoxSettings read(const IniStore &settings);
    // Stores the three keys; false when the settings file could not be written.
    bool write(IniStore &settings) const;
};

// Kicks the drawer as the settings of the data module say (the callers test CashBoxSettings::enabled first).
// Connect to finished and show a failure in the status bar; the sale before it stays stored either way.
DrawerKick *OpenCashDrawer(QObject *parent = nullptr);

} // namespace hy
