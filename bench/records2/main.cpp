// "会员结账单" and "会员充值查询" over a year of a seeded shop (first screen with footers), through the viewers'
// declarations and the list model, against the same sum and page statements by hand; and the delete of a
// ten-line bill through its reversal against the same statements by hand in one transaction. Prints the
// medians and their ratio (target: at most 1.5 each). The shop is copied first: the deletes change it.
//
//   hy_bench_records2 <seeded database> [--runs N]
#include "../support/benchrun.h"
#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/listmodel.h"
#include "core/money.h"
#include "core/points.h"
#include "core/session.h"
#include "records/reversals.h"
#include "records/ui/memberrecords.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace hy;
using bench::median;
using bench::timeMs;

namespace {

// Uses the viewer's declared query, columns and order. The columns are resolved against the data
// module's settings, as the viewer window would resolve them.
void frameFirstScreen(Database &db, SqlListModel &model, const ViewerSpec &spec, const QDate &from, const QDate &to)
{
    const BuiltQuery q = buildViewerQuery(db, spec.query, {from, to, {}, ViewerInputs::Mode::Search, {}});
    model.setQuery(q.sql, q.params, resolvedColumns(spec.columns, dm().settings()), spec.orderBy);
    // The screen is whole with its footers (they follow the rows from the event loop).
    model.footerText(0);
}

// Reads every value of every row forward-only, so the hand side pays the same per-value cost as
// the model filling its rows.
void drain(Query &q)
{
    q.raw().setForwardOnly(true);
    q.exec();
    while (q.next()) {
        for (int i = 0; i < q.raw().record().count(); ++i)
            (void)q.value(i);
    }
}

// The hand form of the bills screen: the count and eleven sums over the settlements of the range,
// then the first 256 rows. The range test is on xs.buyriqi, so a settlement with no matching head
// falls out despite the LEFT JOIN.
void handBills(Database &db, const QDate &from, const QDate &to)
{
    const Params p{{":a", db.toDb(from)}, {":b", db.toDb(to.addDays(1))}};
    Query sum(db,
              QStringLiteral("SELECT COUNT(*), SUM(x.gkzhifu), SUM(x.xianjine), SUM(x.zhaoling), SUM(x.chuzhika), SUM(x.daijinequan), "
                             "SUM(x.xinyongka), SUM(x.zdingyi1), SUM(x.zdingyi2), SUM(x.zdingyi3), SUM(xs.jine), SUM(xs.jifen) "
                             "FROM xsjiezhang x LEFT JOIN xs ON xs.id = x.xsid WHERE xs.buyriqi >= :a AND xs.buyriqi < :b"),
              p);
    drain(sum);
    Query page(db,
               QStringLiteral("SELECT x.id, hy.mingcheng, x.hycardno, xs.cpbianhao, xs.buyriqi, x.jzlx, xs.KeHZDH, x.gkzhifu, x.xianjine, "
                              "x.zhaoling, x.chuzhika, x.daijinequan, x.xinyongka, x.yhkkh, x.zdingyi1, x.zdingyi2, x.zdingyi3, xs.jine, xs.jifen "
                              "FROM xsjiezhang x LEFT JOIN xs ON xs.id = x.xsid LEFT JOIN hy ON hy.id = x.hybianhao "
                              "WHERE xs.buyriqi >= :a AND xs.buyriqi < :b ORDER BY xs.buyriqi, x.id LIMIT 256"),
               p);
    drain(page);
}

void handTopUps(Database &db, const QDate &from, const QDate &to)
{
    const Params p{{":a", db.toDb(from)}, {":b", db.toDb(to.addDays(1))}};
    // COALESCE keeps rows with a NULL shuoming. Without it, NULL NOT IN (...) would be unknown and
    // those top-ups would be dropped.
    const QString where = QStringLiteral(" WHERE COALESCE(m.shuoming, '') NOT IN ('会员退卡', '套餐充值') AND m.riqi >= :a AND m.riqi < :b");
    Query sum(db, QStringLiteral("SELECT COUNT(*), SUM(m.sfmoney), SUM(m.czmoney) FROM hychongmoney m") + where, p);
    drain(sum);
    Query page(db,
               QStringLiteral("SELECT m.id, hy.mingcheng, m.hycardno, hycard.kaleixing, m.sfmoney, m.czmoney, m.DaiJQ, m.shuoming, m.riqi, "
                              "zy.mingcheng, m.bz, m.fkfangshi FROM hychongmoney m LEFT JOIN hy ON hy.id = m.hybianhao "
                              "LEFT JOIN hycard ON hycard.id = m.cardkindno LEFT JOIN zy ON zy.id = m.JingBR")
                   + where + QStringLiteral(" ORDER BY m.riqi, m.id LIMIT 256"),
               p);
    drain(page);
}

// Holds the settlement id (bill) and the sale head id (sale) that one delete needs.
struct Bill {
    qint64 bill = 0;
    qint64 sale = 0;
};

// A ten-line card bill of one member, as the sale writes it.
Bill tenLineBill(Database &db, qint64 member, const QVector<qint64> &products)
{
    Bill b;
    runInTransaction(db, [&] {
        b.sale =
            insertReturningId(db,
                              QStringLiteral(
                                  "INSERT INTO xs (hybianhao, hycardno, buyriqi, jine, jifen, other1) VALUES (:m, 'B', :d, :j, 100000, '')"),
                              {{":m", member}, {":d", db.toDb(QDateTime(QDate(2024, 6, 1), QTime(12, 0)))}, {":j", Money::fromYuan(100).toDb()}});
        for (qint64 p : products)
            exec(db, QStringLiteral("INSERT INTO xsc (pid, spbianhao, danjia, shuliang, zhekou, jine) VALUES (:s, :p, :d, 10000, 10000, :d2)"),
                 {{":s", b.sale}, {":p", p}, {":d", Money::fromYuan(10).toDb()}, {":d2", Money::fromYuan(10).toDb()}});
        b.bill = insertReturningId(db,
                                   QStringLiteral("INSERT INTO xsjiezhang (xsid, hybianhao, hycardno, jzlx, chuzhika, daijinequan) "
                                                  "VALUES (:s, :m, 'B', '会员卡结账', :c, 0)"),
                                   {{":s", b.sale}, {":m", member}, {":c", Money::fromYuan(100).toDb()}});
    });
    return b;
}

// The same statements as the bill delete, written out by hand.
void handDelete(Database &db, const Bill &b)
{
    Transaction tx(db);
    Query bill(db,
               QStringLiteral("SELECT x.xsid, x.hybianhao, x.hycardno, x.chuzhika, x.daijinequan, hy.mingcheng FROM xsjiezhang x "
                              "LEFT JOIN hy ON hy.id = x.hybianhao WHERE x.id = :b"),
               {{":b", b.bill}});
    bill.exec();
    bill.next();
    Query head(db, QStringLiteral("SELECT jifen, other1 FROM xs WHERE id = :s"), {{":s", b.sale}});
    head.exec();
    head.next();
    exec(db, QStringLiteral("UPDATE hy SET jifen = jifen - :p, ye = ye + :c, DaiJQ = DaiJQ + :v WHERE id = :m"),
         {{":p", head.value(0)}, {":c", bill.value(3)}, {":v", bill.value(4)}, {":m", bill.value(1)}});
    // The sum runs per product, so a product on two lines of the sale gets both quantities back.
    // Service items are left untouched.
    exec(db,
         QStringLiteral("UPDATE sp SET shuliang = shuliang + (SELECT SUM(shuliang) FROM xsc WHERE pid = :s1 AND spbianhao = sp.id) "
                        "WHERE id IN (SELECT spbianhao FROM xsc WHERE pid = :s2) AND splx <> '服务项目'"),
         {{":s1", b.sale}, {":s2", b.sale}});
    exec(db, QStringLiteral("DELETE FROM xsc WHERE pid = :s"), {{":s", b.sale}});
    exec(db, QStringLiteral("DELETE FROM xs WHERE id = :s"), {{":s", b.sale}});
    exec(db, QStringLiteral("DELETE FROM xsjiezhang WHERE id = :b"), {{":b", b.bill}});
    // The member name and card number come from the read done before the deletes.
    WriteOperationLog(db, QStringLiteral("会员结账单"), billDeleteLogText(bill.value(5).toString(), bill.value(2).toString()));
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, which reads it. Widgets can then be created without
    // a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString database;
    int runs = 7;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else
            database = args[i];
    }
    if (database.isEmpty() || !QFileInfo(database).isFile()) {
        std::fprintf(stderr, "usage: hy_bench_records2 <seeded database> [--runs N]   (make one with hy_seed)\n");
        return 2;
    }
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("data"));
    const QString copy = folder.filePath(QStringLiteral("data/shop.db"));
    if (!QFile::copy(database, copy)) {
        std::fprintf(stderr, "hy_bench_records2: cannot copy %s\n", qPrintable(database));
        return 1;
    }
    QFile ini(folder.filePath(QStringLiteral("data/sys.ini")));
    ini.open(QIODevice::WriteOnly);
    // The ini points the data module at the copy in the temporary folder.
    ini.write(QStringLiteral("[databaseinfo]\r\npathinfo=%1\r\n").arg(copy).toUtf8());
    ini.close();
    Tdm module(folder.path());
    QString error;
    // Logs in as admin with an empty password. A login failure prints the same message, with
    // whatever error text the start left.
    if (module.DataModuleCreate(&error) != Tdm::StartResult::Ok || login(module.db(), QStringLiteral("admin"), QString()) != LoginResult::Ok) {
        std::fprintf(stderr, "hy_bench_records2: the data module did not start: %s\n", qPrintable(error));
        return 1;
    }
    Database &db = module.db();
    const QDate from(2024, 1, 1), to(2024, 12, 31);
    const ViewerSpec bills = Tjz_ck_frm::declaration(db);
    const ViewerSpec topUps = Tchongmoneyck_frm::declaration(db);
    SqlListModel model(db);
    std::vector<double> fb, hb, ft, ht, fd, hd;
    try {
        Query m(db, QStringLiteral("SELECT MIN(id) FROM hy"));
        m.exec();
        m.next();
        const qint64 memberId = m.value(0).toLongLong();
        QVector<qint64> products;
        Query p(db, QStringLiteral("SELECT id FROM sp ORDER BY id LIMIT 10"));
        p.exec();
        while (p.next())
            products << p.value(0).toLongLong();

        frameFirstScreen(db, model, bills, from, to); // warm the cache
        handBills(db, from, to);
        // Each round times the bills screen pair and the top-ups screen pair. Each delete then
        // gets its own freshly inserted bill, with the insert outside the timing. Unlike the
        // screen pairs, the engine delete always runs before the hand delete.
        for (int r = 0; r < runs; ++r) {
            hy::bench::timePair(
                r, [&] { frameFirstScreen(db, model, bills, from, to); }, [&] { handBills(db, from, to); }, fb, hb);
            hy::bench::timePair(
                r, [&] { frameFirstScreen(db, model, topUps, from, to); }, [&] { handTopUps(db, from, to); }, ft, ht);
            const Bill a = tenLineBill(db, memberId, products);
            // The engine delete is given only the settlement id and finds the rest itself.
            fd.push_back(timeMs([&] { deleteBill(db, a.bill); }));
            const Bill b = tenLineBill(db, memberId, products);
            hd.push_back(timeMs([&] { handDelete(db, b); }));
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "hy_bench_records2: %s\n", qPrintable(e.message()));
        return 1;
    }
    auto line = [](const char *what, const std::vector<double> &frame, const std::vector<double> &hand) {
        const double f = median(frame), h = median(hand), r = hy::bench::pairedRatio(frame, hand);
        std::printf("%-40s frame %8.1f ms   by hand %8.1f ms   paired ratio %5.2f  (target <= 1.50) %s\n", what, f, h, r,
                    h > 0 && r <= 1.5 ? "ok" : "OVER");
    };
    std::printf("hy_bench_records2: %d runs, medians, year 2024\n", runs);
    line("会员结账单 (first screen, footers)", fb, hb);
    line("会员充值查询 (first screen, footers)", ft, ht);
    line("delete a ten-line bill", fd, hd);
    return 0;
}
