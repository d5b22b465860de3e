#include "core/db.h"
#include "core/helpers.h"
#include "support/saleshop.h"
#include "support/quantities.h"
#include "support/testdatabase.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <cmath>

using namespace hy;

namespace {

struct Opening {
    QMap<qint64, Money> balance;
    QMap<qint64, Money> vouchers;
    QMap<qint64, qint64> stock; // goods only, in ten-thousandths as stored
};

Money sumOf(Database &db, const QString &sql, qint64 id)
{
    Query q(db, sql, {{":id", id}});
    q.exec();
    return q.next() ? Money::fromDb(q.value(0)) : Money();
}

// What must hold after any crash: the file is sound, every sale is whole or absent, and every member's
// balance, vouchers and points and every product's stock are exactly what the stored records say.
void checkShop(Database &db, const Opening &o, const QString &when)
{
    if (db.backend() == Backend::Sqlite)
        QVERIFY2(ScalarText(db, QStringLiteral("PRAGMA integrity_check")) == u"ok", qPrintable(when));
    QVERIFY2(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM xs WHERE (SELECT COUNT(*) FROM xsjiezhang j WHERE j.xsid = xs.id) <> 1")) == 0,
             qPrintable(when + QStringLiteral(": a head without its one checkout")));
    QVERIFY2(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM xs WHERE (SELECT COUNT(*) FROM xsc WHERE xsc.pid = xs.id) <> "
                                              "CAST(xs.KeHZDH AS INTEGER)"))
                 == 0,
             qPrintable(when + QStringLiteral(": a head without all its lines")));
    QVERIFY2(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM xsc WHERE pid NOT IN (SELECT id FROM xs)")) == 0,
             qPrintable(when + QStringLiteral(": lines without a head")));
    QVERIFY2(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM xsjiezhang WHERE xsid NOT IN (SELECT id FROM xs)")) == 0,
             qPrintable(when + QStringLiteral(": a checkout without a head")));
    for (auto it = o.balance.begin(); it != o.balance.end(); ++it) {
        const qint64 id = it.key();
        const Money topUps = sumOf(db, QStringLiteral("SELECT COALESCE(SUM(czmoney), 0) FROM hychongmoney WHERE hybianhao = :id"), id);
        const Money paid = sumOf(db, QStringLiteral("SELECT COALESCE(SUM(chuzhika), 0) FROM xsjiezhang WHERE hybianhao = :id"), id);
        const Money vouchers = sumOf(db, QStringLiteral("SELECT COALESCE(SUM(daijinequan), 0) FROM xsjiezhang WHERE hybianhao = :id"), id);
        const Money ye = sumOf(db, QStringLiteral("SELECT ye FROM hy WHERE id = :id"), id);
        const Money daijq = sumOf(db, QStringLiteral("SELECT DaiJQ FROM hy WHERE id = :id"), id);
        QVERIFY2(ye == it.value() + topUps - paid,
                 qPrintable(
                     when
                     + QStringLiteral(": member %1 holds %2, records say %3").arg(id).arg(ye.toString(), (it.value() + topUps - paid).toString())));
        QVERIFY2(daijq == o.vouchers.value(id) - vouchers, qPrintable(when + QStringLiteral(": vouchers of member %1").arg(id)));
        // Points are exact ten-thousandths: the member holds exactly what the sales booked.
        const qint64 points = ScalarInteger(db, QStringLiteral("SELECT jifen FROM hy WHERE id = :id"), {{":id", id}});
        const qint64 earned = ScalarInteger(db, QStringLiteral("SELECT COALESCE(SUM(jifen), 0) FROM xs WHERE hybianhao = :id"), {{":id", id}});
        QVERIFY2(points == earned, qPrintable(when + QStringLiteral(": points of member %1").arg(id)));
    }
    for (auto it = o.stock.begin(); it != o.stock.end(); ++it) {
        const qint64 stock = ScalarInteger(db, QStringLiteral("SELECT shuliang FROM sp WHERE id = :id"), {{":id", it.key()}});
        const qint64 sold =
            ScalarInteger(db, QStringLiteral("SELECT COALESCE(SUM(shuliang), 0) FROM xsc WHERE spbianhao = :id"), {{":id", it.key()}});
        QVERIFY2(stock == it.value() - sold, qPrintable(when + QStringLiteral(": stock of product %1").arg(it.key())));
    }
}

} // namespace

