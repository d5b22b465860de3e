/*
 * Tests the grid export in all three formats (tab-separated text, HTML and xlsx) against one
 * shared member table of 600 rows, through a model with count, caption and sum footers.
 * initTestCase fills the database once, and the text, HTML, Excel and failure tests all read that
 * model. The exact-figures tests create and drop their own tables on the same database. Each
 * export is read back as written: text and HTML as UTF-8 strings, and xlsx by extracting its XML
 * parts with libzip and, once, through the program's own sheet reader.
 */
#include "core/listmodel.h"
#include "core/money.h"
#include "core/quantity.h"
#include "core/sheetimport.h"
#include "platform/sheet/sheetreader.h"
#include "core/ui/gridexport.h"
#include "core/ui/hygrid.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using hy::ExportFormat;
using hy::Money;
using hy::SqlListModel;
using Kind = SqlListModel::Kind;
using Footer = SqlListModel::Footer;

namespace {

constexpr int kRows = 600; // more than one page: the export must not stop at the fetched rows

// Returns an empty string when the file cannot be opened, so a missing export shows up as failed
// checks on its content.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One member of a zip archive, read with libzip (an .xlsx is a zip of XML parts).
QByteArray zipEntry(const QString &path, const char *name, QStringList *entries = nullptr)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    // An archive that cannot be opened gives an empty array, which the callers' isEmpty and
    // contains checks then reject.
    if (!z)
        return {};
    if (entries)
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
            *entries << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
    QByteArray data;
    zip_stat_t st;
    // zip_stat fails for a name not in the archive, which leaves the result empty. On success the
    // buffer is sized to the member's uncompressed size before reading.
    if (zip_stat(z, name, 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen(z, name, 0)) {
            data.resize(qsizetype(st.size));
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
    }
    zip_close(z);
    return data;
}

} // namespace

