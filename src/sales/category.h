#pragma once

#include "core/money.h"
#include "core/rate.h"
#include "sales/sqlfilter.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace hy {

class Database;

// One row of the category tree (spfl).
struct Category {
    QString key;           // keyid, "S" + a number
    QString parent;        // ParentID; empty (or NULL) for a top-level category
    QString name;          // CataName
    Rate zk = Rate::one(); // discount factor
    int isjf = 1;
    Money standard; // jifenbiaozhun
    int rule = 1;   // jifenguize
};

// The category tree built from its rows. Top level: rows whose parent is empty or NULL (both alike), and
// rows whose parent no longer exists, so no category and none of its products ever drop out of sight.
// Siblings are ordered by the number in their key (S2, S9, S10).
class CategoryForest {
public:
    CategoryForest() = default;
    explicit CategoryForest(QVector<Category> rows);

    const QStringList &roots() const { return m_roots; }
    QStringList children(const QString &key) const { return m_children.value(key); }
    bool contains(const QString &key) const { return m_index.contains(key); }
    const Category *find(const QString &key) const;
    bool hasChildren(const QString &key) const { return !m_children.value(key).isEmpty(); }
    // CategoryKeyList: the key and the keys of every category below it, in tree order.
    QStringList keyList(const QString &key) const;
    // Whether key is ancestor itself or lies below it.
    bool isWithin(const QString &key, const QString &ancestor) const;
    int size() const { return m_rows.size(); }

private:
    void appendSubtree(const QString &key, QStringList &out) const;

    QVector<Category> m_rows;
    QHash<QString, int> m_index;
    QStringList m_roots;
    QHash<QString, QStringList> m_children;
};

// The number in a category key ("S10" → 10), used for ordering.
qint64 categoryKeyNumber(const QString &key);

QVector<Category> loadCategories(const Database &db);
CategoryForest loadCategoryForest(const Database &db);

// What the category dialog gives.
struct CategoryInput {
    QString name;
    QString discount = QStringLiteral("1"); // "该类商品折扣："
    QString standard = QStringLiteral("0"); // "积分标准：消费 … 元积一分"
    int rule = 1;                           // "积分规则"
    bool earnsPoints = true;                // the hidden "是否参与积分"
};

// The products window stores every value; the category picker stores only the name (new categories made
// there get the same defaults as a new category of the products window: discount 1, points 1, standard 0,
// rule 1) and writes no log row.
enum class CategoryStore { Full, NameOnly };

// The dialog's checks, in its order: "分类名称不能为空！", "积分金额标准填写不正确！", then a discount that is a
// number outside 0 to 1 (a discount that is no number means none, 1). Throws Refusal.
void validateCategoryInput(const CategoryInput &input);

// Adds a category under parentKey (empty: top level). Refused under a category that holds products
// ("不能在叶子节点添加分类"). With points by card kind (pointsMode 0) the standard is 0 and the rule 1.
// Returns the new key ("S" + NextRowKey).
QString addCategory(Database &db, const QString &parentKey, const CategoryInput &input, int pointsMode, CategoryStore store);
// Changes a category; its new name goes to sp.leixing of its products in the same transaction.
void updateCategory(Database &db, const QString &key, const CategoryInput &input, int pointsMode, CategoryStore store);
// Deletes a category: refused for the root, for one with sub-categories ("根或者有子类的不能删除") and for one
// that holds products ("该分类下还有产品，如果要删除，请先删除该分类下面的产品！"). No log row.
void deleteCategory(Database &db, const QString &key);
// Moves a category (with everything below it) under newParentKey (empty: top level). Refused below itself
// or its own sub-categories, and under a category that holds products.
void moveCategory(Database &db, const QString &key, const QString &newParentKey);

bool categoryHasProducts(const Database &db, const QString &key);
// "spfl IN (…)" over the given category keys, each bound.
SqlFilter categoryProductFilter(const QStringList &keys);

} // namespace hy
