#pragma once

#include "records/ui/recordviewer.h"
#include "records/staffqueries.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace hy {

// The staff tree of the staff queries: the root "全部" (no id) and one node per staff member in table order,
// its id as the node's text data (Qt::UserRole). Filled when the window opens.
void FillStaffTree(QTreeWidget *tree, const Database &db);
void AddStaffNodes(QTreeWidgetItem *root, const Database &db);
// The chosen staff member: 0 (all staff) for the root, no selection or a node of id 0.
qint64 selectedStaffId(const QTreeWidget *tree);

// The frame of both staff queries: the staff tree on the left, "从：" (a month back) / "到：" (today),
// "查询", "导出", "打印", "设计" above the pages, each page a record list without a bar of its own.
class TStaffQueryWindow : public QDialog {
    Q_OBJECT
public:
    QTreeWidget *staffTree() const { return m_tree; }
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    qint64 staffId() const { return selectedStaffId(m_tree); }
    // The page shown.
    virtual TRecordViewer *currentPage() const = 0;

    // "查询": the page shown runs its query on the window's range.
    void query();
    // "导出", "打印", "设计" of the page shown.
    void exportPage();
    bool print();
    bool design();

protected:
    TStaffQueryWindow(Database &db, const QString &formName, const QString &caption, QWidget *parent);
    // A page of the window: the declaration shown without its bar and without layout saving.
    TRecordViewer *addPage(ViewerSpec spec);
    // Where the subclass puts its widgets above the pages.
    QVBoxLayout *contentLayout() const { return m_content; }

    Database &m_db;

private:
    QTreeWidget *m_tree;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QVBoxLayout *m_content;
};

// "员工提成查看": "总提成" (every commission by kind) and "会员消费提成" (line commissions by slot, with
// "会员卡号/会员姓名：" and "职务："). Showing a page or changing it runs its query; a tree click alone does not.
class Tygtc_ck_frm : public TStaffQueryWindow {
    Q_OBJECT
public:
    explicit Tygtc_ck_frm(Database &db, QWidget *parent = nullptr);

    QTabWidget *pages() const { return m_pages; }
    TRecordViewer *page(int i) const { return i == 0 ? m_total : m_lines; }
    TRecordViewer *currentPage() const override;
    QLineEdit *memberBox() const { return m_member; }
    QComboBox *roleBox() const { return m_role; }
    StaffRole role() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTabWidget *m_pages;
    TRecordViewer *m_total;
    TRecordViewer *m_lines;
    QLineEdit *m_member;
    QComboBox *m_role;
    bool m_shown = false;
};

// "员工销售查询": sale lines and counted uses credited to their handling staff; "查询" and a click on a
// tree node run the query.
class Tzy_xsck_frm : public TStaffQueryWindow {
    Q_OBJECT
public:
    explicit Tzy_xsck_frm(Database &db, QWidget *parent = nullptr);
    TRecordViewer *currentPage() const override { return m_list; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    TRecordViewer *m_list;
    bool m_shown = false;
};

} // namespace hy
