/*
 * Tests SheetReader, which opens the first sheet of an .xls or .xlsx workbook as a grid of display
 * texts, along with its number and date formatting, refusal of non-workbooks through SheetError, a
 * limit on how far a zipped entry may unpack, TableSheet trimming, and LazyLibrary binding.
 * SheetReader::open returns an owning pointer whose rowCount, columnCount and cell give the grid.
 * Failures throw SheetError, which carries a fixed user-facing message plus a technical detail.
 * The entry limit is static state that the limit test must reset.
 */
#include "platform/lazylibrary.h"
#include "platform/sheet/sheetreader.h"
#include "support/paddedworkbook.h"
#include "support/testdata.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace hy;

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    // SHA-256 of the whole file, or an empty array if it cannot be opened; comparing it before and
    // after proves the workbook was not written.
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// Reads every cell of the rowCount by columnCount rectangle through cell(), so blank interior
// cells and rows appear as empty strings.
QVector<QStringList> cells(const SheetReader &sheet)
{
    QVector<QStringList> rows;
    for (int r = 0; r < sheet.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < sheet.columnCount(); ++c)
            row << sheet.cell(r, c);
        rows << row;
    }
    return rows;
}

} // namespace

class TestSheetReader : public QObject {
    Q_OBJECT
private slots:
    void readsFirstSheetAsShown_data();
    void readsFirstSheetAsShown();
    void numberAndDateTexts_data();
    void numberAndDateTexts();
    void refusesWhatIsNoWorkbook_data();
    void refusesWhatIsNoWorkbook();
    void entryUnpackingIsBounded_data();
    void entryUnpackingIsBounded();
    void tableSheetTrimsEmptyEdges();
    void lazyLibraryBindsOrNamesWhatIsMissing_data();
    void lazyLibraryBindsOrNamesWhatIsMissing();
};

void TestSheetReader::readsFirstSheetAsShown_data()
{
    QTest::addColumn<QString>("file");
    // The rows show cells as typed: "20" rather than "20.0", the text "abc" in a price column,
    // surrounding spaces kept, and the blank fourth row kept. The decoy sheet proves the first
    // sheet is chosen by position, not by name.
    QTest::addColumn<QVector<QStringList>>("expected");
    // Both workbooks are made by tools/make_sheets.py from the same rows; the decoy "Sheet1" comes second.
    const QVector<QStringList> goods = {
        {"商品名称", "单位", "进价", "会员价", "类型", "条码"},
        {"长城葡萄酒", "瓶", "12.5", "20", "计库存商品", "6901234567890"},
        {"洗剪吹", "次", "abc", "", "服务项目", ""},
        {"", "", "", "", "", ""},
        {"毛巾", "条", "3", "5.25", " 计库存商品 ", "A1"},
    };
    // Date cells come out as yyyy-MM-dd, with hh:mm:ss added when a time is present. Texts that
    // merely look like dates, such as "1985/3/4", stay unchanged.
    const QVector<QStringList> members = {
        {"姓名", "卡号", "积分", "办卡日期", "电话", "余额", "生日"},
        {"张三", "1001", "10", "2024-01-02", "13800138000", "100.5", "1990-05-06"},
        {"李四", "A002", "abc", "not a date", "", "abc", "1985/3/4"},
        {"", "", "", "", "", "", ""},
        {"王五", "1003", "0", "2023-07-08 09:10:11", "13900000000", "-5", ""},
    };
    QTest::newRow("goods.xls") << test::testDataPath(QStringLiteral("sales/data/goods.xls")) << goods;
    QTest::newRow("goods.xlsx") << test::testDataPath(QStringLiteral("sales/data/goods.xlsx")) << goods;
    QTest::newRow("members.xls") << test::testDataPath(QStringLiteral("members/data/members.xls")) << members;
    QTest::newRow("members.xlsx") << test::testDataPath(QStringLiteral("members/data/members.xlsx")) << members;
}

