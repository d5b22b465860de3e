// Start benchmark: wall time from process start until the login dialog is shown (announced on the output
// under HY_ANNOUNCE_LOGIN=1; the program ends there under HY_BENCH_EXIT_AT_LOGIN=1), against a bare Qt
// program that shows one dialog and announces it the same way, on a seeded database. The process's end
// after the dialog is not the operator's wait and is left out of both sides.
//
//   hy_bench_start [--program <built program>] <seeded database> [--runs N]   (target: program ≤ 1.25 × bare)
//
// The sides alternate which goes first; the ratio is the median of the per-pair ratios. The program runs
// with HY_BENCH_START_STEPS=1, which makes it print when each step of its start ends (milliseconds since
// main began) and, from the launch moment the benchmark hands it, how long the loading before main took; the
// medians of those show where the start's time goes.

#include "../support/benchrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <QMap>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Step name and the time since main began at its end, in the order printed.
using Steps = QVector<QPair<QString, double>>;

// The time until the process announces its login dialog shown ("huiyuan: login shown" on its output);
// whole, when given, gets the time until the process ended.
double runOnce(const QString &program, const QProcessEnvironment &env, Steps *steps = nullptr, double *whole = nullptr)
{
    QProcess p;
    // The launch moment, for the program's own timing of its loading before main.
    QProcessEnvironment launched = env;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    launched.insert(QStringLiteral("HY_BENCH_LAUNCHED_NS"), QString::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
    p.setProcessEnvironment(launched);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    double shown = -1;
    QByteArray out;
    while (shown < 0 && p.waitForReadyRead(120000)) {
        out += p.readAllStandardOutput();
        if (out.contains("huiyuan: login shown"))
            shown = t.nsecsElapsed() / 1e6;
    }
    if (shown < 0 || !p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "hy_bench_start: %s did not end cleanly (exit %d, %s)\n", qPrintable(program), p.exitCode(),
                     shown < 0 ? qPrintable(p.errorString()) : "after the login");
        return -1;
    }
    if (whole)
        *whole = t.nsecsElapsed() / 1e6;
    for (const QByteArray &line : p.readAllStandardError().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "hy-start-step") {
            if (steps)
                steps->append({QString::fromUtf8(parts[1]), parts[2].toDouble()});
        } else if (!line.trimmed().isEmpty() && !line.contains("XDG_RUNTIME_DIR"))
            std::fprintf(stderr, "%s\n", line.constData());
    }
    return shown;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // --program names another build of the program (an earlier one, for a figure before a change); its value
    // is not the database.
    QStringList args = app.arguments();
    QString built = QStringLiteral(HY_PROGRAM_PATH);
    if (const qsizetype programAt = args.indexOf(QStringLiteral("--program")); programAt > 0 && programAt + 1 < args.size()) {
        built = args.at(programAt + 1);
        args.remove(programAt, 2);
    }
    const hy::bench::SeededArgs given = hy::bench::seededArgs(args, "--runs", 15);
    const int runs = qMax(1, given.count);
    QString database = given.seeded;
    if (database.isEmpty() || !QFileInfo(database).isFile()) {
        std::fprintf(stderr, "usage: hy_bench_start <seeded database> [--runs N] [--program <another build>]   (make one with hy_seed)\n");
        return 2;
    }
    // A program folder of its own: the executable beside data/sys.ini naming the seeded database.
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("huiyuan"));
    QDir(folder.path()).mkpath(QStringLiteral("data"));
    if (!QFile::copy(built, program)) {
        std::fprintf(stderr, "hy_bench_start: cannot copy %s\n", qPrintable(built));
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
    env.insert(QStringLiteral("HY_BENCH_START_STEPS"), QStringLiteral("1"));
    env.insert(QStringLiteral("HY_ANNOUNCE_LOGIN"), QStringLiteral("1"));
    const QString bare = QStringLiteral(HY_BARE_PATH);

    // One warm-up each (page cache, font cache), then alternate so both see the same machine load.
    if (runOnce(program, env) < 0 || runOnce(bare, env) < 0)
        return 1;
    QVector<double> hy, plain, ratios;
    QVector<Steps> steps;
    QVector<double> totals;
    for (int i = 0; i < runs; ++i) {
        Steps st;
        double a = 0, b = 0, whole = 0;
        if (i % 2 == 0) {
            a = runOnce(program, env, &st, &whole);
            b = runOnce(bare, env);
        } else {
            b = runOnce(bare, env);
            a = runOnce(program, env, &st, &whole);
        }
        if (a < 0 || b < 0)
            return 1;
        hy << a;
        plain << b;
        ratios << a / b;
        steps << st;
        totals << whole;
    }
    const hy::bench::Spread h = hy::bench::spread(hy), b = hy::bench::spread(plain), r = hy::bench::spread(ratios);
    std::printf("start until the login dialog is shown (%d runs, platform %s, database %.1f MB)\n", runs,
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))), QFileInfo(database).size() / 1048576.0);
    std::printf("  %-22s min %7.1f ms  median %7.1f ms  max %7.1f ms\n", "program (huiyuan)", h.min, h.median, h.max);
    std::printf("  %-22s min %7.1f ms  median %7.1f ms  max %7.1f ms\n", "bare Qt dialog", b.min, b.median, b.max);
    std::printf("  paired ratio (median of %d) %.2f x   target <= 1.25 x   %s\n", runs, r.median, r.median <= 1.25 ? "met" : "NOT met");
    // Each step's own cost: its end less the previous step's end, medians over the runs. "before-main", when
    // the program names it, is the loading of the program and its libraries from the launch to main.
    if (!steps.isEmpty() && !steps.front().isEmpty()) {
        std::printf("  the program's steps (median ms of each step's own time):\n");
        QStringList names;
        for (const auto &[name, at] : steps.front())
            names << name;
        QMap<QString, QVector<double>> own;
        QVector<double> processEnd;
        for (qsizetype run = 0; run < steps.size(); ++run) {
            double previous = 0, loading = 0;
            for (const auto &[name, at] : steps[run]) {
                if (name == QLatin1String("before-main")) {
                    loading = at;
                    own[name] << at;
                    continue;
                }
                own[name] << at - previous;
                previous = at;
            }
            processEnd << totals[run] - loading - previous;
        }
        std::printf("    (the whole run, to the process's end: median %.1f ms)\n", hy::bench::spread(totals).median);
        for (const QString &name : names)
            std::printf("    %-34s %7.1f\n", qPrintable(name), hy::bench::spread(own[name]).median);
        const bool loadingTimed = names.contains(QLatin1String("before-main"));
        std::printf("    %-34s %7.1f\n", loadingTimed ? "process end" : "loading before main, process end", hy::bench::spread(processEnd).median);
    }
    return 0;
}
