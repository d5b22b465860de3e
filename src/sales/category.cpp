/*
 * Builds the product category tree from the spfl rows and performs the category edits.
 * CategoryForest orders siblings by key number and lifts orphans and parent loops to the top
 * level, so every row is reachable. Each edit checks its input first, then rechecks the rows
 * inside a transaction and throws Refusal to abort. Full-mode add and update, and a move that
 * changes the parent, write a log row; delete writes none. categoryProductFilter turns a key list
 * into a bound IN condition.
 */
#include "sales/category.h"

#include "core/db.h"
#include "core/helpers.h"
#include "core/rate.h"
#include "core/session.h"
#include "sales/numbers.h"
#include "sales/refusal.h"

#include <QSet>

#include <algorithm>

namespace hy {

namespace {

const QString kLeafRefusal = QStringLiteral("不能在叶子节点添加分类");
const QString kDeleteRefusal = QStringLiteral("根或者有子类的不能删除");

// Orders keys by their number, then as text when the numbers are equal. So S9 sorts before S10,
// and a key with no readable number (0) sorts before S1.
bool keyLess(const QString &a, const QString &b)
{
    const qint64 na = categoryKeyNumber(a);
    const qint64 nb = categoryKeyNumber(b);
    return na != nb ? na < nb : a < b;
}

// A name is given, fits CataName (and the products' copy of it) and holds no control characters.
void requireCategoryName(const QString &name)
{
    if (name.trimmed().isEmpty())
        throw Refusal(QStringLiteral("分类名称不能为空！"));
    if (const QString why = textEntryRefusal(QStringLiteral("分类名称"), name, QStringLiteral("spfl"), QStringLiteral("CataName")); !why.isEmpty())
        throw Refusal(why);
}

struct StoredValues {
    QString name;
    Rate zk = Rate::one();
    int isjf = 1;
    Money standard;
    int rule = 1;
};

// Validates first, and trimName decides whether the stored name is trimmed: add trims it, update
// does not. A discount that does not parse is stored as 1. With pointsMode 0, standard and rule
// keep their defaults of 0 and 1.
StoredValues storedValues(const CategoryInput &input, int pointsMode, bool trimName)
{
    validateCategoryInput(input);
    StoredValues v;
    v.name = trimName ? input.name.trimmed() : input.name;
    v.zk = Rate::parse(input.discount.trimmed(), 4).value_or(Rate::one());
    v.isjf = input.earnsPoints ? 1 : 0;
    if (pointsMode != 0) {
        v.standard = *Money::parse(input.standard);
        v.rule = input.rule;
    }
    return v;
}

// Refuses when no spfl row has the key, for example one deleted since the tree was read.
void requireCategory(const Database &db, const QString &key)
{
    if (ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM spfl WHERE keyid = :k"), {{":k", key}}) == 0)
        throw Refusal(QStringLiteral("该分类不存在，请刷新分类"));
}

} // namespace

// Drops the first character and reads the rest as a number. Anything unreadable gives 0, including
// an empty key: "S10" gives 10, "Sx" gives 0.
qint64 categoryKeyNumber(const QString &key)
{
    bool ok = false;
    const qint64 n = key.mid(1).toLongLong(&ok);
    return ok ? n : 0;
}

CategoryForest::CategoryForest(QVector<Category> rows) : m_rows(std::move(rows))
{
    // QHash::insert replaces existing entries, so with a duplicated key the index points at the
    // last row.
    for (int i = 0; i < m_rows.size(); ++i)
        m_index.insert(m_rows[i].key, i);
    QStringList tops;
    for (const Category &c : std::as_const(m_rows)) {
        // A row is top-level when its parent is empty, missing from the rows, or the row itself.
        // Every other row is listed under its parent.
        if (c.parent.isEmpty() || !m_index.contains(c.parent) || c.parent == c.key)
            tops << c.key;
        else
            m_children[c.parent] << c.key;
    }
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        std::sort(it->begin(), it->end(), keyLess);
    std::sort(tops.begin(), tops.end(), keyLess);
    m_roots = tops;
    // Rows caught in a parent loop are reachable from no top-level row: the lowest key of each loop goes to
    // the top level, so the loop's categories are still shown (and can be moved back into place).
    QSet<QString> seen;
    // Depth-first walk from the top level; seen marks every key reachable so far and stops
    // revisits.
    QStringList stack = m_roots;
    while (!stack.isEmpty()) {
        const QString k = stack.takeLast();
        if (seen.contains(k))
            continue;
        seen.insert(k);
        stack << m_children.value(k);
    }
    QStringList rest;
    for (const Category &c : std::as_const(m_rows))
        if (!seen.contains(c.key))
            rest << c.key;
    std::sort(rest.begin(), rest.end(), keyLess);
    // Each unreached key, in key order, is detached from its parent and made a root, and
    // everything it reaches is marked. Later keys of the same loop therefore stay under it. For S5
    // ⇄ S7, S5 becomes a root and S7 remains its child.
    for (const QString &k : std::as_const(rest)) {
        if (seen.contains(k))
            continue;
        const QString parent = m_rows[m_index.value(k)].parent;
        m_children[parent].removeAll(k);
        // Loop roots are appended after the sorted top-level keys, not merged into their order.
        m_roots << k;
        QStringList walk{k};
        while (!walk.isEmpty()) {
            const QString w = walk.takeLast();
            if (seen.contains(w))
                continue;
            seen.insert(w);
            walk << m_children.value(w);
        }
    }
}

const Category *CategoryForest::find(const QString &key) const
{
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : &m_rows[*it];
}

// Depth-first, with each parent before its children. A key already in out is neither listed nor
// descended into again.
void CategoryForest::appendSubtree(const QString &key, QStringList &out) const
{
    out << key;
    for (const QString &child : m_children.value(key))
        if (!out.contains(child))
            appendSubtree(child, out);
}

QStringList CategoryForest::keyList(const QString &key) const
{
    QStringList out;
    // An unknown key gives an empty list, so isWithin is false for any key under an unknown
    // ancestor.
    if (contains(key))
        appendSubtree(key, out);
    return out;
}

bool CategoryForest::isWithin(const QString &key, const QString &ancestor) const { return keyList(ancestor).contains(key); }

QVector<Category> loadCategories(const Database &db)
{
    QVector<Category> rows;
    Query q(db, QStringLiteral("SELECT keyid, parentid, CataName, zk, isjf, jifenbiaozhun, jifenguize FROM spfl"));
    q.exec();
    while (q.next()) {
        Category c;
        c.key = q.value(0).toString();
        c.parent = q.value(1).toString();
        c.name = q.value(2).toString();
        // NULL zk and NULL rule read as 1. A NULL isjf reads as 0 through toInt.
        c.zk = q.value(3).isNull() ? Rate::one() : Rate::fromDb(q.value(3));
        c.isjf = q.value(4).toInt();
        c.standard = Money::fromDb(q.value(5));
        c.rule = q.value(6).isNull() ? 1 : q.value(6).toInt();
        rows << c;
    }
    return rows;
}

CategoryForest loadCategoryForest(const Database &db) { return CategoryForest(loadCategories(db)); }

void validateCategoryInput(const CategoryInput &input)
{
    requireCategoryName(input.name);
    if (!Money::parse(input.standard, 4, false))
        throw Refusal(QStringLiteral("积分金额标准填写不正确！"));
    // A discount that is no number passes here and is stored as 1. Only a number below 0 or above
    // 1, such as 1.2, is refused.
    if (const auto zk = Rate::parse(input.discount.trimmed(), 4, true); zk && (zk->isNegative() || *zk > Rate::one()))
        throw Refusal(QStringLiteral("该类商品折扣必须是0到1之间的数字！"));
}

bool categoryHasProducts(const Database &db, const QString &key)
{
    return ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM sp WHERE spfl = :k"), {{":k", key}}) > 0;
}

QString addCategory(Database &db, const QString &parentKey, const CategoryInput &input, int pointsMode, CategoryStore store)
{
    // NameOnly checks only the name and stores the StoredValues defaults: discount 1, points 1,
    // standard 0, rule 1.
    const StoredValues v = store == CategoryStore::Full ? storedValues(input, pointsMode, true) : [&] {
        requireCategoryName(input.name);
        StoredValues d;
        d.name = input.name.trimmed();
        return d;
    }();
    QString key;
    runInTransaction(db, [&] {
        // An empty parent adds at the top level. Otherwise the parent must still exist and hold no
        // products.
        if (!parentKey.isEmpty()) {
            requireCategory(db, parentKey);
            if (categoryHasProducts(db, parentKey))
                throw Refusal(kLeafRefusal);
        }
        // Keys come from the row-number generator; one already taken (rows written by another program, a
        // generator emptied by hand) is skipped rather than failing the add.
        do
            key = NextRowKey(db, QStringLiteral("S"));
        while (ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM spfl WHERE keyid = :k"), {{":k", key}}) > 0);
        // A top-level category is stored with an empty parentid, which the forest reads as top
        // level.
        exec(db,
             QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName, zk, isjf, jifenbiaozhun, jifenguize) "
                            "VALUES (:k, :p, :n, :zk, :isjf, :std, :rule)"),
             {{":k", key},
              {":p", parentKey},
              {":n", v.name},
              {":zk", v.zk.toDb()},
              {":isjf", v.isjf},
              {":std", v.standard.toDb()},
              {":rule", v.rule}});
        if (store == CategoryStore::Full)
            WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("新增了商品分类：") + v.name);
    });
    return key;
}

