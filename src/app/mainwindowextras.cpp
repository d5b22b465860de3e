#include "app/mainwindowextras.h"

#include "core/dbfailure.h"

#include "core/branding.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "core/notice.h"
#include "core/prompter.h"
#include "core/urlfetch.h"
#include "core/ui/commandregistry.h"
#include "core/ui/daohang_frm.h"
#include "app/mainform_frm.h"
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
    : QObject(&window), m_window(window), m_navTimer(new QTimer(this)), m_timer2(new QTimer(this)), m_marquee(new NoticeMarquee(&window)),
      m_fetcher(new UrlFetcher(this)), m_retryTimer(new QTimer(this)), m_connectionLabel(new QLabel(&window))
{
    m_navTimer->setSingleShot(true);
    m_navTimer->setInterval(1000);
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
    m_retryTimer->setObjectName(QStringLiteral("BackgroundRetry"));
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(kBackgroundRetryMs);
    connect(m_retryTimer, &QTimer::timeout, this, &MainWindowExtras::reminderTick);
    window.statusBar()->addWidget(m_marquee, 2);
    m_connectionLabel->setObjectName(QStringLiteral("lblConnection"));
    m_connectionLabel->hide();
    window.statusBar()->addPermanentWidget(m_connectionLabel);
    if (auto *hint = window.findChild<QLabel *>(QStringLiteral("lblHint")))
        m_marquee->pauseOver(hint);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindowExtras::focusWindowChanged);
    // The lists have reloaded already (the database's reopened()); the desk's member is read again, and the
    // operator learns why the page changed.
    // A save that failed on the restore has said so in its own box: one box for one press.
    connect(&dm().db(), &Database::restoredElsewhere, this, [this](bool toldAlready) {
        m_window.reloadDeskMember();
        if (!toldAlready)
            prompt(kRestoredElsewhereNotice);
    });
}

QString MainWindowExtras::brandedCaption() { return branding::windowCaption(dm().programDir(), branding::keyFrom(dm().settings())); }

void MainWindowExtras::firstShown()
{
    const QString product = branding::ReadCompanyInfo(dm().programDir(), QStringLiteral("软件名称："), branding::keyFrom(dm().settings()));
    // The product is the application's name; setApplicationDisplayName would append it to every title.
    QCoreApplication::setApplicationName(product.isEmpty() ? QStringLiteral("huiyuan") : product);
    m_window.setWindowTitle(brandedCaption());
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
    Tdaohang_frm nav(
        m_window.commands(), dm().settings(), installedPrinterNames(),
        [this] {
            Tzp_frm stock(dm().db(), &m_window);
            stock.setToolbarVisible(false);
            stock.exec();
        },
        &m_window);
    nav.exec();
}

void MainWindowExtras::focusWindowChanged(QWindow *now)
{
    // A switch to another application leaves no focus window at all, which keeps what was last known: back
    // from there to the main window starts nothing, back to one of our dialogs and then to the main window
    // does. Only the answer is kept, not the window: a dialog closing is usually destroyed before its focus
    // change arrives here.
    if (!now)
        return;
    const bool isMain = now == m_window.windowHandle();
    if (isMain)
        mainWindowActivated(m_focusInOwnWindow);
    m_focusInOwnWindow = !isMain;
}

void MainWindowExtras::mainWindowActivated(bool fromOwnWindow)
{
    if (fromOwnWindow && m_window.startupFinished())
        m_timer2->start();
}

void MainWindowExtras::reminderTick()
{
    if (!birthdaysNear || !openReminders)
        return;
    // A dialog or a menu is open: the reminder never pops over it but checks again a little later.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        m_timer2->start();
        return;
    }
    bool near = false;
    try {
        near = birthdaysNear();
    } catch (const DbError &e) {
        // Nobody asked for this check: a lost server is said once, beside the notice, and the check runs
        // again by itself until the server answers. Any other failure is a fault the operator must see.
        if (e.connectionLost())
            return backgroundCheckLostTheServer();
        Prompter::instance().error(failureText(e));
        return;
    } catch (const std::exception &e) {
        Prompter::instance().error(failureText(e));
        return;
    }
    m_retryTimer->stop();
    m_connectionLabel->hide();
    if (near)
        openReminders();
}

void MainWindowExtras::backgroundCheckLostTheServer()
{
    if (m_connectionLabel->isHidden()) {
        m_connectionLabel->setText(kBackgroundLostText);
        m_connectionLabel->show();
    }
    m_retryTimer->start();
}

} // namespace hy
