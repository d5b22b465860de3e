/*
 * Checks goods import from a spreadsheet into sp. It covers choosing which sheet column feeds
 * which goods field, validating that mapping and the header row, turning one sheet row into a
 * GoodsRow, parsing money cells, and a whole importGoods run. ImportMapping pairs the field list
 * with the caption chosen for each sheet column. importGoods reads every data row through it,
 * storing good rows and collecting skipped rows and notes in an ImportReport. Sheets are built in
 * memory with TableSheet, except in the end-to-end case, which opens committed workbooks through
 * SheetReader.
 */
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

// Each import field is captioned with its own name, so mappings in these tests choose columns by
// raw field name.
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
    // Starts from the raw fields and renames two captions, so messages and mappings must use those
    // captions instead.
    QVector<ImportField> f = rawFields();
    f[0].caption = QStringLiteral("商品名称");
    f[4].caption = QStringLiteral("成本价");
    return f;
}

qint64 count(Database &db, const QString &sql, const Params &p = {}) { return ScalarInteger(db, sql, p); }

// Header: name, unit, cost, member price, kind, barcode.
ImportMapping goodsMapping() { return ImportMapping(rawFields(), {"mingcheng", "danwei", "danjia", "hyjia", "splx", "xinghao"}); }

} // namespace

class TestGoodsImport : public QObject {
    Q_OBJECT
private slots:
    void mappingChecks_data()
    {
        QTest::addColumn<QVector<ImportField>>("fields");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("message");
        // A missing name is reported by its caption, which is the raw name when no caption was
        // set. Blank choices in several columns do not count as duplicates; only a caption chosen
        // twice does.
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
        // An empty message means the mapping is accepted.
        const ImportMapping mapping(fields, chosen);
        QCOMPARE(checkGoodsMapping(mapping), message);
    }

    void columnOfFieldAndCaptions()
    {
        test::TestDatabase t;
        IniStore &settings = t.module().settings();
        // A string stored under section sp and the field's name replaces that field's default
        // caption.
        settings.writeString(QStringLiteral("sp"), QStringLiteral("mingcheng"), QStringLiteral("品名"));
        const QVector<ImportField> fields = goodsImportFields(settings);
        QCOMPARE(fields.size(), 11);
        QCOMPARE(fields.at(0).caption, QStringLiteral("品名"));
        // The others as the product list shows them.
        QCOMPARE(fields.at(10).caption, QStringLiteral("商品类型"));
        QCOMPARE(fields.at(6).caption, QStringLiteral("简拼"));
        // ColumnOfField returns the 0-based sheet column whose chosen caption belongs to the
        // field: 品名 is in column 2, 成本价 in column 1, and hyjia gets -1 because no column chose it.
        const ImportMapping mapping(fields, {"", "成本价", "品名"});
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
        // The chosen list doubles as the header row, so row 1 is the only data row. An unmapped
        // pinyin is derived from the name and an unmapped kind gets a default, while a mapped but
        // empty kind stays empty.
        QTest::newRow("unmapped pinyin, kind and member price")
            << QStringList{"mingcheng", "danjia", "xsjia"} << QStringList{"长城葡萄酒", "12.5", "30"}
            << QStringList{"长城葡萄酒", "ccptj", "", "", "", "计库存商品"} << QStringList{"12.5", "0", "30", "0", "0"} << QStringList{};
        // Text in a number cell becomes 0 and its field is listed in notNumbers. 1,234.50 reads as
        // 1234.5, but the misplaced group in 1,23 does not read; blank cells give 0 without a
        // note.
        QTest::newRow("text price is 0 and noted, grouped digits read")
            << QStringList{"mingcheng", "danjia", "hyjia", "xsjia"} << QStringList{"毛巾", "abc", "1,234.50", "1,23"}
            << QStringList{"毛巾", "mj", "", "", "", "计库存商品"} << QStringList{"0", "1234.5", "0", "0", "0"} << QStringList{"danjia", "xsjia"};
        QTest::newRow("blank number cells are 0 without a note")
            << QStringList{"mingcheng", "danjia", "xhjifen"} << QStringList{"毛巾", " ", ""} << QStringList{"毛巾", "mj", "", "", "", "计库存商品"}
            << QStringList{"0", "0", "0", "0", "0"} << QStringList{};
        // hyjia 0.12345 keeps four decimals, 0.1235; xinghao and splx lose their surrounding
        // spaces.
        QTest::newRow("mapped texts as shown, kind and barcode trimmed")
            << QStringList{"xinghao", "mingcheng", "pinyin", "splx", "guige", "danwei", "xhjifen", "hyjia"}
            << QStringList{" A1 ", "洗剪吹", "XJC", " 服务项目 ", "大", "次", "12", "0.12345"}
            << QStringList{"洗剪吹", "XJC", "次", "大", "A1", "服务项目"} << QStringList{"0", "0.1235", "0", "0", "12"} << QStringList{};
        QTest::newRow("empty kind cell stays empty")
            << QStringList{"mingcheng", "splx"} << QStringList{"毛巾", ""} << QStringList{"毛巾", "mj", "", "", "", ""}
            << QStringList{"0", "0", "0", "0", "0"} << QStringList{};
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
        // Expected money values go through Money::parse and four-decimal text so both sides print
        // alike; shuliang and xhjifen are compared as their plain text.
        QCOMPARE((QStringList{g.danjia.toString(4), g.hyjia.toString(4), g.xsjia.toString(4), g.shuliang.toString(), g.xhjifen.toString()}), ([&] {
                     QStringList n;
                     for (int i = 0; i < 3; ++i)
                         n << Money::parse(numbers.at(i))->toString(4);
                     return n << numbers.at(3) << numbers.at(4);
                 }()));
        QCOMPARE(g.notNumbers, notNumbers);
    }

