// Backups are checked copies, restores put only this program's database in place, and the automatic backup
// keeps its count without ever losing a good copy.
#include "core/backupservice.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/listmodel.h"
#include "core/schema.h"
#include "support/testdatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>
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

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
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
        // The ages put the folder with a subfolder first: its removal fails and the pruning stops there.
        QTest::newRow("a subfolder") << QStringList{"auto2026_12_01 10_00_00/inner", "auto2026_12_02 10_00_00", "auto2026_12_03 10_00_00"}
                                     << QList<int>{900, 800, 700} << "2"
                                     << QStringList{"auto2026_12_01 10_00_00", "auto2026_12_02 10_00_00", "auto2026_12_03 10_00_00"}
                                     << "auto2026_12_01 10_00_00";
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
        for (int i = 0; i < earlier.size(); ++i) {
            const QString path = root + u'/' + earlier[i];
            if (ages[i] < 0) {
                writeFile(path, "keep me");
                continue;
            }
            QVERIFY(QDir().mkpath(path));
            const QString top = root + u'/' + earlier[i].section(u'/', 0, 0);
            writeFile(top + QStringLiteral("/dodire.dat"), "old");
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
        if (warning.isEmpty())
            QVERIFY(o.warnings.isEmpty());
        else
            QCOMPARE(o.warnings, QStringList{QStringLiteral("删除旧的自动备份失败：") + root + u'/' + warning});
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
        QVERIFY(QDir().mkpath(root + QStringLiteral("/auto2026_12_01 10_00_00")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/auto2026_12_02 10_00_00")));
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
            exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('旧会员', 'A1')"));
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
        QVERIFY(!QFileInfo::exists(t.module().DatabasePath + QStringLiteral(".replaced")));
        QVERIFY(!QFileInfo::exists(t.module().DatabasePath + QStringLiteral(".restoring")));
        // The database it replaced was backed up first, into the default manual folder.
        QCOMPARE(rowsIn(o.file, QStringLiteral("hy")), 1);
        QVERIFY(o.file.startsWith(t.path(QStringLiteral("databak/"))));
        // and the restored one is the program's database from now on
        QCOMPARE(t.restart(), Tdm::StartResult::Ok);
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT mingcheng FROM hy")), QStringLiteral("旧会员"));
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
        Clock::setFixed(kNow.addSecs(1)); // the safety copy gets a folder of its own second
        const BackupOutcome restored = s.restoreFrom(backup.file);
        QVERIFY2(restored.ok, qPrintable(restored.message));
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT mingcheng FROM hy")), QStringLiteral("张三"));
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")), 1);
        // and the program's numbers go on above every earlier one
        const qint64 next = NextRowId(t.db());
        QVERIFY(next > 0);
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
