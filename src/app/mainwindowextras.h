#pragma once

#include "core/ui/tooltip_frm.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QTimer;
class QWindow;

namespace hy {

class CommandRegistry;
class NoticeMarquee;
class TMainForm_frm;
class UrlFetcher;

// What runs by itself around the main window: the navigation window one second after the first show (once
// per run), the birthday reminder two seconds after each activation coming back from one of the program's
// own windows (waiting while a dialog or menu is open), the notice with its scrolling text and pop-up, and the branding caption. None of it blocks
// the counter: the notice is fetched in the background.
class MainWindowExtras : public QObject {
    Q_OBJECT
public:
    explicit MainWindowExtras(TMainForm_frm &window);

    // The first show after the login: caption, navigation timer, notice, first reminder check.
    void firstShown();

    // Installed by the reminders: true when a birthday lies in the window (the query may throw; a lost server
    // goes to the status bar, any other failure to the error box), and the window that shows them.
    std::function<bool()> birthdaysNear;
    std::function<void()> openReminders;

    QTimer *navigationTimer() const { return m_navTimer; }
    QTimer *reminderTimer() const { return m_timer2; }
    NoticeMarquee *marquee() const { return m_marquee; }
    Ttooltip_frm *popup() const { return m_popup; }
    bool navigationOpenedByTimer() const { return m_navOpened; }

    // The notice's body has arrived (tests call it with their own text).
    void showNotice(const QByteArray &body);
    // The main window got the focus back: from one of the program's own windows (a dialog closing) Timer2
    // starts anew; a switch from another application starts nothing.
    void mainWindowActivated(bool fromOwnWindow);
    // The reminder check of one Timer2 tick.
    void reminderTick();
    // A background check that found the server unreachable: the status bar says it (once, until a check
    // succeeds again) and the check is retried every kBackgroundRetryMs, without a box.
    static constexpr int kBackgroundRetryMs = 15000;
    static inline const QString kBackgroundLostText = QStringLiteral("无法连接到数据库服务器，正在自动重试");
    // Another counter restored the data: said once at this counter's next action, after its pages reloaded.
    static inline const QString kRestoredElsewhereNotice = QStringLiteral("数据已在其他收银台恢复，页面已重新载入，请核对后再操作");
    QTimer *backgroundRetryTimer() const { return m_retryTimer; }
    QLabel *connectionLabel() const { return m_connectionLabel; }

    // The window caption from the branding file.
    static QString brandedCaption();
    // Opens the navigation window (menu "导航" and the timer).
    void openNavigation();

private:
    void focusWindowChanged(QWindow *now);
    void backgroundCheckLostTheServer();

    TMainForm_frm &m_window;
    QTimer *m_navTimer;
    QTimer *m_timer2;
    NoticeMarquee *m_marquee;
    UrlFetcher *m_fetcher;
    QPointer<Ttooltip_frm> m_popup;
    QTimer *m_retryTimer;
    QLabel *m_connectionLabel;
    bool m_focusInOwnWindow = false; // the last focus window was one of ours other than the main window
    bool m_navOpened = false;
};

} // namespace hy