void TestSheetReader::readsFirstSheetAsShown()
{
    QFETCH(QString, file);
    QFETCH(QVector<QStringList>, expected);
    // An empty path means test::testDataPath could not supply the file, so fail here rather than
    // inside open.
    QVERIFY(!file.isEmpty());
    const QByteArray before = digest(file);
    const auto sheet = SheetReader::open(file);
    QCOMPARE(cells(*sheet), expected);
    // Out-of-range coordinates return an empty string instead of throwing.
    QCOMPARE(sheet->cell(99, 0), QString());
    QCOMPARE(sheet->cell(0, 99), QString());
    // The workbook is only read.
    QCOMPARE(digest(file), before);
}

void TestSheetReader::numberAndDateTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("date");
    QTest::addColumn<QString>("text");
    // Whole values lose their decimal point, 13800138000 prints without an exponent, and 0.1 + 0.2
    // (0.30000000000000004 in binary) prints as "0.3". Dates are day serials: 45293 is 2024-01-02,
    // and its .5 fraction adds 12 hours.
    QTest::newRow("decimal") << 12.5 << false << "12.5";
    QTest::newRow("whole") << 20.0 << false << "20";
    QTest::newRow("phone") << 13800138000.0 << false << "13800138000";
    QTest::newRow("tenth") << 0.1 << false << "0.1";
    QTest::newRow("binary noise") << 0.1 + 0.2 << false << "0.3";
    QTest::newRow("negative") << -5.25 << false << "-5.25";
    QTest::newRow("date") << 45293.0 << true << "2024-01-02";
    QTest::newRow("date and time") << 45293.5 << true << "2024-01-02 12:00:00";
}

void TestSheetReader::numberAndDateTexts()
{
    QFETCH(double, value);
    QFETCH(bool, date);
    QFETCH(QString, text);
    QCOMPARE(date ? sheetDateText(value) : sheetNumberText(value), text);
}

// Broken inputs are derived from the real test workbooks. The compound-file row totals 8 + 504 =
// 512 bytes, and the zip row is a 22-byte record with no entries.
void TestSheetReader::refusesWhatIsNoWorkbook_data()
{
    QTest::addColumn<QByteArray>("content");
    QFile xls(test::testDataPath(QStringLiteral("sales/data/goods.xls")));
    QVERIFY(xls.open(QIODevice::ReadOnly));
    const QByteArray whole = xls.readAll();
    QFile xlsx(test::testDataPath(QStringLiteral("sales/data/goods.xlsx")));
    QVERIFY(xlsx.open(QIODevice::ReadOnly));
    const QByteArray zipped = xlsx.readAll();
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("text file") << QByteArray("名称,单位\n毛巾,条\n");
    QTest::newRow("truncated xls") << whole.left(1024);
    QTest::newRow("compound file header only") << QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0');
    QTest::newRow("truncated xlsx") << zipped.left(zipped.size() / 2);
    QTest::newRow("zip without workbook") << QByteArray::fromHex("504b0506") + QByteArray(18, '\0');
}

void TestSheetReader::refusesWhatIsNoWorkbook()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.xls"));
    // Empty content means the file is never written, so open meets a missing path.
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    try {
        SheetReader::open(path);
        // Reached only if open returns, so every row must throw SheetError with the fixed message
        // and a non-empty detail.
        QFAIL("read a file that is no workbook");
    } catch (const SheetError &e) {
        QCOMPARE(e.message(), QStringLiteral("无法读取该文件"));
        QVERIFY(!e.detail().isEmpty());
    }
}

void TestSheetReader::entryUnpackingIsBounded_data()
{
    QTest::addColumn<qint64>("limit"); // 0: the program's own
    QTest::addColumn<qint64>("padding");
    QTest::addColumn<bool>("read");
    // 4 << 20 is 4 MiB, so 3 MiB of padding passes and 5 MiB fails. The program's default limit (a
    // limit of 0) must exceed 64 MiB.
    QTest::newRow("within a 4 MiB bound") << qint64(4 << 20) << qint64(3 << 20) << true;
    QTest::newRow("past a 4 MiB bound") << qint64(4 << 20) << qint64(5 << 20) << false;
    QTest::newRow("64 MiB within the program's bound") << qint64(0) << qint64(64 << 20) << true;
}

