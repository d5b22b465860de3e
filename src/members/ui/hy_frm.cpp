/*
 * Runs the member list: a toolbar, a grid over a SqlListModel, and two command menus. The list
 * query is built only on the first show, and later whenever the validity choice, sort order or a
 * command asks for it. Each command reads the current row's member afresh from the database. It
 * then checks rights, guards and, where asked, a password before saving or handing the member to
 * another unit's window; afterwards the list is read again at that member. In modal use, execModal
 * wraps the widget in a QDialog, and a double click can end it through finished().
 */
#include "members/ui/hy_frm.h"

#include "core/dbfailure.h"
#include "core/ui/entermoveson.h"
#include "core/ui/filedialogs.h"
#include "members/memberlist.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/gridexport.h"
#include "core/ui/hygrid.h"
#include "core/ui/textlimit.h"
#include "members/ui/hy_add_frm.h"
#include "members/ui/memberdevices.h"
#include "core/ui/workarea.h"

#include <QAction>
#include <QButtonGroup>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace hy {

namespace {

// Row font colour by the card state: orange stopped, red refunded, blue otherwise.
class MemberRowDelegate : public QStyledItemDelegate {
public:
    // Keeps the model without owning it; the model is parented to the list widget.
    MemberRowDelegate(SqlListModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The state comes from the row's "sfyinchang" value, whichever column is painted, so every
        // cell of a row gets the same colour.
        const int state = m_model->value(index.row(), QStringLiteral("sfyinchang")).toInt();
        // 2 gives orange and 3 red; any other value, including a missing one that toInt reads as
        // 0, gives blue.
        const QColor color = state == 2 ? QColor(0xFF, 0x80, 0x00) : state == 3 ? QColor(Qt::red) : QColor(Qt::blue);
        // Only the text colour is changed; selection and background colours stay as the style
        // draws them.
        option->palette.setColor(QPalette::Text, color);
    }

private:
    SqlListModel *m_model;
};

// Each entry gives the field, caption, value kind, footer kind and width. It is rebuilt on every
// reopenQuery, so captions changed in the settings show at the next reopen. The name column's
// footer counts rows and the balance column's footer sums it.
QVector<SqlListModel::ColumnSpec> memberColumns()
{
    using K = SqlListModel::Kind;
    using F = SqlListModel::Footer;
    IniStore &s = dm().settings();
    auto caption = [&s](const char *key) { return memberCaption(s, QLatin1String(key)); };
    // The lunar birthday, voucher balance and valid-until captions are fixed text; the others come
    // from the settings.
    return {
        {QStringLiteral("cardno"), caption("cardno"), K::Text, F::Caption, 110},
        {QStringLiteral("mingcheng"), caption("mingcheng"), K::Text, F::Count, 100},
        {QStringLiteral("cardkind"), caption("cardkind"), K::Text, F::None, 90},
        {QStringLiteral("jifen"), caption("jifen"), K::Points, F::None, 70},
        {QStringLiteral("bkriqi"), caption("bkriqi"), K::Date, F::None, 95},
        {QStringLiteral("dianhua"), caption("dianhua"), K::Text, F::None, 115},
        {QStringLiteral("dizhi"), caption("dizhi"), K::Text, F::None, 150},
        {QStringLiteral("area"), caption("area"), K::Text, F::None, 110},
        {QStringLiteral("buyfirst"), caption("buyfirst"), K::Date, F::None, 95},
        // The lunar date as stored ("1990-04-26"): a lunar day such as the 30th of the second month is no
        // calendar date, so the text is shown as it is.
        {QStringLiteral("ccbuyfirst"), QStringLiteral("会员生日(农历)"), K::Text, F::None, 110},
        {QStringLiteral("ye"), caption("ye"), K::Money, F::Sum, 110},
        {QStringLiteral("DaiJQ"), QStringLiteral("代金券余额"), K::Money, F::None, 90},
        {QStringLiteral("yxriqi"), QStringLiteral("有效期至"), K::Date, F::None, 95},
    };
}

QPushButton *toolButton(QWidget *parent, const char *name, const QString &text)
{
    // Without autoDefault, Enter in the search box inside execModal's dialog is not taken by one
    // of these buttons as the dialog's default button.
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

Thy_frm::Thy_frm(MemberListRole role, QWidget *parent) : QWidget(parent), m_role(role)
{
    setObjectName(QStringLiteral("hy_frm"));
    setWindowTitle(QStringLiteral("会员信息"));
    // The model exists before buildUi because the grid and its row delegate take it. buildMenus
    // runs after buildUi because it adds an action to the grid's pop-up menu.
    m_model = new SqlListModel(dm().db(), this);
    buildUi();
    buildMenus();
}

void Thy_frm::buildUi()
{
    // The selectors match the object names set below: pnlToolbar, btnNew and lblLegend.
    setStyleSheet(QStringLiteral("#pnlToolbar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7fafc, stop:1 #e2e8f0);"
                                 " border-bottom: 1px solid #cbd5e0; }"
                                 "#pnlToolbar QPushButton { min-height: 34px; padding: 0 14px; font-size: 14px; border: 1px solid #a0aec0;"
                                 " border-radius: 4px; background: white; }"
                                 "#pnlToolbar QPushButton:hover { background: #ebf4ff; border-color: #3182ce; }"
                                 "#pnlToolbar #btnNew { background: #2b6cb0; color: white; font-weight: bold; border-color: #2b6cb0; }"
                                 "#pnlToolbar #btnNew:hover { background: #2c5282; }"
                                 "QLineEdit { min-height: 28px; font-size: 14px; }"
                                 "#lblLegend { color: #4a5568; padding: 4px 8px; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlToolbar"));
    // A plain QWidget paints a style-sheet background only with this attribute.
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 8, 10, 8);
    barLayout->setSpacing(6);
    auto *add = toolButton(bar, "btnNew", QStringLiteral("新增"));
    auto *edit = toolButton(bar, "RzBmpButton1", QStringLiteral("修改"));
    auto *del = toolButton(bar, "RzBmpButton2", QStringLiteral("删除"));
    auto *other = toolButton(bar, "btnHuiYOther", QStringLiteral("会员其它操作"));
    auto *goods = toolButton(bar, "RzBmpButton4", QStringLiteral("查看存储商品"));
    auto *import = toolButton(bar, "RzBmpButton5", QStringLiteral("导入"));
    auto *exportButton = toolButton(bar, "RzBmpButton6", QStringLiteral("导出"));
    for (QPushButton *b : {add, edit, del, other, goods, import, exportButton})
        barLayout->addWidget(b);
    barLayout->addSpacing(12);

    auto *validity = new QGroupBox(QStringLiteral("有效日期"), bar);
    validity->setObjectName(QStringLiteral("rdgyxq"));
    auto *validityLayout = new QHBoxLayout(validity);
    validityLayout->setContentsMargins(8, 2, 8, 2);
    // The button ids 0, 1 and 2 are the values reopenQuery turns into a ValidityFilter.
    m_validity = new QButtonGroup(this);
    const QStringList items = {QStringLiteral("所有"), QStringLiteral("有效"), QStringLiteral("失效")};
    for (int i = 0; i < items.size(); ++i) {
        auto *rb = new QRadioButton(items.at(i), validity);
        rb->setObjectName(QStringLiteral("rdgyxq%1").arg(i));
        m_validity->addButton(rb, i);
        validityLayout->addWidget(rb);
    }
    // "所有" is the starting choice, so the first query is not filtered by validity.
    m_validity->button(0)->setChecked(true);
    barLayout->addWidget(validity);
    barLayout->addStretch();

    barLayout->addWidget(new QLabel(QStringLiteral("查找条件"), bar));
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("sEdit1"));
    keepSingleLine(m_search);
    m_search->setPlaceholderText(QStringLiteral("卡号、姓名、电话…"));
    m_search->setMinimumWidth(180);
    barLayout->addWidget(m_search);
    auto *search = toolButton(bar, "btnSearch", QStringLiteral("查找"));
    barLayout->addWidget(search);
    m_read = toolButton(bar, "RzRapidFireButton1", QStringLiteral("读卡"));
    barLayout->addWidget(m_read);
    outer->addWidget(bar);

