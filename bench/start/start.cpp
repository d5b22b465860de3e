// Start benchmark: wall time from process start until the login dialog is shown (the program ends there
// under HY_BENCH_EXIT_AT_LOGIN=1), against a bare Qt program that shows one dialog, on a seeded database.
//
//   hy_bench_start <seeded database> [--runs N]        (target: program ≤ 1.5 × bare)

#include "../support/benchrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

double runOnce(const QString &program, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "hy_bench_start: %s did not end cleanly (exit %d)\n", qPrintable(program), p.exitCode());
        return -1;
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const hy::bench::SeededArgs given = hy::bench::seededArgs(app.arguments(), "--runs", 15);
    const int runs = qMax(1, given.count);
    QString database = given.seeded;
    if (database.isEmpty() || !QFileInfo(database).isFile()) {
        std::fprintf(stderr, "usage: hy_bench_start <seeded database> [--runs N]   (make one with hy_seed)\n");
        return 2;
    }
    // A program folder of its own: the executable beside data/sys.ini naming the seeded database.
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("huiyuan"));
    QDir(folder.path()).mkpath(QStringLiteral("data"));
    if (!QFile::copy(QStringLiteral(HY_PROGRAM_PATH), program)) {
        std::fprintf(stderr, "hy_bench_start: cannot copy %s\n", HY_PROGRAM_PATH);
        return 1;
    }
    QFile ini(folder.filePath(QStringLiteral("data/sys.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[databaseinfo]\r\npathinfo=%1\r\n").arg(QFileInfo(database).absoluteFilePath()).toUtf8());
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HY_BENCH_EXIT_AT_LOGIN"), QStringLiteral("1"));
    const QString bare = QStringLiteral(HY_BARE_PATH);

    // One warm-up each (page cache, font cache), then alternate so both see the same machine load.
    if (runOnce(program, env) < 0 || runOnce(bare, env) < 0)
        return 1;
    QVector<double> hy, plain;
    for (int i = 0; i < runs; ++i) {
        const double a = runOnce(program, env);
        const double b = runOnce(bare, env);
        if (a < 0 || b < 0)
            return 1;
        hy << a;
        plain << b;
    }
    const hy::bench::Spread h = hy::bench::spread(hy), b = hy::bench::spread(plain);
    std::printf("start until the login dialog is shown (%d runs, platform %s, database %.1f MB)\n", runs,
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))), QFileInfo(database).size() / 1048576.0);
    std::printf("  %-22s min %7.1f ms  median %7.1f ms  max %7.1f ms\n", "program (huiyuan)", h.min, h.median, h.max);
    std::printf("  %-22s min %7.1f ms  median %7.1f ms  max %7.1f ms\n", "bare Qt dialog", b.min, b.median, b.max);
    const double ratio = h.median / b.median;
    std::printf("  ratio (median)         %.2f x   target <= 1.50 x   %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
