#pragma once

#include "core/db.h"

#include <QFrame>
#include <QPoint>
#include <QPointer>

class QTableView;

namespace hy {

class SqlListModel;

// The member pick list of the search boxes ("pnlPick"): the hits' card number, name and pinyin initials in
// "gridPick", paged lazily from the list model so a search over a large shop opens at once, with "确定" and
// "取消". The owner fills it from its own search (a SELECT with id, cardno, mingcheng and pinyin, no ORDER BY:
// hits come by id), places it and decides what a pick does; "取消" only hides it, and so does a modal dialog
// opening over its window.
class MemberPickPanel : public QFrame {
    Q_OBJECT
public:
    explicit MemberPickPanel(Database &db, QWidget *parent);

    // Loads the hits and highlights the first. Throws DbError when the statement fails.
    void setQuery(const QString &sql, const Params &params);
    void clear();
    SqlListModel *hits() const { return m_hits; }
    QTableView *list() const { return m_list; }
    // No hit at all; exactly one hit in the whole query.
    bool isEmpty() const;
    bool hasOneHit() const;
    // The id of a fetched row, 0 out of range; of the highlighted row.
    qint64 idAt(int row) const;
    qint64 currentId() const;
    // Moves the highlight by step rows (Up/Down in the search box), fetching the next page at the end.
    void moveCurrent(int step);
    // The button bar ("pnlPickButtons") becomes a handle the panel is dragged by.
    void setDraggable(bool on);

signals:
    // "确定" or a double click on a row.
    void accepted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    SqlListModel *m_hits;
    QTableView *m_list;
    QWidget *m_bar;
    bool m_draggable = false;
    bool m_dragging = false;
    QPoint m_dragFrom;
    QPointer<QWidget> m_window; // the window whose dialogs close the list
};

} // namespace hy
