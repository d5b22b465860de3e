// Upgrade benchmark: the schema upgrade that runs at every start, on an up-to-date seeded database (it
// finds nothing to do, so it must cost next to nothing), and the whole data-module start around it.
//
//   hy_bench_upgrade <seeded database> [--runs N]       (target: upgrade ≤ 20 ms)

#include "core/datamodule.h"
#include "core/db.h"
#include "core/inistore.h"
#include "core/upgrade.h"

#include "../support/benchrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

void report(const char *what, const QVector<double> &v)
{
    const hy::bench::Spread s = hy::bench::spread(v);
    std::printf("  %-30s min %7.2f ms  median %7.2f ms  max %7.2f ms\n", what, s.min, s.median, s.max);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const hy::bench::SeededArgs given = hy::bench::seededArgs(app.arguments(), "--runs", 30);
    const int runs = qMax(1, given.count);
    QString database = given.seeded;
    if (database.isEmpty() || !QFileInfo(database).isFile()) {
        std::fprintf(stderr, "usage: hy_bench_upgrade <seeded database> [--runs N]   (make one with hy_seed)\n");
        return 2;
    }
    database = QFileInfo(database).absoluteFilePath();
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("data"));
    QFile ini(folder.filePath(QStringLiteral("data/sys.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[databaseinfo]\r\npathinfo=%1\r\n").arg(database).toUtf8());
    ini.close();

    QVector<double> firstAfterOpen, again, wholeStart;
    try {
        for (int i = 0; i < runs; ++i) {
            // The data module's start as the program runs it: settings, connection, upgrade, commission settings.
            QElapsedTimer t;
            t.start();
            hy::Tdm module(folder.path());
            QString error;
            if (module.DataModuleCreate(&error) != hy::Tdm::StartResult::Ok) {
                std::fprintf(stderr, "hy_bench_upgrade: the data module did not start: %s\n", qPrintable(error));
                return 1;
            }
            wholeStart << t.nsecsElapsed() / 1e6;

            // The upgrade alone, on a fresh connection (as at a start) and once more on the same one.
            hy::Database db(QStringLiteral("bench"));
            if (!db.openSqlite(database, false, &error)) {
                std::fprintf(stderr, "hy_bench_upgrade: %s\n", qPrintable(error));
                return 1;
            }
            hy::IniStore settings(folder.filePath(QStringLiteral("data/sys.ini")));
            t.restart();
            hy::SchemaUpgrade(db, &settings).run();
            firstAfterOpen << t.nsecsElapsed() / 1e6;
            t.restart();
            hy::SchemaUpgrade(db, &settings).run();
            again << t.nsecsElapsed() / 1e6;
        }
    } catch (const hy::DbError &e) {
        std::fprintf(stderr, "hy_bench_upgrade: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("schema upgrade on an up-to-date database (%d runs, %.1f MB)\n", runs, QFileInfo(database).size() / 1048576.0);
    report("upgrade, fresh connection", firstAfterOpen);
    report("upgrade, same connection", again);
    report("data module start (all)", wholeStart);
    std::sort(firstAfterOpen.begin(), firstAfterOpen.end());
    const double median = firstAfterOpen[firstAfterOpen.size() / 2];
    std::printf("  target <= 20 ms (median, fresh connection): %s\n", median <= 20 ? "met" : "NOT met");
    return 0;
}
