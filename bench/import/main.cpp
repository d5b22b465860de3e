// The goods import of 10 000 sheet rows, from an .xls and from an .xlsx workbook, through the import rules
// (mapping, row table, barcode checks, one transaction) against a hand-written loop over the same reader with
// one prepared insert in one transaction. Target: rules <= 1.5 x by hand. The sheets are written by
// tools/make_sheets.py (python3-xlwt); reading them is timed apart.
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
constexpr int kRounds = 5;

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
    runInTransaction(db, [&] {
        Query q(db, QStringLiteral("INSERT INTO sp (mingcheng, pinyin, danwei, guige, xinghao, danjia, shuliang, xsjia, hyjia, xhjifen, splx, "
                                   "spfl, leixing) VALUES (:mingcheng, :pinyin, :danwei, '', :xinghao, :danjia, 0, 0, :hyjia, 0, :splx, "
                                   "'S1', '百货')"));
        for (int r = 1; r < sheet.rowCount(); ++r)
            q.bind(QStringLiteral(":mingcheng"), sheet.cell(r, 0))
                .bind(QStringLiteral(":pinyin"), productInitials(sheet.cell(r, 0)))
                .bind(QStringLiteral(":danwei"), sheet.cell(r, 1))
                .bind(QStringLiteral(":xinghao"), sheet.cell(r, 5))
                .bind(QStringLiteral(":danjia"), Money::parse(sheet.cell(r, 2)).value_or(Money()).toDb())
                .bind(QStringLiteral(":hyjia"), Money::parse(sheet.cell(r, 3)).value_or(Money()).toDb())
                .bind(QStringLiteral(":splx"), sheet.cell(r, 4))
                .exec();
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
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral(HY_SOURCE_DIR "/tools/make_sheets.py"), QStringLiteral("goods"),
                                                              QString::number(kRows), xls, xlsx}) != 0) {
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
    std::printf("goods import of %d rows, one transaction (%s), median of %d rounds\n", kRows,
                db.backend() == Backend::Sqlite ? "SQLite" : "PostgreSQL", kRounds);
    for (const QString &file : {xls, xlsx}) {
        QVector<double> reads, hands, rules;
        std::unique_ptr<SheetReader> sheet;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer t;
            t.start();
            sheet = SheetReader::open(file);
            reads << t.nsecsElapsed() / 1e6;
            // Alternate the sides, each on an empty product table.
            exec(db, QStringLiteral("DELETE FROM sp"));
            hands << byHand(db, *sheet);
            exec(db, QStringLiteral("DELETE FROM sp"));
            int imported = 0;
            rules << throughRules(db, *sheet, &imported);
            ok = ok && imported == kRows;
        }
        const double hand = median(hands), rule = median(rules);
        std::printf("  %s\n", file.endsWith(QStringLiteral(".xlsx")) ? ".xlsx" : ".xls");
        std::printf("    reading the sheet:      %8.1f ms\n", median(reads));
        std::printf("    written by hand:        %8.1f ms\n", hand);
        std::printf("    through the rules:      %8.1f ms  ratio %.2f (target <= 1.50)\n", rule, rule / hand);
    }
    return ok ? 0 : 1;
}
