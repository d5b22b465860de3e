#include "sales/ui/deskpages.h"

#include "core/datamodule.h"
#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "core/inistore.h"
#include "sales/ui/ksxs_frm.h"
#include "sales/ui/main_pos_frm.h"
#include "sales/ui/salecommands.h"

#include <QPointer>
#include <QStatusBar>
#include <QToolButton>

#include <memory>

namespace hy {

namespace {

using DeskHolder = std::shared_ptr<QPointer<Tmain_pos_frm>>;

void setFrontDeskHandler(MainWindowHost *window, const DeskHolder &desk)
{
    window->commands().setHandler(QStringLiteral("page4"), [window, desk] {
        if (*desk) {
            window->showPage(4);
            (*desk)->showAgain();
            return;
        }
        auto *page = new Tmain_pos_frm(dm().db());
        page->dialogRunner = saleScreenRunner();
        page->statusSink = [window](const QString &text) { window->statusBar()->showMessage(text, 15000); };
        *desk = page;
        window->setPageWidget(4, page);
        // setPageWidget gave the command a plain handler; the page's own comes back.
        setFrontDeskHandler(window, desk);
        window->showPage(4);
    });
}

void setQuickSaleHandler(MainWindowHost *window)
{
    window->commands().setHandler(QStringLiteral("page5"), [window] {
        auto *page = new Tksxs_frm(dm().db());
        page->dialogRunner = saleScreenRunner();
        page->statusSink = [window](const QString &text) { window->statusBar()->showMessage(text, 15000); };
        // Embedded once; from then on the page command only shows it.
        window->setPageWidget(5, page);
        window->showPage(5);
    });
}

} // namespace

void installDeskPages(MainWindowHost &w)
{
    setFrontDeskHandler(&w, std::make_shared<QPointer<Tmain_pos_frm>>());
    setQuickSaleHandler(&w);
    // The quick sale's left-bar button shows only when the shop asks for it: nothing else reaches the page.
    if (auto *button = w.findChild<QToolButton *>(QStringLiteral("btn_ksxs")))
        button->setVisible(dm().settings().readBool(QStringLiteral("option"), QStringLiteral("ksxs"), false));
}

} // namespace hy
