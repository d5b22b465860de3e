#pragma once

#include "members/memberdesk.h"
#include "platform/report/report.h"

#include <QDialog>

class QVBoxLayout;

namespace hy {

class HyGrid;
class SqlListModel;

// The three counted-goods windows of the member list share their top: the member boxes, then one grid of
// the member's rows whose layout is saved under the window's name.
class CountedRecordBase : public QDialog {
    Q_OBJECT
public:
    HyGrid *grid() const { return m_grid; }
    SqlListModel *listModel() const { return m_model; }
    const MemberRecord &member() const { return m_member; }

protected:
    CountedRecordBase(const MemberRecord &member, const char *name, const QString &caption, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // Reopens the list and goes back to the row of that id when it still exists.
    void reloadKeeping(qint64 id);
    qint64 currentId() const;
    // The goods column titles are settings of section "sp".
    static QString spCaption(const char *key, const char *def);

    QVBoxLayout *m_layout;
    HyGrid *m_grid;
    SqlListModel *m_model;
    MemberRecord m_member;

private:
    bool m_sized = false;
};

} // namespace hy
