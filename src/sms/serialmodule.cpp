#include "sms/serialmodule.h"

#include "platform/programmodule.h"

namespace hy {

const SerialModule *serialModule(QString *error)
{
    struct Loaded {
        const SerialModule *module = nullptr;
        QString error;
    };
    static const Loaded loaded = [] {
        Loaded l;
        const auto entry = reinterpret_cast<SerialModuleFunction>(programModuleEntry(
            QStringLiteral("huiyuan-serial.so"), QStringLiteral(HY_SERIAL_MODULE_BUILT), QStringLiteral(HY_BUILD_TREE), kSerialModuleSymbol, &l.error));
        if (entry)
            l.module = entry();
        return l;
    }();
    if (!loaded.module && error)
        *error = loaded.error;
    return loaded.module;
}

} // namespace hy
