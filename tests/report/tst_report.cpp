/*
 * Exercises the report layer from template text through to printed output. fillReportTemplate is
 * checked on its own for [field] substitution, escaping and repeated <!--rows--> blocks, and
 * readReportPage for the page size read from meta tags. The shipped receipt template is then
 * filled with sample sale data and exported to PDF. Its text, page size and page count are read
 * back by running the external pdftotext and pdfinfo programs. Other slots cover printing straight
 * to a named printer with a PDF fallback, matching printer names, the template designer's edit,
 * preview, save and discard prompt, and the preview dialog.
 */
#include "platform/report/report.h"
#include "platform/report/reportdesigner.h"
#include "platform/report/reportprint.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

using namespace hy;

namespace {

// Writes the text to stdout ("-") with -layout, so lines keep their printed order. It gives an
// empty string if the program does not finish within 20 seconds, which turns a missing tool into
// failed contains() checks rather than a hang.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Width and height of the first page in points.
QSizeF pdfPageSize(const QString &path)
{
    // Parses the "Page size: W x H pts" line of pdfinfo and gives an empty QSizeF when that line
    // is absent.
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(20000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(20000);
    // Gives -1 when no Pages line is found, so a comparison with 1 fails instead of passing by
    // accident.
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// HY_SOURCE_DIR is pasted in as a string literal, so the shipped templates are read from the
// source tree, not from an installed copy.
QString shippedTemplate(const QString &stem) { return QStringLiteral(HY_SOURCE_DIR "/report/") + stem + QStringLiteral(".html"); }

ReportData saleReceipt()
{
    // The figures agree with each other: the rows sum to 38.50 + 20.00 = 58.50, the change is
    // 60.00 − 58.50 = 1.50, and the new balance is 100.00 − 58.50 = 41.50.
    ReportData d;
    d.setVariable(QStringLiteral("店别"), QStringLiteral("美发总店"));
    d.setVariable(QStringLiteral("单号"), QStringLiteral("1024"));
    d.setVariable(QStringLiteral("日期"), QStringLiteral("2026-01-05 10:30:00"));
    d.setVariable(QStringLiteral("会员卡号"), QStringLiteral("000000000000123"));
    d.setVariable(QStringLiteral("会员姓名"), QStringLiteral("张三"));
    d.setVariable(QStringLiteral("经办人"), QStringLiteral("李四"));
    d.setVariable(QStringLiteral("帐号"), QStringLiteral("混合结账"));
    d.setVariable(QStringLiteral("消费金额"), QStringLiteral("58.50"));
    d.setVariable(QStringLiteral("收款金额"), QStringLiteral("60.00"));
    d.setVariable(QStringLiteral("找零金额"), QStringLiteral("1.50"));
    d.setVariable(QStringLiteral("上次余额"), QStringLiteral("100.00"));
    d.setVariable(QStringLiteral("可用余额"), QStringLiteral("41.50"));
    d.setVariable(QStringLiteral("代金券余额"), QStringLiteral("5.00"));
    d.setVariable(QStringLiteral("可用积分"), QStringLiteral("320"));
    d.setVariable(QStringLiteral("办卡日期"), QStringLiteral("2025-03-01"));
    d.addRow({{QStringLiteral("商品名称"), QStringLiteral("洗剪吹")},
              {QStringLiteral("数量"), QStringLiteral("1")},
              {QStringLiteral("单位"), QStringLiteral("次")},
              {QStringLiteral("单价"), QStringLiteral("38.50")},
              {QStringLiteral("金额"), QStringLiteral("38.50")}});
    d.addRow({{QStringLiteral("商品名称"), QStringLiteral("护发素")},
              {QStringLiteral("数量"), QStringLiteral("2")},
              {QStringLiteral("单位"), QStringLiteral("瓶")},
              {QStringLiteral("单价"), QStringLiteral("10.00")},
              {QStringLiteral("金额"), QStringLiteral("20.00")}});
    return d;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    // One field is substituted per pass. A value that looks like a field (trick holds "[name]") is
    // printed as it stands, and bracket text that names no variable, such as [未知] or [href], is
    // left untouched.
    void fill_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("expected");
        QTest::newRow("variable") << "<p>[name]元</p>"
                                  << "<p>张三元</p>";
        QTest::newRow("unknown field stays") << "[name][未知]"
                                             << "张三[未知]";
        QTest::newRow("blank inside is no field") << "[na me]"
                                                  << "[na me]";
        QTest::newRow("css selector untouched") << "a[href] { }"
                                                << "a[href] { }";
        QTest::newRow("escaped") << "[tag]"
                                 << "&lt;b&gt;x&amp;y&lt;/b&gt;";
        QTest::newRow("line breaks kept") << "[memo]"
                                          << "一<br/>二";
        QTest::newRow("value with brackets not filled again") << "[trick]/[name]"
                                                              << "[name]/张三";
        QTest::newRow("rows repeated, row field first") << "<t>[title]<!--rows--><r>[name]:[qty]</r><!--/rows--></t>"
                                                        << "<t>单<r>A:1</r><r>B&amp;C:2</r></t>";
        QTest::newRow("row block sees variables") << "<!--rows-->[title][qty]<!--/rows-->"
                                                  << "单1单2";
    }
    void fill()
    {
        QFETCH(QString, templ);
        QFETCH(QString, expected);
        ReportData d;
        d.setVariable(QStringLiteral("name"), QStringLiteral("张三"));
        d.setVariable(QStringLiteral("tag"), QStringLiteral("<b>x&y</b>"));
        // The CRLF pair becomes a single <br/>, as the line-breaks row expects.
        d.setVariable(QStringLiteral("memo"), QStringLiteral("一\r\n二"));
        d.setVariable(QStringLiteral("trick"), QStringLiteral("[name]"));
        d.setVariable(QStringLiteral("title"), QStringLiteral("单"));
        d.addRow({{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("qty"), QStringLiteral("1")}});
        d.addRow({{QStringLiteral("name"), QStringLiteral("B&C")}, {QStringLiteral("qty"), QStringLiteral("2")}});
        QCOMPARE(fillReportTemplate(templ, d), expected);
    }

    void noRowsLeaveNoBlock()
    {
        ReportData d;
        // With zero rows, the whole block, markers included, is dropped, so "a…b" collapses to
        // "ab".
        QCOMPARE(fillReportTemplate(QStringLiteral("a<!--rows-->[x]<!--/rows-->b"), d), QStringLiteral("ab"));
    }

    void pageFromMeta()
    {
        // Attributes in single and in double quotes are both read. A height of "auto" is reported
        // as 0.
        const ReportPage receipt =
            readReportPage(QStringLiteral("<meta name=\"hy-page-width\" content=\"58\"><meta name='hy-page-height' content='auto'>"
                                          "<meta name=\"hy-page-margin\" content=\"2\">"));
        QCOMPARE(receipt.widthMm, 58.0);
        QCOMPARE(receipt.heightMm, 0.0);
        QCOMPARE(receipt.marginMm, 2.0);
        const ReportPage plain = readReportPage(QStringLiteral("<p>no meta</p>"));
        // Without meta tags, the page falls back to 210 × 297 mm.
        QCOMPARE(plain.widthMm, 210.0);
        QCOMPARE(plain.heightMm, 297.0);
    }

    void shippedReceiptPrintsItsValuesOnNarrowPaper()
    {
        Report report(shippedTemplate(QStringLiteral("提货单")));
        QVERIFY(report.isLoaded());
        report.setData(saleReceipt());
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("receipt.pdf"));
        QString error;
        QVERIFY2(exportReportPdf(report, pdf, &error), qPrintable(error));
        // Setting HY_KEEP_PDF copies the exported file to that path so it can be inspected after
        // the temporary folder is removed.
        if (qEnvironmentVariableIsSet("HY_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("HY_KEEP_PDF"));
        const QString text = pdfText(pdf);
        for (const char *expected : {"美发总店", "提货单", "张三", "000000000000123", "洗剪吹", "护发素", "38.50", "20.00", "58.50", "41.50",
                                     "100.00", "混合结账", "李四", "320"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // No '[' may remain in the output, which would show a field left unfilled.
        QVERIFY(!text.contains(u'['));
        // 58 mm wide (164.4 pt), one page as long as the slip.
        const QSizeF size = pdfPageSize(pdf);
        // 58 mm is 58 / 25.4 × 72 ≈ 164.4 pt. The 1.5 pt tolerance allows for rounding in the
        // exported page size.
        QVERIFY2(qAbs(size.width() - 164.4) < 1.5, qPrintable(QString::number(size.width())));
        QVERIFY(size.height() > size.width());
        QCOMPARE(pdfPages(pdf), 1);
    }

    void longReceiptStaysOnePage()
    {
        Report report(shippedTemplate(QStringLiteral("提货单")));
        ReportData d = saleReceipt();
        // Sixty extra rows make the slip far longer than any fixed page. It must still export as
        // one page, and the last row, 商品59, must be present.
        for (int i = 0; i < 60; ++i)
            d.addRow({{QStringLiteral("商品名称"), QStringLiteral("商品%1").arg(i)}, {QStringLiteral("金额"), QStringLiteral("1.00")}});
        report.setData(d);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
        QVERIFY(exportReportPdf(report, pdf));
        QCOMPARE(pdfPages(pdf), 1);
        QVERIFY(pdfText(pdf).contains(QStringLiteral("商品59")));
    }

    void escapedValuesPrintAsTyped()
    {
        Report report;
        report.setTemplateText(QStringLiteral("<html><body><p>姓名：[会员姓名]</p></body></html>"));
        report.data().setVariable(QStringLiteral("会员姓名"), QStringLiteral("<i>王</i> & [电话]"));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("e.pdf"));
        QVERIFY(exportReportPdf(report, pdf));
        // Markup, the ampersand and the bracketed name in the value all come out as literal text,
        // not as formatting or as another field.
        QVERIFY(pdfText(pdf).contains(QStringLiteral("姓名：<i>王</i> & [电话]")));
    }

    void missingTemplate()
    {
        QTemporaryDir dir;
        Report report(dir.filePath(QStringLiteral("report/没有.html")));
        QVERIFY(!report.isLoaded());
        // The template file does not exist, so printing stops with TemplateMissing. The check on
        // the print folder confirms that nothing was written.
        const PrintOutcome out = printReportDirect(report, QStringLiteral("POS58 Printer"), 1, dir.filePath("print"), {});
        QCOMPARE(out.status, PrintStatus::TemplateMissing);
        QCOMPARE(out.statusText(), QStringLiteral("表格文件不存在"));
        QVERIFY(!QFileInfo::exists(dir.filePath("print")));
    }

    void withoutThePrinterTheSlipBecomesAPdf()
    {
        QTemporaryDir dir;
        Report report(shippedTemplate(QStringLiteral("提货单")));
        report.setData(saleReceipt());
        const QString folder = dir.filePath(QStringLiteral("print"));
        // The wanted printer is not among the installed names (only Office), so the slip is saved
        // as a PDF inside the given folder, named after the template.
        const PrintOutcome first = printReportDirect(report, QStringLiteral("POS58 Printer"), 3, folder, {QStringLiteral("Office")});
        QCOMPARE(first.status, PrintStatus::SavedPdf);
        QVERIFY(first.pdfPath.startsWith(folder + u'/'));
        QVERIFY(first.pdfPath.contains(QStringLiteral("提货单")));
        QVERIFY(pdfText(first.pdfPath).contains(QStringLiteral("张三")));
        QVERIFY(first.statusText().contains(first.pdfPath));
        const PrintOutcome second = printReportDirect(report, QStringLiteral("POS58 Printer"), 1, folder, {});
        QVERIFY(second.pdfPath != first.pdfPath); // a second slip never overwrites the first
        QCOMPARE(printReportDirect(report, QStringLiteral("POS58 Printer"), 0, folder, {}).status, PrintStatus::Nothing);
        // Three calls leave two files: the 3-copy and the 1-copy call each saved one PDF, and the
        // 0-copy call returned Nothing without writing.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }

    void printerMatch_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("expected");
        const QStringList queues{QStringLiteral("Office"), QStringLiteral("POS58_Printer")};
        // Blanks in the wanted name match underscores in a queue name, and letter case is ignored.
        // An empty string means that no queue matched or that the setting was empty.
        QTest::newRow("blanks as underscores") << "POS58 Printer" << queues << "POS58_Printer";
        QTest::newRow("exact") << "Office" << queues << "Office";
        QTest::newRow("letter case") << "pos58 printer" << queues << "POS58_Printer";
        QTest::newRow("exact name with blank wins")
            << "POS58 Printer" << QStringList{QStringLiteral("POS58_Printer"), QStringLiteral("POS58 Printer")} << "POS58 Printer";
        QTest::newRow("none") << "POS80" << queues << "";
        QTest::newRow("empty setting") << "" << queues << "";
    }
    void printerMatch()
    {
        QFETCH(QString, wanted);
        QFETCH(QStringList, installed);
        QFETCH(QString, expected);
        QCOMPARE(matchPrinterName(wanted, installed), expected);
    }

    void designerEditsPreviewsAndSaves()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report/小票.html"));
        QDir().mkpath(dir.filePath(QStringLiteral("report")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<p>[会员姓名]</p>");
        f.close();
        ReportData sample;
        sample.setVariable(QStringLiteral("会员姓名"), QStringLiteral("张三"));
        // The designer loads the file and previews it with the sample data. The child widgets are
        // found by object name, so renaming them would break this lookup.
        TReportDesigner designer(path, sample);
        auto *editor = designer.findChild<QPlainTextEdit *>("edtTemplate");
        auto *preview = designer.findChild<QTextBrowser *>("browserPreview");
        QVERIFY(editor && preview);
        QCOMPARE(editor->toPlainText(), QStringLiteral("<p>[会员姓名]</p>"));
        QVERIFY(preview->toPlainText().contains(QStringLiteral("张三")));
        editor->selectAll();
        // selectAll followed by insertPlainText replaces the text the way typing would, which
        // marks the template modified. The preview updates later, so QTRY_VERIFY polls for it.
        editor->insertPlainText(QStringLiteral("<p>会员：[会员姓名]</p>")); // as typed: the text is modified
        QTRY_VERIFY(preview->toPlainText().contains(QStringLiteral("会员：张三")));
        int asked = 0;
        // The callback counts how often a discard is asked for. Returning false refuses, so
        // reject() must leave the modified designer open.
        designer.setConfirmDiscard([&] {
            ++asked;
            return false;
        });
        designer.reject(); // unsaved: asked, refused, stays
        QCOMPARE(asked, 1);
        designer.findChild<QPushButton *>("btnSave")->click();
        // The file was closed after the initial write and is reopened here to read back what the
        // save button wrote.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("<p>会员：[会员姓名]</p>"));
        QVERIFY(!designer.isModified());
        // After a save, isModified() is false, so reject() closes without calling the confirm
        // callback and the count stays at 1.
        designer.reject(); // saved: closes without asking
        QCOMPARE(asked, 1);
    }

    void designerCreatesAMissingTemplate()
    {
        QTemporaryDir dir;
        // The report folder is not created here, so save() must create both the folder and the
        // file.
        const QString path = dir.filePath(QStringLiteral("report/新.html"));
        TReportDesigner designer(path, {});
        designer.findChild<QPlainTextEdit *>("edtTemplate")->setPlainText(QStringLiteral("<p>新</p>"));
        QVERIFY(designer.save());
        QVERIFY(QFileInfo::exists(path));
    }

    void previewPaintsTheReport()
    {
        Report report(shippedTemplate(QStringLiteral("提货单")));
        report.setData(saleReceipt());
        QString error;
        // The returned dialog is owned through unique_ptr, and error is filled if no dialog could
        // be made.
        std::unique_ptr<QDialog> preview(createReportPreview(report, QString(), nullptr, &error));
        QVERIFY2(preview, qPrintable(error));
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(preview.get());
        QVERIFY(dialog);
        int painted = 0;
        // paintRequested fires only once the shown dialog renders its pages, so QTRY_VERIFY spins
        // the event loop until the report is painted at least once.
        connect(dialog, &QPrintPreviewDialog::paintRequested, this, [&] { ++painted; });
        dialog->show();
        QTRY_VERIFY(painted > 0);
        dialog->close();
    }
};

// As above, QTEST_MAIN runs every private slot, and the .moc include serves the Q_OBJECT class
// declared in this file.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
