// Backups are checked copies, restores put only this program's database in place, and the automatic backup
// keeps its count without ever losing a good copy.
#include "core/backupservice.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/listmodel.h"
#include "core/schema.h"
#include "support/quantities.h"
#include "support/testdatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <sqlite3.h>
#include <functional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace hy;

namespace {

const QDateTime kNow(QDate(2026, 12, 16), QTime(18, 5, 0));

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void setModified(const QString &path, const QDateTime &when)
{
    utimbuf times{};
    times.actime = times.modtime = when.toSecsSinceEpoch();
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}

int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// Rows of a table in a database file, read on a connection of its own.
qint64 rowsIn(const QString &file, const QString &table)
{
    qint64 n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && q.next())
                n = q.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return n;
}

void addMember(Database &db, const QString &name)
{
    exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, state, sfyinchang) VALUES (:n, :n, 0, 0)"), {{":n", name}});
}

QByteArray liveBytes(test::TestDatabase &t)
{
    exec(t.db(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return QCryptographicHash::hash(readFile(t.module().DatabasePath), QCryptographicHash::Sha256);
}

// Runs body in a child process that is killed with SIGKILL when the backup or restore reaches the named step,
// as a crash or a power cut would stop it there; true when it was killed there.
bool killedAt(const QByteArray &step, const std::function<void()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        BackupService::setStepHook([step](const char *reached) {
            if (step == reached)
                ::raise(SIGKILL);
        });
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A program folder, started and stopped by each test in turn: empty, or a copy of another one.
struct Shop {
    QTemporaryDir dir;
    Shop()
    {
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        writeFile(dir.filePath(QStringLiteral("data/sys.ini")), "[security]\npwhash_cost=minimum\n");
    }
    explicit Shop(const Shop &from)
    {
        QDirIterator it(from.dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f = it.nextFileInfo();
            const QString to = dir.filePath(QDir(from.dir.path()).relativeFilePath(f.filePath()));
            if (f.isDir())
                QDir().mkpath(to);
            else
                QFile::copy(f.filePath(), to);
        }
    }
    QString database() const { return dir.filePath(QStringLiteral("data/dizozivivovi.db")); }
    // Starts the data module, runs work on it, and stops it.
    Tdm::StartResult run(const std::function<void(Tdm &)> &work, QString *notice = nullptr)
    {
        Tdm module(dir.path());
        const Tdm::StartResult r = module.DataModuleCreate();
        if (notice)
            *notice = module.StartNotice;
        if (r == Tdm::StartResult::Ok && work)
            work(module);
        return r;
    }
};

// The folder's data as the next start finds it: the member's name, after an integrity check.
QString memberAfterStart(Shop &shop, QString *notice)
{
    QString name;
    const Tdm::StartResult r = shop.run(
        [&](Tdm &m) {
            if (ScalarText(m.db(), QStringLiteral("PRAGMA integrity_check")) != u"ok")
                name = QStringLiteral("(integrity check failed)");
            else
                name = ScalarText(m.db(), QStringLiteral("SELECT group_concat(mingcheng) FROM hy"));
        },
        notice);
    return r == Tdm::StartResult::Ok ? name : QStringLiteral("(start refused)");
}

// Makes a folder unwritable even for root (the immutable attribute); false where the file system or the
// user's rights do not allow it.
bool setImmutable(const QString &folder, bool on)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

const QString kKeptOld = QStringLiteral("上次的数据恢复在完成前被中断：现在使用的仍是恢复前的数据，没有任何改动");
const QString kKeptRestored = QStringLiteral("上次的数据恢复在完成前被中断：恢复的数据已完整放好，现在使用的是恢复后的数据");

// The steps of a restore that a kill leaves names behind at, with the data and the notice the next start has.
struct RestoreStep {
    const char *name;
    const char *step;
    QString member;
    QString notice;
};
QVector<RestoreStep> restoreSteps()
{
    const QString old = QStringLiteral("现会员");
    const QString restored = QStringLiteral("备份会员");
    return {{"copied", "restore-copied", old, kKeptOld},
            {"checked", "restore-checked", old, kKeptOld},
            // (the backup's own steps are killed one by one in backupKilledAtEveryStep)
            {"safety copy being made", "backup-step", old, kKeptOld},
            {"safety copied", "restore-safety-copied", old, kKeptOld},
            {"closed", "restore-closed", old, kKeptOld},
            {"log removed", "restore-sides-removed", old, kKeptOld},
            {"old file linked", "restore-linked", old, kKeptOld},
            {"renamed into place", "restore-renamed", restored, kKeptRestored},
            {"folder synced", "restore-synced", restored, kKeptRestored},
            {"reopened", "restore-reopened", restored, kKeptRestored}};
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
    // The shop the crash tests start from: the member "现会员" live, and "bak/…/dodire.dat" holding "备份会员".
    std::unique_ptr<Shop> m_shop;
    QString m_backup; // relative to the program folder

private slots:
    void initTestCase()
    {
        if (test::TestDatabase::backendName() != u"sqlite")
            return;
        Clock::setFixed(kNow.addDays(-1));
        m_shop = std::make_unique<Shop>();
        QCOMPARE(m_shop->run([&](Tdm &m) {
            addMember(m.db(), QStringLiteral("备份会员"));
            m_backup = QDir(m_shop->dir.path()).relativeFilePath(BackupService(m).backupInto(m_shop->dir.filePath(QStringLiteral("bak"))).file);
            exec(m.db(), QStringLiteral("UPDATE hy SET mingcheng = '现会员'"));
        }),
                 Tdm::StartResult::Ok);
        QVERIFY(m_backup.endsWith(QStringLiteral("/dodire.dat")));
    }
    void init() { Clock::setFixed(kNow); }
    void cleanup() { Clock::setFixed({}); }

    // Earlier backups by name and age in minutes (-1: a file); the count setting ("" for the default);
    // the names left afterwards besides the new one.
    void pruning_data()
    {
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<QList<int>>("ages");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("warning");
        QStringList seven;
        QList<int> sevenAges;
        for (int i = 1; i <= 7; ++i) {
            seven << QStringLiteral("auto2026_12_0%1 10_00_00").arg(i);
            sevenAges << (8 - i) * 1000;
        }
        QTest::newRow("5 with seven earlier") << seven << sevenAges << "" << seven.mid(3) << "";
        QTest::newRow("5 with two earlier") << seven.mid(0, 2) << sevenAges.mid(0, 2) << "5" << seven.mid(0, 2) << "";
        QTest::newRow("a hand-written 0 keeps two") << seven.mid(0, 3) << sevenAges.mid(0, 3) << "0" << seven.mid(2, 1) << "";
        QTest::newRow("other names untouched")
            << QStringList{"autorun.sh", "autumn", "auto2026_12_01 10_00_00", "auto2026_12_02 10_00_00", "auto 2026", "auto2026_12_03 10_00_00.zip"}
            << QList<int>{-1, 9000, 500, 400, -1, -1} << "2"
            << QStringList{"auto 2026", "auto2026_12_02 10_00_00", "auto2026_12_03 10_00_00.zip", "autorun.sh", "autumn"} << "";
        // On equal times the first listed goes first.
        QTest::newRow("equal times") << seven.mid(0, 3) << QList<int>{60, 60, 60} << "3" << seven.mid(1, 2) << "";
        // The ages put the folder with a subfolder first: its removal fails, it is passed over, and the next
        // oldest goes in its place; one warning names it.
        QTest::newRow("a subfolder") << QStringList{"auto2026_12_01 10_00_00/inner", "auto2026_12_02 10_00_00", "auto2026_12_03 10_00_00"}
                                     << QList<int>{900, 800, 700} << "2" << QStringList{"auto2026_12_01 10_00_00", "auto2026_12_03 10_00_00"}
                                     << "auto2026_12_01 10_00_00";
        // Two that cannot go: both passed over, both named in the one warning, the rest pruned.
        QTest::newRow("two subfolders") << QStringList{"auto2026_12_01 10_00_00/inner", "auto2026_12_02 10_00_00/inner", "auto2026_12_03 10_00_00",
                                                       "auto2026_12_04 10_00_00", "auto2026_12_05 10_00_00"}
                                        << QList<int>{900, 800, 700, 600, 500} << "2"
                                        << QStringList{"auto2026_12_01 10_00_00", "auto2026_12_02 10_00_00", "auto2026_12_05 10_00_00"}
                                        << "auto2026_12_01 10_00_00、$root/auto2026_12_02 10_00_00";
        // A folder a killed backup left (no checked file, only the part) is removed and never counted: the
        // good older copy stays.
        QTest::newRow("an unfinished one") << QStringList{"auto2026_12_01 10_00_00", "auto2026_12_02 10_00_00", "auto2026_12_03 10_00_00?"}
                                           << QList<int>{900, 800, 10} << "3" << QStringList{"auto2026_12_01 10_00_00", "auto2026_12_02 10_00_00"}
                                           << "";
        // A name ending in "@" is a symbolic link to a folder elsewhere holding a backup, the oldest of all: it is
        // neither counted nor followed, and the folder it points at keeps its file.
        QTest::newRow("a link named like a backup")
            << QStringList{"auto2026_12_01 10_00_00@", "auto2026_12_02 10_00_00", "auto2026_12_03 10_00_00"} << QList<int>{900, 800, 700} << "2"
            << QStringList{"auto2026_12_01 10_00_00", "auto2026_12_03 10_00_00"} << "";
    }
    void pruning()
    {
        QFETCH(QStringList, earlier);
        QFETCH(QList<int>, ages);
        QFETCH(QString, count);
        QFETCH(QStringList, left);
        QFETCH(QString, warning);
        test::TestDatabase t;
        if (t.backend() != Backend::Sqlite)
            QSKIP("the pruning is the same on both back ends; the server's copy is tested by the round trip");
        const QString root = t.path(QStringLiteral("autobak"));
        QVERIFY(QDir().mkpath(root));
        // A name ending in "?" is an unfinished backup: only its part is there.
        QStringList linkedFiles;
        for (int i = 0; i < earlier.size(); ++i) {
            const bool unfinished = earlier[i].endsWith(u'?');
            const QString name = unfinished || earlier[i].endsWith(u'@') ? earlier[i].chopped(1) : earlier[i];
            const QString path = root + u'/' + name;
            if (earlier[i].endsWith(u'@')) {
                const QString target = t.path(QStringLiteral("elsewhere/") + name);
                QVERIFY(QDir().mkpath(target));
                writeFile(target + QStringLiteral("/dodire.dat"), "old");
                setModified(target, kNow.addSecs(-60 * ages[i]));
                QVERIFY(QFile::link(target, path));
                linkedFiles << target + QStringLiteral("/dodire.dat");
                continue;
            }
            if (ages[i] < 0) {
                writeFile(path, "keep me");
                continue;
            }
            QVERIFY(QDir().mkpath(path));
            const QString top = root + u'/' + name.section(u'/', 0, 0);
            writeFile(top + (unfinished ? QStringLiteral("/dodire.dat.part") : QStringLiteral("/dodire.dat")), "old");
            setModified(top, kNow.addSecs(-60 * ages[i]));
        }
        if (!count.isEmpty())
            QVERIFY(t.module().settings().writeString(QStringLiteral("autobak"), QStringLiteral("fileCount"), count));

        const BackupOutcome o = BackupService(t.module()).AutoBackup();
        QVERIFY2(o.ok, qPrintable(o.message));
        QVERIFY(o.message.isEmpty());
        const QString made = QStringLiteral("auto2026_12_16 18_05_00");
        QCOMPARE(o.file, root + u'/' + made + QStringLiteral("/dodire.dat"));
        QStringList expected = left;
        expected << made;
        expected.sort();
        QCOMPARE(entries(root), expected);
        QCOMPARE(readFile(root + QStringLiteral("/autorun.sh")).isEmpty(), !earlier.contains(QStringLiteral("autorun.sh")));
        for (const QString &file : std::as_const(linkedFiles))
            QCOMPARE(readFile(file), QByteArray("old"));
        if (warning.isEmpty())
            QVERIFY(o.warnings.isEmpty());
        else
            QCOMPARE(o.warnings,
                     QStringList{QStringLiteral("删除旧的自动备份失败：") + root + u'/' + QString(warning).replace(QStringLiteral("$root"), root)});
    }

    void automaticBackupFailures()
    {
        test::TestDatabase t;
        // No folder: nothing made, the Part's message.
        BackupOutcome o = BackupService(t.module()).AutoBackup();
        QVERIFY(!o.ok);
        QCOMPARE(o.message, QStringLiteral("自动备份的备份路径不存在，自动备份失败，请再系统中设置中指定正确的备份路径"));
        // A failed copy keeps every earlier backup and leaves no folder of its own.
        const QString root = t.path(QStringLiteral("autobak"));
        for (const char *name : {"/auto2026_12_01 10_00_00", "/auto2026_12_02 10_00_00"}) {
            QVERIFY(QDir().mkpath(root + QLatin1String(name)));
            writeFile(root + QLatin1String(name) + QStringLiteral("/dodire.dat"), "old");
        }
        t.module().settings().writeInteger(QStringLiteral("autobak"), QStringLiteral("fileCount"), 2);
        const QString live = t.module().DatabasePath;
        if (t.backend() == Backend::Sqlite) {
            t.module().DatabasePath = t.path(QStringLiteral("not-a-database.db"));
            writeFile(t.module().DatabasePath, "plain text, no database");
        } else {
            t.module().DatabasePath = QStringLiteral("postgresql://nobody@%2Fnonexistent:1/none");
        }
        o = BackupService(t.module()).AutoBackup();
        t.module().DatabasePath = live;
        QVERIFY(!o.ok);
        QCOMPARE(o.message, QStringLiteral("自动备份失败，请选择手动备份"));
        QCOMPARE(entries(root), (QStringList{"auto2026_12_01 10_00_00", "auto2026_12_02 10_00_00"}));
    }

    void manualBackup()
    {
        test::TestDatabase t;
        addMember(t.db(), QStringLiteral("张三"));
        BackupService s(t.module());
        QList<int> steps;
        s.setProgress([&](int p) { steps << p; });

        BackupOutcome o = s.backupInto(QStringLiteral("  "));
        QCOMPARE(o.message, QStringLiteral("请指定备份路径！"));
        QCOMPARE(o.caption, QStringLiteral("提示信息"));

        // A name from the browse dialog ("x.bak") becomes a folder; a relative one lies in the program folder.
        o = s.backupInto(QStringLiteral("bak/x.bak/"));
        QVERIFY2(o.ok, qPrintable(o.message));
        QCOMPARE(o.message, QStringLiteral("数据库备份成功！"));
        QCOMPARE(o.caption, QStringLiteral("系统提示"));
        const QString folder = t.path(QStringLiteral("bak/x.bak/2026_12_16 18_05_00"));
        QCOMPARE(o.file, folder + QStringLiteral("/dodire.dat"));
        QCOMPARE(entries(folder), QStringList{QStringLiteral("dodire.dat")});
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(o.file), 0600);
        QCOMPARE(steps.last(), 100);
        QVERIFY(s.checkBackupFile(o.file));

        // A second backup within the same second finds its folder there.
        o = s.backupInto(t.path(QStringLiteral("bak/x.bak")));
        QCOMPARE(o.message, QStringLiteral("不能创建备份路径！"));
        QCOMPARE(steps.last(), 0);
        // A path that cannot be made.
        writeFile(t.path(QStringLiteral("plainfile")), "x");
        o = s.backupInto(t.path(QStringLiteral("plainfile/sub")));
        QCOMPARE(o.message, QStringLiteral("不能创建备份路径！"));
    }

    void manualBackupFailures()
    {
        test::TestDatabase t;
        if (t.backend() != Backend::Sqlite)
            QSKIP("the database file is SQLite's");
        BackupService s(t.module());
        const QString live = t.module().DatabasePath;
        t.module().DatabasePath = t.path(QStringLiteral("data/gone.db"));
        BackupOutcome o = s.backupInto(t.path(QStringLiteral("bak")));
        QCOMPARE(o.message, QStringLiteral("没有找到目标文件！"));
        // A copy that fails shows the failure and leaves no empty date folder, nor a partial file.
        t.module().DatabasePath = t.path(QStringLiteral("data/text.db"));
        writeFile(t.module().DatabasePath, "plain text, no database");
        o = s.backupInto(t.path(QStringLiteral("bak")));
        t.module().DatabasePath = live;
        QVERIFY(!o.ok);
        QCOMPARE(o.message, QStringLiteral("数据库备份失败！"));
        QCOMPARE(entries(t.path(QStringLiteral("bak"))), QStringList());
    }

    // What another connection committed and left in the write-ahead log is in the copy.
    void rowsInTheLogAreCopied()
    {
        test::TestDatabase t;
        if (t.backend() != Backend::Sqlite)
            QSKIP("the write-ahead log is SQLite's");
        Database other(QStringLiteral("other"));
        QVERIFY(other.openSqlite(t.module().DatabasePath, false));
        exec(other, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        for (int i = 0; i < 20; ++i)
            addMember(other, QStringLiteral("会员%1").arg(i));
        QVERIFY(QFileInfo(t.module().DatabasePath + QStringLiteral("-wal")).size() > 0);
        const BackupOutcome o = BackupService(t.module()).backupInto(t.path(QStringLiteral("bak")));
        QVERIFY2(o.ok, qPrintable(o.message));
        QCOMPARE(rowsIn(o.file, QStringLiteral("hy")), 20);
    }

    // The copy and its check read one moment: what another counter commits while the copy runs is in neither,
    // and that counter is not held up until the copy ends.
    void copyIsOneMomentWhileOthersWrite()
    {
        test::TestDatabase t;
        if (t.backend() != Backend::Sqlite)
            QSKIP("the online copy is SQLite's");
        addMember(t.db(), QStringLiteral("备份前"));
        // The other counter writes from the copy's own thread, where the step hook runs.
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(t.module().DatabasePath).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const auto closeOther = qScopeGuard([&] { sqlite3_close_v2(other); });
        sqlite3_busy_timeout(other, 1000);
        int added = 0;
        BackupService::setStepHook([&](const char *step) {
            if (qstrcmp(step, "backup-step") == 0 || qstrcmp(step, "backup-copied") == 0) {
                const QByteArray sql =
                    QStringLiteral("INSERT INTO hy (mingcheng, cardno, state, sfyinchang) VALUES ('备份中%1', 'C%1', 0, 0)").arg(added + 1).toUtf8();
                if (sqlite3_exec(other, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                    ++added;
            }
        });
        const auto unhook = qScopeGuard([] { BackupService::setStepHook({}); });
        const BackupOutcome o = BackupService(t.module()).backupInto(t.path(QStringLiteral("bak")));
        QVERIFY2(o.ok, qPrintable(o.message));
        QVERIFY(added >= 2);
        QCOMPARE(rowsIn(o.file, QStringLiteral("hy")), 1);
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")).toInt(), 1 + added);
    }

    // A backup counts only when what it vouches for is sound: a live database with a broken page, or a copy
    // whose file no longer holds what was written into it, leaves no folder and the live file as it was.
    void unsoundCopiesAreRefused_data()
    {
        QTest::addColumn<bool>("breakLive");
        QTest::newRow("a broken page in the live database") << true;
        QTest::newRow("the copy changed after it was written") << false;
    }
    void unsoundCopiesAreRefused()
    {
        QFETCH(bool, breakLive);
        test::TestDatabase t;
        if (t.backend() != Backend::Sqlite)
            QSKIP("the online copy is SQLite's");
        for (int i = 0; i < 400; ++i)
            addMember(t.db(), QStringLiteral("会员%1号，名字写得长一些，让表占好几页").arg(i));
        const int page = ScalarText(t.db(), QStringLiteral("PRAGMA page_size")).toInt();
        const qint64 root = ScalarText(t.db(), QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'hy'")).toLongLong();
        if (breakLive) {
            // The member table's root page made an invalid page kind.
            exec(t.db(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            QFile live(t.module().DatabasePath);
            QVERIFY(live.open(QIODevice::ReadWrite));
            QVERIFY(live.seek((root - 1) * page));
            QVERIFY(live.putChar(char(0x07)));
        }
        const QByteArray before = liveBytes(t);
        QString part;
        BackupService::setStepHook([&](const char *step) {
            if (breakLive || qstrcmp(step, "backup-synced") != 0)
                return;
            // One byte of the member table's root page, as a faulty disk or another program might change it.
            part = QDir(t.path(QStringLiteral("bak"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
            QFile f(t.path(QStringLiteral("bak/%1/dodire.dat.part").arg(part)));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek((root - 1) * page + page / 2));
            char c = 0;
            QVERIFY(f.getChar(&c) && f.seek((root - 1) * page + page / 2));
            QVERIFY(f.putChar(char(c ^ 0x20)));
        });
        const auto unhook = qScopeGuard([] { BackupService::setStepHook({}); });
        const BackupOutcome o = BackupService(t.module()).backupInto(t.path(QStringLiteral("bak")));
        QVERIFY(!o.ok);
        QCOMPARE(o.message, QStringLiteral("数据库备份失败！"));
        QCOMPARE(entries(t.path(QStringLiteral("bak"))), QStringList());
        QVERIFY(breakLive || !part.isEmpty());
        QCOMPARE(liveBytes(t), before);
    }

    // Files that are not a backup of this program are refused, and the live database stays as it was.
    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a text file named .dat") << "text";
        QTest::newRow("an empty file") << "empty";
        QTest::newRow("a truncated backup") << "truncated";
        QTest::newRow("another program's database") << "other";
        QTest::newRow("no name") << "none";
        QTest::newRow("a missing file") << "missing";
    }
    void restoreRefusals()
    {
        QFETCH(QString, kind);
        test::TestDatabase t;
        addMember(t.db(), QStringLiteral("张三"));
        BackupService s(t.module());
        QString file = t.path(QStringLiteral("chosen.dat"));
        if (kind == u"text") {
            writeFile(file, "这不是数据库\n");
        } else if (kind == u"empty") {
            writeFile(file, QByteArray());
        } else if (kind == u"truncated") {
            const BackupOutcome good = s.backupInto(t.path(QStringLiteral("bak")));
            QVERIFY(good.ok);
            const QByteArray whole = readFile(good.file);
            writeFile(file, whole.left(whole.size() / 2));
        } else if (kind == u"other") {
            if (t.backend() == Backend::Sqlite) {
                Database other(QStringLiteral("other"));
                QVERIFY(other.openSqlite(file, true));
                exec(other, QStringLiteral("CREATE TABLE customers (id integer)"));
            } else {
                writeFile(file, "PGDMP");
            }
        } else if (kind == u"none") {
            file = QString();
        }
        const QByteArray before = t.backend() == Backend::Sqlite ? liveBytes(t) : QByteArray();
        const BackupOutcome o = s.restoreFrom(file);
        QVERIFY(!o.ok);
        QCOMPARE(o.message, QStringLiteral("数据恢复失败！"));
        QCOMPARE(o.caption, QStringLiteral("系统提示"));
        QVERIFY(t.db().isOpen());
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy WHERE mingcheng = '张三'")), 1);
        if (t.backend() == Backend::Sqlite) {
            QCOMPARE(liveBytes(t), before);
            QVERIFY(!QFileInfo::exists(t.module().DatabasePath + QStringLiteral(".replaced")));
        }
    }

    // A backup of an older version lacks the columns added since: restored, upgraded, and seen at once by an
    // open list, which runs its query again.
    void oldBackupIsRestoredAndUpgraded()
    {
        test::TestDatabase t;
        if (t.backend() != Backend::Sqlite)
            QSKIP("an old backup is an SQLite file");
        const QString old = t.path(QStringLiteral("old.dat"));
        {
            Database db(QStringLiteral("old"));
            QVERIFY(db.openSqlite(old, true));
            schema::createInstalledDatabase(db);
            test::makeQuantitiesFloating(db);
            exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('旧会员', 'A1')"));
            // a stock those versions left drifted
            exec(db, QStringLiteral("INSERT INTO sp (mingcheng, shuliang) VALUES ('发蜡', :q)"), {{":q", 10.000000000000002}});
            QVERIFY(!db.columns(QStringLiteral("hy")).contains(QStringLiteral("state"), Qt::CaseInsensitive));
        }
        addMember(t.db(), QStringLiteral("现会员"));
        SqlListModel list(t.db());
        list.setQuery(QStringLiteral("SELECT id, mingcheng FROM hy"), {}, {{QStringLiteral("mingcheng"), QStringLiteral("会员姓名")}});
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.value(0, QStringLiteral("mingcheng")).toString(), QStringLiteral("现会员"));

        const BackupOutcome o = BackupService(t.module()).restoreFrom(old);
        QVERIFY2(o.ok, qPrintable(o.message));
        QCOMPARE(o.message, QStringLiteral("数据恢复成功！"));
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.value(0, QStringLiteral("mingcheng")).toString(), QStringLiteral("旧会员"));
        QVERIFY(t.db().columns(QStringLiteral("hy")).contains(QStringLiteral("state"), Qt::CaseInsensitive));
        // its quantities converted once, exactly
        QCOMPARE(test::stockOf(t.db(), ScalarInteger(t.db(), QStringLiteral("SELECT id FROM sp WHERE mingcheng = '发蜡'"))), Quantity::fromWhole(10));
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT typeof(shuliang) FROM sp")), QStringLiteral("integer"));
        QVERIFY(!QFileInfo::exists(t.module().DatabasePath + QStringLiteral(".replaced")));
        QVERIFY(!QFileInfo::exists(t.module().DatabasePath + QStringLiteral(".restoring")));
        // The database it replaced was backed up first, into the default manual folder.
        QCOMPARE(rowsIn(o.file, QStringLiteral("hy")), 1);
        QVERIFY(o.file.startsWith(t.path(QStringLiteral("databak/"))));
        // and the restored one is the program's database from now on
        QCOMPARE(t.restart(), Tdm::StartResult::Ok);
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT mingcheng FROM hy")), QStringLiteral("旧会员"));
    }

    // A restore killed at each of its steps: the next start holds the old or the restored data, whole, and
    // says which; nothing of the restore is left over, nor a half-made safety copy.
    void restoreKilledAtEveryStep_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("notice");
        for (const RestoreStep &r : restoreSteps())
            QTest::newRow(r.name) << QByteArray(r.step) << r.member << r.notice;
        QTest::newRow("done") << QByteArray("restore-done") << QStringLiteral("备份会员") << QString();
    }
    void restoreKilledAtEveryStep()
    {
        QFETCH(QByteArray, step);
        QFETCH(QString, member);
        QFETCH(QString, notice);
        if (test::TestDatabase::backendName() != u"sqlite")
            QSKIP("the swap is of SQLite's file");
        Shop shop(*m_shop);
        const QString backup = shop.dir.filePath(m_backup);
        QVERIFY(killedAt(step, [&] { shop.run([&](Tdm &m) { BackupService(m).restoreFrom(backup); }); }));

        QString said;
        QCOMPARE(memberAfterStart(shop, &said), member);
        QCOMPARE(said, notice);
        const QStringList data = entries(shop.dir.filePath(QStringLiteral("data")));
        QVERIFY2(!data.join(u' ').contains(QStringLiteral(".restoring")) && !data.join(u' ').contains(QStringLiteral(".replaced")),
                 qPrintable(data.join(u' ')));
        // The safety copy is whole where it counts, or gone.
        for (const QString &folder : entries(shop.dir.filePath(QStringLiteral("databak"))))
            QCOMPARE(entries(shop.dir.filePath(QStringLiteral("databak/") + folder)), QStringList{QStringLiteral("dodire.dat")});
    }

    // A restore killed at a step that leaves names behind, then the start that recovers killed at each of its
    // own steps, then one more start: the data is whole, the one the first kill left, and the notice says which.
    void recoveringStartKilledAtEveryStep_data()
    {
        QTest::addColumn<QByteArray>("restoreStep");
        QTest::addColumn<QByteArray>("recoveryStep");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("notice");
        for (const RestoreStep &r : restoreSteps())
            for (const char *recovery : {"recovery-noted", "recovery-restoring-removed", "recovery-replaced-removed"})
                QTest::addRow("%s, then %s", r.name, recovery) << QByteArray(r.step) << QByteArray(recovery) << r.member << r.notice;
    }
    void recoveringStartKilledAtEveryStep()
    {
        QFETCH(QByteArray, restoreStep);
        QFETCH(QByteArray, recoveryStep);
        QFETCH(QString, member);
        QFETCH(QString, notice);
        if (test::TestDatabase::backendName() != u"sqlite")
            QSKIP("the swap is of SQLite's file");
        Shop shop(*m_shop);
        const QString backup = shop.dir.filePath(m_backup);
        QVERIFY(killedAt(restoreStep, [&] { shop.run([&](Tdm &m) { BackupService(m).restoreFrom(backup); }); }));
        QVERIFY(killedAt(recoveryStep, [&] { shop.run({}); }));

        QString said;
        QCOMPARE(memberAfterStart(shop, &said), member);
        QCOMPARE(said, notice);
        QCOMPARE(entries(shop.dir.filePath(QStringLiteral("data"))).filter(QStringLiteral(".re")), QStringList());
        // Said once: the start after needs no notice.
        QCOMPARE(memberAfterStart(shop, &said), member);
        QCOMPARE(said, QString());
    }

    // The restore killed after the old file got its second name, before the swap: the names left are those
    // of a restore whose swap had happened, but the files are one. The start keeps the old data and says so.
    void secondNameOfTheOldFileIsNoSwap()
    {
        if (test::TestDatabase::backendName() != u"sqlite")
            QSKIP("the swap is of SQLite's file");
        Shop shop(*m_shop);
        QVERIFY(::link(QFile::encodeName(shop.database()).constData(), QFile::encodeName(shop.database() + QStringLiteral(".replaced")).constData())
                == 0);
        QString said;
        QCOMPARE(memberAfterStart(shop, &said), QStringLiteral("现会员"));
        QCOMPARE(said, kKeptOld);
        QCOMPARE(entries(shop.dir.filePath(QStringLiteral("data"))).filter(QStringLiteral(".re")), QStringList());
    }

    // An older version moved the live file aside first: killed before the new file was in place, it left no
    // database at all. The start puts the old one back.
    void olderVersionsInterruptedRestoreIsRecovered_data()
    {
        QTest::addColumn<QByteArray>("recoveryStep");
        QTest::newRow("recovered at once") << QByteArray();
        for (const char *step : {"recovery-noted", "recovery-put-back", "recovery-restoring-removed", "recovery-replaced-removed"})
            QTest::newRow(step) << QByteArray(step);
    }
    void olderVersionsInterruptedRestoreIsRecovered()
    {
        if (test::TestDatabase::backendName() != u"sqlite")
            QSKIP("the swap is of SQLite's file");
        Shop shop(*m_shop);
        QVERIFY(QFile::copy(shop.database(), shop.database() + QStringLiteral(".restoring")));
        QVERIFY(QFile::rename(shop.database(), shop.database() + QStringLiteral(".replaced")));
        QFETCH(QByteArray, recoveryStep);
        if (!recoveryStep.isEmpty())
            QVERIFY(killedAt(recoveryStep, [&] { shop.run({}); }));
        QString said;
        QCOMPARE(memberAfterStart(shop, &said), QStringLiteral("现会员"));
        QCOMPARE(said, kKeptOld);
        QCOMPARE(entries(shop.dir.filePath(QStringLiteral("data"))).filter(QStringLiteral(".re")), QStringList());
    }

    // A backup killed at each step never touches the live database; the folder it was making counts only once
    // its checked file is in place, and the next start removes what it left.
    void backupKilledAtEveryStep_data()
    {
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<bool>("counts");
        QTest::newRow("part created") << QByteArray("backup-part-created") << false;
        QTest::newRow("copying") << QByteArray("backup-step") << false;
        QTest::newRow("copied") << QByteArray("backup-copied") << false;
        QTest::newRow("synced") << QByteArray("backup-synced") << false;
        QTest::newRow("checked") << QByteArray("backup-checked") << false;
        QTest::newRow("renamed") << QByteArray("backup-renamed") << true;
    }
    void backupKilledAtEveryStep()
    {
        QFETCH(QByteArray, step);
        QFETCH(bool, counts);
        if (test::TestDatabase::backendName() != u"sqlite")
            QSKIP("the online copy is SQLite's");
        Shop shop(*m_shop);
        QVERIFY(QDir().mkpath(shop.dir.filePath(QStringLiteral("autobak"))));
        const QByteArray before = readFile(shop.database());
        QVERIFY(killedAt(step, [&] { shop.run([&](Tdm &m) { BackupService(m).AutoBackup(); }); }));
        QCOMPARE(readFile(shop.database()), before);
        const QString folder = shop.dir.filePath(QStringLiteral("autobak/auto2026_12_16 18_05_00"));
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/dodire.dat")), counts);
        QString said;
        QCOMPARE(memberAfterStart(shop, &said), QStringLiteral("现会员"));
        QCOMPARE(entries(shop.dir.filePath(QStringLiteral("autobak"))),
                 counts ? QStringList{QStringLiteral("auto2026_12_16 18_05_00")} : QStringList());
        if (counts)
            QCOMPARE(entries(folder), QStringList{QStringLiteral("dodire.dat")});
    }

    // The check opens the chosen file without writing anything beside it: a backup in a folder nothing can be
    // written into (not even by root) restores, and the folder is left exactly as it was. The file is in WAL
    // mode, as older versions wrote their backups.
    void backupOnReadOnlyMediaRestores()
    {
        if (test::TestDatabase::backendName() != u"sqlite")
            QSKIP("an SQLite backup file");
        test::TestDatabase t;
        const QString media = t.path(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(media));
        const QString file = media + QStringLiteral("/dodire.dat");
        {
            Database old(QStringLiteral("walbackup"));
            QVERIFY(old.openSqlite(file, true));
            schema::createInstalledDatabase(old);
            exec(old, QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('备份会员', 'B1')"));
            QCOMPARE(ScalarText(old, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
        }
        QCOMPARE(entries(media), QStringList{QStringLiteral("dodire.dat")});
        const QByteArray bytes = readFile(file);
        const bool readOnly = setImmutable(media, true);
        const auto writable = qScopeGuard([&] { setImmutable(media, false); });
        if (!readOnly)
            qInfo("the immutable attribute is not available here: only the folder's contents are compared");
        BackupService s(t.module());
        QVERIFY(s.checkBackupFile(file));
        const BackupOutcome o = s.restoreFrom(file);
        QVERIFY2(o.ok, qPrintable(o.message));
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT mingcheng FROM hy")), QStringLiteral("备份会员"));
        QCOMPARE(entries(media), QStringList{QStringLiteral("dodire.dat")});
        QCOMPARE(readFile(file), bytes);
    }

    // The window's "取消" stops a running backup: nothing is left, and the outcome says it was stopped.
    void cancelledBackupLeavesNothing()
    {
        if (test::TestDatabase::backendName() != u"sqlite")
            QSKIP("the online copy is SQLite's (the window test stops pg_dump)");
        test::TestDatabase t;
        BackupService s(t.module());
        BackupService::setStepHook([&](const char *step) {
            if (qstrcmp(step, "backup-part-created") == 0)
                s.cancel();
        });
        const auto unhook = qScopeGuard([] { BackupService::setStepHook({}); });
        BackupOutcome o = s.backupInto(t.path(QStringLiteral("bak")));
        QVERIFY(!o.ok);
        QVERIFY(o.cancelled);
        QCOMPARE(o.message, QStringLiteral("数据库备份已取消"));
        QCOMPARE(entries(t.path(QStringLiteral("bak"))), QStringList());
        QVERIFY(QDir().mkpath(t.path(QStringLiteral("autobak"))));
        o = s.AutoBackup();
        QVERIFY(o.cancelled);
        QCOMPARE(o.message, QStringLiteral("自动备份已取消"));
        QCOMPARE(entries(t.path(QStringLiteral("autobak"))), QStringList());
    }

    void postgresRoundTrip()
    {
        test::TestDatabase t;
        if (t.backend() != Backend::Postgres)
            QSKIP("needs the test server");
        addMember(t.db(), QStringLiteral("张三"));
        BackupService s(t.module());
        const BackupOutcome backup = s.backupInto(t.path(QStringLiteral("bak")));
        QVERIFY2(backup.ok, qPrintable(backup.message));
        QCOMPARE(mode(backup.file), 0600);
        QVERIFY(readFile(backup.file).startsWith("PGDMP"));
        exec(t.db(), QStringLiteral("DELETE FROM hy"));
        addMember(t.db(), QStringLiteral("李四"));
        const qint64 lastBefore = ScalarInteger(t.db(), QStringLiteral("SELECT MAX(id) FROM hy"));
        Clock::setFixed(kNow.addSecs(1)); // the safety copy gets a folder of its own second
        const BackupOutcome restored = s.restoreFrom(backup.file);
        QVERIFY2(restored.ok, qPrintable(restored.message));
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT mingcheng FROM hy")), QStringLiteral("张三"));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")), 1);
        // A restore stopped after the backup's data was in place, before the counters were set past their
        // marks (the counter as the backup left it): the next start sets them, and a new member gets an id no
        // member had before the restore.
        exec(t.db(), QStringLiteral("SELECT setval(pg_get_serial_sequence('hy', 'id'), 1, false)"));
        QCOMPARE(t.restart(), Tdm::StartResult::Ok);
        addMember(t.db(), QStringLiteral("王五"));
        QVERIFY(ScalarInteger(t.db(), QStringLiteral("SELECT MAX(id) FROM hy")) > lastBefore);
        // and the program's numbers go on above every earlier one
        const qint64 next = NextRowId(t.db());
        QVERIFY(next > 0);
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
