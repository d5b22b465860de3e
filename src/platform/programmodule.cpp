/*
 * Looks for a module's entry symbol. It first tries the program's folder, then builtPath, but
 * builtPath only when the program runs from inside buildTree. The first file that exists and
 * exports the symbol wins. Each failure adds its reason, and the reasons are joined with "; " into
 * error.
 */
#include "platform/programmodule.h"

#include "platform/lazylibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

namespace hy {

void *programModuleEntry(const QString &fileName, const QString &builtPath, const QString &buildTree, const char *symbol, QString *error)
{
    QStringList errors;
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList paths{programDir + u'/' + fileName};
    // The trailing slash keeps a sibling folder such as "<buildTree>-other" from counting as
    // inside the build.
    if (programDir.startsWith(buildTree + u'/'))
        paths << builtPath;
    for (const QString &path : paths) {
        if (!QFile::exists(path)) {
            errors << QStringLiteral("no module at ") + path;
            continue;
        }
        void (*entry)() = nullptr;
        // The library stays loaded after module goes, so the returned entry remains callable.
        LazyLibrary module(QFile::encodeName(path).constData());
        module.bind(entry, symbol);
        if (module.error().isEmpty())
            return reinterpret_cast<void *>(entry);
        errors << module.error();
    }
    if (error)
        *error = errors.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace hy
