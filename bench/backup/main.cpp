// The backup of a seeded shop as the program makes it (online copy, fsync, check, rename) against the
// physical limit, copying the same idle, checkpointed file with fsync (target: the backup with its check at
// most 4 times); the check alone and a restore (copy beside, check, safety backup, swap, reopen) against the
// same copy, each paired with a copy run next to it, the order alternated, the median of the per-pair ratios;
// pg_dump when a server is at hand (HY_BENCH_PGURL, or the test server of scripts/pg-test-server). Then the
// clearing of all data against the same DELETEs written by hand in one transaction (target: at most 1.2 times).
//
//   build/bench/backup/hy_bench_backup <seeded database> [--runs N]
#include "../support/benchrun.h"
#include "core/backupservice.h"
#include "core/clock.h"
#include "core/dataclearing.h"
#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/pgaddress.h"
#include "core/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace hy;
using bench::median;

namespace {

double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The physical limit: the idle file copied byte for byte and synced.
double plainCopy(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite an existing file, so the copy left by the previous pair is
    // removed first; without this every copy after the first would fail into qFatal.
    QFile::remove(to);
    QElapsedTimer t;
    t.start();
    // The timer covers both the byte copy and the fsync in syncFile, so this figure is the floor
    // the program's own backup is measured against.
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s", qPrintable(from));
    syncFile(to);
    return ms(t);
}

// A scratch program folder whose default database is a copy of the seeded one, started as the program starts.
struct Shop {
    // Declared before dm, so dm is destroyed first and the module lets go of the database before
    // the scratch folder and its files are removed.
    QTemporaryDir dir;
    std::unique_ptr<Tdm> dm;
    explicit Shop(const QString &seeded)
    {
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        // The seeded file is placed under the name the data module opens by default in its program
        // folder, so each Shop works on its own copy and never alters the seeded file.
        if (!QFile::copy(seeded, dir.filePath(QStringLiteral("data/dizozivivovi.db"))))
            qFatal("cannot copy the seeded database");
        dm = std::make_unique<Tdm>(dir.path());
        QString error;
        if (dm->DataModuleCreate(&error) != Tdm::StartResult::Ok)
            qFatal("cannot start: %s", qPrintable(error));
        // A truncating checkpoint moves everything in the write-ahead log into the main file and
        // empties the log, so the single file copied by plainCopy holds all the data, just as the
        // program's backup sees it.
        exec(dm->db(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // An operator is set as the signed-in one; operator 1 named admin is also what the by-hand
        // clearing writes into record, so both sides write the same row.
        Tlog op;
        op.OperatorId = 1;
        op.OperatorName = QStringLiteral("admin");
        op.Role = QStringLiteral("a");
        setCurrentOperator(op);
    }
};

// One program step paired with a copy: sides alternated, per-pair ratio.
struct Paired {
    // The three vectors run in parallel: index i of each belongs to pair i, and add pushes to all
    // three together.
    std::vector<double> program, copy, ratio;
    void add(double p, double c)
    {
        program.push_back(p);
        copy.push_back(c);
        // Each pair gives its own ratio, e.g. a 120 ms backup beside a 40 ms copy gives 3.0, so a
        // slow moment on the disk weighs on both halves of one pair alike.
        ratio.push_back(p / c);
    }
    void print(const char *what, double target) const
    {
        // The median of the per-pair ratios is used, not the ratio of the two medians: with ratios
        // 2.8, 3.1 and 5.0 it reports 3.1, and one disturbed pair cannot move it.
        const double r = median(ratio);
        std::printf("%-46s %9.1f ms median, copy %7.1f ms: %.2f x (median of %zu pairs)", what, median(program), median(copy), r, ratio.size());
        // A target of 0 prints the figures without a met or MISSED verdict.
        if (target > 0)
            std::printf(" (target <= %.0f x): %s", target, r <= target ? "met" : "MISSED");
        std::printf("\n");
    }
};

void benchSqlite(const QString &seeded, int runs)
{
    Shop shop(seeded);
    Tdm &dm = *shop.dm;
    const QString live = dm.DatabasePath;
    std::printf("database: %s, %.1f MB\n", qPrintable(seeded), QFileInfo(live).size() / 1048576.0);
    const QString plain = shop.dir.filePath(QStringLiteral("plain.dat"));
    BackupService service(dm);
    Paired backup, check, restore;
    QString lastFile;
    // Each call to nextSecond fixes the clock one second later than the last, starting from the
    // same fixed moment, so no two backups or restores in a run see the same clock time.
    int second = 0;
    const auto nextSecond = [&] { Clock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 0)).addSecs(second++)); };
    for (int i = 0; i < runs; ++i) {
        // Even runs copy before the program step and odd runs copy after it, so neither side
        // always runs on a cache warmed by the other; the 0 below is only a placeholder until the
        // late copy fills it in.
        const bool copyFirst = i % 2 == 0;
        double c = copyFirst ? plainCopy(live, plain) : 0;
        nextSecond();
        BackupOutcome o;
        const double b = bench::timeMs([&] { o = service.backupInto(shop.dir.filePath(QStringLiteral("bak"))); });
        if (!o.ok)
            qFatal("backup failed: %s", qPrintable(o.message));
        if (!copyFirst)
            c = plainCopy(live, plain);
        backup.add(b, c);

        // The check is paired with a fresh copy in the same way, on the backup just made.
        c = copyFirst ? plainCopy(live, plain) : 0;
        const double k = bench::timeMs([&] {
            if (!service.checkBackupFile(o.file))
                qFatal("the backup does not pass its check");
        });
        if (!copyFirst)
            c = plainCopy(live, plain);
        check.add(k, c);
        // Only the newest backup's folder is kept; the one before it is removed, so the disk does
        // not fill over many runs and lastFile ends as the file the restores use.
        if (!lastFile.isEmpty())
            QDir(QFileInfo(lastFile).absolutePath()).removeRecursively();
        lastFile = o.file;
    }
    // Half as many restores as backups, but at least one: 5 runs give 2 restores and 1 run gives
    // 1.
    for (int i = 0; i < qMax(1, runs / 2); ++i) {
        const bool copyFirst = i % 2 == 0;
        double c = copyFirst ? plainCopy(live, plain) : 0;
        nextSecond();
        BackupOutcome r;
        // Every restore reads the same last backup, so each one swaps in the same content.
        const double t = bench::timeMs([&] { r = service.restoreFrom(lastFile); });
        if (!r.ok)
            qFatal("restore failed");
        if (!copyFirst)
            c = plainCopy(live, plain);
        restore.add(t, c);
        QDir(QFileInfo(r.file).absolutePath()).removeRecursively(); // the safety copy
    }
    // Only the backup carries a target (4 times the copy); the check and the restore are reported
    // for information.
    backup.print("backup (copy, fsync, check, rename):", 4);
    check.print("check of a backup (quick_check, tables):", 0);
    restore.print("restore (check, safety backup, swap, reopen):", 0);
    Clock::setFixed({});
}