    void sheetAmounts_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("amount"); // "" when no number
        // Amounts keep four decimals, rounded half away from zero: 12.345678 gives 12.3457,
        // 0.12344 gives 0.1234 and -0.00005 gives -0.0001. Group separators are accepted only in
        // threes before the point.
        QTest::newRow("plain") << "12.5"
                               << "12.5000";
        QTest::newRow("grouped") << "1,234.50"
                                 << "1234.5000";
        QTest::newRow("grouped millions, negative") << "-1,234,567"
                                                    << "-1234567.0000";
        QTest::newRow("blanks around") << " 1,000 "
                                       << "1000.0000";
        QTest::newRow("fifth decimal rounds up") << "12.345678"
                                                 << "12.3457";
        QTest::newRow("fifth decimal rounds down") << "0.12344"
                                                   << "0.1234";
        QTest::newRow("negative half away") << "-0.00005"
                                            << "-0.0001";
        // Each of these cells yields no number: a misplaced group, a group after the point, an
        // exponent, letters, a value outside Money's range, full-width digits, or an empty cell.
        QTest::newRow("misplaced group") << "1,23"
                                         << "";
        QTest::newRow("group after the point") << "1.234,5"
                                               << "";
        QTest::newRow("exponent") << "1e+20"
                                  << "";
        QTest::newRow("letters") << "abc"
                                 << "";
        QTest::newRow("letters after decimals") << "1.00000x"
                                                << "";
        QTest::newRow("beyond the money range") << "99999999999999999999"
                                                << "";
        QTest::newRow("full-width digits") << "１２"
                                           << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void sheetAmounts()
    {
        QFETCH(QString, cell);
        QFETCH(QString, amount);
        const auto m = sheetMoney(cell);
        // No number is compared as an empty string.
        QCOMPARE(m ? m->toString(4) : QString(), amount);
    }

