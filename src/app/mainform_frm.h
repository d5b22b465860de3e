#pragma once

#include "members/ui/mainwindowhost.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QTabWidget;
class QToolButton;
class QWidget;

namespace hy {

class CardSearchBar;
class CommandRegistry;
class HyGrid;
class MainWindowExtras;
class MemberPickPanel;
class SqlListModel;

// The main window: the left bar and its six pages, the menus, and the member desk where the operator finds
// a member by card or text and hands the member over to the business forms.
class TMainForm_frm : public MainWindowHost {
    Q_OBJECT
public:
    explicit TMainForm_frm(QWidget *parent = nullptr);
    ~TMainForm_frm() override;

    // The first show: login (unless the program ran it already), reader-dependent controls, captions, the
    // embedded pages. False when the operator cancelled the login (the program then ends).
    bool firstShow(bool loggedIn = false);

    CommandRegistry &commands() override { return *m_commands; }
    // The timers, the notice and the navigation window around the main window.
    MainWindowExtras &extras() { return *m_extras; }

    // The member desk.
    void lookup();             // "查找" / Enter in the card box
    void pickCurrent();        // the pick list's "确定"
    void clearDesk() override; // "清除"
    const std::optional<MemberRecord> &selectedMember() const override { return m_member; }
    // The desk's member read again (after a restore at another counter): gone from the restored data, the
    // desk is empty, so no command works on a member that is not there.
    void reloadDeskMember();
    // A business form given the selected member: the guards in their order, then open(member); when open
    // returns true (the form ended with OK) the desk is cleared.
    void handOver(bool requireCard, bool askPassword, const std::function<bool(const MemberRecord &)> &open) override;

    // A page of the left bar by its index (0 desk, 1 member list, 2 reports, 3 settings, 4 front desk, 5 quick sale).
    void showPage(int index) override;
    // Embeds a subsystem's screen as a page (the member list, the front desk, the quick sale).
    void setPageWidget(int index, QWidget *widget) override;

    bool startupFinished() const { return m_startupFinished; }

    // PrintPickupSlip: reprints the selected sale's receipt on the named printer (a PDF in print/ when that
    // printer is gone), without a dialog.
    void printPickupSlip(const QString &printer);
    // The receipt of one sale from what is stored (member, checkout, lines), on a printer without a dialog.
    void printSaleReceipt(qint64 saleId, const QString &printer) override;
    void setBirthdayReminder(std::function<bool()> birthdaysNear, std::function<void()> openReminders) override;

    // Every way out (the close button, Alt+F4, Escape on the empty card box, the menu's "退出系统", the end of
    // the desktop session) runs one leaving path once: it asks (not when the session ends), backs up, writes
    // the log row, closes the database and calls this hook with exit code 0. Tests replace it; the default
    // ends the event loop.
    static void setExitHook(std::function<void(int)> hook);
    enum class LeaveReason { Asked, SessionEnding };
    // Starts the leaving path from the event loop; a way out taken while it runs adds nothing.
    void leave(LeaveReason reason = LeaveReason::Asked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildLeftBar();
    void markShownPage();
    void focusShownPage();
    QWidget *buildDesk();
    // Groups of tiles: each tile a caption and, where it differs, the command it runs ("caption=command").
    QWidget *buildPanelPage(const QVector<QPair<QString, QStringList>> &groups);
    void registerCommands();
    void showMember(const std::optional<MemberRecord> &member);
    void readCard();
    void applyCaptions();
    HyGrid *makeHistoryGrid(const QString &name, QWidget *parent);
    void loadMemberHistory(); // LoadMemberHistory: the five history lists of the selected member
    void runLeaving();
    void startSessionEndWatch();

    CommandRegistry *m_commands;
    MainWindowExtras *m_extras = nullptr;
    QStackedWidget *m_pages;
    QVector<QScrollArea *> m_pageHosts;
    CardSearchBar *m_cardBar;
    QVector<QToolButton *> m_leftBar;
    QLineEdit *m_cardBox;
    QPushButton *m_readButton;
    QPushButton *m_findButton;
    QPushButton *m_clearButton;
    MemberPickPanel *m_pickPanel;
    QVector<QLabel *> m_valueLabels;
    QVector<QLabel *> m_captionLabels;
    QLabel *m_stateLabel;
    QLabel *m_totalLabel;
    QLabel *m_photo;
    QTabWidget *m_historyTabs;
    HyGrid *m_salesGrid = nullptr;
    HyGrid *m_linesGrid = nullptr;
    HyGrid *m_topUpsGrid = nullptr;
    HyGrid *m_usesGrid = nullptr;
    HyGrid *m_storedGrid = nullptr;
    // The lookup's hits, paged: the pick list shows the first screen at once and the rest as it scrolls.
    std::optional<MemberRecord> m_member;
    QString m_lastLookup;
    bool m_startupFinished = false;
    bool m_cardReadActive = false;
    enum class LeaveState { Idle, Queued, Asking, Leaving, Left };
    LeaveState m_leaveState = LeaveState::Idle;
    bool m_sessionEnding = false;
};

} // namespace hy
