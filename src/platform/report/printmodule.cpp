/*
 * Resolves the print module through programModuleTable, so later calls reuse the first call's
 * table or error.
 */
#include "platform/report/printmodule.h"

#include "platform/programmodule.h"

namespace hy {

const PrintModule *printModule(QString *error)
{
    return programModuleTable<PrintModule>(QStringLiteral("huiyuan-print.so"), QStringLiteral(HY_PRINT_MODULE_BUILT), QStringLiteral(HY_BUILD_TREE),
                                           kPrintModuleSymbol, error);
}

} // namespace hy