    void overLongTextsSkipOnlyTheirRow()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const QVector<ImportField> fields = goodsImportFields(t.module().settings());
        QVector<QStringList> rows{{"名称", "单位", "条码"}};
        for (int i = 1; i <= 9; ++i)
            rows << QStringList{QStringLiteral("商品%1").arg(i), "瓶", QStringLiteral("B%1").arg(i)};
        // Inserting at rising indexes puts each odd row at its final place, since every insert
        // shifts only the rows after it; 4, 6, 8 and 10 are the row numbers the report prints.
        rows.insert(4, {QString(51, u'名'), "瓶", "X1"});   // row 4: one character past the name's column
        rows.insert(6, {QString(50, u'名'), "瓶", "X2"});   // row 6: as wide as the column
        rows.insert(8, {"毛巾", QString(51, u'个'), "X3"}); // row 8: the unit too wide
        rows.insert(10, {"洗发\n水", "瓶", "X4"});          // row 10: a line break inside the name
        const TableSheet sheet(rows);
        const ImportMapping mapping(fields, {"商品名称", "单位", "条形码"});
        const ImportReport r = importGoods(db, sheet, mapping, "S1", "洗护");
        // Of 13 data rows, the 51-character name, the 51-character unit and the name with a line
        // break are skipped by row number. The 50-character name is accepted, leaving 10 imported.
        QCOMPARE(r.skipped, (QStringList{"第4行：商品名称不能超过50个字符", "第8行：单位不能超过50个字符", "第10行：商品名称不能包含控制字符"}));
        QCOMPARE(r.imported, 10);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), 10);
        // None of the skipped rows' barcodes reached sp, so each skip drops only its own row.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp WHERE xinghao IN ('X1', 'X3', 'X4')")), 0);
        QVERIFY(r.message(QStringLiteral("商品")).contains(QStringLiteral("第4行：商品名称不能超过50个字符")));
    }

    void trimmedCellsAreNoted()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // Surrounding spaces are removed before storing, and each trimmed cell is noted with its
        // row, its field caption and its text as it was typed.
        const TableSheet sheet(QVector<QStringList>{{"名称", "条码", "类型"}, {"  定型发蜡 ", " A1 ", "服务项目"}, {"毛巾", "A2", " 计库存商品"}});
        const ImportMapping mapping(goodsImportFields(t.module().settings()), {"商品名称", "条形码", "商品类型"});
        const ImportReport r = importGoods(db, sheet, mapping, "S1", "洗护");
        QCOMPARE(r.imported, 2);
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT mingcheng FROM sp WHERE xinghao = 'A1'")), QStringLiteral("定型发蜡"));
        // The notes start with a heading line, then one entry per trimmed cell in row order.
        QCOMPARE(r.notes, (QStringList{"去掉了首尾空格的单元格：", "第1行 商品名称：\"  定型发蜡 \"", "第1行 条形码：\" A1 \"",
                                       "第2行 商品类型：\" 计库存商品\""}));
    }

    // Stock cells are stored in ten-thousandths, exactly as typed.
    void stockIsStoredExactly()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const TableSheet sheet(QVector<QStringList>{{"mingcheng", "shuliang"}, {"毛巾", "2.5"}, {"发蜡", "0.1"}, {"梳子", "12"}});
        const ImportReport r = importGoods(db, sheet, ImportMapping(rawFields(), {"mingcheng", "shuliang"}), "S1", "洗护");
        QCOMPARE(r.imported, 3);
        Query q(db, QStringLiteral("SELECT shuliang FROM sp ORDER BY id"));
        q.exec();
        QList<qlonglong> units;
        while (q.next())
            units << q.value(0).toLongLong();
        // 2.5, 0.1 and 12 are stored as 25000, 1000 and 120000, each value times 10000.
        QCOMPARE(units, (QList<qlonglong>{25000, 1000, 120000}));
    }

    void sheetWithoutHeaderRowIsRefused_data()
    {
        QTest::addColumn<QVector<QStringList>>("rows");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty workbook") << QVector<QStringList>{} << true;
        // A first row of blanks counts as no header, while one named column is enough.
        QTest::newRow("blank first row") << QVector<QStringList>{{"", " "}, {"毛巾", "5"}} << true;
        QTest::newRow("one named column") << QVector<QStringList>{{"", "名称"}} << false;
    }
    void sheetWithoutHeaderRowIsRefused()
    {
        QFETCH(QVector<QStringList>, rows);
        QFETCH(bool, refused);
        const TableSheet sheet(rows);
        // A refusal is one fixed message; an accepted header gives an empty string.
        QCOMPARE(checkSheetHeader(sheet), refused ? QStringLiteral("该工作表没有标题行：第一行应写明各列的名称") : QString());
    }

    void headerOnlySheetImportsNothing()
    {
        test::TestDatabase t;
        const TableSheet sheet(QVector<QStringList>{{"mingcheng", "danjia"}});
        int lastTotal = -1;
        // The progress callback receives the data-row total, 0 here, and the report still reads as
        // a success.
        const ImportReport r =
            importGoods(t.db(), sheet, ImportMapping(rawFields(), {"mingcheng", "danjia"}), "S1", "洗护", [&](int, int total) { lastTotal = total; });
        QCOMPARE(r.imported, 0);
        QCOMPARE(lastTotal, 0);
        QVERIFY(r.message(QStringLiteral("商品")).startsWith(QStringLiteral("数据导入成功")));
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM sp")), 0);
    }

    void committedWorkbooksEndToEnd_data()
    {
        QTest::addColumn<QString>("file");
        // Both workbook formats must give the same report and the same stored rows.
        QTest::newRow("xls") << test::testDataPath(QStringLiteral("sales/data/goods.xls"));
        QTest::newRow("xlsx") << test::testDataPath(QStringLiteral("sales/data/goods.xlsx"));
    }
    void committedWorkbooksEndToEnd()
    {
        QFETCH(QString, file);
        test::TestDatabase t;
        Database &db = t.db();
        const auto sheet = SheetReader::open(file);
        // The two trailing arguments are stored in spfl and leixing of the imported rows.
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
        QCOMPARE(Quantity::fromDb(q.value(10)), Quantity());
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
        // A stored product with barcode b-1 lets duplicates be checked against sp as well as
        // within the sheet.
        exec(db, QStringLiteral("INSERT INTO sp (mingcheng, xinghao, splx) VALUES ('旧货', 'b-1', '计库存商品')"));
        const TableSheet sheet(QVector<QStringList>{{"mingcheng", "xinghao", "splx"},
                                                    {"甲", "B-1", ""},        // 1: barcode of a stored product, letter case aside
                                                    {"乙", "C-2", "服务"},    // 2: imported, odd kind noted
                                                    {"", "", ""},             // 3: blank
                                                    {"丙", " c-2 ", ""},      // 4: barcode of row 2
                                                    {"", "D-4", ""},          // 5: no name
                                                    {"丁", "", "服务项目"}}); // 6: imported
        const ImportReport r = importGoods(db, sheet, ImportMapping(rawFields(), {"mingcheng", "xinghao", "splx"}), "S1", "洗护");
        QCOMPARE(r.imported, 2);
        // Barcodes match regardless of letter case and surrounding spaces, against sp and against
        // earlier rows alike. The skip text shows the trimmed cell, and blank and nameless rows
        // are skipped too.
        QCOMPARE(r.skipped, (QStringList{"第1行：条形码\"B-1\"已经存在", "第3行：空行", "第4行：条形码\"c-2\"已经存在", "第5行：商品名称为必填项"}));
        // An unrecognised kind is noted but still imported; an empty kind is not noted.
        QVERIFY(r.notes.contains(QStringLiteral("第2行：\"服务\"")));
        QVERIFY(r.notes.contains(QStringLiteral("第1行：\"\"")) == false);
        const QString text = r.message(QStringLiteral("商品"));
        QVERIFY(text.startsWith(QStringLiteral("数据导入成功\n共导入2条商品。")));
        QVERIFY(text.contains(QStringLiteral("第4行：条形码\"c-2\"已经存在")));
        // sp holds the stored product plus the two imported rows.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), 3);
    }

    void failureOnRowThreeLeavesNoRows()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // Makes the insert of the row named 坏, the third data row, fail in the database.
        test::failOnInsertOf(db, QStringLiteral("sp"), QStringLiteral("mingcheng"), QStringLiteral("坏"));
        const TableSheet sheet(QVector<QStringList>{{"mingcheng"}, {"甲"}, {"乙"}, {"坏"}, {"丁"}});
        const ImportMapping mapping(rawFields(), {"mingcheng"});
        try {
            // A failed save makes importGoods throw ImportFailure instead of returning a report.
            importGoods(db, sheet, mapping, "S1", "洗护");
            QFAIL("the failing row did not stop the import");
        } catch (const ImportFailure &f) {
            QCOMPARE(f.row(), 3);
            // The engine's words and the statement go to the log, not to the operator.
            QCOMPARE(f.message(), QStringLiteral("数据导入失败，第3行：保存到数据库失败，没有导入任何数据"));
        }
        // The whole run is undone: no sp rows, and no record entry for the import.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '导入商品数据'")), 0);
        // Once the cause is gone, a second run imports every row once.
        test::dropFailOnInsertOf(db, QStringLiteral("sp"));
        // With the fault gone, all four rows import, and exactly one record row with leixing 基本操作
        // logs the run.
        QCOMPARE(importGoods(db, sheet, mapping, "S1", "洗护").imported, 4);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM sp")), 4);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '导入商品数据' AND leixing = '基本操作'")), 1);
    }
};

QTEST_GUILESS_MAIN(TestGoodsImport)
#include "tst_goodsimport.moc"
