#pragma once

#include "members/memberdesk.h"
#include "platform/report/reportprint.h"
#include "sales/commission.h"
#include "sales/salecommit.h"
#include "sales/saledraft.h"
#include "sales/ticketstore.h"
#include "core/ui/dialogrunner.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTabBar;
class QTableView;
class QTreeView;

namespace hy {

class CardSearchBar;
class Database;
class MemberPickPanel;
class TicketLinesModel;

// The front desk "营业前台": several customers served at once, each on an open ticket. The page shows the
// tickets as icons, finds a member or adds a walk-in customer to open one, adds, changes and deletes the
// lines of the selected ticket, hands it to another member, drops an empty one, and checks it out through
// the sale engine. Everything of a ticket is in the database; the page only shows it.
class Tmain_pos_frm : public QWidget {
    Q_OBJECT
public:
    explicit Tmain_pos_frm(Database &db, QWidget *parent = nullptr);
    ~Tmain_pos_frm() override;

    // LoadOpenTickets: the ticket list for a sex ("男", "女") or all (empty).
    void loadOpenTickets(const QString &sex = {});
    // The main window shows the page again: the list with no sex filter.
    void showAgain();

    void search();               // "查找", Enter in sEdit1
    void pickCurrent();          // the pick panel's "确定" or a double click
    void addTemporaryCustomer(); // "新增临时客户"
    void readCard();             // "读卡R"
    void selectTicket(int row);  // a ticket chosen in the list (-1: none)
    void addConsumption();       // "新增消费"
    void checkout();             // "结账"
    void cancelTicket();         // "取消结账"
    void handOver();             // "更换用户"
    void editLine();             // "修改"
    void deleteLine();           // "删除"
    void setView(int index);     // "普通图标", "小图标", "列表", "详细数据"

    const QVector<OpenTicket> &tickets() const { return m_tickets; }
    int selectedRow() const { return m_selected; }
    qint64 ticketNo() const { return m_ticketNo; }
    const SaleDraft &ticketDraft() const { return m_draft; }
    bool canCancel() const;

    // How sub-dialogs run (tests fill and close them), the receipt's printer, where after-commit outcomes go,
    // the member picker of the hand-over (the chosen member's id, 0 when cancelled) and a commit hook (tests).
    DialogRunner dialogRunner;
    std::function<PrintOutcome(const QString &stem, const ReportData &data, int copies)> receiptPrinter;
    std::function<void(const QString &text)> statusSink;
    std::function<qint64(QWidget *parent)> memberPicker;
    CommitStepHook commitHook;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTop();
    void buildBody();
    void showFoundMember(const MemberRecord &member);
    void loadTicket();
    void showTicketMenu(const QPoint &global);
    QString currentSex() const;
    Rate ticketFactor() const;
    void failed(const DbError &e);

    Database &m_db;
    TicketStore m_store;
    QVector<OpenTicket> m_tickets;
    int m_selected = -1;
    qint64 m_ticketNo = 0;
    QVector<qint64> m_lineIds;
    SaleDraft m_draft;
    std::unique_ptr<TicketLinesModel> m_linesModel;
    bool m_shown = false;

    CardSearchBar *m_cardBar;
    QPushButton *m_readButton;
    QLineEdit *m_cardBox;
    QPushButton *m_findButton;
    QPushButton *m_tempButton;
    QPushButton *m_refreshButton;
    QComboBox *m_viewBox;
    QTabBar *m_tabs;
    QStackedWidget *m_views;
    QStandardItemModel *m_ticketModel;
    QListView *m_iconView;
    QTreeView *m_reportView;
    MemberPickPanel *m_pickPanel;
    QTableView *m_linesGrid;
    QLabel *m_footer;
    QMenu *m_ticketMenu;
    QMenu *m_linesMenu;
};

} // namespace hy
