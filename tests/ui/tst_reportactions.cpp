/*
 * Tests the report helpers on a fresh TestDatabase. A template name with no file behind it is
 * reported both by preview and by direct print. A direct print to a receipt printer that is not
 * installed is saved as a PDF in the print folder instead. The second test writes its own HTML
 * template with a [会员姓名] placeholder and reads the PDF back with the pdftotext tool, which must be
 * on the PATH.
 */
#include "core/datamodule.h"
#include "core/ui/reportactions.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace hy;

class TestReportActions : public QObject {
    Q_OBJECT
private slots:
    void missingTemplateIsSaid()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // Preview fails and shows the missing-template message.
        QVERIFY(!ReportPreview(QStringLiteral("没有这个"), {}, nullptr));
        QCOMPARE(prompts.last(), QStringLiteral("表格文件不存在"));
        // Direct print reports the same case as a status and as its text.
        const PrintOutcome out = ReportPrintDirect(QStringLiteral("没有这个"), {}, 1);
        QCOMPARE(out.status, PrintStatus::TemplateMissing);
        QCOMPARE(out.statusText(), QStringLiteral("表格文件不存在"));
    }

    void receiptGoesToThePrintFolderWithoutItsPrinter()
    {
        test::TestDatabase t;
        QFile templ(t.path(QStringLiteral("report/提货单.html")));
        QVERIFY(templ.open(QIODevice::WriteOnly));
        // The meta tag sets a page width of 58, and the placeholder takes the variable set below.
        templ.write(QStringLiteral("<meta name=\"hy-page-width\" content=\"58\"><p>会员：[会员姓名]</p>").toUtf8());
        templ.close();
        // With nothing set, the receipt printer name is "POS58 Printer"; the option/pos_setting
        // setting replaces it.
        QCOMPARE(receiptPrinterName(), QStringLiteral("POS58 Printer"));
        t.module().settings().writeString(QStringLiteral("option"), QStringLiteral("pos_setting"), QStringLiteral("没有装的打印机"));
        QCOMPARE(receiptPrinterName(), QStringLiteral("没有装的打印机"));
        ReportData data;
        data.setVariable(QStringLiteral("会员姓名"), QStringLiteral("张三"));
        // Printing 2 copies on a printer that does not exist falls back to a PDF file.
        const PrintOutcome out = ReportPrintDirect(QStringLiteral("提货单"), data, 2);
        QCOMPARE(out.status, PrintStatus::SavedPdf);
        QCOMPARE(QFileInfo(out.pdfPath).absolutePath(), QFileInfo(t.path(QStringLiteral("print"))).absoluteFilePath());
        QProcess p;
        // pdftotext writes the PDF's text to stdout ("-"); finding 张三 there shows the placeholder
        // was filled. The wait is capped at 20 seconds.
        p.start(QStringLiteral("pdftotext"), {out.pdfPath, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(20000));
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("张三")));
    }
};

QTEST_MAIN(TestReportActions)
#include "tst_reportactions.moc"
