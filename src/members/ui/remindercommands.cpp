/*
 * Registers the reminder and member-list handlers on the main window. The "事件提醒" command and the
 * birthday check each open the reminders dialog modally, parented to the main window. The two
 * member targets chain the import dialogs and open the related-persons window.
 */
#include "members/ui/remindercommands.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "members/birthdayquery.h"
#include "core/ui/commandregistry.h"
#include "members/ui/mainwindowhost.h"
#include "members/ui/frm_hyothers.h"
#include "members/ui/h_hy_fenlei.h"
#include "members/ui/hytixing_frm.h"
#include "members/ui/kh_dr_frm.h"
#include "members/ui/memberhandover.h"

namespace hy {

void installReminderCommands(MainWindowHost &w)
{
    // The lambdas capture this address by value and use it as the dialogs' parent.
    MainWindowHost *window = &w;
    w.commands().setHandler(QStringLiteral("事件提醒"), [window] {
        Thytixing_frm form(dm().db(), window);
        form.exec();
    });
    // The main window's reminder timer: a birthday within today and the next five days opens the reminders.
    w.setBirthdayReminder([] { return !BirthdayQuery::run(dm().db(), Clock::today(), 5).isEmpty(); },
                          [window] {
                              Thytixing_frm form(dm().db(), window);
                              form.exec();
                          });
    // Cancelling the card-kind picker returns false without opening the wizard. Otherwise the
    // wizard gets the picked kind's id and name, and the result is whether it was accepted.
    registerMemberTarget(MemberTarget::Import, [](QWidget *parent, const MemberHandOver &) {
        Th_hy_fenlei picker(dm().db(), parent);
        if (picker.exec() != QDialog::Accepted)
            return false;
        Tkh_dr_frm wizard(dm().db(), picker.cardKindId(), picker.cardKindName(), parent);
        return wizard.exec() == QDialog::Accepted;
    });
    // This target returns true however the window was closed.
    registerMemberTarget(MemberTarget::RelatedPersons, [](QWidget *parent, const MemberHandOver &h) {
        Tfrm_hyothers window(dm().db(), h.member.id, h.member.cardno, parent);
        window.exec();
        return true;
    });
}

} // namespace hy
