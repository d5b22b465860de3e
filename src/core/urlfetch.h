#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QTimer;

namespace hy {

class WebGet;

// FetchUrlText: fetches an http or https address in the background and hands the body to done(), on the
// thread that asked. Anything but a 2xx answer within the time limit and the size limit, or any failure,
// gives an empty body. The system's proxy settings apply; the request carries an empty user agent.
class UrlFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 5000;
    static constexpr qint64 kMaxBytes = 64 * 1024;

    explicit UrlFetcher(QObject *parent = nullptr);
    ~UrlFetcher() override;

    // One fetch at a time per fetcher; done runs exactly once.
    void fetch(const QUrl &url, std::function<void(const QByteArray &body)> done);

    // Only http and https addresses are fetched or opened.
    static bool isWebAddress(const QUrl &url);

    int timeoutMs = kTimeoutMs;

private:
    void finish(const QByteArray &body);

    std::unique_ptr<WebGet> m_get; // from the web module, at the first fetch
    QTimer *m_timer;
    QByteArray m_body;
    std::function<void(const QByteArray &)> m_done;
};

} // namespace hy