    m_grid = new HyGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setListModel(m_model);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setItemDelegate(new MemberRowDelegate(m_model, m_grid));
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 shows no indicator, matching the starting order by id alone.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    outer->addWidget(m_grid, 1);

    auto *legend = new QLabel(QStringLiteral("红色表示该会员已退卡，橙色字表示该会员卡暂时停用"), this);
    legend->setObjectName(QStringLiteral("lblLegend"));
    outer->addWidget(legend);

    connect(add, &QPushButton::clicked, this, &Thy_frm::btnNewClick);
    connect(edit, &QPushButton::clicked, this, &Thy_frm::RzBmpButton1Click);
    connect(del, &QPushButton::clicked, this, &Thy_frm::RzBmpButton2Click);
    connect(other, &QPushButton::clicked, this, [this, other] { openMenuAtButton(m_otherMenu, other); });
    connect(goods, &QPushButton::clicked, this, [this, goods] { openMenuAtButton(m_goodsMenu, goods); });
    connect(import, &QPushButton::clicked, this, &Thy_frm::RzBmpButton5Click);
    connect(exportButton, &QPushButton::clicked, this, &Thy_frm::RzBmpButton6Click);
    connect(search, &QPushButton::clicked, this, &Thy_frm::btnSearchClick);
    connect(m_search, &QLineEdit::returnPressed, this, &Thy_frm::btnSearchClick);
    connect(m_read, &QPushButton::clicked, this, &Thy_frm::RzRapidFireButton1Click);
    // A new validity choice builds the query again, which drops any search text filter.
    connect(m_validity, &QButtonGroup::idClicked, this, [this] { reopenQuery(); });
    connect(m_grid, &HyGrid::rowActivated, this, [this] { DBGridEh1DblClick(); });
    // Sorting is done by sortBy in the query rather than by the view.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &Thy_frm::sortBy);
    // The grid's find: Ctrl+F goes to the search box, whose filter finds the text in every column.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus();
        m_search->selectAll();
    });
}

