/*
 * Resolves the web module's entry point once per process and builds WebGet objects from it. A
 * failed load is kept with its error, so every later call fails the same way without loading
 * again.
 */
#include "core/webget.h"

#include "platform/programmodule.h"

namespace hy {

namespace {

struct WebModule {
    CreateWebGetFunction create = nullptr;
    QString error;
};

WebModule loadWebModule()
{
    WebModule found;
    found.create = reinterpret_cast<CreateWebGetFunction>(programModuleEntry(QStringLiteral("huiyuan-web.so"), QStringLiteral(HY_WEB_MODULE_BUILT),
                                                                             QStringLiteral(HY_BUILD_TREE), kCreateWebGetSymbol, &found.error));
    return found;
}

} // namespace

std::unique_ptr<WebGet> createWebGet(QString *error)
{
    static const WebModule module = loadWebModule();
    if (!module.create) {
        if (error)
            *error = module.error;
        return nullptr;
    }
    return std::unique_ptr<WebGet>(module.create());
}

} // namespace hy