// Clearing all data through the program against the same statements by hand, each on a fresh copy.
void benchClearing(const QString &seeded, int runs)
{
    std::vector<double> program, hand;
    for (int i = 0; i < runs; ++i) {
        {
            Shop shop(seeded);
            QElapsedTimer t;
            // The timer starts after the Shop is set up, so only the clearing itself is measured.
            t.start();
            QString error;
            if (!clearData(shop.dm->db(), ClearScope::All, &error))
                qFatal("clearing failed: %s", qPrintable(error));
            program.push_back(ms(t));
        }
        {
            Shop shop(seeded);
            Database &db = shop.dm->db();
            QElapsedTimer t;
            t.start();
            // All the DELETEs and the record row go into one transaction, committed once at the
            // end, as the program's single clearing does.
            Transaction tr(db);
            // clearingList gives the table names joined by '@'; the log table is not emptied but
            // keeps its rows whose qx is 'a', and every other table is deleted in full.
            for (const QString &name : clearingList(ClearScope::All).split(u'@'))
                exec(db, name == u"log" ? QStringLiteral("DELETE FROM log WHERE qx <> 'a'") : QStringLiteral("DELETE FROM ") + name);
            // The hand side also writes the record row the clearing leaves behind, so both sides
            // do the same writes.
            exec(db, QStringLiteral("INSERT INTO record (zybh, zymc, content, leixing, riqi, bz1, bz2) "
                                    "VALUES (1, 'admin', '清除所有数据', '基本操作', '2026-12-16 00:00:00', '', '')"));
            tr.commit();
            hand.push_back(ms(t));
        }
    }
    // Unlike the Paired figures, this ratio is taken between the two medians; for example 600 ms
    // by the program and 550 ms by hand gives 1.09, which meets the 1.2 target.
    const double p = median(program), h = median(hand);
    std::printf("clearing all data:  program %8.1f ms, by hand %8.1f ms median (%d runs): %.2f x (target <= 1.2 x): %s\n", p, h, runs, p / h,
                p / h <= 1.2 ? "met" : "MISSED");
}