void Thy_frm::buildMenus()
{
    // Each action is parented to the widget and carries the object name the rest of the program
    // looks it up by.
    auto action = [this](QMenu *menu, const char *name, const QString &text) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        menu->addAction(a);
        return a;
    };
    using G = MemberGuard;
    m_otherMenu = new QMenu(this);
    m_otherMenu->setObjectName(QStringLiteral("pmotheroper"));
    connect(action(m_otherMenu, "N7", QStringLiteral("停用会员卡")), &QAction::triggered, this, &Thy_frm::stopCard);
    // Records each action under its MemberTarget so that aboutToShow can enable it. This captures
    // by reference only while buildMenus runs; the slots themselves capture just this.
    auto target = [&](QMenu *menu, const char *name, const QString &text, MemberTarget t, auto slot) {
        QAction *a = action(menu, name, text);
        m_targetActions.insert(int(t), a);
        connect(a, &QAction::triggered, this, slot);
    };
    target(m_otherMenu, "N16", QStringLiteral("补\\换卡"), MemberTarget::CardReplacement, [this] {
        // The handOver arguments are: guards, right, password, reopen. Card replacement asks for
        // the member's password and does not reopen the query.
        handOver(MemberTarget::CardReplacement, {G::NoCard, G::Stopped, G::Refunded, G::Expired}, Right::None, true, false);
    });
    target(m_otherMenu, "N9", QStringLiteral("充值"), MemberTarget::TopUp, [this] {
        // Top-up checks the TopUp right and reopens the query afterwards, since the balance
        // changes.
        handOver(MemberTarget::TopUp, {G::NoCard, G::Stopped, G::Refunded, G::Expired}, Right::TopUp, false, true);
    });
    target(m_otherMenu, "N19", QStringLiteral("批量充值"), MemberTarget::BatchTopUp, [this] { batchTopUp(); });
    target(m_otherMenu, "N10", QStringLiteral("转账"), MemberTarget::Transfer, [this] {
        // Transfer both asks for the password and reopens the query.
        handOver(MemberTarget::Transfer, {G::NoCard, G::Stopped, G::Refunded, G::Expired}, Right::None, true, true);
    });
    target(m_otherMenu, "N18", QStringLiteral("关联提醒"), MemberTarget::RelatedPersons,
           [this] { handOver(MemberTarget::RelatedPersons, {}, Right::None, false, false); });
    target(m_otherMenu, "N13", QStringLiteral("短信群发"), MemberTarget::SmsTool, [this] { sendSms(); });
    connect(action(m_otherMenu, "N15", QStringLiteral("导出手机号")), &QAction::triggered, this, &Thy_frm::exportPhones);
    target(m_otherMenu, "N17", QStringLiteral("补\\换卡记录"), MemberTarget::ReplacementRecords,
           [this] { openMemberTarget(MemberTarget::ReplacementRecords, this, {}); });
    target(m_otherMenu, "MNHuiYTK", QStringLiteral("退卡"), MemberTarget::Refund, [this] {
        handOver(MemberTarget::Refund, {G::NoCard, G::Stopped, G::Refunded, G::Expired}, Right::None, false, false);
    });

    m_goodsMenu = new QMenu(this);
    m_goodsMenu->setObjectName(QStringLiteral("pmother"));
    // The stored-goods views refuse only stopped and refunded cards; cards without a number or
    // past their date pass.
    target(m_goodsMenu, "N4", QStringLiteral("查看存储商品"), MemberTarget::StoredGoods, [this] {
        handOver(MemberTarget::StoredGoods, {G::Stopped, G::Refunded}, Right::None, false, false);
    });
    target(m_goodsMenu, "N5", QStringLiteral("查看充次记录"), MemberTarget::CountedTopUps, [this] {
        handOver(MemberTarget::CountedTopUps, {G::Stopped, G::Refunded}, Right::None, false, false);
    });
    target(m_goodsMenu, "N6", QStringLiteral("查看充次消费"), MemberTarget::CountedUses, [this] {
        handOver(MemberTarget::CountedUses, {G::Stopped, G::Refunded}, Right::None, false, false);
    });

    // Lives in the grid's pop-up menu, not in the toolbar menus; updatePopup decides each time
    // whether it is visible.
    m_enable = new QAction(QStringLiteral("启用会员卡"), this);
    m_enable->setObjectName(QStringLiteral("N2"));
    connect(m_enable, &QAction::triggered, this, &Thy_frm::enableCard);
    m_grid->addPopupAction(m_enable);
    connect(m_grid->popupMenu(), &QMenu::aboutToShow, this, &Thy_frm::updatePopup);
    // The enabled state is worked out anew on every opening, not once at build time.
    for (QMenu *menu : {m_otherMenu, m_goodsMenu})
        connect(menu, &QMenu::aboutToShow, this, [this] {
            // Windows of other units that are not installed are not offered.
            for (auto it = m_targetActions.cbegin(); it != m_targetActions.cend(); ++it)
                it.value()->setEnabled(hasMemberTarget(MemberTarget(it.key())));
        });
}

