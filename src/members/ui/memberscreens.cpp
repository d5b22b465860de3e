/*
 * Installs the member screens into the main window. The member list is embedded as page 1, and
 * handlers are registered for "page1" and the card, member and points settings commands. Each
 * settings command opens its dialog modally on the stack.
 */
#include "members/ui/memberscreens.h"

#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "members/ui/frm_jifenfangshi.h"
#include "members/ui/hy_frm.h"
#include "members/ui/hycard_frm.h"

namespace hy {

void installMemberScreens(MainWindowHost &mainWindow)
{
    MainWindowHost *main = &mainWindow;
    // The list is created without a parent and handed to setPageWidget. The "page1" handler keeps
    // using this same pointer afterwards.
    auto *list = new Thy_frm(MemberListRole::Page);
    main->setPageWidget(1, list);
    // The page keeps its one list; showing it again reopens the list's query.
    main->commands().setHandler(QStringLiteral("page1"), [main, list] {
        main->showPage(1);
        list->openList();
    });
    main->commands().setHandler(QStringLiteral("会员卡设置"), [main] {
        Thycard_frm window(main);
        window.exec();
    });
    // The member settings reuse the list class in its settings role through execModal, rather than
    // a dialog of its own.
    main->commands().setHandler(QStringLiteral("会员设置"), [main] { Thy_frm::execModal(MemberListRole::SettingsWindow, main); });
    main->commands().setHandler(QStringLiteral("积分设置"), [main] {
        Tfrm_jifenfangshi dialog(main);
        dialog.exec();
    });
}

} // namespace hy
