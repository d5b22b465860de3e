#include "platform/report/printmodule.h"

#include "platform/programmodule.h"

namespace hy {

const PrintModule *printModule(QString *error)
{
    struct Loaded {
        const PrintModule *module = nullptr;
        QString error;
    };
    static const Loaded loaded = [] {
        Loaded l;
        const auto entry = reinterpret_cast<PrintModuleFunction>(programModuleEntry(
            QStringLiteral("huiyuan-print.so"), QStringLiteral(HY_PRINT_MODULE_BUILT), QStringLiteral(HY_BUILD_TREE), kPrintModuleSymbol, &l.error));
        if (entry)
            l.module = entry();
        return l;
    }();
    if (!loaded.module && error)
        *error = loaded.error;
    return loaded.module;
}

} // namespace hy