void Thy_frm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show builds the query; openList sets m_opened.
    if (!m_opened)
        openList();
}

void Thy_frm::openList()
{
    m_opened = true;
    // The reader button is hidden when no card reader is enabled.
    m_read->setVisible(memberCardReaderEnabled());
    // The import wizard belongs to another unit; without it the button has nothing to open.
    findChild<QPushButton *>(QStringLiteral("RzBmpButton5"))->setEnabled(hasMemberTarget(MemberTarget::Import));
    // Runs before the grid setup and the list's own header and row colours are applied.
    reopenQuery();
    SetupGrid(m_grid, QStringLiteral("hy_frm"));
    // The list's own look over the shared one: a warm title row and light grey odd rows.
    m_grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #FCDC5D; padding: 4px; border: 0; border-right: 1px solid #e0c04a;"
                       " border-bottom: 1px solid #e0c04a; font-weight: bold; }"));
    // Base and AlternateBase give the white and light grey alternating rows.
    QPalette p = m_grid->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xEB, 0xEB, 0xEB));
    m_grid->setPalette(p);
}

void Thy_frm::reopenQuery()
{
    // checkedId is -1 when no button is checked, and qMax turns that into 0 (all members). Today's
    // date is passed so the query can tell valid from expired cards.
    const auto filter = ValidityFilter(qMax(0, m_validity->checkedId()));
    const MemberListQuery q = memberListQuery(dm().db(), filter, Clock::today());
    // m_orderBy survives the reopen, so a chosen sort order stays in force.
    m_model->setQuery(q.sql, q.params, memberColumns(), m_orderBy);
    // The first row becomes current, or nothing on an empty result.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
}

void Thy_frm::reloadKeeping(qint64 id)
{
    // The list read again at the member: neither its first page nor the pages before the member are fetched.
    // A failure reaches the operator with its reason, as a reload's does.
    showRow(m_model->reloadAt(QStringLiteral("id"), id));
}

void Thy_frm::selectMember(qint64 id)
{
    // The database gives the member's place; the pages before it are not fetched.
    int row = -1;
    // If locating fails, only a warning is logged and the list falls back to its first row.
    try {
        row = m_model->locateRow(QStringLiteral("id"), id);
    } catch (const DbError &e) {
        qWarning("hy_frm: locating member %lld failed: %s", id, qPrintable(e.message()));
    }
    showRow(row);
}

