/*
 * Builds the member pick list as a table over a paged SqlListModel, hidden until its owner shows
 * it, with a button bar that can also serve as a drag handle. The owner calls setQuery, reads ids
 * through idAt or currentId, and steps the highlight with moveCurrent, which fetches further pages
 * on demand. showEvent hooks the panel's top-level window so that a modal dialog opening over it
 * hides the list. eventFilter handles both that and the dragging of the bar.
 */
#include "core/ui/memberpickpanel.h"

#include "core/listmodel.h"
#include "core/ui/okcancelrow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace hy {

MemberPickPanel::MemberPickPanel(Database &db, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlPick"));
    auto *pl = new QVBoxLayout(this);
    m_hits = new SqlListModel(db, this);
    m_hits->setPageSize(SqlListModel::kPickListPageSize);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("gridPick"));
    m_list->setModel(m_hits);
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->horizontalHeader()->setStretchLastSection(true);
    pl->addWidget(m_list);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("pnlPickButtons"));
    m_bar->installEventFilter(this);
    auto *pb = new QHBoxLayout(m_bar);
    pb->setContentsMargins(0, 0, 0, 0);
    const auto [ok, cancel] = addOkCancelButtons(m_bar, pb, "btnPickOk", OkCancelRow::Enter::AsQt, "btnPickCancel");
    pl->addWidget(m_bar);
    // The panel starts hidden. "取消" hides it again, while "确定" and a double click only emit
    // accepted and leave hiding to the owner.
    hide();
    connect(ok, &QPushButton::clicked, this, &MemberPickPanel::accepted);
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_list, &QTableView::doubleClicked, this, &MemberPickPanel::accepted);
}

void MemberPickPanel::setQuery(const QString &sql, const Params &params)
{
    using Spec = SqlListModel::ColumnSpec;
    static const QVector<Spec> columns = {{QStringLiteral("cardno"), QStringLiteral("会员卡号")},
                                          {QStringLiteral("mingcheng"), QStringLiteral("会员姓名")},
                                          {QStringLiteral("pinyin"), QStringLiteral("首拼")}};
    // Rows are keyed by "id", which the owner's SELECT must return along with the three shown
    // columns.
    m_hits->setQuery(sql, params, columns, QStringLiteral("id"));
    if (m_hits->rowCount() > 0)
        m_list->selectRow(0);
}

void MemberPickPanel::clear() { m_hits->clear(); }

bool MemberPickPanel::isEmpty() const { return m_hits->rowCount() == 0; }

// rowCount counts only fetched rows, so one row means a single hit only when nothing is left to
// fetch.
bool MemberPickPanel::hasOneHit() const { return m_hits->rowCount() == 1 && !m_hits->canFetchMore({}); }

qint64 MemberPickPanel::idAt(int row) const
{
    // An invalid current index gives row -1, so currentId returns 0 when nothing is highlighted.
    if (row < 0 || row >= m_hits->rowCount())
        return 0;
    return m_hits->value(row, QStringLiteral("id")).toLongLong();
}

qint64 MemberPickPanel::currentId() const { return idAt(m_list->currentIndex().row()); }

void MemberPickPanel::moveCurrent(int step)
{
    const int wanted = m_list->currentIndex().row() + step;
    // With 50 rows fetched and row 49 highlighted, step 1 asks for row 50: the next page is
    // fetched and row 50 is selected. With no more to fetch, the bound keeps row 49. Stepping up
    // from row 0 stays on 0.
    if (wanted >= m_hits->rowCount() && m_hits->canFetchMore({}))
        m_hits->fetchMore({});
    m_list->selectRow(qBound(0, wanted, m_hits->rowCount() - 1));
}

void MemberPickPanel::setDraggable(bool on)
{
    m_draggable = on;
    if (on)
        m_bar->setCursor(Qt::SizeAllCursor);
    else
        m_bar->unsetCursor();
}

void MemberPickPanel::showEvent(QShowEvent *event)
{
    // The panel may be shown in a different window than before, so the filter moves there; the
    // QPointer drops a window that has been destroyed.
    if (m_window != window()) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    QFrame::showEvent(event);
}

bool MemberPickPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A dialog opening over the window (a command, a hand-over) closes the list: nothing is picked behind it.
    if (watched == m_window && event->type() == QEvent::WindowBlocked)
        hide();
    // WindowBlocked is not consumed, so it still reaches the default handling.
    if (watched != m_bar || !m_draggable)
        return QFrame::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        // The offset between the pointer and the panel's position is kept so the panel follows the
        // pointer without jumping. Pressed at (500,300) with the panel at (100,50), a move to
        // (520,310) places it at (120,60).
        m_dragFrom = mouse->globalPosition().toPoint() - pos();
        m_dragging = true;
        return true;
    }
    if (event->type() == QEvent::MouseMove && m_dragging) {
        move(mouse->globalPosition().toPoint() - m_dragFrom);
        return true;
    }
    // The release is left unconsumed.
    if (event->type() == QEvent::MouseButtonRelease)
        m_dragging = false;
    return QFrame::eventFilter(watched, event);
}

} // namespace hy
