// The birthday query of the reminders window and the main window's timer on the seeded members: through
// BirthdayQuery against the same SQL written out by hand with its bounds bound. Targets: rules <= 1.5 x by
// hand, and <= 100 ms (it runs after every activation of the main window).
#include "../support/benchrun.h"
#include "core/datamodule.h"
#include "core/session.h"
#include "members/birthdayquery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace hy;
using bench::median;

namespace {

// 2024-12-29 + 5 days: the Gregorian window across the year's end, the lunar one inside lunar 2024.
int byHand(const Database &db)
{
    // substr(date, 6, 5) takes the MM-DD part of a YYYY-MM-DD text, so a date compares by month
    // and day only; the Gregorian window is split into two ranges (:a to :b and :c to :d) because
    // it crosses the year's end; members and hy_others rows are joined into one list by UNION.
    const QString sql = QStringLiteral(
        "SELECT h.id, h.cardno, h.mingcheng, h.pinyin, h.cardkind, h.dianhua, h.area, h.dizhi, h.buyfirst, h.nlbirthday, "
        "COALESCE(h.iscc, 0) AS iscc FROM hy h WHERE COALESCE(h.cardno, '') <> '' AND ((COALESCE(h.iscc, 0) = 0 AND "
        "(substr(h.buyfirst, 6, 5) BETWEEN :a AND :b OR substr(h.buyfirst, 6, 5) BETWEEN :c AND :d)) OR (COALESCE(h.iscc, 0) <> 0 AND "
        "substr(h.nlbirthday, 6, 5) BETWEEN :e AND :f)) "
        "UNION SELECT h.id, h.cardno, o.name AS mingcheng, o.pinyin, h.cardkind, o.dianhua, o.area, o.dizhi, o.birthday AS buyfirst, "
        "o.nlbirthday, COALESCE(o.iscc, 0) AS iscc FROM hy_others o LEFT JOIN hy h ON h.id = o.hyid WHERE ((COALESCE(o.iscc, 0) = 0 AND "
        "(substr(o.birthday, 6, 5) BETWEEN :a AND :b OR substr(o.birthday, 6, 5) BETWEEN :c AND :d)) OR (COALESCE(o.iscc, 0) <> 0 AND "
        "substr(o.nlbirthday, 6, 5) BETWEEN :e AND :f)) ORDER BY 1, 3");
    // The bounds are written out for the fixed day: 12-29 to 12-31 plus 01-01 to 01-03 for the
    // Gregorian dates, and one lunar range from 11-29 to 12-04.
    Query q(db, sql, {{":a", "12-29"}, {":b", "12-31"}, {":c", "01-01"}, {":d", "01-03"}, {":e", "11-29"}, {":f", "12-04"}});
    q.exec();
    // n counts the rows and is compared with BirthdayQuery's row count at the end.
    int n = 0;
    while (q.next()) {
        // Read the same values the rules read.
        for (int i = 0; i < 11; ++i)
            q.value(i);
        ++n;
    }
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || !QFileInfo(QString::fromLocal8Bit(argv[1])).isFile()) {
        std::fprintf(stderr, "usage: bench_birthdays <seeded database>   (make one with hy_seed)\n");
        return 2;
    }
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    QFile ini(dir.filePath(QStringLiteral("data/sys.ini")));
    ini.open(QIODevice::WriteOnly);
    // The sys.ini points the module straight at the seeded file by its absolute path, without a
    // copy; both sides only read from it.
    ini.write(QStringLiteral("[databaseinfo]\r\npathinfo=%1\r\n").arg(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()).toUtf8());
    ini.close();
    Tdm module(dir.path());
    QString error;
    if (module.DataModuleCreate(&error) != Tdm::StartResult::Ok) {
        std::fprintf(stderr, "database did not start: %s\n", qPrintable(error));
        return 1;
    }
    const Database &db = module.db();
    const QDate today(2024, 12, 29);
    // With an odd number of rounds, the median is a single middle time and not the average of two.
    constexpr int kRounds = 21;
    QVector<double> hands, rules;
    int handRows = 0, ruleRows = 0;
    // Each round times the SQL by hand first and then BirthdayQuery, on the same database and the
    // same day.
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        t.start();
        handRows = byHand(db);
        hands << t.nsecsElapsed() / 1e6;
        t.restart();
        // BirthdayQuery gets the same day and the same 5-day span as the hand-written bounds.
        ruleRows = int(BirthdayQuery::run(db, today, 5).size());
        rules << t.nsecsElapsed() / 1e6;
    }
    const double hand = median(hands), rule = median(rules);
    std::printf("birthdays of 2024-12-29 + 5 days on %s (%d rows), median of %d rounds\n", argv[1], ruleRows, kRounds);
    std::printf("  SQL by hand:          %8.2f ms\n", hand);
    std::printf("  BirthdayQuery:        %8.2f ms  ratio %.2f (target <= 1.50), %s 100 ms\n", rule, rule / hand,
                rule <= 100 ? "within" : "NOT within");
    // The exit code is 1 when the two sides returned different row counts in the last round, so a
    // time ratio from diverging queries does not pass silently.
    return handRows == ruleRows ? 0 : 1;
}
