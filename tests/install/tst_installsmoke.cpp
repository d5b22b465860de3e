// Installs the program as scripts/run does, into a temporary prefix, and starts the installed program on its
// empty folder until the login dialog is up: the database and its administrator must be there and the
// process still alive.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every file under source/folder, relative to it.
QStringList filesUnder(const QString &root)
{
    // Hidden files are listed as well, and the paths are made relative to the root so that a
    // shipped file and its installed copy carry the same name in both lists.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// Each step of this test depends on the one before it: the install must finish before the program
// is started, and the program must reach its login before its folder and memory map are examined.
class TestInstallSmoke : public QObject {
    Q_OBJECT
private slots:
    void installedProgramStartsToTheLogin()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        // This runs cmake's install mode on the build folder with the temporary folder as prefix,
        // so the test never writes to a system location.
        install.start(QStringLiteral(HY_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(HY_BUILD_DIR), QStringLiteral("--prefix"), prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        // Merged channels mean this failure message shows both the install's output and its
        // errors.
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());

        const QString program = prefix.filePath(QStringLiteral("huiyuan"));
        QVERIFY2(QFileInfo(program).isExecutable(), "the program is not installed");
        // The web module it loads for its first notice fetch lies beside it.
        QVERIFY2(QFileInfo::exists(prefix.filePath(QStringLiteral("huiyuan-web.so"))), "the web module is not installed");
        QVERIFY2(QFileInfo::exists(prefix.filePath(QStringLiteral("huiyuan-print.so"))), "the print module is not installed");
        QVERIFY2(QFileInfo::exists(prefix.filePath(QStringLiteral("huiyuan-serial.so"))), "the serial module is not installed");
        // What the program reads from its folder is installed whole.
        for (const char *folder : {"report", "pic"}) {
            const QString source = QStringLiteral(HY_SOURCE_DIR "/") + QLatin1String(folder);
            // A folder that is absent from the source tree is skipped rather than treated as a
            // failure.
            if (!QFileInfo(source).isDir())
                continue;
            const QStringList shipped = filesUnder(source);
            const QStringList installed = filesUnder(prefix.filePath(QLatin1String(folder)));
            // This checks only that every shipped file is present; extra installed files pass.
            for (const QString &f : shipped)
                QVERIFY2(installed.contains(f), qPrintable(QStringLiteral("not installed: %1/%2").arg(QLatin1String(folder), f)));
        }

        QTemporaryDir home;
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the GUI program run without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HY_ANNOUNCE_LOGIN"), QStringLiteral("1"));
        // With HOME set to a temporary folder, the run cannot touch the real user's files.
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("HY_BENCH_EXIT_AT_LOGIN"));
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(home.path());
        run.start(program, {});
        QVERIFY2(run.waitForStarted(10000), qPrintable(run.errorString()));
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        // The loop ends when the login line appears, when the process exits, or after 60 s. Each
        // 500 ms wait returns so that the state and the clock are checked again. Only standard
        // output is read here; standard error is read afterwards for the failure message.
        while (!out.contains("huiyuan: login shown") && run.state() == QProcess::Running && clock.elapsed() < 60000) {
            run.waitForReadyRead(500);
            out += run.readAllStandardOutput();
        }
        const QByteArray err = run.readAllStandardError();
        QVERIFY2(out.contains("huiyuan: login shown"), (out + err).constData());
        QCOMPARE(run.state(), QProcess::Running);

        // The database is created in the install prefix, not in HOME or the working directory.
        const QString dbFile = prefix.filePath(QStringLiteral("data/dizozivivovi.db"));
        QVERIFY2(QFileInfo(dbFile).size() > 0, "no database was created");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("installed"));
            db.setDatabaseName(dbFile);
            // A read-only open with a 5 s busy timeout writes nothing to the file the running
            // program holds, and waits out its locks instead of failing at once.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT name, qx FROM log")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("admin"));
            QCOMPARE(q.value(1).toString(), QStringLiteral("a"));
            db.close();
        }
        // The connection is removed only after the QSqlDatabase handle has gone out of scope.
        // Otherwise Qt reports that the connection is still in use.
        QSqlDatabase::removeDatabase(QStringLiteral("installed"));
        QVERIFY(QFileInfo::exists(prefix.filePath(QStringLiteral("za_di.lock"))));

        // What only later windows need is not loaded for the login: the start would pay for it.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(run.processId()));
        // /proc/<pid>/maps lists every file mapped into the running process, so this check works
        // on Linux only.
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        // Matching substrings that start with a slash also catches versioned names. For example,
        // "/libzip.so" is found in "/usr/lib/libzip.so.5".
        for (const char *library : {"/libxlsxwriter.so", "/libfreexl.so", "/libzip.so", "/libpcsclite.so", "/libsodium.so", "/libQt6Network.so",
                                    "/huiyuan-web.so", "/libQt6PrintSupport.so", "/huiyuan-print.so", "/libQt6SerialPort.so", "/huiyuan-serial.so"})
            QVERIFY2(!mapped.contains(library), library);

        // The program is still waiting at its login, so it is killed and then reaped.
        run.kill();
        QVERIFY(run.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestInstallSmoke)
#include "tst_installsmoke.moc"