void Thy_frm::showRow(int row)
{
    // For example, row -1 on a list of 8 rows shows row 0; on an empty list nothing is made
    // current.
    if (row < 0 && m_model->rowCount() > 0)
        row = 0;
    if (row >= 0) {
        m_grid->setCurrentIndex(m_model->index(row, 0));
        m_grid->scrollTo(m_model->index(row, 0));
    }
}

void Thy_frm::sortBy(int column)
{
    const auto &columns = m_model->columns();
    if (column < 0 || column >= columns.size())
        return;
    // Our own record of the order: the header may already have flipped its indicator on the click.
    m_sortAscending = !(m_sortColumn == column && m_sortAscending);
    m_sortColumn = column;
    const Qt::SortOrder order = m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_grid->horizontalHeader()->setSortIndicator(column, order);
    // Equal keys follow the id the same way, so one index range over (column, id) serves both directions.
    const QString direction = order == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    // For example "jifen DESC, id DESC". The field comes from the column list, never from typed
    // text.
    m_orderBy = columns.at(column).field + direction + QStringLiteral(", id") + direction;
    // The search filter and the current member are saved first because reopenQuery drops the one
    // and moves to the first row.
    const QString filter = m_model->quickFilter();
    const qint64 id = currentMember() ? currentMember()->id : 0;
    reopenQuery();
    if (!filter.isEmpty())
        m_model->setQuickFilter(filter);
    selectMember(id);
}

int Thy_frm::currentRow() const
{
    if (m_model->rowCount() == 0)
        return -1;
    const QModelIndex i = m_grid->currentIndex();
    // On a non-empty list without a current index, the first row counts as current.
    return i.isValid() ? i.row() : 0;
}

std::optional<MemberRecord> Thy_frm::currentMember() const
{
    const int row = currentRow();
    if (row < 0)
        return std::nullopt;
    // memberById's result is passed on, so a member deleted since the list was read comes back
    // empty; handOver relies on this.
    return memberById(dm().db(), m_model->value(row, QStringLiteral("id")).toLongLong());
}

QList<qint64> Thy_frm::selectedMemberIds() const
{
    QList<qint64> ids;
    // The ids follow the selection model's order of the selected rows.
    for (const QModelIndex &i : m_grid->selectionModel()->selectedRows())
        ids << m_model->value(i.row(), QStringLiteral("id")).toLongLong();
    return ids;
}

QStringList Thy_frm::shownPhones(bool keepEmpty) const
{
    int column = -1;
    // The phone column is found by its field; if it is absent, every row gives an empty phone.
    for (int c = 0; c < m_model->columns().size(); ++c)
        if (m_model->columns().at(c).field == u"dianhua")
            column = c;
    QStringList phones;
    m_model->forEachRow([&](const QVariantList &values) {
        const QString phone = column >= 0 && column < values.size() ? values.at(column).toString() : QString();
        // The phone export drops empty numbers; the SMS hand-over keeps them.
        if (keepEmpty || !phone.isEmpty())
            phones << phone;
    });
    return phones;
}

void Thy_frm::updatePopup()
{
    const int row = currentRow();
    // Enabling is offered only when the current row's state is Stopped.
    m_enable->setVisible(row >= 0 && m_model->value(row, QStringLiteral("sfyinchang")).toInt() == int(CardState::Stopped));
}

void Thy_frm::btnNewClick()
{
    // Adding members needs its right from every entrance (the pickers open this list without it).
    if (!checkRight(Right::AddMember, QStringLiteral("您没有新增会员的权限")))
        return;
    Thy_add_frm dialog(this);
    dialog.SetEditMode(0);
    // Only an accepted dialog with a member to show reloads at that member; any other ending still
    // reloads the list as it stood.
    if (dialog.exec() == QDialog::Accepted && dialog.resultMemberId() != 0)
        reloadKeeping(dialog.resultMemberId());
    else
        m_model->reload();
}

void Thy_frm::RzBmpButton1Click()
{
    const auto member = currentMember();
    if (!member)
        return;
    Thy_add_frm dialog(this);
    // Editing checks no right here; the dialog loads the member by its id.
    dialog.SetEditMode(1, member->id);
    if (dialog.exec() == QDialog::Accepted)
        reloadKeeping(member->id);
}

