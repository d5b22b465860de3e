#pragma once

#include <QString>

namespace hy {

// The entry point of one of the program's modules: a shared library built beside the program and opened at
// its first use, so the start does not load it and what it pulls in. It is looked for beside the program,
// where it is installed; the build's own copy (builtPath) serves only the tests and a program run from the
// build folder (buildTree): an installed program never loads code from a folder it was built in. Null, with
// error set, when the module or its entry point cannot be found. The module stays loaded for the rest of the run.
void *programModuleEntry(const QString &fileName, const QString &builtPath, const QString &buildTree, const char *symbol, QString *error);

// For a module whose entry point returns its table of functions (const Table *entry()): the table, looked up
// at the first call and kept; null, with error set, when the module cannot be loaded.
template <typename Table>
const Table *programModuleTable(const QString &fileName, const QString &builtPath, const QString &buildTree, const char *symbol, QString *error)
{
    struct Loaded {
        const Table *table = nullptr;
        QString error;
    };
    static const Loaded loaded = [&] {
        Loaded l;
        using Entry = const Table *(*)();
        if (const auto entry = reinterpret_cast<Entry>(programModuleEntry(fileName, builtPath, buildTree, symbol, &l.error)))
            l.table = entry();
        return l;
    }();
    if (!loaded.table && error)
        *error = loaded.error;
    return loaded.table;
}

} // namespace hy
