#pragma once

#include "members/memberdesk.h"

#include <QMainWindow>

#include <functional>
#include <optional>

namespace hy {

class CommandRegistry;

// What the subsystems' windows see of the main window when they hook their commands, pages and hand-overs
// into it. The main window (src/app) is the one implementation; the subsystems never include it, so the
// dependencies keep running one way.
class MainWindowHost : public QMainWindow {
public:
    using QMainWindow::QMainWindow;

    virtual CommandRegistry &commands() = 0;

    // The member desk: the member the operator picked, and clearing it.
    virtual const std::optional<MemberRecord> &selectedMember() const = 0;
    virtual void clearDesk() = 0;
    // A business form given the selected member: the guards in their order, then open(member); when open
    // returns true (the form ended with OK) the desk is cleared.
    virtual void handOver(bool requireCard, bool askPassword, const std::function<bool(const MemberRecord &)> &open) = 0;

    // A page of the left bar by its index (0 desk, 1 member list, 2 reports, 3 settings, 4 front desk, 5 quick sale).
    virtual void showPage(int index) = 0;
    // Embeds a subsystem's screen as a page (the member list, the front desk, the quick sale).
    virtual void setPageWidget(int index, QWidget *widget) = 0;

    // The receipt of one sale from what is stored (member, checkout, lines), on a printer without a dialog.
    virtual void printSaleReceipt(qint64 saleId, const QString &printer) = 0;

    // The birthday reminder around the main window: whether a birthday lies near (the query may throw), and
    // the window that shows them.
    virtual void setBirthdayReminder(std::function<bool()> birthdaysNear, std::function<void()> openReminders) = 0;
};

} // namespace hy
