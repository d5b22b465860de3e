#include "platform/fontwarmup.h"

#include <fontconfig/fontconfig.h>

namespace hy {

// fontconfig keeps the configuration it loads for the whole process: Qt's font database finds it loaded.
FontWarmUp::FontWarmUp() : m_thread([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp() { wait(); }

void FontWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace hy
