#pragma once

#include <QTreeWidget>

namespace hy {

class Database;
class CategoryForest;

// The category tree of the products window and the category picker: a root "全部分类" with the categories
// below it; each item carries its key.
class CategoryTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CategoryTree(QWidget *parent = nullptr);

    // LoadCategoryTree: rebuilds the tree from spfl, the root expanded one level; the category that was
    // current stays current when it still exists.
    void LoadCategoryTree(const Database &db);

    QTreeWidgetItem *root() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
    bool isRoot(const QTreeWidgetItem *item) const { return item && item == root(); }
    static QString keyOf(const QTreeWidgetItem *item);
    // The current item's key; empty for the root or no selection.
    QString currentKey() const;
    QTreeWidgetItem *itemForKey(const QString &key) const;
    bool selectKey(const QString &key);
    // CategoryKeyList of an item: its key and the keys of every item below it, in tree order.
    QStringList CategoryKeyList(const QTreeWidgetItem *item) const;

private:
    void addChildren(QTreeWidgetItem *parent, const QString &key, const CategoryForest &forest);
};

} // namespace hy