void updateCategory(Database &db, const QString &key, const CategoryInput &input, int pointsMode, CategoryStore store)
{
    if (key.isEmpty())
        throw Refusal(QStringLiteral("请选择要修改的分类"));
    // In both modes the name is stored untrimmed, since Full calls storedValues with trimName
    // false.
    if (store == CategoryStore::NameOnly)
        requireCategoryName(input.name);
    StoredValues v;
    if (store == CategoryStore::Full)
        v = storedValues(input, pointsMode, false);
    else
        v.name = input.name;
    runInTransaction(db, [&] {
        requireCategory(db, key);
        if (store == CategoryStore::Full) {
            exec(db,
                 QStringLiteral("UPDATE spfl SET CataName = :n, zk = :zk, isjf = :isjf, jifenbiaozhun = :std, jifenguize = :rule "
                                "WHERE keyid = :k"),
                 {{":n", v.name}, {":zk", v.zk.toDb()}, {":isjf", v.isjf}, {":std", v.standard.toDb()}, {":rule", v.rule}, {":k", key}});
            WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("修改了商品分类：") + v.name);
        } else {
            exec(db, QStringLiteral("UPDATE spfl SET CataName = :n WHERE keyid = :k"), {{":n", v.name}, {":k", key}});
        }
        // Products keep a copy of their category's name; it changes with the category or not at all.
        exec(db, QStringLiteral("UPDATE sp SET leixing = :n WHERE spfl = :k"), {{":n", v.name}, {":k", key}});
    });
}

