// Times the schema upgrade on an up-to-date database, and a whole data-module start, on SQLite and on a local
// PostgreSQL server, and prints both.
//
//   build/bench/startpg/bench_startpg [runs]
//
// The server: HY_BENCH_PGURL (the address of an empty database, or one of this program, that is used as it is),
// else the test server of scripts/pg-test-server (eval "$(scripts/pg-test-server start)"), on which a
// database is created for the run and dropped after it.
#include "core/datamodule.h"
#include "core/upgrade.h"

#include "../support/benchshop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace hy;
using namespace hy::bench;

namespace {

// Points a program folder's location setting at a database ("" for the default SQLite file).
void configure(const QString &programDir, const QString &location)
{
    QDir(programDir).mkpath(QStringLiteral("data"));
    if (location.isEmpty())
        return;
    QFile ini(programDir + QStringLiteral("/data/sys.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        qFatal("cannot write the settings");
    ini.write(QStringLiteral("[databaseinfo]\npathinfo=%1\n").arg(location).toUtf8());
}

bool measure(const char *label, const QString &location, int runs)
{
    QTemporaryDir dir;
    configure(dir.path(), location);
    QString error;
    {
        // The first start creates the installed tables and upgrades them.
        Tdm first(dir.path());
        QElapsedTimer t;
        t.start();
        if (first.DataModuleCreate(&error) != Tdm::StartResult::Ok) {
            std::printf("%-11s cannot start: %s\n", label, qPrintable(error));
            return false;
        }
        std::printf("%-11s first start (create + upgrade): %8.1f ms\n", label, t.nsecsElapsed() / 1e6);

        std::vector<double> upgrade;
        for (int i = 0; i < runs; ++i) {
            t.restart();
            SchemaUpgrade(first.db(), &first.settings()).run();
            upgrade.push_back(t.nsecsElapsed() / 1e6);
        }
        const Figures u = summarise(upgrade);
        std::printf("%-11s upgrade, up to date:            %8.1f ms median, %8.1f ms min (%d runs)\n", label, u.medianMs, u.minMs, runs);
    }
    std::vector<double> start;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        Tdm again(dir.path());
        if (again.DataModuleCreate(&error) != Tdm::StartResult::Ok) {
            std::printf("%-11s restart failed: %s\n", label, qPrintable(error));
            return false;
        }
        start.push_back(t.nsecsElapsed() / 1e6);
    }
    const Figures s = summarise(start);
    std::printf("%-11s start (connect + upgrade + load): %6.1f ms median, %8.1f ms min (%d runs)\n", label, s.medianMs, s.minMs, runs);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    bool ok = measure("SQLite", QString(), runs);
    if (auto server = serverDatabase())
        ok = measure("PostgreSQL", server->url, runs) && ok;
    else
        std::printf("PostgreSQL  no server: set HY_BENCH_PGURL, or eval \"$(scripts/pg-test-server start)\" first\n");
    return ok ? 0 : 1;
}
