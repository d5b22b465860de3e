/*
 * Provides the operation-log dialog: a condition bar (dates, operator, quick ranges, buttons)
 * above a splitter with a year/month/day tree and an embedded TRecordViewer. Every way of choosing
 * a range (quick range, tree click, "查询") copies the dates into the viewer's own hidden date boxes
 * and runs its search. The viewer's buildQuery then records the dates and operator it actually
 * listed in m_listed and m_listedName. "清除" deletes by those recorded conditions, not by the
 * current boxes, and then queries again. The viewer does not search on show; the constructor's
 * first quick range does the first load.
 */
#include "records/ui/record_frm.h"

#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/datebox.h"
#include "core/ui/hygrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace hy {

namespace {

using Kind = SqlListModel::Kind;

// Converts UTF-8 literal text, which the Chinese captions here need.
QString s(const char *text) { return QString::fromUtf8(text); }

// These item-data roles hold each tree node's first and last date.
constexpr int kFromRole = Qt::UserRole;
constexpr int kToRole = Qt::UserRole + 1;

// Recursive: top-level nodes go straight into the tree, and each child goes under its parent item
// with its own range.
QTreeWidgetItem *addNode(const LogTreeNode &n, QTreeWidgetItem *parent, QTreeWidget *tree)
{
    auto *item = parent ? new QTreeWidgetItem(parent, QStringList{n.text}) : new QTreeWidgetItem(tree, QStringList{n.text});
    item->setData(0, kFromRole, n.range.from);
    item->setData(0, kToRole, n.range.to);
    for (const LogTreeNode &c : n.children)
        addNode(c, item, tree);
    return item;
}

// autoDefault is off so a focused button does not become the dialog's default and take Enter.
QPushButton *button(const char *text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(s(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

Trecord_frm::Trecord_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(s("record_frm"));
    setWindowTitle(s("系统日志"));
    auto *layout = new QVBoxLayout(this);

    auto *conditions = new QGroupBox(s("查询条件"), this);
    auto *bar = new QHBoxLayout(conditions);
    const QDate today = Clock::today();
    m_from = new QDateEdit(today, conditions);
    acceptWrittenDates(m_from);
    m_from->setObjectName(s("DateTimePicker1"));
    m_to = new QDateEdit(today, conditions);
    acceptWrittenDates(m_to);
    m_to->setObjectName(s("DateTimePicker2"));
    for (QDateEdit *d : {m_from, m_to}) {
        d->setDisplayFormat(s("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    bar->addWidget(new QLabel(s("从："), conditions));
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(s("到"), conditions));
    bar->addWidget(m_to);
    bar->addWidget(new QLabel(s("操作员："), conditions));
    m_operator = new QComboBox(conditions);
    m_operator->setObjectName(s("cmbOperator"));
    m_operator->setMinimumWidth(120);
    bar->addWidget(m_operator);
    auto *quick = new QToolButton(conditions);
    quick->setObjectName(s("btnRanges"));
    quick->setText(s("快速选择"));
    quick->setPopupMode(QToolButton::InstantPopup);
    m_ranges = new QMenu(quick);
    for (const QString &item : LogRanges::items())
        m_ranges->addAction(item, this, [this, item] { applyRange(item); });
    quick->setMenu(m_ranges);
    bar->addWidget(quick);
    QPushButton *find = button("查询", "sBitBtn1", conditions);
    QPushButton *close = button("关闭", "sBitBtn2", conditions);
    QPushButton *clearButton = button("清除", "sBitBtn3", conditions);
    QPushButton *exp = button("导出", "sBitBtn4", conditions);
    for (QPushButton *b : {find, close, clearButton, exp})
        bar->addWidget(b);
    bar->addStretch();
    connect(find, &QPushButton::clicked, this, &Trecord_frm::query);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(clearButton, &QPushButton::clicked, this, &Trecord_frm::clear);
    connect(exp, &QPushButton::clicked, this, &Trecord_frm::exportList);
    layout->addWidget(conditions);

    auto *records = new QGroupBox(s("日志记录"), this);
    auto *recordsLayout = new QHBoxLayout(records);
    auto *split = new QSplitter(Qt::Horizontal, records);
    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(s("RzTreeView1"));
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { nodeClicked(node); });

    ViewerSpec v;
    v.formName = s("record_frm");
    v.caption = s("系统日志");
    // With no bar, the viewer's date boxes still exist and carry the range, but they are not
    // shown. searchOnShow is off because the constructor already runs a query, and workAreaSize is
    // off so the embedded list does not resize itself.
    v.bar = false;
    v.searchOnShow = false;
    v.workAreaSize = false;
    v.filterRow = FilterRowMenu::None;
    v.exportable = true;
    // This is the only place m_listed and m_listedName are set, so they always match the last list
    // that was built.
    v.buildQuery = [this](const Database &d, const ViewerInputs &in) {
        m_listed = {in.from, in.to};
        m_listedName = chosenName();
        return logQuery(d, m_listed, m_listedName);
    };
    v.columns = {column(s("zymc"), s("操作员")), column(s("leixing"), s("操作类型")), column(s("content"), s("操作内容")).width(420),
                 column(s("riqi"), s("操作时间"), Kind::Date)};
    v.orderBy = logOrderBy();
    m_list = new TRecordViewer(db, std::move(v), split);
    // Qt::Widget makes the viewer dialog an ordinary child inside the splitter instead of a
    // separate window.
    m_list->setWindowFlags(Qt::Widget);
    m_list->grid()->saveLayoutAction()->setVisible(false);
    split->addWidget(m_tree);
    split->addWidget(m_list);
    // The tree gets one share of the width and the list four.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    recordsLayout->addWidget(split);
    layout->addWidget(records, 1);

    // "全部" sits at index 0, which chosenName treats as every name.
    m_operator->addItem(s("全部"));
    // If the names fail to load, only "全部" remains and the dialog still works.
    try {
        m_operator->addItems(logNames(db));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    // The first quick range sets both dates and runs the first query.
    applyRange(LogRanges::items().first());
    loadTree();
    resize(900, 560);
    // Centres the dialog in the primary screen's available area. For example, an area of 1920×1040
    // at (0,0) and a 900×560 window give (510,240).
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

DateSpan Trecord_frm::range() const { return {m_from->date(), m_to->date()}; }

// Index 0 ("全部") or -1 (nothing chosen) gives an empty name, meaning every name.
QString Trecord_frm::chosenName() const { return m_operator->currentIndex() > 0 ? m_operator->currentText() : QString(); }

void Trecord_frm::query()
{
    // The dates are copied into the viewer's boxes because its inputs read the range from there.
    // The operator is read later by buildQuery through chosenName.
    m_list->fromDate()->setDate(m_from->date());
    m_list->toDate()->setDate(m_to->date());
    m_list->search();
}

void Trecord_frm::applyRange(const QString &item)
{
    // The range is worked out against Clock::today().
    const DateSpan r = LogRanges::range(item, Clock::today());
    m_from->setDate(r.from);
    m_to->setDate(r.to);
    query();
}

void Trecord_frm::nodeClicked(QTreeWidgetItem *node)
{
    // A null node is ignored.
    if (!node)
        return;
    m_from->setDate(node->data(0, kFromRole).toDate());
    m_to->setDate(node->data(0, kToRole).toDate());
    query();
}

void Trecord_frm::loadTree()
{
    // Cleared first so that loading again does not duplicate the years.
    m_tree->clear();
    try {
        for (const LogTreeNode &year : LogTree::build(LogTree::load(m_db)))
            addNode(year, nullptr, m_tree);
    } catch (const DbError &e) {
        showDbFailure(e);
    }
}

bool Trecord_frm::clear()
{
    // The log is the audit trail of every operator: only the administrator may erase it.
    const Tlog *op = CurrentOperator();
    // Only an operator whose Role is "a" may clear; having no current operator is refused as well.
    if (!op || op->Role != u"a") {
        prompt(s("您没有权限操作此选项"));
        return false;
    }
    // The question defaults to no, so pressing Enter does not erase anything.
    if (!askDefaultNo(s("是否清除查询到的记录？")))
        return false;
    bool ok = false;
    try {
        // What the list shows, also when the boxes were changed since.
        clearLog(m_db, m_listed, m_listedName);
        ok = true;
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    // The query runs even after a failure, so the list and m_listed reflect what is left.
    query();
    return ok;
}

void Trecord_frm::exportList()
{
    // Before a successful query the model has no columns, and nothing is exported.
    if (!m_list->listModel()->columns().isEmpty())
        m_list->exportList();
}

} // namespace hy
