#include "core/webget.h"

#include "platform/lazylibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

namespace hy {

namespace {

struct WebModule {
    CreateWebGetFunction create = nullptr;
    QString error;
};

// Beside the program where it is installed; the build's own copy for the tests and a program run from the build,
// and only for them: an installed program never loads code from a folder it was built in.
WebModule loadWebModule()
{
    QStringList errors;
    QStringList paths{QCoreApplication::applicationDirPath() + QStringLiteral("/huiyuan-web.so")};
    if (QCoreApplication::applicationDirPath().startsWith(QStringLiteral(HY_BUILD_TREE "/")))
        paths << QStringLiteral(HY_WEB_MODULE_BUILT);
    for (const QString &path : paths) {
        if (!QFile::exists(path)) {
            errors << QStringLiteral("no web module at ") + path;
            continue;
        }
        WebModule found;
        LazyLibrary module(QFile::encodeName(path).constData());
        module.bind(found.create, kCreateWebGetSymbol);
        if (module.error().isEmpty())
            return found;
        errors << module.error();
    }
    return {nullptr, errors.join(QStringLiteral("; "))};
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
