/*
 * Builds and searches the category tree widget. It has one root item, and the categories from
 * loadCategoryForest nest below it by parent key, each item storing its key in a custom role.
 * LoadCategoryTree remembers the current key, rebuilds every item with signals blocked, then
 * reselects that key through selectKey, which expands each ancestor. itemForKey and
 * CategoryKeyList find items and collect a subtree's keys from those stored keys; the empty key
 * stands for the root.
 */
#include "sales/ui/categorytree.h"

#include "sales/category.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace hy {

namespace {
// Keys live in a role of column 0 apart from the display text, so the caption can be the category
// name while lookups still use the key.
constexpr int KeyRole = Qt::UserRole + 1;
}

CategoryTree::CategoryTree(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QString CategoryTree::keyOf(const QTreeWidgetItem *item) { return item ? item->data(0, KeyRole).toString() : QString(); }

QString CategoryTree::currentKey() const { return keyOf(currentItem()); }

void CategoryTree::addChildren(QTreeWidgetItem *parent, const QString &key, const CategoryForest &forest)
{
    const QStringList keys = key.isEmpty() ? forest.roots() : forest.children(key);
    for (const QString &k : keys) {
        const Category *c = forest.find(k);
        // When find returns null, the key itself becomes the caption, so the item still appears
        // and its children are still added below it.
        auto *item = new QTreeWidgetItem(parent, QStringList{c ? c->name : k});
        item->setData(0, KeyRole, k);
        addChildren(item, k, forest);
    }
}

void CategoryTree::LoadCategoryTree(const Database &db)
{
    // Read before clear(), which deletes every item, so the selection can be restored afterwards;
    // if that key no longer exists, the root stays current.
    const QString current = currentKey();
    const CategoryForest forest = loadCategoryForest(db);
    // The tree's change signals stay quiet while it is rebuilt.
    const QSignalBlocker block(this);
    clear();
    auto *top = new QTreeWidgetItem(this, QStringList{QStringLiteral("全部分类")});
    addChildren(top, QString(), forest);
    top->setExpanded(true);
    setCurrentItem(top);
    if (!current.isEmpty())
        selectKey(current);
}

QTreeWidgetItem *CategoryTree::itemForKey(const QString &key) const
{
    if (key.isEmpty())
        return root();
    for (QTreeWidgetItemIterator it(const_cast<CategoryTree *>(this)); *it; ++it)
        if (keyOf(*it) == key)
            return *it;
    return nullptr;
}

bool CategoryTree::selectKey(const QString &key)
{
    QTreeWidgetItem *item = itemForKey(key);
    if (!item)
        return false;
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    setCurrentItem(item);
    return true;
}

QStringList CategoryTree::CategoryKeyList(const QTreeWidgetItem *item) const
{
    QStringList keys;
    if (!item || isRoot(item))
        return keys;
    keys << keyOf(item);
    for (int i = 0; i < item->childCount(); ++i)
        keys << CategoryKeyList(item->child(i));
    return keys;
}

} // namespace hy
