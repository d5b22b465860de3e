/*
 * Builds the staff query windows: a staff tree on the left and, on the right, a date bar with
 * query, export, print and design buttons over one or more TRecordViewer pages that have no bar of
 * their own. Every button acts on whichever page currentPage returns. query copies the window's
 * dates into that page and searches it; the other buttons forward to that page's export, print or
 * design. Each page builds its statement through buildQuery, which reads the tree's selected staff
 * id at each search, so the tree selection and the dates are shared state read at query time.
 * Tygtc_ck_frm holds a total page and a per-line commission page in tabs; Tzy_xsck_frm holds one
 * sales page that is queried again on each tree click.
 */
#include "records/ui/staffqueries_frm.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/ui/datebox.h"
#include "core/ui/hygrid.h"
#include "core/ui/textlimit.h"
#include "core/ui/workarea.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace hy {

namespace {

using Kind = SqlListModel::Kind;

QString s(const char *text) { return QString::fromUtf8(text); }

// autoDefault off keeps Enter in the window's line edits from pressing a focused button, because a
// QDialog gives auto-default buttons the default role.
QPushButton *button(const char *text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(s(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A list of the window: no bar, no search at showing, the window's own size, no layout saving, no filter row.
ViewerSpec pageSpec(const QString &formName, const QString &caption)
{
    ViewerSpec v;
    v.formName = formName;
    v.caption = caption;
    // No bar: the window's own bar drives the page, so query() copies the dates into the page
    // before each search.
    v.bar = false;
    // The window runs the first query itself when it is first shown, so the pages do not each
    // search on showing.
    v.searchOnShow = false;
    v.workAreaSize = false;
    v.filterRow = FilterRowMenu::None;
    v.exportable = true;
    // Starts the page's hidden date boxes a month back to today, the same range as the window's
    // bar.
    v.dates = ViewerSpec::Dates::MonthBack;
    return v;
}

} // namespace

// Adds one child per staff member under root and keeps the id in UserRole of column 0; the loop
// walks Ids and reads Names at the same index.
void AddStaffNodes(QTreeWidgetItem *root, const Database &db)
{
    const TStaffList staff = LoadStaffList(db);
    for (int i = 0; i < staff.Ids.size(); ++i) {
        auto *node = new QTreeWidgetItem(root, QStringList{staff.Names[i]});
        node->setData(0, Qt::UserRole, staff.Ids[i]);
    }
}

// Leaves a single "全部" root whose children are the staff; the root stores no id, and
// selectedStaffId returns 0 for it.
void FillStaffTree(QTreeWidget *tree, const Database &db)
{
    tree->clear();
    auto *root = new QTreeWidgetItem(tree, QStringList{s("全部")});
    AddStaffNodes(root, db);
    root->setExpanded(true);
}

// Returns 0 when nothing is selected or when the parentless root is selected; otherwise returns
// the id that AddStaffNodes stored. A stored value that is not a number also gives 0.
qint64 selectedStaffId(const QTreeWidget *tree)
{
    const QTreeWidgetItem *node = tree->currentItem();
    if (!node || !node->parent())
        return 0;
    return node->data(0, Qt::UserRole).toString().toLongLong();
}

// The splitter gives the tree and the right column a 1:5 stretch. Subclasses add to the right
// column, whose date bar sits at index 0 until something is inserted above it. The dates start a
// month back to today.
TStaffQueryWindow::TStaffQueryWindow(Database &db, const QString &formName, const QString &caption, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(formName);
    setWindowTitle(caption);
    auto *layout = new QHBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(s("RzTreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(150);
    FillStaffTree(m_tree, db);
    auto *right = new QWidget(split);
    m_content = new QVBoxLayout(right);
    m_content->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    const QDate today = Clock::today();
    m_from = new QDateEdit(today.addMonths(-1), right);
    acceptWrittenDates(m_from);
    m_from->setObjectName(s("DateTimePicker1"));
    m_to = new QDateEdit(today, right);
    acceptWrittenDates(m_to);
    m_to->setObjectName(s("DateTimePicker2"));
    for (QDateEdit *d : {m_from, m_to}) {
        d->setDisplayFormat(s("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    bar->addWidget(new QLabel(s("从："), right));
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(s("到："), right));
    bar->addWidget(m_to);
    QPushButton *find = button("查询", "RzBitBtn1", right);
    QPushButton *exp = button("导出", "RzBitBtn2", right);
    QPushButton *printButton = button("打印", "RzBitBtn3", right);
    QPushButton *designButton = button("设计", "RzBitBtn4", right);
    for (QPushButton *b : {find, exp, printButton, designButton})
        bar->addWidget(b);
    bar->addStretch();
    m_content->addLayout(bar);
    // The slots look up currentPage() at click time, so switching tabs retargets the buttons
    // without reconnecting them.
    connect(find, &QPushButton::clicked, this, &TStaffQueryWindow::query);
    connect(exp, &QPushButton::clicked, this, &TStaffQueryWindow::exportPage);
    connect(printButton, &QPushButton::clicked, this, &TStaffQueryWindow::print);
    connect(designButton, &QPushButton::clicked, this, &TStaffQueryWindow::design);
    split->addWidget(m_tree);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 5);
    layout->addWidget(split);
}

// Qt::Widget turns the viewer dialog into a plain child widget that can sit in a layout or a tab,
// and its "保存布局" item is hidden; this window is its parent.
TRecordViewer *TStaffQueryWindow::addPage(ViewerSpec spec)
{
    auto *page = new TRecordViewer(m_db, std::move(spec), this);
    page->setWindowFlags(Qt::Widget);
    page->grid()->saveLayoutAction()->setVisible(false);
    return page;
}

// The page's date boxes are hidden with its bar, yet its inputs come from them, so the window's
// range is copied in before the search.
void TStaffQueryWindow::query()
{
    TRecordViewer *page = currentPage();
    page->fromDate()->setDate(m_from->date());
    page->toDate()->setDate(m_to->date());
    page->search();
}

void TStaffQueryWindow::exportPage()
{
    // Exports only when the page's list model has columns.
    TRecordViewer *page = currentPage();
    if (!page->listModel()->columns().isEmpty())
        page->exportList();
}

// Both calls return false when the current page's report template is missing.
bool TStaffQueryWindow::print() { return currentPage()->print(); }

bool TStaffQueryWindow::design() { return currentPage()->design(); }

// The heading goes in above the date bar at index 0, and the member and role filters go below the
// bar; the tabs then take the remaining height.
Tygtc_ck_frm::Tygtc_ck_frm(Database &db, QWidget *parent) : TStaffQueryWindow(db, s("ygtc_ck_frm"), s("员工提成查看"), parent)
{
    auto *heading = new QLabel(s("-----员工提成-----"), this);
    heading->setObjectName(s("lblHeading"));
    heading->setAlignment(Qt::AlignCenter);
    contentLayout()->insertWidget(0, heading);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(s("会员卡号/会员姓名："), this));
    m_member = new QLineEdit(this);
    m_member->setObjectName(s("edtHy"));
    keepSingleLine(m_member);
    filters->addWidget(m_member);
    filters->addWidget(new QLabel(s("职务："), this));
    m_role = new QComboBox(this);
    m_role->setObjectName(s("cmbZhiWu"));
    m_role->addItems({s("全部"), s("技师"), s("助理"), s("小工")});
    filters->addWidget(m_role);
    filters->addStretch();
    contentLayout()->addLayout(filters);

    // Read once here; the lines lambda captures this copy, so a change to the setting while the
    // window is open is not seen.
    const PrecisionSetting truncation = PrecisionSetting::read(dm().settings());
    ViewerSpec total = pageSpec(s("ygtc_ck_frmDBGridEh1"), s("总提成"));
    // staffId() is called at each search, so the tree's current selection, not the one at
    // construction, picks the staff member.
    total.buildQuery = [this](const Database &d, const ViewerInputs &in) { return CommissionQuery::total(d, in.from, in.to, staffId()); };
    total.columns = {column(s("KeHZDH"), s("客户账单号")),
                     column(s("zyid"), s("职员编号"), Kind::Integer).label(s("合计")),
                     column(s("zymc"), s("职员姓名")),
                     column(s("shuoming"), s("说明")),
                     column(s("zytc"), s("职员提成"), Kind::Money).sum(),
                     column(s("riqi"), s("日期"), Kind::Date)};
    total.orderBy = CommissionQuery::orderBy();
    total.report = {s("13_员工提成")};
    m_total = addPage(std::move(total));

    ViewerSpec lines = pageSpec(s("ygtc_ck_frmDBGridEh2"), s("会员消费提成"));
    // The role and the member box text, taken as typed, are also read at search time.
    lines.buildQuery = [this, truncation](const Database &d, const ViewerInputs &in) {
        return CommissionQuery::lines(d, truncation, in.from, in.to, staffId(), role(), m_member->text());
    };
    lines.columns = {column(s("kehzdh"), s("客户账单号")),
                     column(s("spmc"), s("商品名称")),
                     column(s("hymc"), s("会员名称")),
                     column(s("hycardno"), s("会员卡号")),
                     column(s("riqi"), s("购买日期"), Kind::Date),
                     column(s("jzlx"), s("结帐方式")),
                     column(s("jsmc"), s("技师|姓名")),
                     column(s("jstc"), s("技师|提成"), Kind::Money).sum(),
                     column(s("zlmc"), s("助理|姓名")),
                     column(s("zltc"), s("助理|提成"), Kind::Money).sum(),
                     column(s("xgmc"), s("小工|姓名")),
                     column(s("xgtc"), s("小工|提成"), Kind::Money).sum(),
                     column(s("jine"), s("金额"), Kind::Money).hide()};
    lines.orderBy = CommissionQuery::orderBy();
    lines.report = {s("15_会员消费员工提成查询")};
    // This report gets no "列N" or "合计N" variables, only the rows, the date range and any variables
    // the list adds.
    lines.report.columnTitles = false;
    m_lines = addPage(std::move(lines));

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(s("RzPageControl1"));
    m_pages->addTab(m_total, s("总提成"));
    m_pages->addTab(m_lines, s("会员消费提成"));
    contentLayout()->addWidget(m_pages, 1);
    // A tab switch runs query() for the newly current page; the int argument of currentChanged is
    // dropped by the connection.
    connect(m_pages, &QTabWidget::currentChanged, this, &TStaffQueryWindow::query);
    // The designed size: showEvent centres the window and does not size it to the work area.
    resize(960, 600);
}

// Tab 1 is the lines page; any other index, including -1, gives the total page.
TRecordViewer *Tygtc_ck_frm::currentPage() const { return m_pages->currentIndex() == 1 ? m_lines : m_total; }

// Follows the combo's item order 全部/技师/助理/小工; index 0 and -1 give Any.
StaffRole Tygtc_ck_frm::role() const
{
    switch (m_role->currentIndex()) {
    case 1:
        return StaffRole::Technician;
    case 2:
        return StaffRole::Assistant;
    case 3:
        return StaffRole::Apprentice;
    default:
        return StaffRole::Any;
    }
}

void Tygtc_ck_frm::showEvent(QShowEvent *event)
{
    // The centring and the first query happen on the first show only, so a later show keeps the
    // position and the list.
    if (!m_shown) {
        m_shown = true;
        // The designed size, centred on the desktop.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // For example, a 1920×1040 area at (0,0) with the 960×600 window gives x =
            // (1920−960)/2 = 480 and y = (1040−600)/2 = 220.
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
        // The first search happens here because pageSpec turned off each page's own search on
        // showing.
        query();
    }
    QDialog::showEvent(event);
}

Tzy_xsck_frm::Tzy_xsck_frm(Database &db, QWidget *parent) : TStaffQueryWindow(db, s("zy_xsck_frm"), s("员工销售查询"), parent)
{
    const PrecisionSetting truncation = PrecisionSetting::read(dm().settings());
    ViewerSpec v = pageSpec(s("zy_xsck_frm"), s("员工销售查询"));
    v.buildQuery = [this, truncation](const Database &d, const ViewerInputs &in) {
        return StaffSalesQuery::run(d, truncation, in.from, in.to, staffId());
    };
    v.columns = {column(s("kehzdh"), s("客户账单号")),
                 column(s("xflx"), s("消费类型")),
                 column(s("spmc"), s("商品名称")),
                 column(s("danwei"), s("单位")),
                 column(s("guige"), s("规格")),
                 column(s("danjia"), s("单价"), Kind::Money),
                 column(s("shuliang"), s("数量"), Kind::Quantity),
                 column(s("zhekou"), s("折扣"), Kind::Rate),
                 column(s("xjjine"), s("金额"), Kind::Money).sum(),
                 column(s("spml"), s("商品毛利"), Kind::Money).sum(),
                 column(s("riqi"), s("日期"), Kind::Date),
                 column(s("jbzy"), s("经办职员")),
                 column(s("hymc"), s("会员名称")),
                 column(s("hycardno"), s("会员卡号"))};
    v.orderBy = StaffSalesQuery::orderBy();
    v.report = {s("14_员工销售查询")};
    // A single page placed straight under the date bar, with no tabs.
    m_list = addPage(std::move(v));
    contentLayout()->addWidget(m_list, 1);
    // A click on a tree node queries again for that node's id (0 for the root); the commission
    // window waits for "查询" instead.
    connect(staffTree(), &QTreeWidget::itemClicked, this, &TStaffQueryWindow::query);
}

void Tzy_xsck_frm::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        m_shown = true;
        // Sized by sizeToWorkArea on the first show, where the commission window keeps 960×600 and
        // is only centred.
        sizeToWorkArea(this);
        query();
    }
    QDialog::showEvent(event);
}

} // namespace hy
