/*
 * Scrolls a red notice label across the widget. start places the label at the right edge, centred
 * vertically, and starts a 200 ms timer whose step moves the label to the x that marqueeStep
 * returns. The widget filters the events of the label and of every widget passed to pauseOver.
 * Entering any of them stops the timer, leaving restarts it while the label is shown, and a button
 * release opens the link.
 */
#include "core/ui/noticemarquee.h"

#include "core/popupanimation.h"
#include "core/urlfetch.h"

#include <QDesktopServices>
#include <QEvent>
#include <QTimer>

namespace hy {

NoticeMarquee::NoticeMarquee(QWidget *parent) : QWidget(parent), m_label(new QLabel(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("noticeMarquee"));
    m_label->setObjectName(QStringLiteral("lblNotice"));
    m_label->setStyleSheet(QStringLiteral("color:#c00000;"));
    m_label->hide();
    m_label->installEventFilter(this);
    m_label->setCursor(Qt::PointingHandCursor);
    m_timer->setObjectName(QStringLiteral("tmrscroll"));
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &NoticeMarquee::step);
    setMinimumHeight(m_label->sizeHint().height());
}

void NoticeMarquee::start(const QString &text)
{
    m_label->setText(text);
    m_label->adjustSize();
    // Starting at x = width() puts the label just past the right edge, so it scrolls in from
    // there.
    m_label->move(width(), (height() - m_label->height()) / 2);
    m_label->show();
    m_timer->start();
}

bool NoticeMarquee::running() const { return m_timer->isActive(); }

void NoticeMarquee::step() { m_label->move(marqueeStep(m_label->x(), 0, width()), m_label->y()); }

void NoticeMarquee::pauseOver(QWidget *other) { other->installEventFilter(this); }

void NoticeMarquee::openLink()
{
    // Only a link that UrlFetcher::isWebAddress accepts is handed to the desktop.
    if (UrlFetcher::isWebAddress(m_link))
        QDesktopServices::openUrl(m_link);
}

bool NoticeMarquee::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_timer->stop();
        break;
    case QEvent::Leave:
        // Leaving restarts the scroll only once start has shown the label, so hovering before any
        // notice starts nothing.
        if (m_label->isVisible())
            m_timer->start();
        break;
    case QEvent::MouseButtonRelease:
        openLink();
        break;
    default:
        break;
    }
    // Events are never consumed, so the label and the paused widgets still receive them.
    return QWidget::eventFilter(watched, event);
}

void NoticeMarquee::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize centres the label vertically again and keeps its x, so the scroll goes on from
    // where it was.
    m_label->move(m_label->x(), (height() - m_label->height()) / 2);
}

} // namespace hy