void deleteCategory(Database &db, const QString &key)
{
    // The permission check comes before any key or database check.
    if (!canDelete())
        throw Refusal(QStringLiteral("您没有对数据进行删除的权限"));
    if (key.isEmpty())
        throw Refusal(kDeleteRefusal);
    runInTransaction(db, [&] {
        requireCategory(db, key);
        // keyid <> :k leaves out a row that is its own parent, which the forest shows at the top
        // level, so such a row can still be deleted.
        if (ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM spfl WHERE parentid = :k AND keyid <> :k"), {{":k", key}}) > 0)
            throw Refusal(kDeleteRefusal);
        if (ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM sp WHERE spfl = :fenleibh"), {{":fenleibh", key}}) > 0)
            throw Refusal(QStringLiteral("该分类下还有产品，如果要删除，请先删除该分类下面的产品！"));
        exec(db, QStringLiteral("DELETE FROM spfl WHERE keyid = :k"), {{":k", key}});
    });
}

void moveCategory(Database &db, const QString &key, const QString &newParentKey)
{
    if (key.isEmpty())
        throw Refusal(QStringLiteral("不能移动全部分类"));
    runInTransaction(db, [&] {
        // The whole tree is read inside the transaction, so the loop check sees the parents as
        // they stand now.
        const CategoryForest forest = loadCategoryForest(db);
        const Category *c = forest.find(key);
        if (!c)
            throw Refusal(QStringLiteral("该分类不存在，请刷新分类"));
        if (!newParentKey.isEmpty()) {
            if (!forest.contains(newParentKey))
                throw Refusal(QStringLiteral("该分类不存在，请刷新分类"));
            // isWithin is true for the key itself and for every category below it. Either one as
            // the new parent would form a loop.
            if (forest.isWithin(newParentKey, key))
                throw Refusal(QStringLiteral("不能把分类移到它自己或它的下级分类下面"));
            if (categoryHasProducts(db, newParentKey))
                throw Refusal(kLeafRefusal);
        }
        // Moving to the current parent writes nothing and logs nothing.
        if (c->parent == newParentKey)
            return;
        exec(db, QStringLiteral("UPDATE spfl SET parentid = :p WHERE keyid = :k"), {{":p", newParentKey}, {":k", key}});
        WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("移动了商品分类：") + c->name);
    });
}

SqlFilter categoryProductFilter(const QStringList &keys)
{
    SqlFilter f;
    // An empty key list gives a condition that matches no product, instead of an empty IN ().
    if (keys.isEmpty()) {
        f.condition = QStringLiteral("1 = 0");
        return f;
    }
    QStringList names;
    for (int i = 0; i < keys.size(); ++i) {
        // Each key is bound under its own name: {S1, S4} gives spfl IN (:cat0, :cat1).
        const QString name = QStringLiteral(":cat%1").arg(i);
        names << name;
        f.params.insert(name, keys[i]);
    }
    f.condition = QStringLiteral("spfl IN (") + names.join(QStringLiteral(", ")) + u')';
    return f;
}

} // namespace hy
