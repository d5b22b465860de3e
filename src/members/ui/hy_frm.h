#pragma once

#include "members/memberguards.h"
#include "members/memberlist.h"
#include "members/ui/memberhandover.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace hy {

class HyGrid;
class SqlListModel;

// The member list "会员信息": the page of the main window, the window of "会员设置", and the member picker
// of the front desk and the points viewers. The opener names the role; a modal use ends with finished().
class Thy_frm : public QWidget {
    Q_OBJECT
public:
    explicit Thy_frm(MemberListRole role = MemberListRole::Page, QWidget *parent = nullptr);

    MemberListRole role() const { return m_role; }
    // Whether the front desk is open, so a member with an open ticket cannot be picked (true by default).
    void setFrontDeskOpen(bool open) { m_frontDeskOpen = open; }

    // The steps when the list is shown: reader button, captions, query. The page runs them again each
    // time the main window shows it.
    void openList();
    // Builds and opens the list query again (the validity filter); the search filter is lost.
    void reopenQuery();

    HyGrid *grid() const { return m_grid; }
    SqlListModel *model() const { return m_model; }
    // The current row's member, read afresh; nothing on an empty list.
    std::optional<MemberRecord> currentMember() const;
    int currentRow() const;
    void selectMember(qint64 id);
    // After an add or an edit: the list read again, with the member selected.
    void reloadKeeping(qint64 id);
    // The member chosen by a picker's double click (0 when none).
    qint64 pickedMemberId() const { return m_pickedId; }

    // Opens the list as a modal window of its own (90 % × 85 % of the work area); returns the dialog's
    // result and, for the pickers, the member chosen.
    static int execModal(MemberListRole role, QWidget *parent, qint64 *picked = nullptr, bool frontDeskOpen = true);
    // "会员设置": right 15 ("您没有新增会员的权限"), then the list as a window of its own.
    static void openSettingsWindow(QWidget *parent, bool frontDeskOpen = true);

public slots:
    void btnNewClick();             // "新增"
    void RzBmpButton1Click();       // "修改"
    void RzBmpButton2Click();       // "删除"
    void RzBmpButton5Click();       // "导入"
    void RzBmpButton6Click();       // "导出"
    void RzRapidFireButton1Click(); // "读卡"
    void btnSearchClick();
    void DBGridEh1DblClick();

signals:
    // A modal use ends with QDialog::Accepted or Rejected.
    void finished(int result);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void buildMenus();
    void sortBy(int column);
    // Makes a row current and scrolls to it; -1: the first row, if any.
    void showRow(int row);
    void updatePopup();
    QStringList shownPhones(bool keepEmpty) const;
    QList<qint64> selectedMemberIds() const;

    // pop-up commands
    void stopCard();     // N7 "停用会员卡"
    void enableCard();   // N2 "启用会员卡"
    void exportPhones(); // N15 "导出手机号"
    void sendSms();      // N13 "短信群发"
    void batchTopUp();   // N19 "批量充值"
    // A hand-over of the current member after its guards (and right, and password where asked).
    void handOver(MemberTarget target, std::initializer_list<MemberGuard> guards, int right, bool password, bool reopen);

    MemberListRole m_role;
    bool m_frontDeskOpen = true;
    bool m_opened = false;
    qint64 m_pickedId = 0;
    QString m_orderBy = QStringLiteral("id");
    int m_sortColumn = -1;
    bool m_sortAscending = false;

    SqlListModel *m_model = nullptr;
    HyGrid *m_grid = nullptr;
    QButtonGroup *m_validity = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_read = nullptr;
    QMenu *m_otherMenu = nullptr;
    QMenu *m_goodsMenu = nullptr;
    QAction *m_enable = nullptr;
    QHash<int, QAction *> m_targetActions;
};

} // namespace hy
