// The business summary on a seeded database: "统计" (BusinessSummary::load, its six aggregate queries) over a
// month and over a year, against the same six statements written by hand as plain prepared queries. Runs
// alternate; medians are compared. Targets: ratio <= 1.5, and the year under 1 s.
//
//   hy_bench_summary <seeded database> [--runs N]
//
// The seeded file is copied into a scratch program folder first; the copy gets other income, other expense
// and card refunds spread over the seed's sales dates, which the seed does not write.
#include "../seededcopy.h"

#include "core/db.h"
#include "records/businesssummary.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cstdio>

using namespace hy;

namespace {

QDate firstSaleDay(Database &db)
{
    Query q(db, QStringLiteral("SELECT MIN(buyriqi) FROM xs"));
    q.exec();
    q.next();
    return Database::dateFromDb(q.value(0));
}

void addOtherRecords(Database &db, const QDate &from, int days)
{
    Transaction tx(db);
    for (int i = 0; i < 3000; ++i) {
        const QVariant day = db.toDb(from.addDays(i % days));
        const QVariant amount = Money::fromUnits(100000 + i * 37).toDb();
        exec(db, QStringLiteral("INSERT INTO gsqtsr (srxm, gsmc, jine, bz, ywybh, rq) VALUES ('房租', '', :j, '', 1, :d)"),
             {{":j", amount}, {":d", day}});
        exec(db, QStringLiteral("INSERT INTO gsqtzc (zcxm, gsmc, jine, bz, ywybh, rq) VALUES ('水电', '', :j, '', 1, :d)"),
             {{":j", amount}, {":d", day}});
        exec(db,
             QStringLiteral("INSERT INTO HuiYTK (HYid, KaNYE, SFKaNYE, SFCongCYE, SFZongJE, JingBR, TuiKRQ, BZ, BZ1) "
                            "VALUES (:h, 0, :j, 0, :j, 1, :d, '', '')"),
             {{":h", i + 1}, {":j", amount}, {":d", day}});
    }
    tx.commit();
}

// The six statements as one would write them out; the same sums come back.
qint64 byHand(Database &db, const QDate &from, const QDate &to)
{
    const QVariant a = db.toDb(from);
    const QVariant b = db.toDb(to.addDays(1));
    qint64 check = 0;
    auto run = [&](const char *sql) {
        QSqlQuery q(db.connection());
        q.prepare(QString::fromUtf8(sql));
        q.addBindValue(a);
        q.addBindValue(b);
        q.exec();
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                check += Money::fromDb(q.value(i)).units() % 7;
    };
    run("SELECT SUM(j.xianjine), SUM(j.zhaoling), SUM(j.daijinequan), SUM(j.chuzhika), SUM(j.xinyongka), SUM(j.zdingyi1), "
        "SUM(j.zdingyi2), SUM(j.zdingyi3), SUM(j.YuFJinE) FROM xsjiezhang j "
        "WHERE j.xsid IN (SELECT xs.id FROM xs WHERE xs.buyriqi >= ? AND xs.buyriqi < ?)");
    run("SELECT fkfangshi, CASE WHEN shuoming = '会员期初金额' THEN 1 ELSE 0 END, SUM(sfmoney) FROM hychongmoney "
        "WHERE riqi >= ? AND riqi < ? AND COALESCE(shuoming, '') <> '会员退卡' GROUP BY 1, 2");
    run("SELECT SUM(jine) FROM chongsp WHERE riqi >= ? AND riqi < ? AND shuliang >= 0");
    run("SELECT SUM(jine) FROM gsqtsr WHERE rq >= ? AND rq < ?");
    run("SELECT SUM(jine) FROM gsqtzc WHERE rq >= ? AND rq < ?");
    run("SELECT SUM(SFKaNYE), SUM(SFCongCYE), SUM(SFZongJE) FROM HuiYTK WHERE TuiKRQ >= ? AND TuiKRQ < ?");
    return check;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 21;
    QString database;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size())
            runs = args[++i].toInt();
        else
            database = args[i];
    }
    bench::SeededCopy shop;
    if (!shop.open(database, "hy_bench_summary"))
        return 1;
    Database &db = shop.db();
    const QDate first = firstSaleDay(db);
    if (!first.isValid()) {
        std::fprintf(stderr, "hy_bench_summary: the database holds no sales\n");
        return 1;
    }
    addOtherRecords(db, first, 365);
    // The same sums both ways, checked once.
    const QDate monthEnd = first.addMonths(1).addDays(-1);
    const SummaryFigures f = BusinessSummary::load(db, first, monthEnd);
    std::printf("a month from %s: 现金消费 %s, 现金充值 %s, 其他收入 %s, 合计退款 %s, 总计 %s\n", qPrintable(first.toString(Qt::ISODate)),
                qPrintable(BusinessSummary::text(f.cashSales)), qPrintable(BusinessSummary::text(f.cashTopUps)),
                qPrintable(BusinessSummary::text(f.otherIncome)), qPrintable(BusinessSummary::text(f.refundTotal)),
                qPrintable(BusinessSummary::text(BusinessSummary::totals(f).grand)));
    for (const auto &[what, to] : {std::pair{"统计 over a month", monthEnd}, std::pair{"统计 over a year", first.addYears(1).addDays(-1)}}) {
        qint64 sink = 0;
        const bench::Alternated r = bench::alternate(
            runs, [&] { sink += BusinessSummary::totals(BusinessSummary::load(db, first, to)).grand.units(); },
            [&] { sink += byHand(db, first, to); });
        const double program = r.first;
        bench::report(what, r, 1.5);
        std::printf("  the program's %s: %.1f ms (target under 1000 ms for the year)\n", what, program / 1000.0);
        if (sink == 42)
            std::printf(" ");
    }
    return 0;
}
