// On a machine whose locale is not Chinese (the test runs under LANG=C.UTF-8), Qt's own texts and the
// locale's dates are Chinese, and the prompt service's buttons read "确定", "是", "否", "取消".
#include "core/db.h"
#include "core/ui/application.h"
#include "core/ui/filedialogs.h"
#include "core/ui/messageboxprompter.h"
#include "modalhelper.h"
#include "support/scriptedprompter.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <cstdlib>
#include <stdexcept>

using namespace hy;

namespace {

// Collects the texts of every button in the box's button box and sorts them, so comparisons do not
// depend on the order the style lays buttons out in.
QStringList buttonTexts(QMessageBox *box)
{
    QStringList texts;
    const auto buttons = box->findChild<QDialogButtonBox *>()->buttons();
    for (QAbstractButton *b : buttons)
        texts << b->text();
    texts.sort();
    return texts;
}

} // namespace

class TestChineseTexts : public QObject {
    Q_OBJECT
private slots:
    // Confirms main really forced LANG to C.UTF-8, so every Chinese result below comes from
    // installChineseTexts and not from the machine; the failure text names the package that
    // supplies Qt's translations.
    void initTestCase()
    {
        QCOMPARE(QString::fromLocal8Bit(qgetenv("LANG")), QStringLiteral("C.UTF-8"));
        QVERIFY2(Application::installChineseTexts(), "Qt's Chinese translations are not installed (qt6-translations-l10n)");
    }

    // Defined after the class because they use FailingReceiver, which is declared further down.
    void escapedFailuresShowNoEngineText_data();
    void escapedFailuresShowNoEngineText();

    void localeIsChinese()
    {
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QLocale().monthName(1), QStringLiteral("一月"));
        QCOMPARE(QLocale().dayName(1), QStringLiteral("星期一"));
        // The calendar popup of a date edit must inherit the Chinese locale too, not only
        // QLocale's default.
        QDateEdit edit(QDate(2026, 3, 10));
        edit.setCalendarPopup(true);
        QCOMPARE(edit.calendarWidget()->locale().language(), QLocale::Chinese);
    }

    // Qt's own standard buttons come out of its Chinese translation.
    void qtStandardButtonsAreTranslated()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("x"), QMessageBox::Ok | QMessageBox::Cancel);
        const QStringList texts = buttonTexts(&box);
        // Both "OK" and "&OK" are rejected since a button text may carry a mnemonic ampersand.
        QVERIFY2(!texts.contains(QStringLiteral("OK")) && !texts.contains(QStringLiteral("&OK")), qPrintable(texts.join(u',')));
    }

    void promptButtons_data()
    {
        QTest::addColumn<int>("kind"); // 0 info, 1 yes/no, 2 yes/no/cancel
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("message") << 0 << QStringList{"确定"};
        QTest::newRow("question") << 1 << QStringList{"否", "是"};
        QTest::newRow("three answers") << 2 << QStringList{"取消", "否", "是"};
    }
    void promptButtons()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, texts);
        MessageBoxPrompter prompter;
        QStringList seen;
        int width = 0;
        // The handler records the box's sorted button texts and width, optionally saves a
        // screenshot named by kind, and rejects the box so the prompter call below can return; it
        // is set up before that call because the prompt is modal.
        test::onModal<QMessageBox>([&](QMessageBox *box) {
            seen = buttonTexts(box);
            width = box->width();
            if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
                box->grab().save(dir + QStringLiteral("/prompt%1.png").arg(kind));
            box->reject();
        });
        if (kind == 0)
            prompter.info(QStringLiteral("清除完成"));
        else if (kind == 1)
            prompter.yesNo(QStringLiteral("是否清除所有数据"));
        else
            QCOMPARE(prompter.yesNoCancel(QStringLiteral("是否退出软件,是否备份？")), Prompter::Answer::Cancel);
        // The expected texts are sorted to match the order buttonTexts returns.
        texts.sort();
        QCOMPARE(seen, texts);
        // wide enough for its caption in the title bar
        QVERIFY2(width >= 280, qPrintable(QString::number(width)));
    }

    // The file dialogs speak Chinese throughout, the kinds of the detail view included, and show whole dates.
    void fileDialogsAreChinese()
    {
        // One folder and one empty .xlsx file give the detail view a folder row and a file row
        // whose kinds can be checked.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("备份")));
        QFile file(dir.filePath(QStringLiteral("list.xlsx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFileDialog dialog(nullptr, QStringLiteral("导出"), dir.path(), QStringLiteral("Excel 工作簿 (*.xlsx)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        prepareFileDialog(dialog);
        dialog.show();
        auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(details && details->isVisible());
        auto *model = dialog.findChild<QFileSystemModel *>();
        auto *shown = qobject_cast<QAbstractProxyModel *>(details->model());
        QVERIFY(model && shown);
        const QModelIndex folder = model->index(dir.filePath(QStringLiteral("备份")));
        const QModelIndex workbook = model->index(dir.filePath(QStringLiteral("list.xlsx")));
        // QTRY_COMPARE waits because QFileSystemModel fills its rows asynchronously; column 2
        // holds the kind, 1 the size and 3 the modified date.
        QTRY_COMPARE(model->data(folder.siblingAtColumn(2)).toString(), QStringLiteral("文件夹"));
        QCOMPARE(model->data(workbook.siblingAtColumn(2)).toString(), QStringLiteral("XLSX 文件"));
        QStringList english;
        // Any run of three or more ASCII letters counts as English; only column headers, visible
        // labels and visible buttons' texts and tooltips are checked, not model cells such as
        // "XLSX 文件".
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
        for (int c = 0; c < model->columnCount(); ++c)
            if (const QString title = model->headerData(c, Qt::Horizontal).toString(); word.match(title).hasMatch())
                english << title;
        for (const QLabel *l : dialog.findChildren<QLabel *>())
            if (l->isVisible() && word.match(l->text()).hasMatch())
                english << l->text();
        for (const QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
            if (b->isVisible() && (word.match(b->text()).hasMatch() || word.match(b->toolTip()).hasMatch()))
                english << b->text() + u'/' + b->toolTip();
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u',')));
        // the modified column is as wide as its dates, written in Chinese
        const QString date = shown->mapFromSource(workbook.siblingAtColumn(3)).data().toString();
        QCOMPARE(date, QLocale().toString(model->lastModified(workbook), QLocale::ShortFormat));
        QVERIFY2(!word.match(date).hasMatch(), qPrintable(date));
        const QString size = shown->mapFromSource(workbook.siblingAtColumn(1)).data().toString();
        QVERIFY2(!word.match(size).hasMatch(), qPrintable(size));
        // The column must exceed the date's drawn width by more than 12 pixels, so the date is not
        // elided.
        QVERIFY2(details->columnWidth(3) > details->fontMetrics().horizontalAdvance(date) + 12, qPrintable(date));
        if (const QString shots = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !shots.isEmpty())
            dialog.grab().save(shots + QStringLiteral("/filedialog.png"));
    }
};

