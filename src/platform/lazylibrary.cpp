#include "platform/lazylibrary.h"

#include <QLibrary>

namespace hy {

LazyLibrary::LazyLibrary(const char *fileName) : m_library(std::make_unique<QLibrary>(QString::fromUtf8(fileName)))
{
    m_loaded = m_library->load();
    if (!m_loaded)
        m_error = m_library->errorString();
}

// QLibrary leaves the library loaded when it goes: the functions bound stay valid.
LazyLibrary::~LazyLibrary() = default;

void *LazyLibrary::resolve(const char *name)
{
    if (!m_loaded)
        return nullptr;
    void *function = reinterpret_cast<void *>(m_library->resolve(name));
    if (!function && m_error.isEmpty())
        m_error = QStringLiteral("%1: no function %2").arg(m_library->fileName(), QString::fromLatin1(name));
    return function;
}

} // namespace hy
