#pragma once

#include "sales/category.h"
#include "core/ui/dialogrunner.h"

#include <QObject>

class QMenu;
class QWidget;

namespace hy {

class CategoryTree;
class Database;

// The category operations of a category tree's pop-up menu ("   新增分类", "   修改分类", "   删除分类", and in
// the products window "   移动分类" and "   刷新分类"), with their dialogs and messages.
class CategoryActions : public QObject {
    Q_OBJECT
public:
    CategoryActions(Database &db, CategoryTree *tree, CategoryStore store, QWidget *window);

    // The pop-up menu of the tree; withMoveAndRefresh for the products window.
    QMenu *createMenu(bool withMoveAndRefresh);

    void addCategory();
    void editCategory();
    void deleteCategory();
    void moveCategory();
    void refresh();

    // Runs the category dialog and the parent picker (tests replace it).
    DialogRunner dialogRunner;

signals:
    // A category was added, changed, moved or deleted (or the tree refreshed): lists showing products reload.
    void changed();

private:
    bool run(const std::function<void()> &operation);

    Database &m_db;
    CategoryTree *m_tree;
    CategoryStore m_store;
    QWidget *m_window;
};

} // namespace hy
