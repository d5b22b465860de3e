/*
 * Qt Test cases for the product rules: saving a new or edited product, refusing bad form input,
 * deleting only when nothing refers to the product, the product search filter, the
 * cost-from-percent helper and the list of units in use. Each database test builds its own
 * test::TestDatabase, seeds two categories and then calls saveProduct, deleteProduct,
 * productSearchFilter or productUnits directly. Success and refusal are told apart by the message
 * of a thrown Refusal, with an empty string meaning no refusal. Results are checked by reading the
 * sp and record tables back with plain SQL.
 */
#include "support/testdatabase.h"
#include "support/quantities.h"

#include "core/db.h"
#include "core/helpers.h"
#include "core/session.h"
#include "sales/productrules.h"
#include "sales/refusal.h"

#include <QtTest>

using namespace hy;

namespace {

// Runs f and returns the message of the Refusal it throws, or an empty string when it returns
// normally; exceptions of any other type pass through to the test, so a database error is not
// mistaken for a refusal.
QString refusalOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Refusal &r) {
        return r.message();
    }
    return {};
}

// Seeds a parent category S1 and its child S2. S2 is a leaf and so valid for a product, while S1
// has a child and is used to check that such a category is refused.
void categories(Database &db)
{
    exec(db, QStringLiteral("INSERT INTO spfl (keyid, parentid, CataName, zk) VALUES ('S1', '', '洗护', 10000), ('S2', 'S1', '洗发', 10000)"));
}

// A valid product form that every test starts from. The kind carries trailing blanks to show they
// are trimmed before storing, and barcode 6901 is the one the duplicate-barcode checks collide
// with.
ProductInput shampoo()
{
    ProductInput in;
    in.name = QStringLiteral("洗发水");
    in.pinyin = QStringLiteral("xfs");
    in.unit = QStringLiteral("瓶");
    in.barcode = QStringLiteral("6901");
    in.cost = QStringLiteral("12.5");
    in.stock = QStringLiteral("10");
    in.price = QStringLiteral("30");
    in.memberPrice = QStringLiteral("0");
    in.kind = QStringLiteral("计库存商品    ");
    in.categoryKey = QStringLiteral("S2");
    return in;
}

// Runs a scalar COUNT query and returns its integer result.
qint64 count(Database &db, const QString &sql, const Params &p = {}) { return ScalarInteger(db, sql, p); }

} // namespace

