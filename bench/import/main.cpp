// The goods import of 10 000 sheet rows, from an .xls and from an .xlsx workbook, through the import rules
// (mapping, row table, barcode checks, one transaction) against a hand-written loop over the same reader with
// the rules' own prepared insert (every column bound) in one transaction, writing the same rows and the same
// log row: the difference is the rules' mapping, checks and notes. The sides alternate
// which goes first, each on an empty product table; the figure is the median of the per-pair ratios. Target:
// rules <= 1.5 x by hand. The sheets are written by tools/make_sheets.py (python3-xlwt); reading them is
// timed apart.
#include "../support/benchrun.h"
#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/session.h"
#include "platform/sheet/sheetreader.h"
#include "sales/goodsimport.h"
#include "sales/productpinyin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace hy;
using bench::median;

namespace {

constexpr int kRows = 10000;
constexpr int kRounds = 9;

// Header: 商品名称, 单位, 进价, 会员价, 类型, 条码.
ImportMapping mapping()
{
    QVector<ImportField> fields;
    for (const QString &n : goodsImportFieldNames())
        fields << ImportField{n, n};
    return ImportMapping(fields, {"mingcheng", "danwei", "danjia", "hyjia", "splx", "xinghao"});
}

double byHand(Database &db, const SheetReader &sheet)
{
    QElapsedTimer t;
    t.start();
    runOperation(db, [&] { // as the import runs: one operation, its key written with the rows
        // The rules' own statement, every column bound, as they bind it for any mapping.
        Query q(db, QStringLiteral("INSERT INTO sp (mingcheng, pinyin, danwei, guige, xinghao, danjia, shuliang, xsjia, hyjia, xhjifen, "
                                   "splx, spfl, leixing) VALUES (:mingcheng, :pinyin, :danwei, :guige, :xinghao, :danjia, :shuliang, "
                                   ":xsjia, :hyjia, :xhjifen, :splx, :spfl, :leixing)"));
        for (int r = 1; r < sheet.rowCount(); ++r)
            q.bind(QStringLiteral(":mingcheng"), sheet.cell(r, 0))
                .bind(QStringLiteral(":pinyin"), productInitials(sheet.cell(r, 0)))
                .bind(QStringLiteral(":danwei"), sheet.cell(r, 1))
                .bind(QStringLiteral(":guige"), QString())
                .bind(QStringLiteral(":xinghao"), sheet.cell(r, 5))
                .bind(QStringLiteral(":danjia"), Money::parse(sheet.cell(r, 2)).value_or(Money()).toDb())
                .bind(QStringLiteral(":shuliang"), Quantity().toDb())
                .bind(QStringLiteral(":xsjia"), Money().toDb())
                .bind(QStringLiteral(":hyjia"), Money::parse(sheet.cell(r, 3)).value_or(Money()).toDb())
                .bind(QStringLiteral(":xhjifen"), 0.0)
                .bind(QStringLiteral(":splx"), sheet.cell(r, 4))
                .bind(QStringLiteral(":spfl"), QStringLiteral("S1"))
                .bind(QStringLiteral(":leixing"), QStringLiteral("百货"))
                .exec();
        WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("导入商品数据"));
    });
    return t.nsecsElapsed() / 1e6;
}

double throughRules(Database &db, const SheetReader &sheet, int *imported)
{
    QElapsedTimer t;
    t.start();
    *imported = importGoods(db, sheet, mapping(), QStringLiteral("S1"), QStringLiteral("百货")).imported;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("goods.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("goods.xlsx"));
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral(HY_SOURCE_DIR "/tools/make_sheets.py"), QStringLiteral("goods"), QString::number(kRows), xls, xlsx})
        != 0) {
        std::fprintf(stderr, "tools/make_sheets.py failed (python3-xlwt installed?)\n");
        return 1;
    }
    Tdm module(dir.path());
    QString error;
    if (module.DataModuleCreate(&error) != Tdm::StartResult::Ok || login(module.db(), QStringLiteral("admin"), QString()) != LoginResult::Ok) {
        std::fprintf(stderr, "database did not start: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = module.db();
    bool ok = true;
    std::printf("goods import of %d rows, one transaction (%s), %d alternated pairs\n", kRows,
                db.backend() == Backend::Sqlite ? "SQLite" : "PostgreSQL", kRounds);
    for (const QString &file : {xls, xlsx}) {
        std::vector<double> reads, hands, rules;
        std::unique_ptr<SheetReader> sheet;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer t;
            t.start();
            sheet = SheetReader::open(file);
            reads.push_back(t.nsecsElapsed() / 1e6);
            // Each side on an empty product table; which goes first alternates with the round.
            for (int side = 0; side < 2; ++side) {
                exec(db, QStringLiteral("DELETE FROM sp"));
                if ((side == 0) == (round % 2 == 0)) {
                    int imported = 0;
                    rules.push_back(throughRules(db, *sheet, &imported));
                    ok = ok && imported == kRows;
                } else {
                    hands.push_back(byHand(db, *sheet));
                }
            }
        }
        const double ratio = bench::pairedRatio(rules, hands);
        std::printf("  %s\n", file.endsWith(QStringLiteral(".xlsx")) ? ".xlsx" : ".xls");
        std::printf("    reading the sheet:      %8.1f ms\n", median(reads));
        std::printf("    written by hand:        %8.1f ms\n", median(hands));
        std::printf("    through the rules:      %8.1f ms  paired ratio %.2f (target <= 1.50) %s\n", median(rules), ratio,
                    ratio <= 1.5 ? "met" : "NOT met");
    }
    return ok ? 0 : 1;
}
