#include "core/ui/tooltip_frm.h"

#include "core/urlfetch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QVBoxLayout>

namespace hy {

namespace {

// A browser that never loads images, style sheets or frames the page names.
class TextOnlyBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

} // namespace

Ttooltip_frm::Ttooltip_frm(const QUrl &address, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_timer(new QTimer(this)), m_fetcher(new UrlFetcher(this))
{
    setObjectName(QStringLiteral("tooltip_frm"));
    setWindowTitle(QStringLiteral("弹出框"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(200.0 / 255.0);
    setFixedSize(325, 185);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("dragStrip"));
    strip->setFixedHeight(18);
    strip->setStyleSheet(QStringLiteral("background:#2b6cb0;"));
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(4, 0, 0, 0);
    stripLayout->addStretch();
    auto *close = new QToolButton(strip);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("color:white;"));
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    stripLayout->addWidget(close);
    layout->addWidget(strip);
    auto *browser = new TextOnlyBrowser(this);
    m_browser = browser;
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    m_browser->setOpenLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        if (UrlFetcher::isWebAddress(url))
            QDesktopServices::openUrl(url);
    });
    layout->addWidget(m_browser, 1);
    m_timer->setSingleShot(true);
    m_timer->setObjectName(QStringLiteral("tmrStep"));
    connect(m_timer, &QTimer::timeout, this, &Ttooltip_frm::step);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect all = screen->geometry();
        move(all.right() - width() + 1, all.bottom() + 1);
    }
    // A modal dialog takes the focus when it opens and gives it back when it closes.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &Ttooltip_frm::followModalDialogs);
    m_fetcher->fetch(address, [this](const QByteArray &body) { pageLoaded(body); });
}

void Ttooltip_frm::followModalDialogs()
{
    // The pop-up stays above the program's windows but never above a modal dialog, whose buttons it would cover.
    // While it stands aside its rise, countdown and fading wait, so the operator sees it whole afterwards
    // (the navigation window opens over it a second after the start and may stay open for long).
    if (QApplication::activeModalWidget()) {
        hide();
        m_timer->stop();
    } else if (m_loaded && !m_animation.fadedOut()) {
        show();
        if (!m_timer->isActive())
            schedule();
    }
}

void Ttooltip_frm::pageLoaded(const QByteArray &body)
{
    if (body.isEmpty()) {
        deleteLater(); // no page, no pop-up
        return;
    }
    m_browser->setHtml(QString::fromUtf8(body));
    m_loaded = true;
    followModalDialogs();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int workHeight = screen ? screen->availableGeometry().bottom() + 1 : y();
    m_animation.start(y(), workHeight - height());
    if (isVisible())
        schedule();
}

void Ttooltip_frm::step()
{
    m_animation.tick();
    move(x(), m_animation.top());
    setWindowOpacity(m_animation.alpha() / 255.0);
    if (m_animation.fadedOut()) {
        close();
        return;
    }
    schedule();
}

void Ttooltip_frm::schedule()
{
    const int interval = m_animation.intervalMs();
    if (interval > 0)
        m_timer->start(interval);
    else
        m_timer->stop();
}

void Ttooltip_frm::enterEvent(QEnterEvent *event)
{
    m_animation.mouseEntered();
    schedule();
    QWidget::enterEvent(event);
}

void Ttooltip_frm::closeEvent(QCloseEvent *event)
{
    if (m_animation.fadedOut()) {
        event->accept();
        deleteLater();
        return;
    }
    // A close only starts the fading; the window closes for real when it has faded.
    event->ignore();
    m_animation.closeRequested();
    schedule();
}

} // namespace hy