void Thy_frm::RzBmpButton2Click()
{
    const auto member = currentMember();
    if (!member || !checkDelete())
        return;
    // A non-empty refusal text stops the delete before anything is written.
    const QString refusal = memberDeleteRefusal(dm().db(), member->id);
    if (!refusal.isEmpty()) {
        prompt(refusal);
        return;
    }
    try {
        deleteMember(dm().db(), member->id, member->mingcheng);
    } catch (const DbError &) {
        prompt(QStringLiteral("删除失败"));
        return;
    }
    // The row is taken before the reload so the selection stays in place. For example, deleting
    // row 4 of 5 leaves 4 rows, and qMin(4, 3) selects row 3.
    const int row = currentRow();
    m_model->reload();
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(qMin(row, m_model->rowCount() - 1), 0));
}

void Thy_frm::RzBmpButton5Click()
{
    if (!hasMemberTarget(MemberTarget::Import) || !checkRight(Right::AddMember, QStringLiteral("您没有新增会员的权限")))
        return;
    openMemberTarget(MemberTarget::Import, this, {});
    // The list is read again even if the import window saved nothing.
    reopenQuery();
}

void Thy_frm::RzBmpButton6Click()
{
    QString selected;
    const QString chosen = chooseSaveFile(this, QStringLiteral("导出"), QString(), exportDialogFilter(), &selected);
    if (!chosen.isEmpty()) {
        // The file type comes from the filter the operator chose, and exportFilePath makes the
        // path fit that format.
        const ExportFormat format = exportFormatForFilter(selected);
        QString error;
        if (!exportGrid(*m_grid, exportFilePath(chosen, format), format, &error))
            Prompter::instance().error(error);
    }
    // The working directory is set back to the program directory whether the export ran, failed or
    // was cancelled.
    QDir::setCurrent(dm().programDir());
}

void Thy_frm::btnSearchClick()
{
    // The same filter is reapplied by sortBy, so the search survives a change of sort order.
    m_model->setQuickFilter(m_search->text());
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
}

void Thy_frm::RzRapidFireButton1Click()
{
    const MemberCardRead read = readMemberCard();
    // The reader's messages are shown before its status is acted on.
    for (const QString &m : read.messages)
        prompt(m);
    switch (read.status) {
    case MemberCardRead::Status::Read:
        // A read card number becomes the search text and filters the list at once.
        m_search->setText(read.number);
        btnSearchClick();
        break;
    case MemberCardRead::Status::Failed:
        if (read.mifare) {
            // A failed contactless read clears the search, so the whole list shows again.
            m_search->clear();
            btnSearchClick();
        }
        break;
    case MemberCardRead::Status::NoCard:
    case MemberCardRead::Status::NoReader:
        break;
    }
}

void Thy_frm::stopCard()
{
    const auto member = currentMember();
    if (!member)
        return;
    // Stopped, refunded and expired cards are refused; a member without a card number may still be
    // stopped.
    const QString refusal = guardRefusal(*member, {MemberGuard::Stopped, MemberGuard::Refunded, MemberGuard::Expired}, Clock::today());
    if (!refusal.isEmpty()) {
        prompt(refusal);
        return;
    }
    if (!ask(QStringLiteral("是否停用") + member->mingcheng + QStringLiteral("的会员卡")))
        return;
    // The state is written directly, then the row is reloaded so its colour turns orange.
    setCardState(dm().db(), member->id, CardState::Stopped);
    reloadKeeping(member->id);
}

void Thy_frm::enableCard()
{
    const auto member = currentMember();
    // Offered only for stopped cards; a refunded card is never enabled here.
    if (!member || member->sfyinchang != int(CardState::Stopped))
        return;
    if (!ask(QStringLiteral("是否启用") + member->mingcheng + QStringLiteral("的会员卡")))
        return;
    setCardState(dm().db(), member->id, CardState::Normal);
    reloadKeeping(member->id);
}

void Thy_frm::exportPhones()
{
    // writePhoneFile gives an empty path when the file cannot be written.
    const QString path = writePhoneFile(dm().programDir(), shownPhones(false));
    if (path.isEmpty()) {
        Prompter::instance().error(QStringLiteral("手机号导出失败：txt/note.txt 无法写入"));
        return;
    }
    openFileWithShell(path);
}

void Thy_frm::sendSms()
{
    MemberHandOver h;
    h.phones = shownPhones(true);
    openMemberTarget(MemberTarget::SmsTool, this, h);
}