void TestSheetReader::entryUnpackingIsBounded()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, padding);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = test::paddedWorkbook(dir.path(), padding);
    QVERIFY(!path.isEmpty());
    // The packed file stays under 1 MiB, so the limit is on the unpacked size and not the file
    // size.
    QVERIFY(QFileInfo(path).size() < 1 << 20);
    SheetReader::setEntryLimit(limit);
    // setEntryLimit is global; the guard resets it to the default even when a check returns early,
    // so later rows and tests are unaffected.
    const auto restore = qScopeGuard([] { SheetReader::setEntryLimit(0); });
    try {
        const auto sheet = SheetReader::open(path);
        QVERIFY2(read, "read an entry past the bound");
        // The padded workbook still holds the five goods rows, with the blank one counted.
        QCOMPARE(sheet->rowCount(), 5);
        QCOMPARE(sheet->cell(1, 0), QStringLiteral("长城葡萄酒"));
    } catch (const SheetError &e) {
        QVERIFY2(!read, qPrintable(e.detail()));
        QCOMPARE(e.message(), QStringLiteral("无法读取该文件"));
        QVERIFY2(e.detail().contains(QStringLiteral("unpacks to more than")), qPrintable(e.detail()));
    }
}

void TestSheetReader::tableSheetTrimsEmptyEdges()
{
    TableSheet sheet(QVector<QStringList>{{"a", "", ""}, {"", "b", ""}, {"", "", ""}});
    // Setting an empty cell at (5, 7) widens the sheet past the data, and trim must drop those
    // trailing empty rows and columns as well.
    sheet.setCell(5, 7, QString());
    sheet.trim();
    // Only trailing emptiness is removed: "a" at (0, 0) and "b" at (1, 1) keep a 2 by 2 grid.
    QCOMPARE(sheet.rowCount(), 2);
    QCOMPARE(sheet.columnCount(), 2);
    QCOMPARE(sheet.cell(1, 1), QStringLiteral("b"));
}

// The readers and the export open their libraries on first use; what is missing must be said, never called.
void TestSheetReader::lazyLibraryBindsOrNamesWhatIsMissing_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("errorNames"); // empty: bound and callable
    QTest::newRow("present") << QByteArray("libc.so.6") << QByteArray("strlen") << QString();
    QTest::newRow("no such function") << QByteArray("libc.so.6") << QByteArray("hy_no_such_function") << QStringLiteral("hy_no_such_function");
    QTest::newRow("no such library") << QByteArray("libhy-no-such-library.so.9") << QByteArray("strlen")
                                     << QStringLiteral("libhy-no-such-library.so.9");
}

void TestSheetReader::lazyLibraryBindsOrNamesWhatIsMissing()
{
    QFETCH(QByteArray, library);
    QFETCH(QByteArray, function);
    QFETCH(QString, errorNames);
    // bind either sets the pointer or leaves it null and records an error naming the missing
    // function or library.
    LazyLibrary lib(library.constData());
    size_t (*length)(const char *) = nullptr;
    lib.bind(length, function.constData());
    if (errorNames.isEmpty()) {
        QVERIFY2(lib.error().isEmpty(), qPrintable(lib.error()));
        QVERIFY(length);
        // The literal is UTF-8, with three characters of three bytes each, so strlen returns 9.
        QCOMPARE(length("收银台"), size_t(9));
    } else {
        QVERIFY(!length);
        QVERIFY2(lib.error().contains(errorNames), qPrintable(lib.error()));
    }
}

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestSheetReader)
#include "tst_sheetreader.moc"
