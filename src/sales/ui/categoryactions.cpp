/*
 * Carries the context-menu commands of a category tree. Each command gathers or checks input, then
 * runs its database call through run, which turns a Refusal into a prompt and a DbError into the
 * failure display. After a success it reloads the tree, reselects the key and emits changed. The
 * actions object is a child of the tree, and the menu is created with the tree as its parent.
 */
#include "sales/ui/categoryactions.h"

#include "core/db.h"
#include "core/dbfailure.h"
#include "core/prompter.h"
#include "sales/numbers.h"
#include "core/session.h"
#include "sales/refusal.h"
#include "sales/ui/categorytree.h"
#include "sales/ui/h_sp_fenlei.h"
#include "sales/ui/spfl_frm.h"

#include <QAction>
#include <QMenu>

namespace hy {

CategoryActions::CategoryActions(Database &db, CategoryTree *tree, CategoryStore store, QWidget *window)
    : QObject(tree), m_db(db), m_tree(tree), m_store(store), m_window(window)
{}

// Move and refresh appear only when withMoveAndRefresh is set. A right-click first makes the item
// under the cursor current, so the commands act on it; a click on empty space keeps the current
// item.
QMenu *CategoryActions::createMenu(bool withMoveAndRefresh)
{
    auto *menu = new QMenu(m_tree);
    menu->setObjectName(QStringLiteral("pmCategory"));
    menu->addAction(QStringLiteral("   新增分类"), this, &CategoryActions::addCategory)->setObjectName(QStringLiteral("actAddCategory"));
    menu->addAction(QStringLiteral("   修改分类"), this, &CategoryActions::editCategory)->setObjectName(QStringLiteral("actEditCategory"));
    menu->addAction(QStringLiteral("   删除分类"), this, &CategoryActions::deleteCategory)->setObjectName(QStringLiteral("actDeleteCategory"));
    if (withMoveAndRefresh) {
        menu->addAction(QStringLiteral("   移动分类"), this, &CategoryActions::moveCategory)->setObjectName(QStringLiteral("actMoveCategory"));
        menu->addAction(QStringLiteral("   刷新分类"), this, &CategoryActions::refresh)->setObjectName(QStringLiteral("actRefreshCategory"));
    }
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, menu, [this, menu](const QPoint &pos) {
        if (QTreeWidgetItem *item = m_tree->itemAt(pos))
            m_tree->setCurrentItem(item);
        menu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    return menu;
}

// Returns true only when the operation throws nothing; exceptions other than Refusal and DbError
// are not caught here.
bool CategoryActions::run(const std::function<void()> &operation)
{
    try {
        operation();
        return true;
    } catch (const Refusal &r) {
        prompt(r.message());
    } catch (const DbError &e) {
        showDbFailure(e);
    }
    return false;
}

void CategoryActions::addCategory()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    // An empty key skips the product check below.
    const QString parentKey = m_tree->currentKey();
    bool ok = run([&] {
        // A category that holds products cannot take subcategories.
        if (!parentKey.isEmpty() && categoryHasProducts(m_db, parentKey))
            throw Refusal(QStringLiteral("不能在叶子节点添加分类"));
    });
    if (!ok)
        return;
    Tspfl_frm dialog(m_window);
    dialog.setWindowTitle(QStringLiteral("产品分类"));
    dialog.setInput(CategoryInput{}, item->text(0));
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return;
    QString key;
    // The new category's key, selected once the tree is reloaded.
    if (!run([&] { key = hy::addCategory(m_db, parentKey, dialog.input(), dialog.pointsMode(), m_store); }))
        return;
    m_tree->LoadCategoryTree(m_db);
    m_tree->selectKey(key);
    emit changed();
}

void CategoryActions::editCategory()
{
    const QString key = m_tree->currentKey();
    if (key.isEmpty())
        return;
    // The dialog starts from the stored values loaded here, not from the tree's text; a key
    // removed since the last reload gets a prompt instead.
    const CategoryForest forest = loadCategoryForest(m_db);
    const Category *c = forest.find(key);
    if (!c) {
        prompt(QStringLiteral("该分类不存在，请刷新分类"));
        return;
    }
    Tspfl_frm dialog(m_window);
    dialog.setWindowTitle(QStringLiteral("修改产品分类"));
    CategoryInput in;
    in.name = c->name;
    // The discount is shown as its shortest decimal and the points standard with two decimals.
    in.discount = shortestDecimal(c->zk);
    in.standard = c->standard.toString(2);
    in.rule = c->rule;
    in.earnsPoints = c->isjf != 0;
    dialog.setInput(in, m_tree->currentItem()->text(0));
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return;
    if (!run([&] { updateCategory(m_db, key, dialog.input(), dialog.pointsMode(), m_store); }))
        return;
    m_tree->LoadCategoryTree(m_db);
    m_tree->selectKey(key);
    emit changed();
}

void CategoryActions::deleteCategory()
{
    // The item is taken before the checks, and removed from the tree directly after a successful
    // delete rather than by a reload.
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!checkDelete())
        return;
    if (!askDefaultNo(QStringLiteral("分类名称：") + (item ? item->text(0) : QString())))
        return;
    const QString key = m_tree->currentKey();
    if (!run([&] { hy::deleteCategory(m_db, key); }))
        return;
    delete item;
    prompt(QStringLiteral("删除分类，成功!"));
    emit changed();
}

void CategoryActions::moveCategory()
{
    const QString key = m_tree->currentKey();
    if (key.isEmpty())
        return;
    // The picker gets the same dialog runner, so the dialogs it opens run the same way.
    Th_sp_fenlei picker(m_db, Th_sp_fenlei::Purpose::ChooseParent, m_window);
    picker.setWindowTitle(QStringLiteral("移动到分类"));
    picker.actions()->dialogRunner = dialogRunner;
    if (runDialog(dialogRunner, picker) != QDialog::Accepted)
        return;
    if (!run([&] { hy::moveCategory(m_db, key, picker.selectedKey()); }))
        return;
    m_tree->LoadCategoryTree(m_db);
    m_tree->selectKey(key);
    emit changed();
}

void CategoryActions::refresh()
{
    // Reloads and emits changed without reselecting a key.
    m_tree->LoadCategoryTree(m_db);
    emit changed();
}

} // namespace hy