void benchPgDump()
{
    QString url = qEnvironmentVariable("HY_BENCH_PGURL");
    QString dropName;
    PgAddress a;
    // Without HY_BENCH_PGURL, a scratch database is created on the test server and filled below;
    // if no test host is set either, the pg_dump part is skipped.
    if (url.isEmpty()) {
        const QString host = qEnvironmentVariable("HY_TEST_PGHOST");
        if (host.isEmpty()) {
            std::printf("pg_dump: skipped (set HY_BENCH_PGURL or start scripts/pg-test-server)\n");
            return;
        }
        a.host = host;
        a.port = qEnvironmentVariable("HY_TEST_PGPORT", QStringLiteral("5432")).toInt();
        a.user = qEnvironmentVariable("HY_TEST_PGUSER", QStringLiteral("postgres"));
        // The connection goes first to the postgres database, since a new database can only be
        // created from inside another one.
        a.database = QStringLiteral("postgres");
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_admin"));
        admin.setHostName(a.host);
        admin.setPort(a.port);
        admin.setUserName(a.user);
        admin.setDatabaseName(a.database);
        // The 12 hex characters from a fresh UUID make the name unique for each run, and lowercase
        // hex keeps it a valid unquoted identifier.
        dropName = QStringLiteral("hy_bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        if (!admin.open()
            || !QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE ") + dropName + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"))) {
            std::printf("pg_dump: cannot create a database on the test server\n");
            return;
        }
        a.database = dropName;
        url = a.toUrl();
    }
    {
        // The block closes the module's connection and removes the scratch folder before the
        // database is dropped below.
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        QFile ini(dir.filePath(QStringLiteral("data/sys.ini")));
        ini.open(QIODevice::WriteOnly);
        // The pathinfo entry in sys.ini points the data module at the server URL instead of a
        // local file.
        ini.write(QStringLiteral("[databaseinfo]\npathinfo=%1\n").arg(url).toUtf8());
        ini.close();
        Tdm dm(dir.path());
        QString error;
        if (dm.DataModuleCreate(&error) != Tdm::StartResult::Ok) {
            std::printf("pg_dump: cannot start on the server: %s\n", qPrintable(error));
        } else {
            // Rows are inserted only into the scratch database this run created; a database given
            // by HY_BENCH_PGURL is dumped as it is.
            if (!dropName.isEmpty()) {
                // A shop of 20 000 members and 100 000 sales, filled on the server itself.
                exec(dm.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno, ye, state, sfyinchang) SELECT '会员' || g, g::text, 1000000, 0, 0 "
                                             "FROM generate_series(1, 20000) g"));
                exec(dm.db(), QStringLiteral("INSERT INTO xs (hybianhao, hycardno, jine, buyriqi) SELECT g % 20000 + 1, (g % 20000 + 1)::text, "
                                             "100000, now() FROM generate_series(1, 100000) g"));
            }
            BackupService service(dm);
            QElapsedTimer t;
            t.start();
            const BackupOutcome o = service.backupInto(dir.filePath(QStringLiteral("bak")));
            std::printf("pg_dump backup (custom format, check):      %9.1f ms, %.1f MB%s\n", ms(t), QFileInfo(o.file).size() / 1048576.0,
                        o.ok ? "" : " FAILED");
            if (o.ok) {
                // The fixed clock five seconds after now gives the restore a time later than the
                // backup's.
                Clock::setFixed(QDateTime::currentDateTime().addSecs(5));
                t.restart();
                const BackupOutcome r = service.restoreFrom(o.file);
                std::printf("pg_restore (single transaction, upgrade):   %9.1f ms%s\n", ms(t), r.ok ? "" : " FAILED");
                Clock::setFixed({});
            }
        }
    }
    if (!dropName.isEmpty()) {
        {
            // The inner block lets the admin handle go out of scope before removeDatabase, since
            // Qt warns when a connection is removed while a handle to it is still alive.
            QSqlDatabase admin = QSqlDatabase::database(QStringLiteral("bench_admin"));
            // WITH (FORCE) ends any sessions still connected to the scratch database, so the DROP
            // does not fail on them.
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + dropName + QStringLiteral(" WITH (FORCE)"));
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_admin"));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: hy_bench_backup <seeded database> [--runs N]\n");
        return 2;
    }
    int runs = 5;
    // indexOf gives -1 when --runs is absent, and at > 0 rules out argv[0]; a value that is not a
    // number turns into 0 and is raised to 1.
    const int at = int(args.indexOf(QStringLiteral("--runs")));
    if (at > 0 && at + 1 < args.size())
        runs = qMax(1, args.at(at + 1).toInt());
    benchSqlite(args.at(1), runs);
    // The clearing gets half the runs, at least one, because every run copies and starts two
    // shops.
    benchClearing(args.at(1), qMax(1, runs / 2));
    benchPgDump();
    return 0;
}
