#pragma once

#include "core/popupanimation.h"

#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QTimer;

namespace hy {

class UrlFetcher;

// "弹出框": the notice pop-up at the bottom right of the screen. It shows the page's text in a browser that
// runs no scripts and loads nothing else; only http and https links open, outside the program. It shows
// itself once the page has arrived, steps aside while a modal dialog is open, fades out when its countdown
// ends or it is closed, and frees itself when the fetch fails or the fading ends.
class Ttooltip_frm : public QWidget {
    Q_OBJECT
public:
    explicit Ttooltip_frm(const QUrl &address, QWidget *parent = nullptr);

    const PopupAnimation &animation() const { return m_animation; }
    QTextBrowser *browser() const { return m_browser; }
    // The page's body has arrived (or the fetch failed: an empty page, nothing rises).
    void pageLoaded(const QByteArray &body);

protected:
    void closeEvent(QCloseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    void step();
    void schedule();
    void followModalDialogs();

    PopupAnimation m_animation;
    QTextBrowser *m_browser;
    QTimer *m_timer;
    UrlFetcher *m_fetcher;
    bool m_loaded = false;
};

} // namespace hy
