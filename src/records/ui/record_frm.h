#pragma once

#include "records/operationlog.h"
#include "records/ui/recordviewer.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace hy {

// "系统日志": the operation log. "查询条件": "从："/"到", "操作员：" ("全部" and the names in the log), the
// quick ranges, "查询", "关闭", "清除", "导出"; "日志记录": the day tree (built when the window opens) and the
// list. "清除" is for the administrator only and deletes what the list shows in one transaction, logging it.
class Trecord_frm : public QDialog {
    Q_OBJECT
public:
    explicit Trecord_frm(Database &db, QWidget *parent = nullptr);

    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    QComboBox *operatorBox() const { return m_operator; }
    QTreeWidget *tree() const { return m_tree; }
    QMenu *rangeMenu() const { return m_ranges; }
    TRecordViewer *list() const { return m_list; }
    DateSpan range() const;

    // "查询".
    void query();
    // A quick range by its text: both dates set, then "查询".
    void applyRange(const QString &item);
    // A tree node: its year, month or day as the range, then "查询".
    void nodeClicked(QTreeWidgetItem *node);
    // "清除"; true when rows were cleared.
    bool clear();
    // "导出".
    void exportList();

private:
    void loadTree();
    QString chosenName() const;

    Database &m_db;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QComboBox *m_operator;
    QMenu *m_ranges;
    QTreeWidget *m_tree;
    TRecordViewer *m_list;
    DateSpan m_listed;    // the conditions of the list shown
    QString m_listedName; // empty: every name
};

} // namespace hy