// The database and model are built once and shared by the tests that export the member list. The
// exact-figures tests add and drop their own tables on the same database.
class TestGridExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_db = std::make_unique<hy::test::TestDatabase>();
        hy::runInTransaction(m_db->db(), [&] {
            for (int i = 0; i < kRows; ++i) {
                QString name = QStringLiteral("会员%1").arg(i);
                // Row 1 carries an apostrophe, an ampersand and tag brackets for the HTML and XML
                // escaping checks. Row 2 carries a tab, which is the text format's field
                // separator.
                if (i == 1)
                    name = QStringLiteral("O'Neil & <b>Co</b>");
                if (i == 2)
                    name = QStringLiteral("tab\there");
                // Card numbers are zero-padded to four digits (E0000 to E0599) and balances are
                // 100 + i units. The text test's figures and the footer sum rely on both.
                hy::exec(m_db->db(),
                         QStringLiteral("INSERT INTO hy (cardno, mingcheng, cardkindno, ye, jifen, bkriqi) VALUES (:c, :n, 0, :y, 0, :b)"),
                         {{":c", QStringLiteral("E%1").arg(i, 4, 10, QChar(u'0'))},
                          {":n", name},
                          {":y", Money::fromUnits(100 + i).toDb()},
                          {":b", m_db->db().toDb(QDateTime(QDate(2024, 5, 1), QTime(8, 0)))}});
            }
        });
        m_model = std::make_unique<SqlListModel>(m_db->db());
        m_model->setQuery(QStringLiteral("SELECT id, cardno, mingcheng, ye, bkriqi FROM hy"), {},
                          {{QStringLiteral("cardno"), QStringLiteral("会员卡号"), Kind::Text, Footer::Count},
                           {QStringLiteral("mingcheng"), QStringLiteral("会员姓名"), Kind::Text, Footer::Caption},
                           {QStringLiteral("ye"), QStringLiteral("余额"), Kind::Money, Footer::Sum},
                           {QStringLiteral("bkriqi"), QStringLiteral("办卡日期"), Kind::Date}},
                          QStringLiteral("id"));
        // Only the first fetched page is loaded, so an export that yields kRows data lines must
        // have read the rest of the query itself.
        QVERIFY(m_model->rowCount() < kRows);
    }
    void cleanupTestCase()
    {
        m_model.reset();
        m_db.reset();
    }

    void fileNames()
    {
        QCOMPARE(hy::exportFilePath(QStringLiteral("/tmp/a"), ExportFormat::Excel), QStringLiteral("/tmp/a.xlsx"));
        QCOMPARE(hy::exportFilePath(QStringLiteral("/tmp/a"), ExportFormat::Text), QStringLiteral("/tmp/a.txt"));
        // A name typed with the format's extension keeps it once; another format's extension is part of the name.
        QCOMPARE(hy::exportFilePath(QStringLiteral("/tmp/sales.xlsx"), ExportFormat::Excel), QStringLiteral("/tmp/sales.xlsx"));
        // The extension match ignores case, so Sales.XLSX is kept as typed rather than gaining a
        // second .xlsx.
        QCOMPARE(hy::exportFilePath(QStringLiteral("/tmp/Sales.XLSX"), ExportFormat::Excel), QStringLiteral("/tmp/Sales.XLSX"));
        QCOMPARE(hy::exportFilePath(QStringLiteral("/tmp/a.txt"), ExportFormat::Text), QStringLiteral("/tmp/a.txt"));
        QCOMPARE(hy::exportFilePath(QStringLiteral("/tmp/a.txt"), ExportFormat::Excel), QStringLiteral("/tmp/a.txt.xlsx"));
        QCOMPARE(hy::exportFilePath(QStringLiteral("/tmp/a.html"), ExportFormat::Html), QStringLiteral("/tmp/a.html"));
        QCOMPARE(hy::exportFilePath(QStringLiteral("/tmp/sales.xlsx"), ExportFormat::Text), QStringLiteral("/tmp/sales.xlsx.txt"));
        QCOMPARE(hy::exportFilePath(QStringLiteral("/tmp/a"), ExportFormat::Html), QStringLiteral("/tmp/a.htm"));
        // The dialog filter string holds three filters joined by ;; in the order Excel, Text,
        // HTML, and each one maps back to its format.
        const QStringList filters = hy::exportDialogFilter().split(QStringLiteral(";;"));
        QCOMPARE(filters.size(), 3);
        QCOMPARE(hy::exportFormatForFilter(filters[0]), ExportFormat::Excel);
        QCOMPARE(hy::exportFormatForFilter(filters[1]), ExportFormat::Text);
        QCOMPARE(hy::exportFormatForFilter(filters[2]), ExportFormat::Html);
        // each filter lists the files its format writes
        for (const QString &f : filters) {
            const QString written = hy::exportFilePath(QStringLiteral("a"), hy::exportFormatForFilter(f));
            // The text after the first '(', with its last character dropped, is used as a wildcard
            // pattern. It must match the name that exportFilePath produces for a bare a in that
            // filter's format.
            const QString pattern = f.section(u'(', 1).chopped(1);
            QVERIFY2(QRegularExpression::fromWildcard(pattern).match(written).hasMatch(), qPrintable(f + u' ' + written));
        }
    }

    // The grid's shown columns in their order, every row of the query, and the footer row.
    void text()
    {
        hy::HyGrid grid;
        grid.setListModel(m_model.get());
        // Moving logical column 2 (余额) to the front and hiding logical column 3 (办卡日期) checks two
        // things: the text export follows the view's visual order, and it leaves hidden columns
        // out.
        grid.horizontalHeader()->moveSection(2, 0);
        grid.setColumnHidden(3, true);
        const QString path = m_dir.filePath(QStringLiteral("list.txt"));
        QString error;
        QVERIFY2(hy::exportGrid(grid, path, ExportFormat::Text, &error), qPrintable(error));
        const QStringList lines = readAll(path).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + kRows + 1);
        QCOMPARE(lines[0], QStringLiteral("余额\t会员卡号\t会员姓名"));
        // 100 units display as 0.01, so balances are held in ten-thousandths and shown to two
        // decimals.
        QCOMPARE(lines[1], QStringLiteral("0.01\tE0000\t会员0"));
        // The tab inside the name is written as a space, so it cannot split the field.
        QCOMPARE(lines[3], QStringLiteral("0.01\tE0002\ttab here"));
        // Card E0599 holds 699 units, which is 0.0699, shown rounded as 0.07.
        QCOMPARE(lines[kRows], QStringLiteral("0.07\tE0599\t会员599"));
        // Footer row: the sum of 100 + i over i = 0..599 is 60000 + 179700 = 239700 units, shown
        // as 23.97. It is followed by the count 600 and the caption cell.
        QCOMPARE(lines.last(), QStringLiteral("23.97\t600\t合计："));
    }

    void html()
    {
        const QString path = m_dir.filePath(QStringLiteral("list.htm"));
        // This overload takes the model rather than a grid, and the header check expects all four
        // specified columns in model order.
        QVERIFY(hy::exportGrid(*m_model, path, ExportFormat::Html));
        const QString page = readAll(path);
        QVERIFY(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        QVERIFY(page.contains(QStringLiteral("<th>会员卡号</th><th>会员姓名</th><th>余额</th><th>办卡日期</th>")));
        // Either form of the apostrophe is accepted, but the ampersand and angle brackets must be
        // escaped.
        QVERIFY(page.contains(QStringLiteral("<td>O&#x27;Neil &amp; &lt;b&gt;Co&lt;/b&gt;</td>"))
                || page.contains(QStringLiteral("<td>O'Neil &amp; &lt;b&gt;Co&lt;/b&gt;</td>")));
        QVERIFY(page.contains(QStringLiteral("<td>2024-05-01</td>")));
        QCOMPARE(page.count(QStringLiteral("<tr>")), 1 + kRows + 1);
        const QString foot = page.section(QStringLiteral("<tfoot>"), 1).section(QStringLiteral("</tfoot>"), 0, 0);
        // The footer cells follow the column order: the count, the caption, the balance sum marked
        // with class n, and an empty date cell.
        QCOMPARE(foot, QStringLiteral("\n<tr><td>600</td><td>合计：</td><td class=\"n\">23.97</td><td></td></tr>\n"));
    }

    void excel()
    {
        const QString path = m_dir.filePath(QStringLiteral("list.xlsx"));
        // Content already under the target name checks that the export overwrites an existing
        // file.
        QFile old(path); // an earlier export of the same name is replaced
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QString error;
        QVERIFY2(hy::exportGrid(*m_model, path, ExportFormat::Excel, {}, &error), qPrintable(error));
        QStringList entries;
        const QByteArray sheet = zipEntry(path, "xl/worksheets/sheet1.xml", &entries);
        QVERIFY2(entries.contains(QStringLiteral("[Content_Types].xml")), qPrintable(entries.join(u' ')));
        QVERIFY(entries.contains(QStringLiteral("xl/workbook.xml")));
        QVERIFY(!sheet.isEmpty());
        QCOMPARE(sheet.count("<row "), 1 + kRows + 1);
        // Text cells may sit in the sheet itself or in the shared strings part, so both are
        // searched together.
        const QString xml = QString::fromUtf8(sheet) + QString::fromUtf8(zipEntry(path, "xl/sharedStrings.xml"));
        QVERIFY(xml.contains(QStringLiteral("会员卡号")));
        QVERIFY(xml.contains(QStringLiteral("会员599")));
        QVERIFY(xml.contains(QStringLiteral("O'Neil &amp; &lt;b&gt;Co&lt;/b&gt;")));
        QVERIFY(xml.contains(QStringLiteral("<v>23.97</v>")));
        // No .part file may remain next to the finished workbook after a successful export.
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
    }

    // Amounts, quantities, points and rates land in the workbook as their own decimals ("70.4", not the
    // sixteen digits of the nearest double, 70.40000000000001), as number cells, the amount column keeping its
    // "0.00" format; the program's sheet reader gives the same figures back.
    void excelExactFigures()
    {
        // Four figure columns of different kinds, all stored as BIGINT through Money::parse.
        const QStringList columns{QStringLiteral("amount"), QStringLiteral("qty"), QStringLiteral("pts"), QStringLiteral("rate")};
        // amount, quantity, points, rate as stored; the texts the sheet must hold are the same figures, shortest
        const QVector<QStringList> rows{
            {"70.40", "1.005", "0.3", "0.85"},
            {"0.10", "0.0001", "12345.6789", "0.98"},
            {"1234567.89", "2.5", "0.7", "1"},
            {"-0.07", "-1.005", "-0.3", "0.05"},
            {"99999999999.99", "3.3", "99999999999.9999", "0.931"},
            {"0", "0", "0", "0"},
        };
        // The expected cell text is the stored figure with trailing zeros removed; for example,
        // 70.40 becomes 70.4 and 0.10 becomes 0.1.
        const QVector<QStringList> texts{
            {"70.4", "1.005", "0.3", "0.85"},
            {"0.1", "0.0001", "12345.6789", "0.98"},
            {"1234567.89", "2.5", "0.7", "1"},
            {"-0.07", "-1.005", "-0.3", "0.05"},
            {"99999999999.99", "3.3", "99999999999.9999", "0.931"},
            {"0", "0", "0", "0"},
        };
        hy::Database &db = m_db->db();
        hy::exec(db, QStringLiteral("CREATE TABLE exact_cells (id INTEGER PRIMARY KEY, amount BIGINT, qty BIGINT, pts BIGINT, rate BIGINT)"));
        for (int r = 0; r < rows.size(); ++r) {
            QVariantMap p{{":id", r + 1}};
            for (int c = 0; c < columns.size(); ++c)
                p.insert(u':' + columns[c], Money::parse(rows[r][c])->toDb());
            hy::exec(db, QStringLiteral("INSERT INTO exact_cells VALUES (:id, :amount, :qty, :pts, :rate)"), p);
        }
        SqlListModel model(db);
        model.setQuery(QStringLiteral("SELECT id, amount, qty, pts, rate FROM exact_cells"), {},
                       {{QStringLiteral("amount"), QStringLiteral("金额"), Kind::Money},
                        {QStringLiteral("qty"), QStringLiteral("数量"), Kind::Quantity, Footer::Sum},
                        {QStringLiteral("pts"), QStringLiteral("积分"), Kind::Points},
                        {QStringLiteral("rate"), QStringLiteral("折扣"), Kind::Rate}},
                       QStringLiteral("id"));
        const QString path = m_dir.filePath(QStringLiteral("exact.xlsx"));
        QString error;
        QVERIFY2(hy::exportGrid(model, path, ExportFormat::Excel, {}, &error), qPrintable(error));
        // The table is dropped right after the export so that it does not remain in the database
        // the other tests share.
        hy::exec(db, QStringLiteral("DROP TABLE exact_cells"));

        const QString sheet = QString::fromUtf8(zipEntry(path, "xl/worksheets/sheet1.xml"));
        // the style index of the "0.00" format among the cell formats
        const QString styles = QString::fromUtf8(zipEntry(path, "xl/styles.xml"));
        // This finds the custom number-format id whose code is 0.00; the amount cells' style must
        // refer to it.
        const auto fmt = QRegularExpression(QStringLiteral("<numFmt numFmtId=\"(\\d+)\" formatCode=\"0.00\"")).match(styles);
        QVERIFY2(fmt.hasMatch(), qPrintable(styles));
        const QString xfs = styles.section(QStringLiteral("<cellXfs"), 1).section(QStringLiteral("</cellXfs>"), 0, 0);
        // Splitting on <xf leaves the rest of the <cellXfs opening tag as the first piece.
        // Dropping it with mid(1) makes list index i the i-th cell format, which matches a cell's
        // s attribute.
        const QStringList xfList = xfs.split(QStringLiteral("<xf "), Qt::SkipEmptyParts).mid(1);
        const QString letters = QStringLiteral("ABCD");
        for (int r = 0; r < texts.size(); ++r) {
            for (int c = 0; c < columns.size(); ++c) {
                // Sheet rows are one-based and row 1 is the header, so data row r lies in sheet
                // row r + 2. The footer then falls in row 8, where B8 must hold 5.8001.
                const QString ref = letters[c] + QString::number(r + 2);
                const auto cell = QRegularExpression(QStringLiteral("<c r=\"%1\"([^>]*)><v>([^<]*)</v></c>").arg(ref)).match(sheet);
                QVERIFY2(cell.hasMatch(), qPrintable(ref));
                QCOMPARE(cell.captured(2), texts[r][c]);
                // In SpreadsheetML, a cell with no t attribute is a number cell.
                QVERIFY2(!cell.captured(1).contains(QStringLiteral(" t=")), qPrintable(ref + cell.captured(1))); // a number
                if (c == 0) {
                    const auto s = QRegularExpression(QStringLiteral(" s=\"(\\d+)\"")).match(cell.captured(1));
                    QVERIFY2(s.hasMatch(), qPrintable(ref));
                    // Only the amount column (A) has its style checked against the 0.00 format.
                    QVERIFY(xfList.value(s.captured(1).toInt()).contains(QStringLiteral("numFmtId=\"%1\"").arg(fmt.captured(1))));
                }
            }
        }
        // the footer: the quantities' sum, 1.005 + 0.0001 + 2.5 - 1.005 + 3.3 + 0
        QVERIFY2(sheet.contains(QStringLiteral("<c r=\"B8\" s=\"")) && sheet.contains(QStringLiteral("><v>5.8001</v></c>")), qPrintable(sheet));

        const std::unique_ptr<hy::SheetReader> read = hy::SheetReader::open(path);
        QCOMPARE(read->rowCount(), 1 + rows.size() + 1);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < columns.size(); ++c) {
                // Reader rows are zero-based with the header at 0, so data row r is reader row r +
                // 1. Each cell is parsed back and compared unit for unit with the stored figure.
                const auto figure = hy::sheetMoney(read->cell(r + 1, c));
                QVERIFY2(figure, qPrintable(read->cell(r + 1, c)));
                QCOMPARE(figure->units(), Money::parse(rows[r][c])->units());
            }
    }

    // A sheet larger than the pieces it is rewritten in: every cell comes through whole, in its place.
    void excelExactFiguresOfALongList()
    {
        constexpr int kLong = 12000;
        hy::Database &db = m_db->db();
        hy::exec(db, QStringLiteral("CREATE TABLE long_cells (id INTEGER PRIMARY KEY, note TEXT, amount BIGINT)"));
        hy::runInTransaction(db, [&] {
            for (int i = 1; i <= kLong; ++i) // i yuan and 40 fen: "i.4"
                hy::exec(db, QStringLiteral("INSERT INTO long_cells VALUES (:id, :note, :amount)"),
                         {{":id", i}, {":note", QStringLiteral("第%1行 <c r=\"A1\">").arg(i)}, {":amount", qlonglong(i) * 10000 + 4000}},
                         hy::Reuse::Prepared);
        });
        SqlListModel model(db);
        model.setQuery(QStringLiteral("SELECT id, note, amount FROM long_cells"), {},
                       {{QStringLiteral("note"), QStringLiteral("备注"), Kind::Text},
                        {QStringLiteral("amount"), QStringLiteral("金额"), Kind::Money}},
                       QStringLiteral("id"));
        const QString path = m_dir.filePath(QStringLiteral("long.xlsx"));
        QString error;
        QVERIFY2(hy::exportGrid(model, path, ExportFormat::Excel, {}, &error), qPrintable(error));
        hy::exec(db, QStringLiteral("DROP TABLE long_cells"));
        const QByteArray sheet = zipEntry(path, "xl/worksheets/sheet1.xml");
        QVERIFY(sheet.size() > 3 * 256 * 1024);
        const QString xml = QString::fromUtf8(sheet);
        // Only number cells in column B are matched. The notes in column A contain a literal <c
        // r="A1">, which, once escaped, cannot be taken for a cell.
        const QRegularExpression cell(QStringLiteral("<c r=\"B(\\d+)\"[^>]*><v>([^<]*)</v></c>"));
        int seen = 0;
        for (auto it = cell.globalMatch(xml); it.hasNext();) {
            const auto m = it.next();
            const int row = m.captured(1).toInt();
            // Sheet row n holds id n - 1, whose amount is (n - 1) * 10000 + 4000 units, written as
            // n - 1 followed by .4. For example, row 2 holds 1.4.
            QCOMPARE(m.captured(2), QStringLiteral("%1.4").arg(row - 1));
            ++seen;
        }
        QCOMPARE(seen, kLong);
        // Each note's markup must appear escaped exactly once per row, with its quotes either
        // escaped or left as they are.
        QCOMPARE(xml.count(QStringLiteral("&lt;c r=&quot;A1&quot;&gt;")) + xml.count(QStringLiteral("&lt;c r=\"A1\"&gt;")), kLong);
    }

    void failures()
    {
        QString error;
        // The path lies inside folders that do not exist under the temporary directory, so no
        // format can create its file.
        const QString nowhere = m_dir.filePath(QStringLiteral("no/such/folder/list"));
        for (ExportFormat f : {ExportFormat::Excel, ExportFormat::Text, ExportFormat::Html}) {
            error.clear();
            // Each format must report failure through its return value and fill in the error text.
            QVERIFY(!hy::exportGrid(*m_model, hy::exportFilePath(nowhere, f), f, {}, &error));
            QVERIFY(!error.isEmpty());
        }
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<hy::test::TestDatabase> m_db;
    std::unique_ptr<SqlListModel> m_model;
};

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
