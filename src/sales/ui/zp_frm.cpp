/*
 * Manages products and also serves as the product picker. A category tree on the left and the
 * search box filter the grid, and reloadList rebuilds the query each time either changes. The
 * toolbar opens the product form for add or edit, deletes, exports the grid and imports goods,
 * reloading the tree and list when those dialogs changed them. When setPickTarget gives a
 * ProductPickTarget with lines, a lower panel shows those lines; an activated row passes its id to
 * the target, which decides whether the window closes. Child dialogs run through dialogRunner.
 */
#include "sales/ui/zp_frm.h"

#include "core/datamodule.h"
#include "core/dbfailure.h"
#include "core/listmodel.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/ui/filedialogs.h"
#include "core/ui/gridexport.h"
#include "core/ui/hygrid.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "sales/category.h"
#include "sales/productrules.h"
#include "sales/refusal.h"
#include "sales/ui/categoryactions.h"
#include "sales/ui/categorytree.h"
#include "sales/ui/lineslayout.h"
#include "sales/ui/productpicktarget.h"
#include "core/ui/workarea.h"
#include "sales/ui/h_sp_fenlei.h"
#include "sales/ui/zp_add_frm.h"
#include "sales/ui/zp_dr_frm.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace hy {

namespace {} // namespace

// The product grid's columns: captions from settings section sp, "合计：" under the name, the row count
// under the unit, sums of stock and stock value.
QVector<SqlListModel::ColumnSpec> productGridColumns(bool showCost)
{
    using Spec = SqlListModel::ColumnSpec;
    // Captions come from the settings through productCaption; the kind and footer are picked by
    // field name, and fields named in neither list keep the spec's defaults.
    const IniStore &settings = dm().settings();
    QVector<Spec> specs;
    for (const QString &field : productListFields(showCost)) {
        Spec s;
        s.field = field;
        s.caption = productCaption(settings, field);
        // Prices, stock value and the base commission show as money; stock shows as a quantity and
        // needed points as points.
        if (field == u"danjia" || field == u"jine" || field == u"hyjia" || field == u"xsjia" || field == u"jztc")
            s.kind = Spec::Kind::Money;
        else if (field == u"shuliang")
            s.kind = Spec::Kind::Quantity;
        else if (field == u"xhjifen")
            s.kind = Spec::Kind::Points;
        else if (field == u"notzk")
            s.kind = Spec::Kind::Bool;
        // The name column shows the "合计：" caption, the unit column the row count, and stock and
        // stock value their sums.
        if (field == u"mingcheng")
            s.footer = Spec::Footer::Caption;
        else if (field == u"danwei")
            s.footer = Spec::Footer::Count;
        else if (field == u"shuliang" || field == u"jine")
            s.footer = Spec::Footer::Sum;
        specs << s;
    }
    return specs;
}

namespace {

QVector<SqlListModel::ColumnSpec> productColumns(bool showCost) { return productGridColumns(showCost); }

} // namespace

