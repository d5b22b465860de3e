#include "support/testdatabase.h"
#include "support/testdata.h"
#include "members/dbfault.h"

#include "core/db.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "platform/sheet/sheetreader.h"
#include "sales/goodsimport.h"

#include <QtTest>

using namespace hy;

namespace {

QVector<ImportField> rawFields()
{
    QVector<ImportField> f;
    for (const QString &n : goodsImportFieldNames())
        f << ImportField{n, n};
    return f;
}

// The captions a shop might have configured for the fields it maps.
QVector<ImportField> shopFields()
{
    QVector<ImportField> f = rawFields();
    f[0].caption = QStringLiteral("商品名称");
    f[4].caption = QStringLiteral("成本价");
    return f;
}

qint64 count(Database &db, const QString &sql, const Params &p = {})
{
    return ScalarInteger(db, sql, p);
}

// Header: name, unit, cost, member price, kind, barcode.
ImportMapping goodsMapping()
{
    return ImportMapping(rawFields(), {"mingcheng", "danwei", "danjia", "hyjia", "splx", "xinghao"});
}

} // namespace

class TestGoodsImport : public QObject {
    Q_OBJECT
private slots:
    void mappingChecks_data()
    {
        QTest::addColumn<QVector<ImportField>>("fields");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("message");
        QTest::newRow("name unmapped, no captions") << rawFields() << QStringList{"", "danwei"} << "mingcheng必须选择";
        QTest::newRow("name unmapped, captions") << shopFields() << QStringList{"单位", "", "danwei"} << "商品名称必须选择";
        QTest::newRow("name twice") << shopFields() << QStringList{"商品名称", "商品名称"} << "不能选择相同的字段";
        QTest::newRow("price twice") << shopFields() << QStringList{"成本价", "商品名称", "成本价"} << "不能选择相同的字段";
        QTest::newRow("several unmapped columns") << shopFields() << QStringList{"", "商品名称", "", ""} << "";
        QTest::newRow("all mapped") << rawFields() << QStringList{"mingcheng", "danjia", "splx"} << "";
    }
    void mappingChecks()
    {
        QFETCH(QVector<ImportField>, fields);
        QFETCH(QStringList, chosen);
        QFETCH(QString, message);
        const ImportMapping mapping(fields, chosen);
        QCOMPARE(checkGoodsMapping(mapping), message);
    }

    void columnOfFieldAndCaptions()
    {
        test::TestDatabase t;
        IniStore &settings = t.module().settings();
        settings.writeString(QStringLiteral("sp"), QStringLiteral("mingcheng"), QStringLiteral("品名"));
        const QVector<ImportField> fields = goodsImportFields(settings);
        QCOMPARE(fields.size(), 11);
        QCOMPARE(fields.at(0).caption, QStringLiteral("品名"));
        QCOMPARE(fields.at(10).caption, QStringLiteral("splx"));
        const ImportMapping mapping(fields, {"", "danjia", "品名"});
        QCOMPARE(mapping.ColumnOfField(QStringLiteral("mingcheng")), 2);
        QCOMPARE(mapping.ColumnOfField(QStringLiteral("danjia")), 1);
        QCOMPARE(mapping.ColumnOfField(QStringLiteral("hyjia")), -1);
    }

