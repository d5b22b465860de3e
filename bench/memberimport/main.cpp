// The member import of 10 000 sheet rows, from an .xls and from an .xlsx workbook, into a copy of the seeded
// database: through the import rules (the member add's checks, card numbers against every member, the
// opening-balance rows, one transaction) against a hand loop over the same reader with prepared inserts in
// one transaction. The sides alternate which goes first, the imported rows removed before each; the figure
// is the median of the per-pair ratios. Target: rules <= 1.5 x by hand. The sheets are written by
// tools/make_sheets.py.
#include "../support/benchrun.h"
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/points.h"
#include "core/session.h"
#include "core/sheetimport.h"
#include "members/memberhooks.h"
#include "members/memberimport.h"
#include "platform/sheet/sheetreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace hy;
using bench::median;

namespace {

// The sheet generator is asked for this many rows, and each rules run must import exactly this
// many for the exit status to stay 0.
constexpr int kRows = 10000;
// Each round reads the sheet once and runs both sides once, so every median is taken over five
// values.
constexpr int kRounds = 5;

// Header: 姓名, 卡号, 积分, 办卡日期, 电话, 余额, 生日.
ImportMapping mapping()
{
    // Each field name from memberImportFieldNames is paired with itself. The column list follows
    // the sheet's column order, so column 6 (生日) lands in buyfirst, just as byHand binds cell 6 to
    // :f.
    QVector<ImportField> fields;
    for (const QString &n : memberImportFieldNames())
        fields << ImportField{n, n};
    return ImportMapping(fields, {"mingcheng", "cardno", "jifen", "bkriqi", "dianhua", "ye", "buyfirst"});
}

// Ledger rows go first, then the members, matching rows only by an IMP card-number prefix. The
// seeded rows stay, and each side starts without the other side's card numbers.
void removeImported(Database &db)
{
    exec(db, QStringLiteral("DELETE FROM hychongmoney WHERE hycardno LIKE 'IMP%'"));
    exec(db, QStringLiteral("DELETE FROM hy WHERE cardno LIKE 'IMP%'"));
}

// Writes what the import writes, without its checks, and returns milliseconds. Sheet row 0 is the
// header, so rows start at 1.
double byHand(Database &db, const SheetReader &sheet, qint64 kind)
{
    QElapsedTimer t;
    t.start();
    runOperation(db, [&] { // as the import runs: one operation, its key written with the rows
        Query member(db, QStringLiteral("INSERT INTO hy (mingcheng, pinyin, cardno, cardkind, cardkindno, jifen, bkriqi, mm, dianhua, dizhi, "
                                        "area, buyfirst, ye, sfyinchang, zyid, zyxm, zytc, iscc, LeiJJF, DaiJQ, state, temppid, nlbirthday) "
                                        "VALUES (:n, :p, :c, '金卡', :k, :j, :b, '', :d, '', '', :f, :ye, 0, 0, '', 0, 0, :j, 0, 0, 0, :l) "
                                        "RETURNING id"));
        Query ledger(db, QStringLiteral("INSERT INTO hychongmoney (hybianhao, hycardno, cardkindno, riqi, sfmoney, czmoney, shuoming, bz, "
                                        "fkfangshi, DaiJQ) VALUES (:id, :c, :k, :r, :m, :m, '会员期初金额', '会员期初金额', '导入', 0)"));
        // Taken once for the whole run, so every opening-balance row of one run carries the same
        // date.
        const QVariant today = db.toDb(Clock::today());
        for (int r = 1; r < sheet.rowCount(); ++r) {
            const QString name = sheet.cell(r, 0);
            const QDate birthday = QDate::fromString(sheet.cell(r, 6), QStringLiteral("yyyy-MM-dd"));
            // An unparseable balance becomes zero, and a zero balance writes no ledger row.
            const Money balance = Money::parse(sheet.cell(r, 5)).value_or(Money());
            member.bind(QStringLiteral(":n"), name)
                .bind(QStringLiteral(":p"), memberPinyin(name))
                .bind(QStringLiteral(":c"), sheet.cell(r, 1))
                .bind(QStringLiteral(":k"), kind)
                .bind(QStringLiteral(":j"), Points::fromUnits(sheetMoney(sheet.cell(r, 2)).value_or(Money()).units()).toDb())
                .bind(QStringLiteral(":b"), db.toDb(QDateTime(QDate::fromString(sheet.cell(r, 3), QStringLiteral("yyyy-MM-dd")), QTime(0, 0))))
                .bind(QStringLiteral(":d"), sheet.cell(r, 4))
                .bind(QStringLiteral(":f"), db.toDb(birthday))
                .bind(QStringLiteral(":ye"), balance.toDb())
                .bind(QStringLiteral(":l"), memberLunarText(birthday))
                .exec();
            // next() moves onto the RETURNING row. finish() then ends the statement so the same
            // prepared query can run again for the next row.
            member.next();
            const qint64 id = member.value(0).toLongLong();
            member.raw().finish();
            if (!balance.isZero())
                ledger.bind(QStringLiteral(":id"), id)
                    .bind(QStringLiteral(":c"), sheet.cell(r, 1))
                    .bind(QStringLiteral(":k"), kind)
                    .bind(QStringLiteral(":r"), today)
                    .bind(QStringLiteral(":m"), balance.toDb())
                    .exec();
        }
    });
    // Nanoseconds divided by 1e6 give milliseconds, the unit of every figure printed.
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Usage errors exit with 2; failures later on exit with 1.
    if (argc < 2 || !QFileInfo(QString::fromLocal8Bit(argv[1])).isFile()) {
        std::fprintf(stderr, "usage: bench_memberimport <seeded database>   (make one with hy_seed)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("members.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("members.xlsx"));
    // The script writes the same rows to both files; any non-zero exit stops the benchmark before
    // the database is touched.
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral(HY_SOURCE_DIR "/tools/make_sheets.py"), QStringLiteral("members"), QString::number(kRows), xls, xlsx})
        != 0) {
        std::fprintf(stderr, "tools/make_sheets.py failed (python3-xlwt installed?)\n");
        return 1;
    }
    // A copy of the seeded shop, so the benchmark leaves it as it was.
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    const QString copy = dir.filePath(QStringLiteral("data/shop.db"));
    // The module is pointed at this copy through sys.ini, so the seeded file given on the command
    // line is never written.
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), copy)) {
        std::fprintf(stderr, "cannot copy the seeded database\n");
        return 1;
    }
    QFile ini(dir.filePath(QStringLiteral("data/sys.ini")));
    ini.open(QIODevice::WriteOnly);
    // The ini uses CRLF line ends, and pathinfo holds the copy's absolute path.
    ini.write(QStringLiteral("[databaseinfo]\r\npathinfo=%1\r\n").arg(copy).toUtf8());
    ini.close();
    Tdm module(dir.path());
    QString error;
    // Login is tried only after the module starts. If login fails, error may still be empty.
    if (module.DataModuleCreate(&error) != Tdm::StartResult::Ok || login(module.db(), QStringLiteral("admin"), QString()) != LoginResult::Ok) {
        std::fprintf(stderr, "database did not start: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = module.db();
    // The lowest hycard id serves both sides as the card kind number; both store 金卡 as its name.
    const qint64 kind = ScalarInteger(db, QStringLiteral("SELECT MIN(id) FROM hycard"));
    // Counted before any import, and used only in the heading.
    const qint64 members = ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy"));
    bool ok = true;
    std::printf("member import of %d rows into a shop of %lld members, one transaction (SQLite), %d alternated pairs\n", kRows, members, kRounds);
    for (const QString &file : {xls, xlsx}) {
        std::vector<double> reads, hands, rules;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer t;
            t.start();
            // The sheet is read once per round and shared by both sides, so reading time stays out
            // of both figures.
            const auto sheet = SheetReader::open(file);
            reads.push_back(t.nsecsElapsed() / 1e6);
            for (int side = 0; side < 2; ++side) {
                removeImported(db);
                // With round 0 the rules run first, with round 1 by hand first, and so on: rules
                // lead in rounds 0, 2 and 4.
                if ((side == 0) == (round % 2 == 0)) {
                    t.restart();
                    const ImportReport r = importMembers(db, *sheet, mapping(), kind, QStringLiteral("金卡"));
                    rules.push_back(t.nsecsElapsed() / 1e6);
                    ok = ok && r.imported == kRows;
                    // Only the first skip reason is shown.
                    if (r.imported != kRows)
                        std::fprintf(stderr, "imported %d of %d: %s\n", r.imported, kRows, qPrintable(r.skipped.value(0)));
                } else {
                    hands.push_back(byHand(db, *sheet, kind));
                }
            }
        }
        // Leaves the copy as seeded before the next file's rounds.
        removeImported(db);
        // rules[i] and hands[i] come from the same round, so each ratio compares one pair.
        const double ratio = bench::pairedRatio(rules, hands);
        std::printf("  %s\n", file.endsWith(QStringLiteral(".xlsx")) ? ".xlsx" : ".xls");
        std::printf("    reading the sheet:      %8.1f ms\n", median(reads));
        std::printf("    written by hand:        %8.1f ms\n", median(hands));
        std::printf("    through the rules:      %8.1f ms  paired ratio %.2f (target <= 1.50) %s\n", median(rules), ratio,
                    ratio <= 1.5 ? "met" : "NOT met");
    }
    // The exit status reflects only complete imports; a missed ratio target is printed but does
    // not fail the run.
    return ok ? 0 : 1;
}
