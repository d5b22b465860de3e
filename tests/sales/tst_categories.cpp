/*
 * Tests the product category tree kept in spfl. This covers loading it into a CategoryForest,
 * selecting the products of a subtree, and adding, renaming, deleting and moving categories. The
 * fixture has a parent given as an empty string, a NULL parent, a parent key that does not exist
 * and a two-category loop, so loading must cope with each kind of bad or missing parent.
 * Operations that refuse throw Refusal, and refusalOf turns that into its message text. A database
 * failure surfaces as DbError, and the tests then check that nothing was kept.
 */
#include "core/rate.h"
#include "support/testdatabase.h"

#include "core/db.h"
#include "core/session.h"
#include "core/helpers.h"
#include "sales/category.h"
#include "sales/refusal.h"

#include <QtTest>

using namespace hy;

namespace {

// Every fixture row gets zk 10000, which reads back as a rate of 1.0 (0.9 is stored as 9000), with
// points enabled, a standard of 0 and rule 1.
void addRow(Database &db, const QString &key, const QVariant &parent, const QString &name)
{
    exec(db, QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName, zk, isjf, jifenbiaozhun, jifenguize) VALUES (:k, :p, :n, 10000, 1, 0, 1)"),
         {{":k", key}, {":p", parent}, {":n", name}});
}

// Writes the category key into both spfl and leixing; renameCarriesToProducts shows that a rename
// replaces leixing with the new name.
void addProduct(Database &db, const QString &name, const QString &category)
{
    exec(db, QStringLiteral("INSERT INTO sp (mingcheng, splx, spfl, leixing) VALUES (:n, '计库存商品', :k, :c)"),
         {{":n", name}, {":k", category}, {":c", category}});
}

qint64 count(Database &db, const QString &sql, const Params &p = {}) { return ScalarInteger(db, sql, p); }

// Returns an empty string when f throws nothing; exceptions other than Refusal pass through to the
// test.
QString refusalOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Refusal &r) {
        return r.message();
    }
    return {};
}

// S1 (empty parent) › S2, S9 › S4, S10; S3 (NULL parent); S20 whose parent is gone; S30 ↔ S31 in a loop.
void fixture(Database &db)
{
    addRow(db, QStringLiteral("S1"), QString(""), QStringLiteral("美发"));
    // A null QVariant of string type binds as SQL NULL, unlike the empty string given to S1.
    addRow(db, QStringLiteral("S3"), QVariant(QMetaType::fromType<QString>()), QStringLiteral("美容"));
    // S10 is inserted before S2 and S9, so the expected child order S2, S9, S10 matches neither
    // insertion order nor plain text order.
    addRow(db, QStringLiteral("S10"), QStringLiteral("S1"), QStringLiteral("烫发"));
    addRow(db, QStringLiteral("S2"), QStringLiteral("S1"), QStringLiteral("剪发"));
    addRow(db, QStringLiteral("S9"), QStringLiteral("S1"), QStringLiteral("染发"));
    addRow(db, QStringLiteral("S4"), QStringLiteral("S9"), QStringLiteral("焗油"));
    // S99 never exists, so S20 must still show up, as a root.
    addRow(db, QStringLiteral("S20"), QStringLiteral("S99"), QStringLiteral("旧分类"));
    // S30 and S31 are each other's parent. Loading breaks the loop with S30 as a root and S31 as
    // its child.
    addRow(db, QStringLiteral("S30"), QStringLiteral("S31"), QStringLiteral("环甲"));
    addRow(db, QStringLiteral("S31"), QStringLiteral("S30"), QStringLiteral("环乙"));
}

} // namespace

// The category tree and its operations.
class TestCategories : public QObject {
    Q_OBJECT
private slots:
    // Roots include the empty-parent, NULL-parent, orphaned and looped categories. keyList walks
    // depth first, so S4 comes right after its parent S9 and before S10. isWithin(a, b) asks
    // whether a lies in b's subtree.
    void treeShapeAndOrder()
    {
        test::TestDatabase t;
        fixture(t.db());
        const CategoryForest f = loadCategoryForest(t.db());
        QCOMPARE(f.roots(), (QStringList{"S1", "S3", "S20", "S30"}));
        QCOMPARE(f.children("S1"), (QStringList{"S2", "S9", "S10"}));
        QCOMPARE(f.children("S30"), QStringList{"S31"});
        QCOMPARE(f.keyList("S1"), (QStringList{"S1", "S2", "S9", "S4", "S10"}));
        QCOMPARE(f.keyList("S4"), QStringList{"S4"});
        QVERIFY(f.isWithin("S4", "S1"));
        QVERIFY(!f.isWithin("S1", "S4"));
    }

