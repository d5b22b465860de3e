/*
 * Finds the serial module's function table through programModuleTable, passing its file name, two
 * build-time macros and its entry symbol.
 */
#include "sms/serialmodule.h"

#include "platform/programmodule.h"

namespace hy {

const SerialModule *serialModule(QString *error)
{
    return programModuleTable<SerialModule>(QStringLiteral("huiyuan-serial.so"), QStringLiteral(HY_SERIAL_MODULE_BUILT),
                                            QStringLiteral(HY_BUILD_TREE), kSerialModuleSymbol, error);
}

} // namespace hy