void Thy_frm::batchTopUp()
{
    // The TopUp right is checked once for the whole batch, before any member is looked at.
    if (currentRow() < 0 || !checkRight(Right::TopUp))
        return;
    MemberHandOver h;
    h.selectedIds = selectedMemberIds();
    // Members deleted since the list was read are skipped. The list is moved to each member in
    // turn, so on a refusal the offending row is the current one, and the first refusal stops the
    // whole batch.
    for (qint64 id : h.selectedIds) {
        const auto member = memberById(dm().db(), id);
        if (!member)
            continue;
        selectMember(id);
        const QString refusal =
            guardRefusal(*member, {MemberGuard::NoCard, MemberGuard::Stopped, MemberGuard::Refunded, MemberGuard::Expired}, Clock::today());
        if (!refusal.isEmpty()) {
            prompt(refusal);
            return;
        }
    }
    // The query is reopened afterwards so the balances shown are fresh.
    openMemberTarget(MemberTarget::BatchTopUp, this, h);
    reopenQuery();
}

void Thy_frm::handOver(MemberTarget target, std::initializer_list<MemberGuard> guards, int right, bool password, bool reopen)
{
    // The checks run in order: a row, a member still in the database, the right (only when it is
    // zero or more), the guards, the password; then the window opens.
    if (currentRow() < 0)
        return;
    const auto member = currentMember();
    if (!member) {
        // The row's member was deleted at another counter since the list was read: said, and the list read again.
        prompt(memberDeletedElsewhereText());
        reopenQuery();
        return;
    }
    if (right >= 0 && !checkRight(right))
        return;
    const QString refusal = guardRefusal(*member, guards, Clock::today());
    if (!refusal.isEmpty()) {
        prompt(refusal);
        return;
    }
    if (password && !askMemberPassword(this, *member))
        return;
    MemberHandOver h;
    h.member = *member;
    const bool ok = openMemberTarget(target, this, h);
    // Windows that change balances reopen the query; refund and replacement reload at the member
    // only when the window reports success.
    if (reopen)
        reopenQuery();
    else if (ok && (target == MemberTarget::Refund || target == MemberTarget::CardReplacement)) // the row shows the new card
        reloadKeeping(member->id);
}

void Thy_frm::DBGridEh1DblClick()
{
    const int row = currentRow();
    // The member's open ticket ("temppid") is passed on, so pickDecision can refuse a member who
    // is still being served.
    const qint64 ticket = row < 0 ? 0 : m_model->value(row, QStringLiteral("temppid")).toLongLong();
    const PickDecision d = pickDecision(m_role, row < 0, ticket, m_frontDeskOpen);
    if (d.busyMessage)
        prompt(QStringLiteral("请选择没有在消费的会员"));
    // The main window's page never closes itself on a double click, even when pickDecision would.
    if (d.close == PickDecision::Close::None || m_role == MemberListRole::Page)
        return;
    // An accepted pick records the row's member; a rejection records 0.
    m_pickedId = d.close == PickDecision::Close::Accept ? m_model->value(row, QStringLiteral("id")).toLongLong() : 0;
    emit finished(d.close == PickDecision::Close::Accept ? QDialog::Accepted : QDialog::Rejected);
}

int Thy_frm::execModal(MemberListRole role, QWidget *parent, qint64 *picked, bool frontDeskOpen)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("hy_frm_window"));
    dialog.setWindowTitle(QStringLiteral("会员信息"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The list is parented to the dialog and destroyed with it when execModal returns.
    auto *list = new Thy_frm(role, &dialog);
    list->setFrontDeskOpen(frontDeskOpen);
    layout->addWidget(list);
    // finished() carries the dialog result, so a picker's double click closes the window through
    // done().
    connect(list, &Thy_frm::finished, &dialog, &QDialog::done);
    sizeToWorkArea(&dialog);
    const int result = dialog.exec();
    // The picked id is filled only for an accepted dialog, and is 0 otherwise.
    if (picked)
        *picked = result == QDialog::Accepted ? list->pickedMemberId() : 0;
    return result;
}

void Thy_frm::openSettingsWindow(QWidget *parent, bool frontDeskOpen)
{
    // The settings window needs the AddMember right before the list opens.
    if (!checkRight(Right::AddMember, QStringLiteral("您没有新增会员的权限")))
        return;
    execModal(MemberListRole::SettingsWindow, parent, nullptr, frontDeskOpen);
}

} // namespace hy
