/*
 * Adds the main window's startup and background behaviour as a QObject child of the window. This
 * covers the navigation dialog a second after the first show, a notice fetched from the "notice"
 * settings into a status-bar marquee and a popup, and a birthday reminder check. firstShown starts
 * all of it. Later, the reminder timer is restarted whenever the main window regains focus from
 * one of the program's own windows. The birthday check and the reminder window come in as the
 * callable members birthdaysNear and openReminders.
 */
#include "core/dbfailure.h"
#include "core/ui/mainwindowextras.h"

#include "core/branding.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "core/notice.h"
#include "core/prompter.h"
#include "core/urlfetch.h"
#include "core/ui/commandregistry.h"
#include "core/ui/daohang_frm.h"
#include "core/ui/mainform_frm.h"
#include "core/ui/noticemarquee.h"
#include "core/ui/tooltip_frm.h"
#include "platform/report/reportprint.h"
#include "sales/ui/zp_frm.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <exception>

namespace hy {

MainWindowExtras::MainWindowExtras(TMainForm_frm &window)
    : QObject(&window), m_window(window), m_navTimer(new QTimer(this)), m_timer2(new QTimer(this)),
      m_marquee(new NoticeMarquee(&window)), m_fetcher(new UrlFetcher(this))
{
    m_navTimer->setSingleShot(true);
    m_navTimer->setInterval(1000);
    // m_navOpened lets the navigation dialog open at most once, however often the timer fires.
    connect(m_navTimer, &QTimer::timeout, this, [this] {
        if (m_navOpened)
            return;
        m_navOpened = true;
        openNavigation();
    });
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setSingleShot(true);
    m_timer2->setInterval(2000);
    connect(m_timer2, &QTimer::timeout, this, &MainWindowExtras::reminderTick);
    window.statusBar()->addWidget(m_marquee, 2);
    // The marquee pauses over "lblHint" only when the window already has such a label at
    // construction.
    if (auto *hint = window.findChild<QLabel *>(QStringLiteral("lblHint")))
        m_marquee->pauseOver(hint);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindowExtras::focusWindowChanged);
}

QString MainWindowExtras::brandedCaption()
{
    return branding::windowCaption(dm().programDir(), branding::keyFrom(dm().settings()));
}

void MainWindowExtras::firstShown()
{
    const QString product =
        branding::ReadCompanyInfo(dm().programDir(), QStringLiteral("软件名称："), branding::keyFrom(dm().settings()));
    // The product is the application's name; setApplicationDisplayName would append it to every title.
    QCoreApplication::setApplicationName(product.isEmpty() ? QStringLiteral("huiyuan") : product);
    // The caption is set only after the application name, so the branded caption is the one that
    // stands.
    m_window.setWindowTitle(brandedCaption());
    // An unset "tishi" counts as on, so by default navigation opens one second after the first
    // show.
    if (dm().settings().readBool(QStringLiteral("tishi"), QStringLiteral("tishi"), true))
        m_navTimer->start();
    const QString address = dm().settings().readString(QStringLiteral("notice"), QStringLiteral("url"));
    if (!address.trimmed().isEmpty())
        m_fetcher->fetch(QUrl(address.trimmed()), [this](const QByteArray &body) { showNotice(body); });
    m_timer2->start();
}

void MainWindowExtras::showNotice(const QByteArray &body)
{
    const Notice notice = NoticeParser::parse(body);
    if (!notice.active)
        return;
    m_marquee->setLink(QUrl(notice.link.trimmed()));
    if (notice.scroll)
        m_marquee->start(notice.scrollText);
    // m_popup keeps the popup to a single one. With no popup address the "homepage" setting is
    // used, and only an address that UrlFetcher accepts as a web address opens a popup.
    if (notice.popup && !m_popup) {
        QUrl page(notice.popupAddress.trimmed());
        if (notice.popupAddress.trimmed().isEmpty())
            page = QUrl(dm().settings().readString(QStringLiteral("notice"), QStringLiteral("homepage")).trimmed());
        if (UrlFetcher::isWebAddress(page))
            m_popup = new Ttooltip_frm(page, &m_window);
    }
}

void MainWindowExtras::openNavigation()
{
    // The callback opens the stock dialog modally over the main window, without its toolbar.
    Tdaohang_frm nav(m_window.commands(), dm().settings(), installedPrinterNames(), [this] {
        Tzp_frm stock(dm().db(), &m_window);
        stock.setToolbarVisible(false);
        stock.exec();
    }, &m_window);
    nav.exec();
}

void MainWindowExtras::focusWindowChanged(QWindow *now)
{
    QWindow *mine = m_window.windowHandle();
    // Back from one of the program's own windows (a dialog closing): the previous focus window was ours. A
    // switch from another application comes with no previous focus window.
    if (now && now == mine)
        mainWindowActivated(m_lastFocus && m_lastFocus != mine);
    // This is recorded on every change, including null, and that is what tells an application
    // switch apart from a closing dialog.
    m_lastFocus = now;
}

void MainWindowExtras::mainWindowActivated(bool fromOwnWindow)
{
    // Activations before startup has finished are ignored, because firstShown starts the timer
    // itself.
    if (fromOwnWindow && m_window.startupFinished())
        m_timer2->start();
}

void MainWindowExtras::reminderTick()
{
    // Leaving either callable empty turns the reminder off.
    if (!birthdaysNear || !openReminders)
        return;
    // A modal window is open: the reminder waits for the next activation.
    if (QApplication::activeModalWidget())
        return;
    bool near = false;
    try {
        // Only the check is guarded: a failure is reported through the prompter and no reminder
        // opens.
        near = birthdaysNear();
    } catch (const std::exception &e) {
        Prompter::instance().error(failureText(e));
        return;
    }
    if (near)
        openReminders();
}

} // namespace hy