// The cost-price right is read once and decides the grid's columns for every reload.
Tzp_frm::Tzp_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db), m_showCost(hasRight(Right::CostPrices))
{
    setObjectName(QStringLiteral("zp_frm"));
    setWindowTitle(QStringLiteral("商品设置"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);

    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("pnlToolbar"));
    auto *bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    // autoDefault is off so Enter in the search box does not press a toolbar button.
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, m_toolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    auto *add = button("btnAdd", QStringLiteral("新增"));
    auto *edit = button("btnEdit", QStringLiteral("修改"));
    auto *del = button("btnDelete", QStringLiteral("删除"));
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("查找："), m_toolbar));
    m_search = new QLineEdit(m_toolbar);
    m_search->setObjectName(QStringLiteral("edtSearch"));
    keepSingleLine(m_search);
    m_search->setPlaceholderText(QStringLiteral("名称、简拼或条形码"));
    bar->addWidget(m_search);
    auto *search = button("btnSearch", QStringLiteral("查找"));
    auto *exportButton = button("btnExport", QStringLiteral("导出"));
    auto *importButton = button("btnImport", QStringLiteral("导入"));
    bar->addStretch();
    layout->addWidget(m_toolbar);

    auto *split = new QSplitter(this);
    m_tree = new CategoryTree(split);
    m_tree->setObjectName(QStringLiteral("tv"));
    m_grid = new HyGrid(split);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    // The grid's layout is kept under the dialog's object name, "zp_frm".
    m_grid->setLayoutSection(objectName());
    m_model = new SqlListModel(db, this);
    m_grid->setListModel(m_model);
    split->addWidget(m_tree);
    split->addWidget(m_grid);
    split->setStretchFactor(1, 1);
    // The splitter's extra width goes to the grid; the tree starts at 220 pixels.
    split->setSizes({220, 800});
    layout->addWidget(split, 3);

    m_pickerPanel = new QWidget(this);
    m_pickerPanel->setObjectName(QStringLiteral("pnlPicker"));
    auto *panel = new QVBoxLayout(m_pickerPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    m_pickerLines = new QTableView(m_pickerPanel);
    m_pickerLines->setObjectName(QStringLiteral("GridEHtemp"));
    m_pickerLines->setAlternatingRowColors(true);
    m_pickerLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pickerLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pickerLines->verticalHeader()->hide();
    // The picker lines' only context menu action saves their column layout.
    m_pickerLines->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pickerMenu = new QMenu(m_pickerLines);
    m_pickerMenu->addAction(QStringLiteral("保存布局"), this, &Tzp_frm::savePickerLayout)->setObjectName(QStringLiteral("actSavePickerLayout"));
    connect(m_pickerLines, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_pickerMenu->popup(m_pickerLines->viewport()->mapToGlobal(at)); });
    panel->addWidget(m_pickerLines);
    // The picker's OK and cancel stay hidden with the panel until a target with lines is set.
    const auto [pickOk, pickCancel] = addOkCancelRow(m_pickerPanel, panel, "btnPickOk", OkCancelRow::Enter::Neither, "btnPickCancel");
    m_pickerPanel->hide();
    layout->addWidget(m_pickerPanel, 2);

    m_actions = new CategoryActions(db, m_tree, CategoryStore::Full, this);
    m_actions->createMenu(true);
    // Category edits through the tree's menu reload the list so moved or removed categories are
    // reflected.
    connect(m_actions, &CategoryActions::changed, this, &Tzp_frm::reloadList);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &Tzp_frm::reloadList);
    // The list reloads on every keystroke, on Enter and on the search button.
    connect(m_search, &QLineEdit::textChanged, this, &Tzp_frm::reloadList);
    connect(m_search, &QLineEdit::returnPressed, this, &Tzp_frm::reloadList);
    connect(search, &QPushButton::clicked, this, &Tzp_frm::reloadList);
    // Typed, then Enter or Tab: on to the list, where Enter picks (or, managing, the arrows walk the rows).
    setTabOrder(m_search, m_grid);
    // Connected after the reload on returnPressed, so the row count checked here is that of the
    // new query.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_model->rowCount() == 0)
            return;
        m_grid->setFocus(Qt::TabFocusReason);
        if (!m_grid->currentIndex().isValid())
            m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
    });
    connect(add, &QPushButton::clicked, this, &Tzp_frm::addProduct);
    connect(edit, &QPushButton::clicked, this, &Tzp_frm::editProduct);
    connect(del, &QPushButton::clicked, this, &Tzp_frm::deleteProduct);
    connect(exportButton, &QPushButton::clicked, this, &Tzp_frm::exportList);
    connect(importButton, &QPushButton::clicked, this, &Tzp_frm::importGoods);
    connect(m_grid, &HyGrid::rowActivated, this, &Tzp_frm::pickRow);
    connect(pickOk, &QPushButton::clicked, this, &Tzp_frm::accept);
    connect(pickCancel, &QPushButton::clicked, this, &Tzp_frm::pickerCancel);

    // The tree is loaded before the first reload; with no current item the list is unfiltered by
    // category.
    m_tree->LoadCategoryTree(db);
    reloadList();
}

