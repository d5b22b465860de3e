#pragma once

#include <thread>

namespace hy {

// Reads the system's font configuration (fontconfig's files and caches, a few milliseconds at every start) on a
// thread of its own while the application is being set up, before the first window needs a font. Made at the
// top of main; wait() before the first widget is built. Without the wait both would read it, the window's
// thread again from the start.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    void wait();

private:
    std::thread m_thread;
};

} // namespace hy
