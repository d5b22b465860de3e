// The web module: the program's only user of Qt Network, loaded at the first fetch (see core/webget.h).

#include "core/webget.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace {

class NetworkGet final : public hy::WebGet {
public:
    // A process-wide Qt switch; it makes this manager's requests use the system's proxy settings,
    // and each new NetworkGet sets it again.
    NetworkGet() { QNetworkProxyFactory::setUseSystemConfiguration(true); }
    ~NetworkGet() override { abort(); }

    void start(const QUrl &url, std::function<void(const QByteArray &)> received, std::function<void(bool)> finished) override
    {
        abort();
        QNetworkRequest request(url);
        request.setRawHeader("User-Agent", QByteArray());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = m_manager.get(request);
        // m_reply marks the one live reply, and both handlers compare against it, so a reply
        // dropped by abort() or by a later start() delivers nothing further.
        m_reply = reply;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply, received] {
            if (reply == m_reply)
                received(reply->readAll());
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, received, finished] {
            if (reply != m_reply)
                return;
            received(reply->readAll());
            // received may call abort() or start() (UrlFetcher aborts on an oversize body), which
            // replaces m_reply; finished must then not run for this reply.
            if (reply != m_reply)
                return; // the last part made the caller give up
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool good = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
            // Cleared before finished runs, so a start() or abort() called from inside finished
            // leaves this reply alone; it is already scheduled for deletion.
            m_reply = nullptr;
            reply->deleteLater();
            finished(good);
        });
    }

    void abort() override
    {
        if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
            // Disconnecting first keeps the finished signal that abort() raises from reaching the
            // handlers above.
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }

private:
    QNetworkAccessManager m_manager;
    QNetworkReply *m_reply = nullptr;
};

} // namespace

// The exported C entry point that the loader looks up by kCreateWebGetSymbol; the caller owns the
// returned object.
extern "C" Q_DECL_EXPORT hy::WebGet *hy_create_web_get() { return new NetworkGet; }
