#pragma once

#include <QString>

#include <memory>

class QLibrary;

namespace hy {

// A shared library that only some work needs (a workbook export or import): opened at its first use instead of
// with the program, so the start does not pay for loading it and everything it pulls in. A caller fills a
// table of the functions it calls once, in a function-local static:
//
//     static const Api api = [] { Api a; LazyLibrary lib(name); lib.bind(a.open, "x_open"); ...; a.error = lib.error(); return a; }();
//
// The library stays loaded for the rest of the run.
class LazyLibrary {
public:
    // fileName: the library's run-time name ("libfreexl.so.1"), from the build (see cmake/Huiyuan.cmake).
    explicit LazyLibrary(const char *fileName);
    ~LazyLibrary();
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // Points slot at the library's function of that name; null when it is missing (error() says so).
    template <typename Function>
    void bind(Function *&slot, const char *name)
    {
        slot = reinterpret_cast<Function *>(resolve(name));
    }
    // Empty when the library and every function bound so far were found; else what is missing.
    QString error() const { return m_error; }

private:
    void *resolve(const char *name);

    std::unique_ptr<QLibrary> m_library;
    bool m_loaded;
    QString m_error;
};

} // namespace hy