// Product add, edit, delete and search.
class TestProducts : public QObject {
    Q_OBJECT
private slots:
    void savedValues()
    {
        test::TestDatabase t;
        Database &db = t.db();
        categories(db);
        ProductInput in = shampoo();
        in.noDiscount = true;
        in.isjf = 0;
        in.baseCommission = QStringLiteral("2.5");
        // Id 0 asks for a new product; the returned id is the new sp row, used below to edit the
        // same row.
        const qint64 id = saveProduct(db, 0, in);
        Query q(db, QStringLiteral("SELECT splx, hyjia, xsjia, danjia, shuliang, isjf, notzk, leixing, spfl, jztc FROM sp WHERE id = :id"),
                {{":id", id}});
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("计库存商品"));
        QCOMPARE(Money::fromDb(q.value(1)), Money::fromYuan(30)); // member price 0 takes the non-member price
        QCOMPARE(Money::fromDb(q.value(2)), Money::fromYuan(30));
        QCOMPARE(Money::fromDb(q.value(3)), *Money::parse(u"12.5"));
        QCOMPARE(Quantity::fromDb(q.value(4)), test::q(10));
        // isjf was set to 0 and is stored as given.
        QCOMPARE(q.value(5).toInt(), 0);
        // noDiscount true is stored as 1 in notzk.
        QCOMPARE(q.value(6).toInt(), 1);
        // leixing holds the name of category S2, looked up from spfl, while spfl holds its key.
        QCOMPARE(q.value(7).toString(), QStringLiteral("洗发"));
        QCOMPARE(q.value(8).toString(), QStringLiteral("S2"));
        QCOMPARE(Money::fromDb(q.value(9)), *Money::parse(u"2.5"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '新增了商品信息：洗发水'")), 1);

        // A service never holds stock; an edit writes its own log row.
        in.kind = QStringLiteral("服务项目");
        in.memberPrice = QStringLiteral("25");
        saveProduct(db, id, in);
        // The form still says stock 10, but a service kind stores zero stock.
        QCOMPARE(test::stockOf(db, id), Quantity());
        QCOMPARE(Money::fromDb(ScalarInteger(db, QStringLiteral("SELECT hyjia FROM sp WHERE id = :id"), {{":id", id}})), Money::fromYuan(25));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '修改了商品信息：洗发水'")), 1);
        // Passing the id updates the row in place rather than adding a second one.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), 1);
    }

    void badInputRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Shared tail of every number-format message; each row prefixes it with the field's own
        // label.
        const QString bad = QStringLiteral("填写不正确，请填写不小于0的数字（最多四位小数）");
        QTest::newRow("no name") << "name"
                                 << ""
                                 << "商品名称为必填项";
        QTest::newRow("blank name") << "name"
                                    << "   "
                                    << "商品名称为必填项";
        QTest::newRow("no category") << "category"
                                     << ""
                                     << "商品类型为必填项";
        QTest::newRow("price with letters") << "price"
                                            << "30元"
                                            << "非会员价" + bad;
        QTest::newRow("price with five decimals") << "price"
                                                  << "1.23456"
                                                  << "非会员价" + bad;
        QTest::newRow("negative price") << "price"
                                        << "-1"
                                        << "非会员价" + bad;
        QTest::newRow("member price with letters") << "memberPrice"
                                                   << "abc"
                                                   << "会员价格" + bad;
        QTest::newRow("cost with two points") << "cost"
                                              << "1.2.3"
                                              << "成本价" + bad;
        QTest::newRow("stock with letters") << "stock"
                                            << "十"
                                            << "库存数量" + bad;
        // A negative stock has its own message, not the number-format one, so the sign check is
        // separate from the format check.
        QTest::newRow("negative stock") << "stock"
                                        << "-3"
                                        << "库存数量不能为负数";
        QTest::newRow("points needed in exponent form") << "pointsNeeded"
                                                        << "1e3"
                                                        << "所需积分" + bad;
        QTest::newRow("negative commission") << "baseCommission"
                                             << "-2"
                                             << "基准提成金额" + bad;
        QTest::newRow("unknown kind") << "kind"
                                      << "服务"
                                      << "请选择商品类型：计库存商品或服务项目";
        QTest::newRow("category with sub-categories") << "category"
                                                      << "S1"
                                                      << "不能选择\"全部分类\"或者有下层的分类，请选择其中的一类";
        QTest::newRow("missing category") << "category"
                                          << "S77"
                                          << "该分类不存在，请刷新分类";
        // The blanks around the typed barcode are trimmed, so it collides with the stored 6901.
        QTest::newRow("duplicate barcode") << "barcode"
                                           << " 6901 "
                                           << "该条形码已经存在，不能重复添加";
        // The second product stored in the test has barcode AB12, so the comparison ignores case.
        QTest::newRow("duplicate barcode other case") << "barcode"
                                                      << "ab12"
                                                      << "该条形码已经存在，不能重复添加";
        // The column widths, with the form's own message instead of the database's error.
        QTest::newRow("name of 51 characters") << "name" << QString(51, u'洗') << "商品名称不能超过50个字符";
        QTest::newRow("barcode of 51 characters") << "barcode" << QString(51, u'9') << "条形码不能超过50个字符";
        // A NUL character is refused with the form's message before anything reaches the database.
        QTest::newRow("NUL in the name") << "name" << QStringLiteral("洗") + QChar(0) << "商品名称不能包含控制字符";
    }
    void badInputRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        test::TestDatabase t;
        Database &db = t.db();
        categories(db);
        ProductInput first = shampoo();
        // Two products already exist, with barcodes 6901 and AB12, so the duplicate rows have
        // something to collide with.
        saveProduct(db, 0, first);
        first.barcode = QStringLiteral("AB12");
        first.name = QStringLiteral("护发素");
        saveProduct(db, 0, first);
        ProductInput in = shampoo();
        // A fresh barcode, so only the field a row overwrites can cause the refusal.
        in.barcode = QStringLiteral("777");
        // Maps each data row's field name to the member it overwrites; every field name in the
        // data table must be one of these keys.
        QHash<QString, QString *> fields{{"name", &in.name},
                                         {"category", &in.categoryKey},
                                         {"price", &in.price},
                                         {"memberPrice", &in.memberPrice},
                                         {"cost", &in.cost},
                                         {"stock", &in.stock},
                                         {"pointsNeeded", &in.pointsNeeded},
                                         {"baseCommission", &in.baseCommission},
                                         {"kind", &in.kind},
                                         {"barcode", &in.barcode}};
        *fields.value(field) = value;
        QCOMPARE(refusalOf([&] { saveProduct(db, 0, in); }), message);
        // A refused save writes nothing: the two seeded products remain the only rows.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), 2);
    }

    void editKeepsOwnBarcodeAndNegativeStock()
    {
        test::TestDatabase t;
        Database &db = t.db();
        categories(db);
        const qint64 id = saveProduct(db, 0, shampoo());
        // Stock is pushed below zero directly in the table, as a sale past zero would leave it.
        exec(db, QStringLiteral("UPDATE sp SET shuliang = :q WHERE id = :id"), {{":q", test::q(-2).toDb()}, {":id", id}}); // sold below zero
        ProductInput in = shampoo();
        in.stock = QStringLiteral("-2");
        in.name = QStringLiteral("洗发露");
        // Accepted because the edit keeps the row's own barcode and repeats the stored stock of
        // -2; a duplicate check that counted the row itself, or a flat ban on negative stock,
        // would refuse it.
        saveProduct(db, id, in); // its own barcode, its own stock figure
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT mingcheng FROM sp WHERE id = :id"), {{":id", id}}), QStringLiteral("洗发露"));
        in.stock = QStringLiteral("-5");
        // A new negative figure that differs from the stored one is still refused.
        QCOMPARE(refusalOf([&] { saveProduct(db, id, in); }), QStringLiteral("库存数量不能为负数"));
        // Empty numbers count as 0.
        in.stock = QString();
        in.cost = QString();
        saveProduct(db, id, in);
        // An empty stock field is saved as zero stock.
        QCOMPARE(test::stockOf(db, id), Quantity());
    }

    void deleteChecks_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("usedIn");
        QTest::addColumn<QString>("message");
        // Role 1 may not delete, and the refusal comes before any check of the other tables.
        QTest::newRow("may not delete") << "1" << QStringList() << "您没有对数据进行删除的权限";
        QTest::newRow("gift redemption") << "a" << QStringList{"dhsp"} << "在兑换商品中存在该商品的记录，不能删除";
        // The product is in both the sales and redemption tables, and the redemption message is
        // the one returned, so that check runs first.
        QTest::newRow("gift before sale") << "a" << QStringList{"xsc", "dhsp"} << "在兑换商品中存在该商品的记录，不能删除";
        QTest::newRow("sale") << "0" << QStringList{"xsc"} << "在商品销售中存在记录，不能删除";
        QTest::newRow("counted goods") << "a" << QStringList{"chongsp"} << "在会员计次消费中，存在该商品，不能删除";
        QTest::newRow("open ticket") << "a" << QStringList{"tempxsc"} << "营业前台未结账的消费中存在该商品，不能删除";
        // Purchase rows do not block a delete.
        QTest::newRow("purchases only") << "a" << QStringList{"jh"} << "";
        QTest::newRow("unused") << "0" << QStringList() << "";
    }
    void deleteChecks()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, usedIn);
        QFETCH(QString, message);
        test::TestDatabase t;
        Database &db = t.db();
        categories(db);
        const qint64 id = saveProduct(db, 0, shampoo());
        // Adds one reference to the product in each listed table; only spbianhao is filled.
        for (const QString &table : usedIn)
            exec(db, QStringLiteral("INSERT INTO %1 (spbianhao) VALUES (:id)").arg(table), {{":id", id}});
        // Copies the signed-in operator and changes only the role, so the rights and the rest of
        // the session stay as the test database set them.
        Tlog op = *CurrentOperator();
        op.Role = role;
        setCurrentOperator(op);
        QCOMPARE(refusalOf([&] { deleteProduct(db, id); }), message);
        // An empty expected message means the delete went through: the row is gone and one delete
        // log row is written.
        const bool deleted = message.isEmpty();
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), deleted ? 0 : 1);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '删除了商品信息：洗发水'")), deleted ? 1 : 0);
    }

    void searchMatchesNamePinyinBarcodeLiterally()
    {
        test::TestDatabase t;
        Database &db = t.db();
        categories(db);
        ProductInput in = shampoo();
        saveProduct(db, 0, in);
        in.name = QStringLiteral("100%纯棉毛巾");
        in.pinyin = QStringLiteral("CMMJ");
        in.barcode = QStringLiteral("A_77");
        // The second product's percent sign and underscore are used below to show they match
        // literally.
        saveProduct(db, 0, in);
        in.name = QStringLiteral("1000纯棉毛巾");
        in.pinyin = QString();
        in.barcode = QStringLiteral("AB77");
        // A name that a wildcard "0%" would also match, and a barcode AB77 that a wildcard "a_7"
        // would also match.
        saveProduct(db, 0, in);
        auto found = [&](const QString &typed) {
            const SqlFilter f = productSearchFilter(db, typed);
            Query q(db,
                    QStringLiteral("SELECT mingcheng FROM sp") + (f.isEmpty() ? QString() : QStringLiteral(" WHERE ") + f.condition)
                        + QStringLiteral(" ORDER BY id"),
                    f.params);
            q.exec();
            QStringList names;
            while (q.next())
                names << q.value(0).toString();
            return names;
        };
        QCOMPARE(found(QStringLiteral("发水")), QStringList{"洗发水"});
        QCOMPARE(found(QStringLiteral("xf")), QStringList{"洗发水"});
        // Pinyin is matched without regard to case: lowercase cmmj finds CMMJ.
        QCOMPARE(found(QStringLiteral("cmmj")), QStringList{"100%纯棉毛巾"});
        // Only the product whose name has a real percent sign is found; 1000纯棉毛巾 is not.
        QCOMPARE(found(QStringLiteral("0%")), QStringList{"100%纯棉毛巾"});
        // The underscore matches only itself, so AB77 is left out while A_77 is found
        // case-insensitively.
        QCOMPARE(found(QStringLiteral("a_7")), QStringList{"100%纯棉毛巾"});
        // Blanks around the typed text are trimmed before matching the barcode.
        QCOMPARE(found(QStringLiteral(" 6901 ")), QStringList{"洗发水"});
        QCOMPARE(found(QString()).size(), 3);
    }

    void costCalculator()
    {
        // Cost is the price times the percent over 100: 10 at 60 gives 6.
        QCOMPARE(costFromPercent(QStringLiteral("10"), QStringLiteral("60")), std::optional<Money>(Money::fromYuan(6)));
        // 9.99 at 50 gives 4.995, kept to three decimals rather than rounded to cents.
        QCOMPARE(costFromPercent(QStringLiteral("9.99"), QStringLiteral("50")), std::optional<Money>(*Money::parse(u"4.995")));
        // A percent of 1000 and a non-numeric percent both yield no value.
        QVERIFY(!costFromPercent(QStringLiteral("10"), QStringLiteral("1000")));
        QVERIFY(!costFromPercent(QStringLiteral("10"), QStringLiteral("abc")));
    }

    void unitsInUse()
    {
        test::TestDatabase t;
        Database &db = t.db();
        categories(db);
        ProductInput in = shampoo();
        saveProduct(db, 0, in);
        // The barcode is cleared so that the two 盒 products do not collide with each other as
        // duplicates.
        in.barcode.clear();
        in.unit = QStringLiteral("盒");
        saveProduct(db, 0, in);
        saveProduct(db, 0, in);
        QStringList units = productUnits(db);
        // Sorted here because the order of productUnits is not what is tested.
        units.sort();
        // Three products but two units: each unit is listed once.
        QCOMPARE(units, (QStringList{"瓶", "盒"}));
    }
};

QTEST_MAIN(TestProducts)
#include "tst_products.moc"