void Tzp_frm::setPickTarget(ProductPickTarget *target)
{
    // A null target returns to managing mode; a target without lines still receives picks, but the
    // panel stays hidden.
    m_target = target;
    QAbstractItemModel *lines = target ? target->pickerLines() : nullptr;
    m_pickerMode = lines != nullptr;
    m_pickerLines->setModel(lines);
    m_pickerPanel->setVisible(m_pickerMode);
    // The saved layout is restored before the target is told the picker is shown.
    restorePickerLayout();
    if (target)
        target->pickerShown();
}

bool Tzp_frm::savePickerLayout()
{
    // Without a target, or without a model, an empty section is passed on.
    const QString section = m_target ? m_target->pickerLinesSection() : QString();
    const QString fields = m_pickerLines->model() ? headerFields(*m_pickerLines->model()) : QString();
    return saveLinesLayoutShown(*m_pickerLines->horizontalHeader(), m_pickerLines->model() ? section : QString(), fields);
}

void Tzp_frm::restorePickerLayout()
{
    // Nothing is restored until both a target and its lines model exist.
    if (m_target && m_pickerLines->model())
        restoreLinesLayout(*m_pickerLines->horizontalHeader(), m_target->pickerLinesSection(), headerFields(*m_pickerLines->model()));
}

void Tzp_frm::setToolbarVisible(bool visible) { m_toolbar->setVisible(visible); }

void Tzp_frm::showEvent(QShowEvent *event)
{
    // Sizing, grid setup and the first focus happen on the first show only; later shows keep what
    // the user left.
    if (!m_sized) {
        m_sized = true;
        sizeToWorkArea(this);
        SetupGrid(m_grid, objectName());
        // Opened to find a product: the search box, not "新增", takes the first keys.
        if (m_toolbar->isVisibleTo(this))
            m_search->setFocus();
        else
            m_grid->setFocus();
    }
    QDialog::showEvent(event);
}

qint64 Tzp_frm::currentProductId() const
{
    // No current index gives row -1 and so id 0, which editProduct and deleteProduct treat as
    // nothing chosen.
    const int row = m_grid->currentIndex().row();
    if (row < 0 || row >= m_model->rowCount())
        return 0;
    return m_model->value(row, QStringLiteral("id")).toLongLong();
}