namespace {

// An event handler that fails the way a query does: the engine's words and the statement.
class FailingReceiver : public QObject {
public:
    // Every event throws a DbError carrying the engine's message with the statement, plus a code,
    // so the test can check that none of that text reaches the user.
    bool event(QEvent *) override
    {
        throw DbError(QStringLiteral("UNIQUE constraint failed: hy.cardno Unable to fetch row [INSERT INTO hy (cardno) VALUES (?)]"),
                      QStringLiteral("2067"));
    }
};

} // namespace

void TestChineseTexts::escapedFailuresShowNoEngineText_data()
{
    QTest::addColumn<int>("kind"); // 0 a database failure, 1 the program's own text in a DbError, 2 another exception
    QTest::addColumn<QString>("shown");
    QTest::newRow("engine text and statement") << 0 << "数据库操作失败";
    QTest::newRow("program's own text") << 1 << "数据库文件已被移走或替换，操作没有保存，请重新启动程序";
    QTest::newRow("library exception") << 2 << "程序出现错误，操作没有完成";
}

void TestChineseTexts::escapedFailuresShowNoEngineText()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    test::ScriptedPrompter prompts;
    FailingReceiver failing;
    // Own throws the program's own kFileReplacedText, which is expected to be shown word for word.
    struct Own : QObject {
        bool event(QEvent *) override { throw DbError(Database::kFileReplacedText); }
    } own;
    // Other throws a standard library exception that is not a DbError, which is expected to be
    // shown as the generic error text.
    struct Other : QObject {
        bool event(QEvent *) override { throw std::length_error("basic_string::_M_create"); }
    } other;
    QObject *receivers[] = {&failing, &own, &other};
    QEvent e(QEvent::User);
    // The application object catches what escapes the handler and the program goes on.
    QCoreApplication::sendEvent(receivers[kind], &e);
    // Exactly one error prompt is recorded; for kind 0 it is the generic database text, not the
    // engine's words.
    QCOMPARE(prompts.errors, QStringList{shown});
}

int main(int argc, char *argv[])
{
    // Whatever the machine's locale, the program's texts are Chinese; the test makes the machine English.
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL overrides LANG for every locale category, so both are set before the application
    // object exists.
    setenv("LC_ALL", "C.UTF-8", 1);
    // The program's own Application is built by hand instead of using QTEST_MAIN, so the installed
    // Chinese texts and its handling of escaped exceptions apply to every test.
    Application app(argc, argv);
    TestChineseTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chinesetexts.moc"
