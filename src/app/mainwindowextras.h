#pragma once

#include "core/ui/tooltip_frm.h"

#include <QObject>
#include <QPointer>

#include <functional>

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

    // Installed by the reminders: true when a birthday lies in the window (the query may throw; the
    // failure goes to the error box and the next activation tries again), and the window that shows them.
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

    // The window caption from the branding file.
    static QString brandedCaption();
    // Opens the navigation window (menu "导航" and the timer).
    void openNavigation();

private:
    void focusWindowChanged(QWindow *now);

    TMainForm_frm &m_window;
    QTimer *m_navTimer;
    QTimer *m_timer2;
    NoticeMarquee *m_marquee;
    UrlFetcher *m_fetcher;
    QPointer<Ttooltip_frm> m_popup;
    bool m_focusInOwnWindow = false; // the last focus window was one of ours other than the main window
    bool m_navOpened = false;
};

} // namespace hy
