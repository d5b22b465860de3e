/*
 * Runs a GET for each fetch() through a WebGet created at the first web fetch and collects the
 * arriving parts in m_body. Every ending goes through finish(), which stops the timer, aborts the
 * transfer and hands the body to the stored callback: a success, a timeout, an oversize body, a
 * non-web address or a web module that failed to load.
 */
#include "core/urlfetch.h"

#include "core/webget.h"

#include <QTimer>

#include <utility>

namespace hy {

UrlFetcher::UrlFetcher(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { finish({}); });
}

UrlFetcher::~UrlFetcher() = default;

bool UrlFetcher::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

void UrlFetcher::fetch(const QUrl &url, std::function<void(const QByteArray &)> done)
{
    m_done = std::move(done);
    m_body.clear();
    QString error;
    if (isWebAddress(url) && !m_get)
        m_get = createWebGet(&error);
    if (!isWebAddress(url) || !m_get) {
        if (!error.isEmpty())
            qWarning("%s", qPrintable(error));
        // Deferred through the event loop so that done never runs inside fetch() itself, even when
        // nothing is fetched.
        QTimer::singleShot(0, this, [this] { finish({}); });
        return;
    }
    m_get->start(
        url,
        [this](const QByteArray &part) {
            m_body += part;
            if (m_body.size() > kMaxBytes)
                finish({}); // an oversize body is no notice
        },
        [this](bool good) { finish(good ? m_body : QByteArray()); });
    // Started only after a real start(); the timeout ends the fetch through finish() with an empty
    // body.
    m_timer->start(timeoutMs);
}

void UrlFetcher::finish(const QByteArray &body)
{
    m_timer->stop();
    if (m_get)
        m_get->abort();
    // std::exchange clears m_done before the call, so any later finish() (the timer, or a handler
    // running after an early end) finds nothing to call.
    if (auto done = std::exchange(m_done, nullptr))
        done(body);
}

} // namespace hy
