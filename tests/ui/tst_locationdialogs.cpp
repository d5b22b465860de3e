// The store identifier dialog and the database location dialog, driven through their widgets.
#include "core/db.h"
#include "core/schema.h"
#include "core/ui/con_frm.h"
#include "core/ui/dianbie_frm.h"
#include "support/formfixture.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace hy;
using hy::test::child;

namespace {

// Reads the stored database location (databaseinfo / pathinfo) from the fixture's data/sys.ini;
// tests compare it before and after a dialog to learn whether anything was written.
QString storedLocation(test::TestDatabase &t)
{
    return IniStore(t.path(QStringLiteral("data/sys.ini"))).readString(QStringLiteral("databaseinfo"), QStringLiteral("pathinfo"));
}

} // namespace

// Drives Tdianbie_frm and Tcon_frm through their child widgets while a ScriptedPrompter collects
// every message, then checks the ini file, the module fields, the dialog result and the
// quitRequested signal.
class TestLocationDialogs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before each test function: HOME moves to a fresh temporary folder and
    // PGPASSFILE is unset, so a password file can only land in that folder, where serverAddress
    // looks for .pgpass. Replacing m_home removes the previous folder.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        qunsetenv("PGPASSFILE");
    }

    void branchName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("expected");
        QTest::newRow("saved") << QStringLiteral("A店") << true << QStringLiteral("A店");
        // Reading with default "-" and getting an empty string shows the key is written empty
        // rather than removed.
        QTest::newRow("empty is stored empty") << QString() << true << QString();
        // Cancel leaves both the module's BranchName and the ini on the seeded 总店.
        QTest::newRow("cancel keeps it") << QStringLiteral("B店") << false << QStringLiteral("总店");
    }
    void branchName()
    {
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(QString, expected);
        test::TestDatabase t;
        test::ScriptedPrompter prompter;
        // Ini and module are seeded alike so the dialog opens on 总店 and cancel has a value to
        // keep.
        QVERIFY(t.module().settings().writeString(QStringLiteral("dianbie"), QStringLiteral("dianbie"), QStringLiteral("总店")));
        t.module().BranchName = QStringLiteral("总店");

        Tdianbie_frm dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("店别"));
        auto *edit = child<QLineEdit>(dialog, "edtdianbie");
        QCOMPARE(edit->text(), QStringLiteral("总店"));
        edit->setText(typed);
        child<QPushButton>(dialog, confirm ? "btnOk" : "btnCancel")->click();
        QCOMPARE(dialog.result(), confirm ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // Slips printed later in this run use it at once; the next start reads it back.
        QCOMPARE(t.module().BranchName, expected);
        QCOMPARE(IniStore(t.path(QStringLiteral("data/sys.ini")))
                     .readString(QStringLiteral("dianbie"), QStringLiteral("dianbie"), QStringLiteral("-")),
                 expected);
        QVERIFY(prompter.shown.isEmpty());
    }

    // A pasted two-line text loses its line breaks in the box, so it never writes keys of its own.
    void pastedLinesStayOneValue()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompter;
        const QString location =
            IniStore(t.path(QStringLiteral("data/sys.ini"))).readString(QStringLiteral("databaseinfo"), QStringLiteral("pathinfo"));
        Tdianbie_frm dialog;
        dialog.show();
        auto *edit = child<QLineEdit>(dialog, "edtdianbie");
        edit->clear();
        // The pasted text carries CR LF and LF breaks; the box drops them, as the next comparison
        // shows.
        edit->insert(QStringLiteral("分店\r\n[databaseinfo]\npathinfo=gone.db"));
        QCOMPARE(edit->text(), QStringLiteral("分店[databaseinfo]pathinfo=gone.db"));
        child<QPushButton>(dialog, "btnOk")->click();
        const IniStore after(t.path(QStringLiteral("data/sys.ini")));
        // pathinfo keeps its old value, so the pasted lines did not become an ini section or key.
        QCOMPARE(after.readString(QStringLiteral("databaseinfo"), QStringLiteral("pathinfo")), location);
        QCOMPARE(after.readString(QStringLiteral("dianbie"), QStringLiteral("dianbie")), QStringLiteral("分店[databaseinfo]pathinfo=gone.db"));
    }

    void databaseFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing.db"
                                 << "文件不存在，请选择正确的文件";
        QTest::newRow("extension in capitals") << "DATA.DB"
                                               << "请选择access 文件类型的文件";
        QTest::newRow("another program") << "other.db"
                                         << "该文件不是本系统的数据库";
        QTest::newRow("a database of the program") << "shop.db"
                                                   << "";
    }
    void databaseFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        test::TestDatabase t;
        test::ScriptedPrompter prompter;
        const QString folder = t.path(QStringLiteral("data/"));
        // An empty DATA.DB is enough for its row, which is refused for its capital extension.
        QFile(folder + QStringLiteral("DATA.DB")).open(QIODevice::WriteOnly);
        {
            // Seeds other.db with an unrelated table and shop.db with the installed schema; both
            // Database objects end with the block, before the dialog opens the files.
            Database other(QStringLiteral("other"));
            QVERIFY(other.openSqlite(folder + QStringLiteral("other.db"), true));
            exec(other, QStringLiteral("CREATE TABLE customers (id INTEGER)"));
            Database shop(QStringLiteral("shop"));
            QVERIFY(shop.openSqlite(folder + QStringLiteral("shop.db"), true));
            schema::createInstalledDatabase(shop);
        }
        const QString before = storedLocation(t);

        Tcon_frm dialog;
        QSignalSpy quit(&dialog, &Tcon_frm::quitRequested);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("数据库连接"));
        child<QRadioButton>(dialog, "rbFile")->setChecked(true);
        auto *path = child<QLineEdit>(dialog, "edtPath");
        // The path box is read-only to the operator but can still be set from code.
        QVERIFY(path->isReadOnly());
        path->setText(folder + file);
        child<QPushButton>(dialog, "btnOk")->click();
        // Only the shop.db row has an empty message: no prompt, the location stored, Accepted and
        // one quitRequested.
        if (message.isEmpty()) {
            QVERIFY(prompter.shown.isEmpty());
            QCOMPARE(storedLocation(t), folder + file);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(quit.count(), 1);
        } else {
            // The operator is told, nothing is stored and the dialog stays open.
            QCOMPARE(prompter.shown, QStringList{message});
            QCOMPARE(storedLocation(t), before);
            QVERIFY(dialog.isVisible());
            QCOMPARE(quit.count(), 0);
        }
    }

    void cancelEndsTheProgramWithoutStoring()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompter;
        const QString before = storedLocation(t);
        Tcon_frm dialog;
        QSignalSpy quit(&dialog, &Tcon_frm::quitRequested);
        dialog.show();
        child<QRadioButton>(dialog, "rbServer")->setChecked(true);
        // The host is typed but must not be stored, because cancel follows.
        child<QLineEdit>(dialog, "edtHost")->setText(QStringLiteral("db.example.com"));
        child<QPushButton>(dialog, "btnCancel")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Cancel still emits quitRequested once, so the program ends without a stored location.
        QCOMPARE(quit.count(), 1);
        QCOMPARE(storedLocation(t), before);
        QVERIFY(prompter.shown.isEmpty());
    }

    void serverAddress()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompter;
        const QString before = storedLocation(t);
        Tcon_frm dialog;
        QSignalSpy quit(&dialog, &Tcon_frm::quitRequested);
        dialog.show();
        auto *server = child<QRadioButton>(dialog, "rbServer");
        // The dialog opens on where the program is connected now.
        QCOMPARE(server->isChecked(), t.backend() == Backend::Postgres);
        server->setChecked(true);
        auto *password = child<QLineEdit>(dialog, "edtPassword");
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        // A socket folder where no server listens: a clear message, nothing stored, no password file.
        child<QLineEdit>(dialog, "edtHost")->setText(m_home->path());
        child<QLineEdit>(dialog, "edtPort")->setText(QStringLiteral("5432"));
        child<QLineEdit>(dialog, "edtDatabase")->setText(QStringLiteral("huiyuan"));
        child<QLineEdit>(dialog, "edtUser")->setText(QStringLiteral("shop"));
        password->setText(QStringLiteral("secret"));
        child<QPushButton>(dialog, "btnOk")->click();
        // Only the connection message appears, and the location and password file are untouched.
        QCOMPARE(prompter.shown, QStringList{QStringLiteral("无法连接数据库服务器，请检查服务器地址和端口")});
        QCOMPARE(storedLocation(t), before);
        QVERIFY(!QFile::exists(m_home->path() + QStringLiteral("/.pgpass")));
        QCOMPARE(quit.count(), 0);

        // With the port emptied, the next OK gets the port-range message instead of the connection
        // one.
        child<QLineEdit>(dialog, "edtPort")->setText(QString());
        prompter.clear();
        child<QPushButton>(dialog, "btnOk")->click();
        QCOMPARE(prompter.shown, QStringList{QStringLiteral("端口应为1到65535之间的数字")});

        // The rest needs a running Postgres server, so other backends stop here.
        if (t.backend() != Backend::Postgres)
            return;
        // The fixture's own server database is accepted and stored; the typed password is gone from the window.
        const PgAddress own = *PgAddress::parse(t.module().DatabasePath);
        child<QLineEdit>(dialog, "edtHost")->setText(own.host);
        child<QLineEdit>(dialog, "edtPort")->setText(QString::number(own.port));
        child<QLineEdit>(dialog, "edtDatabase")->setText(own.database);
        child<QLineEdit>(dialog, "edtUser")->setText(own.user);
        password->clear();
        prompter.clear();
        child<QPushButton>(dialog, "btnOk")->click();
        QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.shown.join(u'\n')));
        // Success stores the address in its URL form and emits quitRequested once.
        QCOMPARE(storedLocation(t), own.toUrl());
        QCOMPARE(quit.count(), 1);
    }

private:
    // Recreated by each init, so every test function gets its own HOME folder.
    std::unique_ptr<QTemporaryDir> m_home;
};

QTEST_MAIN(TestLocationDialogs)
#include "tst_locationdialogs.moc"
