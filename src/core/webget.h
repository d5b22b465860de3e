#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>

namespace hy {

// One web GET at a time. Qt Network and what it pulls in (Kerberos, the proxy lookup) live in the program's web
// module (huiyuan-web.so beside the program, built from core/web/), which is loaded at the first fetch rather
// than with the program: only a notice or a pop-up page after the login needs them.
class WebGet {
public:
    virtual ~WebGet() = default;
    // Starts a GET with an empty user agent, the system's proxy settings and no redirect to a less safe scheme,
    // dropping any earlier one. received gets the body as it arrives; then finished runs once, good when the
    // answer was a 2xx without a failure. Neither runs after abort().
    virtual void start(const QUrl &url, std::function<void(const QByteArray &part)> received, std::function<void(bool good)> finished) = 0;
    virtual void abort() = 0;
};

// A WebGet from the web module, loaded on the first call; null, with error set, when the module cannot be
// loaded.
std::unique_ptr<WebGet> createWebGet(QString *error);

// The module's one entry point, resolved by createWebGet.
using CreateWebGetFunction = WebGet *(*)();
inline constexpr char kCreateWebGetSymbol[] = "hy_create_web_get";

} // namespace hy