// A child books sales and top-ups in a loop and is killed with SIGKILL at many moments, inside and between
// its transactions; after every kill the shop's records must agree with each other.
class TestSaleCrash : public QObject {
    Q_OBJECT
private slots:
    void killedAnywhereLeavesWholeSales()
    {
        test::TestDatabase t;
        const test::SaleShop s = test::seedSaleShop(t.db());
        for (int i = 0; i < 3; ++i)
            test::addSaleMember(t.db(), QStringLiteral("会员%1").arg(i), QStringLiteral("C%1").arg(i), QStringLiteral("银卡"), s.silver,
                                Money::fromYuan(500), Money::fromYuan(50), 0, QString());
        exec(t.db(), QStringLiteral("UPDATE sp SET shuliang = :q WHERE splx <> '服务项目'"), {{":q", test::q("100000").toDb()}});
        Opening o;
        {
            Query q(t.db(), QStringLiteral("SELECT id, ye, DaiJQ FROM hy"));
            q.exec();
            while (q.next()) {
                o.balance.insert(q.value(0).toLongLong(), Money::fromDb(q.value(1)));
                o.vouchers.insert(q.value(0).toLongLong(), Money::fromDb(q.value(2)));
            }
            Query g(t.db(), QStringLiteral("SELECT id, shuliang FROM sp WHERE splx <> '服务项目'"));
            g.exec();
            while (g.next())
                o.stock.insert(g.value(0).toLongLong(), g.value(1).toLongLong());
        }

        QRandomGenerator rng(20261216);
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        int whileBooking = 0;
        // What the children said had committed: it must be stored, whatever moment the kill came at.
        QVector<qint64> committedSales;
        QVector<qint64> committedTopUps;
        // A fixed number of kills, each after work the child said it had done, never after a time: a loaded
        // machine books fewer sales in a given time, and the test must ask the same of it as of a quiet one.
        constexpr int kKills = 56;
        for (int i = 0; i < kKills; ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(HY_SALE_CRASH_CHILD), {t.programDir(), QString::number(i + 1)});
            QVERIFY(child.waitForStarted(10000));
            // Most kills land while sales are being booked: once the child has committed one to three
            // operations, inside or between the next ones. Every eighth lands during the child's start.
            const bool duringStart = i % 8 == 7;
            if (!duringStart) {
                const int wanted = 1 + int(rng.bounded(3));
                int done = 0;
                QByteArray pending;
                QElapsedTimer wait;
                wait.start();
                while (done < wanted && child.state() == QProcess::Running && wait.elapsed() < 120000) {
                    child.waitForReadyRead(100);
                    pending += child.readAllStandardOutput();
                    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                        const QList<QByteArray> said = pending.left(end).split(' ');
                        pending.remove(0, end + 1);
                        if (said.size() == 2 && said[0] == "sale")
                            committedSales << said[1].toLongLong();
                        else if (said.size() == 2 && said[0] == "top-up")
                            committedTopUps << said[1].toLongLong();
                        else
                            continue;
                        ++done;
                    }
                }
                QVERIFY2(child.state() == QProcess::Running, "the child stopped on its own");
                QVERIFY2(done >= wanted, "the child committed nothing for two minutes");
                QThread::usleep(rng.bounded(3000));
                ++whileBooking;
            } else {
                QThread::msleep(rng.bounded(40));
            }
            QVERIFY2(child.state() == QProcess::Running, "the child stopped on its own");
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            ++kills;
            checkShop(t.db(), o, QStringLiteral("after kill %1").arg(kills));
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(kills, kKills);
        QCOMPARE(whileBooking, kKills - kKills / 8);
        // Every operation a child saw committed survived the kill that followed, whole (checkShop).
        for (const qint64 id : committedSales)
            QVERIFY2(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM xs WHERE id = :id"), {{":id", id}}) == 1,
                     qPrintable(QStringLiteral("sale %1 committed but not stored").arg(id)));
        for (const qint64 id : committedTopUps)
            QVERIFY2(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM hychongmoney WHERE id = :id"), {{":id", id}}) == 1,
                     qPrintable(QStringLiteral("top-up %1 committed but not stored").arg(id)));
        QVERIFY(committedSales.size() + committedTopUps.size() >= whileBooking);
        qInfo("%d kills, %lld sales stored (%lld said committed), %lld ms", kills, ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM xs")),
              qint64(committedSales.size()), qint64(clock.elapsed()));
    }

    // A first start killed at any moment: the database is built under a temporary name and put in place
    // whole, so the next start always gets a usable shop (never "missing table hy").
    void killedDuringTheFirstStart()
    {
        if (test::TestDatabase::backendName() != u"sqlite")
            QSKIP("the first start's file is SQLite's");
        QRandomGenerator rng(20261217);
        int killed = 0;
        for (int i = 0; i < 24; ++i) {
            QTemporaryDir folder;
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(HY_SALE_CRASH_CHILD), {folder.path(), QString::number(i + 1)});
            QVERIFY(child.waitForStarted(10000));
            QThread::msleep(rng.bounded(60));
            if (child.state() == QProcess::Running) {
                child.kill();
                ++killed;
            }
            QVERIFY(child.waitForFinished(10000));
            Tdm module(folder.path());
            QString error;
            QCOMPARE(module.DataModuleCreate(&error), Tdm::StartResult::Ok);
            QCOMPARE(ScalarText(module.db(), QStringLiteral("SELECT name FROM log")), QStringLiteral("admin"));
        }
        QVERIFY(killed > 12);
    }
};

QTEST_MAIN(TestSaleCrash)
#include "tst_salecrash.moc"