    // The filter built from S1's key list takes the products of S4 and S2, which lie under S1, and
    // leaves out the S3 product.
    void productsOfASubtree()
    {
        test::TestDatabase t;
        Database &db = t.db();
        fixture(db);
        addProduct(db, QStringLiteral("焗油膏"), QStringLiteral("S4"));
        addProduct(db, QStringLiteral("剪刀"), QStringLiteral("S2"));
        addProduct(db, QStringLiteral("面膜"), QStringLiteral("S3"));
        const SqlFilter f = categoryProductFilter(loadCategoryForest(db).keyList(QStringLiteral("S1")));
        Query q(db, QStringLiteral("SELECT mingcheng FROM sp WHERE ") + f.condition + QStringLiteral(" ORDER BY id"), f.params);
        q.exec();
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        QCOMPARE(names, (QStringList{"焗油膏", "剪刀"}));
    }

    // In points mode 0 the typed standard of 50 and rule 2 are replaced by 0 and 1; in mode 1 the
    // 50 is stored as 500000 with rule 2. A discount is trimmed before parsing, and one that is
    // empty or not a number is stored as 1.0.
    void addStoresByPointsMode_data()
    {
        QTest::addColumn<int>("pointsMode");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<double>("zk");
        QTest::addColumn<qlonglong>("standard");
        QTest::addColumn<int>("rule");
        QTest::newRow("card kind mode ignores points") << 0 << "" << 1.0 << 0LL << 1;
        QTest::newRow("discount typed") << 0 << " 0.8 " << 0.8 << 0LL << 1;
        QTest::newRow("discount not a number means none") << 0 << "八折" << 1.0 << 0LL << 1;
        QTest::newRow("category mode keeps points") << 1 << "1" << 1.0 << 500000LL << 2;
    }
    void addStoresByPointsMode()
    {
        QFETCH(int, pointsMode);
        QFETCH(QString, discount);
        QFETCH(double, zk);
        QFETCH(qlonglong, standard);
        QFETCH(int, rule);
        test::TestDatabase t;
        Database &db = t.db();
        // The name is trimmed to its text, and an empty parent key is stored as an empty parentid.
        const QString key = addCategory(db, QString(), CategoryInput{QStringLiteral(" 护发 "), discount, QStringLiteral("50"), 2, true}, pointsMode,
                                        CategoryStore::Full);
        QVERIFY(key.startsWith(u'S'));
        Query q(db, QStringLiteral("SELECT parentid, CataName, zk, isjf, jifenbiaozhun, jifenguize FROM spfl WHERE keyid = :k"), {{":k", key}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString());
        QCOMPARE(q.value(1).toString(), QStringLiteral("护发"));
        QCOMPARE(Rate::fromDb(q.value(2)).toDouble(), zk);
        QCOMPARE(q.value(3).toInt(), 1);
        QCOMPARE(q.value(4).toLongLong(), standard);
        QCOMPARE(q.value(5).toInt(), rule);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = :c AND leixing = '基本操作'"),
                       {{":c", QStringLiteral("新增了商品分类：护发")}}),
                 1);
    }

    // Each row breaks one rule: a blank name, a standard that is not a whole non-negative number,
    // or a discount outside 0 to 1.
    void badInputRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("standard");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank name") << "  "
                                    << "1"
                                    << "100"
                                    << "分类名称不能为空！";
        QTest::newRow("standard with letters") << "护发"
                                               << "1"
                                               << "10a"
                                               << "积分金额标准填写不正确！";
        QTest::newRow("negative standard") << "护发"
                                           << "1"
                                           << "-5"
                                           << "积分金额标准填写不正确！";
        QTest::newRow("discount above 1") << "护发"
                                          << "8"
                                          << "100"
                                          << "该类商品折扣必须是0到1之间的数字！";
        QTest::newRow("negative discount") << "护发"
                                           << "-0.2"
                                           << "100"
                                           << "该类商品折扣必须是0到1之间的数字！";
    }
    void badInputRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, discount);
        QFETCH(QString, standard);
        QFETCH(QString, message);
        test::TestDatabase t;
        Database &db = t.db();
        fixture(db);
        const CategoryInput in{name, discount, standard, 1, true};
        // Add and update refuse the same input with the same message; the table keeps all 9
        // fixture rows, and S2 keeps its name.
        QCOMPARE(refusalOf([&] { addCategory(db, QStringLiteral("S2"), in, 1, CategoryStore::Full); }), message);
        QCOMPARE(refusalOf([&] { updateCategory(db, QStringLiteral("S2"), in, 1, CategoryStore::Full); }), message);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM spfl")), 9);
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT CataName FROM spfl WHERE keyid = 'S2'")), QStringLiteral("剪发"));
    }

    // A category holding products cannot take sub-categories. S10 is a leaf too, but it holds no
    // products, so adding under it works.
    void addUnderCategoryWithProductsRefused()
    {
        test::TestDatabase t;
        Database &db = t.db();
        fixture(db);
        addProduct(db, QStringLiteral("剪刀"), QStringLiteral("S2"));
        QCOMPARE(refusalOf([&] { addCategory(db, QStringLiteral("S2"), CategoryInput{QStringLiteral("男士")}, 0, CategoryStore::Full); }),
                 QStringLiteral("不能在叶子节点添加分类"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM spfl")), 9);
        // An empty category takes sub-categories.
        const QString key = addCategory(db, QStringLiteral("S10"), CategoryInput{QStringLiteral("离子烫")}, 0, CategoryStore::Full);
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT parentid FROM spfl WHERE keyid = :k"), {{":k", key}}), QStringLiteral("S10"));
    }

    // NameOnly stores only the name: the given 0.5 and x are ignored in favour of the defaults,
    // and no log row is written.
    void pickerStoresNameWithDefaults()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const QString key =
            addCategory(db, QString(), CategoryInput{QStringLiteral("饮料"), QStringLiteral("0.5"), QStringLiteral("x")}, 1, CategoryStore::NameOnly);
        Query q(db, QStringLiteral("SELECT zk, isjf, jifenbiaozhun, jifenguize FROM spfl WHERE keyid = :k"), {{":k", key}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(Rate::fromDb(q.value(0)).toDouble(), 1.0);
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toLongLong(), 0LL);
        QCOMPARE(q.value(3).toInt(), 1);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content LIKE '%饮料%'")), 0);
    }

    // A full update renames S2 and sets its discount, and only products in S2 get the new name in
    // leixing; the S4 product keeps the key it was given.
    void renameCarriesToProducts()
    {
        test::TestDatabase t;
        Database &db = t.db();
        fixture(db);
        addProduct(db, QStringLiteral("剪刀"), QStringLiteral("S2"));
        addProduct(db, QStringLiteral("焗油膏"), QStringLiteral("S4"));
        updateCategory(db, QStringLiteral("S2"), CategoryInput{QStringLiteral("造型"), QStringLiteral("0.9"), QStringLiteral("100"), 0, true}, 0,
                       CategoryStore::Full);
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT leixing FROM sp WHERE mingcheng = '剪刀'")), QStringLiteral("造型"));
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT leixing FROM sp WHERE mingcheng = '焗油膏'")), QStringLiteral("S4"));
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT zk FROM spfl WHERE keyid = 'S2'")), 9000); // 0.9
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '修改了商品分类：造型'")), 1);
        // The picker renames only.
        updateCategory(db, QStringLiteral("S2"), CategoryInput{QStringLiteral("造型设计"), QStringLiteral("1")}, 0, CategoryStore::NameOnly);
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT zk FROM spfl WHERE keyid = 'S2'")), 9000); // 0.9
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT leixing FROM sp WHERE mingcheng = '剪刀'")), QStringLiteral("造型设计"));
    }

    void renameIsAllOrNothing()
    {
        test::TestDatabase t;
        Database &db = t.db();
        fixture(db);
        addProduct(db, QStringLiteral("剪刀"), QStringLiteral("S2"));
        // A trigger makes every update of sp.leixing fail. SQLite raises the error inside the
        // trigger, while PostgreSQL needs a separate plpgsql function for it.
        if (t.backend() == Backend::Sqlite) {
            exec(db, QStringLiteral("CREATE TRIGGER no_leixing BEFORE UPDATE OF leixing ON sp BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        } else {
            exec(db, QStringLiteral("CREATE FUNCTION no_leixing() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
            exec(db, QStringLiteral("CREATE TRIGGER no_leixing BEFORE UPDATE OF leixing ON sp FOR EACH ROW EXECUTE FUNCTION no_leixing()"));
        }
        // The product update fails, and the category name and log stay unchanged, so the rename,
        // the product update and the log entry are rolled back together.
        QVERIFY_THROWS_EXCEPTION(DbError, updateCategory(db, QStringLiteral("S2"), CategoryInput{QStringLiteral("造型")}, 0, CategoryStore::Full));
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT CataName FROM spfl WHERE keyid = 'S2'")), QStringLiteral("剪发"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content LIKE '修改了商品分类%'")), 0);
    }

    // The empty root key, S1 and S9 are refused for having children; S9 is refused even though
    // only its child S4 holds products. S2 has no children but holds a product, so it gets the
    // products message.
    void deleteChecks()
    {
        test::TestDatabase t;
        Database &db = t.db();
        fixture(db);
        addProduct(db, QStringLiteral("焗油膏"), QStringLiteral("S4"));
        addProduct(db, QStringLiteral("剪刀"), QStringLiteral("S2"));
        const QString children = QStringLiteral("根或者有子类的不能删除");
        QCOMPARE(refusalOf([&] { deleteCategory(db, QString()); }), children);
        QCOMPARE(refusalOf([&] { deleteCategory(db, QStringLiteral("S1")); }), children);
        QCOMPARE(refusalOf([&] { deleteCategory(db, QStringLiteral("S9")); }), children); // only its child holds products
        QCOMPARE(refusalOf([&] { deleteCategory(db, QStringLiteral("S2")); }),
                 QStringLiteral("该分类下还有产品，如果要删除，请先删除该分类下面的产品！"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM spfl")), 9);
        // Deleting needs the delete role.
        Tlog op = *CurrentOperator();
        op.Role = QStringLiteral("1");
        setCurrentOperator(op);
        QCOMPARE(refusalOf([&] { deleteCategory(db, QStringLiteral("S10")); }), QStringLiteral("您没有对数据进行删除的权限"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM spfl")), 9);
        op.Role = QStringLiteral("0");
        setCurrentOperator(op);
        deleteCategory(db, QStringLiteral("S10"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM spfl WHERE keyid = 'S10'")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content LIKE '%烫发%'")), 0);
    }

    // Moving a category onto itself or into its own subtree is refused, and so is moving it under
    // a category that holds products. S1's parent stays empty after these refusals.
    void moveRefusesLoops()
    {
        test::TestDatabase t;
        Database &db = t.db();
        fixture(db);
        addProduct(db, QStringLiteral("剪刀"), QStringLiteral("S2"));
        const QString loop = QStringLiteral("不能把分类移到它自己或它的下级分类下面");
        QCOMPARE(refusalOf([&] { moveCategory(db, QStringLiteral("S1"), QStringLiteral("S1")); }), loop);
        QCOMPARE(refusalOf([&] { moveCategory(db, QStringLiteral("S1"), QStringLiteral("S4")); }), loop);
        QCOMPARE(refusalOf([&] { moveCategory(db, QStringLiteral("S9"), QStringLiteral("S2")); }), QStringLiteral("不能在叶子节点添加分类"));
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT parentid FROM spfl WHERE keyid = 'S1'")), QString());
        // S9 takes its child S4 along under S3. Moving it to an empty key makes it a root again,
        // and each of the two successful moves writes one log row.
        moveCategory(db, QStringLiteral("S9"), QStringLiteral("S3"));
        QCOMPARE(loadCategoryForest(db).keyList(QStringLiteral("S3")), (QStringList{"S3", "S9", "S4"}));
        moveCategory(db, QStringLiteral("S9"), QString());
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT parentid FROM spfl WHERE keyid = 'S9'")), QString());
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '移动了商品分类：染发'")), 2);
        // A category caught in a loop of old data can be moved back into place.
        moveCategory(db, QStringLiteral("S31"), QString());
        const CategoryForest f = loadCategoryForest(db);
        QVERIFY(f.roots().contains(QStringLiteral("S31")));
        QCOMPARE(f.keyList(QStringLiteral("S31")), (QStringList{"S31", "S30"}));
    }
};

QTEST_MAIN(TestCategories)
#include "tst_categories.moc"
