/*
 * Loads and saves the cash box settings, and opens the drawer with them. Each drawer opening reads
 * the settings again, so any values written before it take effect.
 */
#include "core/cashbox.h"

#include "core/datamodule.h"
#include "core/inistore.h"

namespace hy {

namespace {
const QString kSection = QStringLiteral("CashBoxSetting");
}

CashBoxSettings CashBoxSettings::read(const IniStore &settings)
{
    CashBoxSettings s;
    s.enabled = settings.readBool(kSection, QStringLiteral("Avaiable"), false);
    s.drawer.port = settings.readString(kSection, QStringLiteral("Port"), QStringLiteral("LPT1"));
    s.drawer.printerType = settings.readString(kSection, QStringLiteral("PrinterType"), drawerPrinterEpson());
    return s;
}

bool CashBoxSettings::write(IniStore &settings) const
{
    bool ok = settings.writeBool(kSection, QStringLiteral("Avaiable"), enabled);
    // Each write runs even after an earlier one fails, and ok keeps any failure.
    ok = settings.writeString(kSection, QStringLiteral("Port"), drawer.port) && ok;
    ok = settings.writeString(kSection, QStringLiteral("PrinterType"), drawer.printerType) && ok;
    return ok;
}

DrawerKick *OpenCashDrawer(QObject *parent) { return OpenCashDrawer(CashBoxSettings::read(dm().settings()).drawer, parent); }

} // namespace hy
