#include "core/urlfetch.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <utility>

namespace hy {

UrlFetcher::UrlFetcher(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_timer(new QTimer(this))
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { finish({}); });
}

bool UrlFetcher::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

void UrlFetcher::fetch(const QUrl &url, std::function<void(const QByteArray &)> done)
{
    m_done = std::move(done);
    m_body.clear();
    if (!isWebAddress(url)) {
        QTimer::singleShot(0, this, [this] { finish({}); });
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", QByteArray());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (!m_reply)
            return;
        m_body += m_reply->readAll();
        if (m_body.size() > kMaxBytes)
            finish({}); // an oversize body is no notice
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        if (!m_reply)
            return;
        m_body += m_reply->readAll();
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool good = m_reply->error() == QNetworkReply::NoError && status >= 200 && status < 300
            && m_body.size() <= kMaxBytes;
        finish(good ? m_body : QByteArray());
    });
    m_timer->start(timeoutMs);
}

void UrlFetcher::finish(const QByteArray &body)
{
    m_timer->stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (auto done = std::exchange(m_done, nullptr))
        done(body);
}

} // namespace hy