void Tzp_frm::reloadList()
{
    SqlFilter filter;
    // The root item, or no item, applies no category filter; any other item filters by its
    // CategoryKeyList.
    if (QTreeWidgetItem *item = m_tree->currentItem(); item && !m_tree->isRoot(item))
        filter = categoryProductFilter(m_tree->CategoryKeyList(item));
    // The search filter is joined to the category filter; when the joined filter is empty, no
    // WHERE is added.
    filter = filter && productSearchFilter(m_db, m_search->text());
    QString sql = productListSelect(m_db);
    if (!filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + filter.condition;
    try {
        // A query failure is shown; the window stays open.
        m_model->setQuery(sql, filter.params, productColumns(m_showCost), QStringLiteral("id"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
}

void Tzp_frm::pickRow(int row)
{
    // Activating a row while managing products does nothing.
    if (!m_target)
        return; // managing products: a double click picks nothing
    // Activation on an empty list closes the picker as cancelled.
    if (m_model->rowCount() == 0) {
        reject();
        return;
    }
    if (row < 0 || row >= m_model->rowCount())
        return;
    const qint64 id = m_model->value(row, QStringLiteral("id")).toLongLong();
    try {
        // Any result other than Close keeps the window open for further picks.
        if (m_target->productPicked(id, this) == ProductPickTarget::Result::Close)
            accept();
    } catch (const DbError &e) {
        showDbFailure(e);
    }
}

void Tzp_frm::pickerCancel()
{
    // Without a target cancel always closes; with one, the target's pickerCancelled answer
    // decides.
    if (!m_target || m_target->pickerCancelled())
        reject();
}

void Tzp_frm::addProduct()
{
    Tzp_add_frm form(m_db, this);
    form.dialogRunner = dialogRunner;
    form.SetEditMode(0);
    // The form's category is preset only from a selected leaf category, not from the root or a
    // category with children.
    if (QTreeWidgetItem *item = m_tree->currentItem(); item && !m_tree->isRoot(item) && item->childCount() == 0)
        form.setCategory(m_tree->currentKey(), item->text(0));
    const int result = runDialog(dialogRunner, form);
    // The tree reloads whenever the form's picker changed categories, even if the form was
    // cancelled, and the list reloads then too.
    if (form.categoriesChanged())
        m_tree->LoadCategoryTree(m_db);
    if (result == QDialog::Accepted || form.categoriesChanged())
        reloadList();
}

void Tzp_frm::editProduct()
{
    const qint64 id = currentProductId();
    if (id == 0)
        return;
    Tzp_add_frm form(m_db, this);
    form.dialogRunner = dialogRunner;
    form.SetEditMode(1, id);
    const int result = runDialog(dialogRunner, form);
    if (form.categoriesChanged())
        m_tree->LoadCategoryTree(m_db);
    if (result == QDialog::Accepted || form.categoriesChanged())
        reloadList();
}

void Tzp_frm::deleteProduct()
{
    const qint64 id = currentProductId();
    if (id == 0)
        return;
    try {
        // Qualified with the namespace because this member function has the same name as the free
        // function.
        hy::deleteProduct(m_db, id);
    } catch (const Refusal &r) {
        prompt(r.message());
        return;
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    }
    reloadList();
}

void Tzp_frm::exportList()
{
    QString filter;
    // When exportFileChooser is set it replaces the save dialog; it also reports the filter
    // chosen.
    const QString chosen = exportFileChooser ? exportFileChooser(&filter)
                                             : chooseSaveFile(this, QStringLiteral("导出"), dm().programDir(), exportDialogFilter(), &filter);
    // The working directory is put back to the program directory before the empty check, so a
    // cancelled choice resets it too.
    QDir::setCurrent(dm().programDir());
    if (chosen.isEmpty())
        return;
    // The format comes from the chosen filter, and exportFilePath shapes the file name for that
    // format.
    const ExportFormat format = exportFormatForFilter(filter);
    QString error;
    if (!exportGrid(*m_grid, exportFilePath(chosen, format), format, &error)) {
        Prompter::instance().error(error);
        return;
    }
    // The log names exports that were written, not attempts.
    try {
        WriteOperationLog(m_db, QStringLiteral("基本操作"), QStringLiteral("导出商品数据"));
    } catch (const DbError &e) {
        showDbFailure(e);
    }
}

void Tzp_frm::importGoods()
{
    // The category is chosen first; the tree reloads when the picker changed categories, even if
    // it was cancelled.
    Th_sp_fenlei picker(m_db, Th_sp_fenlei::Purpose::ChooseCategory, this);
    const bool chosen = runDialog(dialogRunner, picker) == QDialog::Accepted;
    if (picker.changed())
        m_tree->LoadCategoryTree(m_db);
    if (!chosen)
        return;
    // Every imported product gets the chosen category's key and name; the list reloads only after
    // an accepted import.
    Tzp_dr_frm wizard(m_db, picker.selectedKey(), picker.selectedName(), this);
    if (runDialog(dialogRunner, wizard) == QDialog::Accepted)
        reloadList();
}

} // namespace hy