    void rowTable_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("texts");   // mingcheng, pinyin, danwei, guige, xinghao, splx
        QTest::addColumn<QStringList>("numbers"); // danjia, hyjia, xsjia, shuliang, xhjifen
        QTest::addColumn<QStringList>("notNumbers");
        QTest::newRow("unmapped pinyin, kind and member price")
            << QStringList{"mingcheng", "danjia", "xsjia"} << QStringList{"长城葡萄酒", "12.5", "30"}
            << QStringList{"长城葡萄酒", "ccptj", "", "", "", "计库存商品"} << QStringList{"12.5", "0", "30", "0", "0"} << QStringList{};
        QTest::newRow("text price is 0 and noted")
            << QStringList{"mingcheng", "danjia", "shuliang"} << QStringList{"毛巾", "abc", "1,234.50"}
            << QStringList{"毛巾", "mj", "", "", "", "计库存商品"} << QStringList{"0", "0", "0", "0", "0"}
            << QStringList{"danjia", "shuliang"};
        QTest::newRow("mapped texts as shown, kind and barcode trimmed")
            << QStringList{"xinghao", "mingcheng", "pinyin", "splx", "guige", "danwei", "xhjifen", "hyjia"}
            << QStringList{" A1 ", "洗剪吹", "XJC", " 服务项目 ", "大", "次", "12", "0.12345"}
            << QStringList{"洗剪吹", "XJC", "次", "大", "A1", "服务项目"} << QStringList{"0", "0.1235", "0", "0", "12"} << QStringList{};
        QTest::newRow("empty kind cell stays empty")
            << QStringList{"mingcheng", "splx"} << QStringList{"毛巾", ""}
            << QStringList{"毛巾", "mj", "", "", "", ""} << QStringList{"0", "0", "0", "0", "0"} << QStringList{};
    }
    void rowTable()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, notNumbers);
        const TableSheet sheet(QVector<QStringList>{chosen, cells});
        const GoodsRow g = goodsRowValues(sheet, 1, ImportMapping(rawFields(), chosen));
        QCOMPARE((QStringList{g.mingcheng, g.pinyin, g.danwei, g.guige, g.xinghao, g.splx}), texts);
        QCOMPARE((QStringList{g.danjia.toString(4), g.hyjia.toString(4), g.xsjia.toString(4), QString::number(g.shuliang),
                              QString::number(g.xhjifen)}),
                 ([&] {
                     QStringList n;
                     for (int i = 0; i < 3; ++i)
                         n << Money::parse(numbers.at(i))->toString(4);
                     return n << numbers.at(3) << numbers.at(4);
                 }()));
        QCOMPARE(g.notNumbers, notNumbers);
    }

    void headerOnlySheetImportsNothing()
    {
        test::TestDatabase t;
        const TableSheet sheet(QVector<QStringList>{{"mingcheng", "danjia"}});
        int lastTotal = -1;
        const ImportReport r = importGoods(t.db(), sheet, ImportMapping(rawFields(), {"mingcheng", "danjia"}), "S1", "洗护",
                                           [&](int, int total) { lastTotal = total; });
        QCOMPARE(r.imported, 0);
        QCOMPARE(lastTotal, 0);
        QVERIFY(r.message(QStringLiteral("商品")).startsWith(QStringLiteral("数据导入成功")));
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM sp")), 0);
    }

    void committedWorkbooksEndToEnd_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << test::testDataPath(QStringLiteral("sales/data/goods.xls"));
        QTest::newRow("xlsx") << test::testDataPath(QStringLiteral("sales/data/goods.xlsx"));
    }
    void committedWorkbooksEndToEnd()
    {
        QFETCH(QString, file);
        test::TestDatabase t;
        Database &db = t.db();
        const auto sheet = SheetReader::open(file);
        const ImportReport r = importGoods(db, *sheet, goodsMapping(), "S7", "酒水");
        QCOMPARE(r.imported, 3);
        // The blank row 3 is listed as skipped; "abc" and the odd kind are noted.
        QCOMPARE(r.skipped, QStringList{"第3行：空行"});
        QVERIFY(r.notes.contains(QStringLiteral("第2行 danjia：\"abc\"")));
        QVERIFY(!r.message(QStringLiteral("商品")).contains(QStringLiteral("商品类型不是")));

        Query q(db, QStringLiteral("SELECT mingcheng, pinyin, danwei, danjia, hyjia, xsjia, splx, xinghao, spfl, leixing, shuliang "
                                   "FROM sp ORDER BY id"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("长城葡萄酒"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("ccptj"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("瓶"));
        QCOMPARE(Money::fromDb(q.value(3)), *Money::parse(u"12.5"));
        QCOMPARE(Money::fromDb(q.value(4)), Money::fromYuan(20));
        QCOMPARE(Money::fromDb(q.value(5)), Money()); // an unmapped non-member price is 0
        QCOMPARE(q.value(6).toString(), QStringLiteral("计库存商品"));
        QCOMPARE(q.value(7).toString(), QStringLiteral("6901234567890"));
        QCOMPARE(q.value(8).toString(), QStringLiteral("S7"));
        QCOMPARE(q.value(9).toString(), QStringLiteral("酒水"));
        QCOMPARE(q.value(10).toDouble(), 0.0);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("洗剪吹"));
        QCOMPARE(Money::fromDb(q.value(3)), Money());
        QCOMPARE(q.value(6).toString(), QStringLiteral("服务项目"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("毛巾"));
        QCOMPARE(Money::fromDb(q.value(4)), *Money::parse(u"5.25"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("计库存商品")); // " 计库存商品 " trimmed
        QVERIFY(!q.next());
    }

    void blankDuplicateAndNamelessRowsSkipped()
    {
        test::TestDatabase t;
        Database &db = t.db();
        exec(db, QStringLiteral("INSERT INTO sp (mingcheng, xinghao, splx) VALUES ('旧货', 'b-1', '计库存商品')"));
        const TableSheet sheet(QVector<QStringList>{{"mingcheng", "xinghao", "splx"},
                                {"甲", "B-1", ""},       // 1: barcode of a stored product, letter case aside
                                {"乙", "C-2", "服务"},   // 2: imported, odd kind noted
                                {"", "", ""},            // 3: blank
                                {"丙", " c-2 ", ""},     // 4: barcode of row 2
                                {"", "D-4", ""},         // 5: no name
                                {"丁", "", "服务项目"}}); // 6: imported
        const ImportReport r = importGoods(db, sheet, ImportMapping(rawFields(), {"mingcheng", "xinghao", "splx"}), "S1", "洗护");
        QCOMPARE(r.imported, 2);
        QCOMPARE(r.skipped, (QStringList{"第1行：条形码\"B-1\"已经存在", "第3行：空行", "第4行：条形码\"c-2\"已经存在",
                                         "第5行：商品名称为必填项"}));
        QVERIFY(r.notes.contains(QStringLiteral("第2行：\"服务\"")));
        QVERIFY(r.notes.contains(QStringLiteral("第1行：\"\"")) == false);
        const QString text = r.message(QStringLiteral("商品"));
        QVERIFY(text.startsWith(QStringLiteral("数据导入成功\n共导入2条商品。")));
        QVERIFY(text.contains(QStringLiteral("第4行：条形码\"c-2\"已经存在")));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), 3);
    }

    void failureOnRowThreeLeavesNoRows()
    {
        test::TestDatabase t;
        Database &db = t.db();
        test::failOnInsertOf(db, QStringLiteral("sp"), QStringLiteral("mingcheng"), QStringLiteral("坏"));
        const TableSheet sheet(QVector<QStringList>{{"mingcheng"}, {"甲"}, {"乙"}, {"坏"}, {"丁"}});
        const ImportMapping mapping(rawFields(), {"mingcheng"});
        try {
            importGoods(db, sheet, mapping, "S1", "洗护");
            QFAIL("the failing row did not stop the import");
        } catch (const ImportFailure &f) {
            QCOMPARE(f.row(), 3);
            QVERIFY(f.message().startsWith(QStringLiteral("数据导入失败，第3行：")));
        }
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '导入商品数据'")), 0);
        // Once the cause is gone, a second run imports every row once.
        test::dropFailOnInsertOf(db, QStringLiteral("sp"));
        QCOMPARE(importGoods(db, sheet, mapping, "S1", "洗护").imported, 4);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), 4);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '导入商品数据' AND leixing = '基本操作'")), 1);
    }
};

QTEST_GUILESS_MAIN(TestGoodsImport)
#include "tst_goodsimport.moc"
