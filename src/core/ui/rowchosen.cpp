/*
 * Lets a row of an item view be chosen by Enter or by a double click. An event filter owned by the
 * view catches Enter and Return, and a doubleClicked connection catches the clicks. Both call
 * choose with the row.
 */
#include "core/ui/rowchosen.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>

namespace hy {

namespace {

class EnterChoosesRow : public QObject {
public:
    EnterChoosesRow(QAbstractItemView *view, std::function<void(int)> choose) : QObject(view), m_view(view), m_choose(std::move(choose)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress) // an open cell editor takes its own Enter
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Without a current index, Enter passes on to the view.
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !m_view->currentIndex().isValid())
            return false;
        m_choose(m_view->currentIndex().row());
        // Returning true consumes the key, so the view does not also handle it.
        return true;
    }

private:
    QAbstractItemView *m_view;
    std::function<void(int)> m_choose;
};

} // namespace

void onRowChosen(QAbstractItemView *view, std::function<void(int row)> choose)
{
    // The filter's parent is the view, so it is deleted with the view.
    view->installEventFilter(new EnterChoosesRow(view, choose));
    QObject::connect(view, &QAbstractItemView::doubleClicked, view, [choose](const QModelIndex &index) {
        // A double click on an invalid index chooses nothing.
        if (index.isValid())
            choose(index.row());
    });
}

} // namespace hy
