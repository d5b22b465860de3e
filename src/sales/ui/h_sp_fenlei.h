#pragma once

#include <QDialog>

namespace hy {

class CategoryActions;
class CategoryTree;
class Database;

// The category picker "商品分类" of the product form and the goods import: a leaf category is chosen with
// "确认"; its pop-up adds, renames and deletes categories (names only). As the parent chooser of a move it
// accepts any node, the root meaning the top level.
class Th_sp_fenlei : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { ChooseCategory, ChooseParent };

    Th_sp_fenlei(Database &db, Purpose purpose = Purpose::ChooseCategory, QWidget *parent = nullptr);

    CategoryTree *tree() const { return m_tree; }
    CategoryActions *actions() const { return m_actions; }
    // The chosen category after OK (empty key: the root, only as a parent).
    QString selectedKey() const { return m_key; }
    QString selectedName() const { return m_name; }
    // Whether categories were added, changed or deleted while the picker was open.
    bool changed() const { return m_changed; }

    void accept() override;

private:
    Database &m_db;
    Purpose m_purpose;
    CategoryTree *m_tree;
    CategoryActions *m_actions;
    QString m_key;
    QString m_name;
    bool m_changed = false;
};

} // namespace hy
