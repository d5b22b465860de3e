#include "core/helpers.h"
#include "core/money.h"
#include "core/schema.h"
#include "core/upgrade.h"
#include "support/quantities.h"
#include "support/testdatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace hy;

namespace {

QStringList schemaDump(Database &db)
{
    QStringList out;
    QStringList tables = db.tables();
    tables.sort(Qt::CaseInsensitive);
    for (const QString &t : tables) {
        QStringList cols = db.columns(t);
        out << t.toLower() + u':' + cols.join(u',').toLower();
    }
    return out;
}

// A column's type as the catalog declares it, lower case.
QString declaredType(Database &db, const QString &table, const QString &column)
{
    const QString sql = db.backend() == Backend::Postgres ? QStringLiteral(
                            "SELECT format_type(a.atttypid, a.atttypmod) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                            "WHERE c.relname = lower(:t) AND a.attname = lower(:c) AND c.relnamespace = current_schema()::regnamespace")
                                                          : QStringLiteral("SELECT type FROM pragma_table_info(:t) WHERE lower(name) = lower(:c)");
    return ScalarText(db, sql, {{":t", table}, {":c", column}}).toLower();
}

QStringList runUpgrade(Database &db)
{
    QStringList log;
    SchemaUpgrade(db, nullptr, [&](const QString &l) { log << l; }).run();
    return log;
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void freshStartCreatesEveryTableAndColumn()
    {
        test::TestDatabase t;
        for (const schema::Table &table : schema::tables()) {
            QVERIFY2(t.db().tableExists(table.name), qPrintable(table.name));
            const QStringList cols = t.db().columns(table.name);
            for (const schema::Column &c : table.columns)
                QVERIFY2(cols.contains(c.name, Qt::CaseInsensitive), qPrintable(table.name + u'.' + c.name));
        }
        QCOMPARE(schema::tables().size(), 37);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM log")), 1);
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT qx FROM log")), QStringLiteral("a"));
    }

    void secondRunChangesNothing()
    {
        test::TestDatabase t;
        const QStringList before = schemaDump(t.db());
        const qint64 passRows = ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM pass"));
        const QStringList log = runUpgrade(t.db());
        QCOMPARE(log, QStringList({QStringLiteral("***********开始升级*************"), QStringLiteral("***********升级完成*************")}));
        QCOMPARE(schemaDump(t.db()), before);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM pass")), passRows);
        QCOMPARE(t.restart(), Tdm::StartResult::Ok);
        QCOMPARE(schemaDump(t.db()), before);
    }

    // A start checks the schema only when something could be missing: the upgrade stamps a database it left
    // current, and a change of its schema or of its permission rows, or another stamp, makes the next start
    // check it again (and stamp it anew, also after an upgrade that changed something).
    void startChecksOnlyWhatCouldHaveChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing changed") << QString();
        QTest::newRow("a table dropped") << QStringLiteral("DROP TABLE sendSMS");
        QTest::newRow("an index dropped") << QStringLiteral("DROP INDEX ix_hy_order_mingcheng");
        QTest::newRow("a permission row deleted") << QStringLiteral("DELETE FROM pass WHERE name = '查看商品进价'");
        QTest::newRow("another stamp") << QStringLiteral("PRAGMA user_version = 7");
    }
    void startChecksOnlyWhatCouldHaveChanged()
    {
        QFETCH(QString, change);
        test::TestDatabase t;
        if (t.backend() == Backend::Postgres) {
            QVERIFY(!SchemaUpgrade::stampedCurrent(t.db())); // a server database is checked at every start
            return;
        }
        QVERIFY(SchemaUpgrade::stampedCurrent(t.db()));
        const QStringList tables = schemaDump(t.db());
        QStringList catalog = schema::catalogNames(t.db());
        catalog.sort();
        const qint64 permissions = ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM pass"));
        if (!change.isEmpty()) {
            exec(t.db(), change);
            QVERIFY(!SchemaUpgrade::stampedCurrent(t.db()));
        }
        QCOMPARE(t.restart(), Tdm::StartResult::Ok);
        QVERIFY(SchemaUpgrade::stampedCurrent(t.db()));
        QCOMPARE(schemaDump(t.db()), tables);
        QStringList catalogAfter = schema::catalogNames(t.db());
        catalogAfter.sort();
        QCOMPARE(catalogAfter, catalog);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM pass")), permissions);
    }

    void permissionItemsCarryTheirPositions()
    {
        test::TestDatabase t;
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM pass WHERE pid = 0")), 4);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM pass WHERE pid <> 0")), 40);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT compass FROM pass WHERE name = :n"), {{":n", QStringLiteral("查看商品进价")}}), 41);
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM pass WHERE compass = 40")), 0);
        const qint64 group = ScalarInteger(t.db(), QStringLiteral("SELECT id FROM pass WHERE name = :n"), {{":n", QStringLiteral("统计报表")}});
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT pid FROM pass WHERE name = :n"), {{":n", QStringLiteral("员工销售查询")}}), group);
    }

    // A database as an earlier version left it: the installed tables without the later columns, with rows.
    void oldDatabaseIsUpgradedWithFills()
    {
        test::TestDatabase t;
        Database &db = t.db();
        for (const schema::Table &table : schema::tables())
            exec(db, QStringLiteral("DROP TABLE ") + table.name);
        schema::createInstalledDatabase(db);
        // Quantities, points and rates in floating point, as earlier versions kept them.
        test::makeFixedPointFloating(db);
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, jifen, ye) VALUES ('甲', 'A1', 7, 10000), ('乙', 'A2', 0, 0)"));
        exec(db, QStringLiteral("INSERT INTO hycard (kaleixing, spdz) VALUES ('金卡', 1), ('银卡', 0.9)"));
        exec(db, QStringLiteral("INSERT INTO chongsp (hybianhao, spbianhao, shuliang, jine) VALUES (1, 1, 2, 250000), (1, 1, 0, 10000)"));
        exec(db, QStringLiteral("INSERT INTO sp (mingcheng) VALUES ('洗发')"));
        // Stock drifted by binary sums of earlier versions, and sale lines of goods, a service and the quick
        // checkout's product that do not yet say whether they moved stock.
        exec(db,
             QStringLiteral("INSERT INTO sp (mingcheng, splx, shuliang) VALUES ('发蜡', '计库存商品', :a), ('剪发', '服务项目', :b), "
                            "('快速消费', '计库存商品', 0), ('毛巾', '计库存商品', :c)"),
             {{":a", 10.000000000000002}, {":b", 10.999999999999998}, {":c", 1.5 + 2 + 0.1}});
        exec(db, QStringLiteral("INSERT INTO chongspz (bz, zsl) VALUES ('', :z)"), {{":z", 0.1 + 0.2}});
        exec(db, QStringLiteral("INSERT INTO xsc (pid, spbianhao, shuliang) VALUES (1, 2, 0.30000000000000004), (1, 3, 1), (1, 4, 1)"));

        const QStringList log = runUpgrade(db);
        QVERIFY(log.contains(QStringLiteral("***********hy,iscc,*************")));
        QVERIFY(log.contains(QStringLiteral("编号表")));
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy WHERE iscc = 1")), 2);
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT LeiJJF FROM hy WHERE cardno = 'A1'")), 70000);
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT state FROM hy WHERE cardno = 'A2'")), 0);
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT spdzoption FROM hycard WHERE kaleixing = '金卡'")), 1);
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT spdzoption FROM hycard WHERE kaleixing = '银卡'")), 0);
        // 25.00 for two uses is 12.50 each, exactly; a row without quantity does not fail the fill
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT danjia FROM chongsp WHERE shuliang = 20000")), 125000);
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT danjia FROM chongsp WHERE shuliang = 0")), 0);
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT XfLx FROM chongsp WHERE shuliang = 20000")), QStringLiteral("按次数消费"));
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT ") + db.dayText(QStringLiteral("Dq_riqi"))
                                    + QStringLiteral(" FROM chongsp WHERE shuliang = 20000")),
                 QStringLiteral("3000-01-01"));
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT isjf FROM sp WHERE id = 1")), 2);
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT notzk FROM sp WHERE id = 1")), 0);
        // the drift is gone: the quantities are the integers of ten-thousandths of what was typed
        const QStringList quantities = {QStringLiteral("SELECT shuliang FROM sp WHERE id = 2"),
                                        QStringLiteral("SELECT shuliang FROM sp WHERE id = 3"),
                                        QStringLiteral("SELECT shuliang FROM sp WHERE id = 5"),
                                        QStringLiteral("SELECT shuliang FROM xsc WHERE spbianhao = 2"), QStringLiteral("SELECT zsl FROM chongspz")};
        const QList<qint64> expected = {100000, 110000, 36000, 3000, 3000};
        for (int i = 0; i < quantities.size(); ++i) {
            Query q(db, quantities[i]);
            q.exec();
            QVERIFY(q.next());
            QVERIFY2(q.value(0).typeId() != QMetaType::Double, qPrintable(quantities[i]));
            QCOMPARE(q.value(0).toLongLong(), expected[i]);
        }
        // every quantity column is an integer column now, its indexes made again
        for (const schema::Table &table : schema::tables())
            for (const schema::Column &c : table.columns)
                if (c.type == schema::Type::Quantity)
                    QCOMPARE(declaredType(db, table.name, c.name),
                             db.backend() == Backend::Postgres ? QStringLiteral("bigint") : QStringLiteral("integer"));
        const QStringList catalog = schema::catalogNames(db);
        for (const char *index : {"ix_chongsp_held", "ix_chongsp_summary", "ix_chongsp_member"})
            QVERIFY2(catalog.contains(QString::fromLatin1(index)), index);
        // the lines of earlier versions say whether they moved stock, by the kinds their deletes went by
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT kcbd FROM xsc WHERE spbianhao = 2")), QStringLiteral("1"));
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT kcbd FROM xsc WHERE spbianhao = 3")), QStringLiteral("0"));
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT kcbd FROM xsc WHERE spbianhao = 4")), QStringLiteral("0"));
        // Every column of the description is there now.
        for (const schema::Table &table : schema::tables())
            for (const schema::Column &c : table.columns)
                QVERIFY2(db.columns(table.name).contains(c.name, Qt::CaseInsensitive), qPrintable(table.name + u'.' + c.name));
    }

    // Points and rates that earlier versions summed in binary floating point come out as the decimals they stand
    // for, in integer columns of ten-thousandths; a second start converts nothing again.
    void driftedPointsAndRatesComeOutExact_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<qint64>("units");
        // 0.7 + 0.1 and the others as a double holds them (written here as Python prints them)
        QTest::newRow("member points 0.7999999999999999") << QStringLiteral("SELECT jifen FROM hy WHERE cardno = 'A1'") << qint64(8000);
        QTest::newRow("accumulated 0.8500000000000001") << QStringLiteral("SELECT LeiJJF FROM hy WHERE cardno = 'A1'") << qint64(8500);
        QTest::newRow("card kind factor 0.85") << QStringLiteral("SELECT spdz FROM hycard") << qint64(8500);
        QTest::newRow("card kind factor 0.9309999999999999") << QStringLiteral("SELECT spdz_jkc FROM hycard") << qint64(9310);
        QTest::newRow("card kind yuan per point 10") << QStringLiteral("SELECT jifen FROM hycard") << qint64(100000);
        QTest::newRow("card kind upper 100.00000000000001") << QStringLiteral("SELECT JFSX FROM hycard") << qint64(1000000);
        QTest::newRow("grade upper -1") << QStringLiteral("SELECT JFSX FROM DJJF") << qint64(-10000);
        QTest::newRow("grade minimum spend 0.30000000000000004") << QStringLiteral("SELECT XFDX FROM DJJF") << qint64(3000);
        QTest::newRow("grade factor 0.855") << QStringLiteral("SELECT XFZK FROM DJJF") << qint64(8550);
        QTest::newRow("grade minimum top-up 100") << QStringLiteral("SELECT CZDX FROM DJJF") << qint64(1000000);
        QTest::newRow("grade bonus 0.055") << QStringLiteral("SELECT CZZK FROM DJJF") << qint64(550);
        QTest::newRow("grant 0.30000000000000004") << QStringLiteral("SELECT jifen FROM addjf") << qint64(3000);
        QTest::newRow("redemption 3.3000000000000003") << QStringLiteral("SELECT xhjifen FROM dhsp") << qint64(33000);
        QTest::newRow("gift cost 0.7999999999999999") << QStringLiteral("SELECT xhjifen FROM sp") << qint64(8000);
        QTest::newRow("sale points -0.7999999999999999") << QStringLiteral("SELECT jifen FROM xs") << qint64(-8000);
        QTest::newRow("sale accumulated 0.30000000000000004") << QStringLiteral("SELECT LeiJJF FROM xs") << qint64(3000);
        QTest::newRow("line factor 0.8500000000000001") << QStringLiteral("SELECT zhekou FROM xsc") << qint64(8500);
        QTest::newRow("line category factor 0.9309999999999999") << QStringLiteral("SELECT Flzhekou FROM xsc") << qint64(9310);
        QTest::newRow("ticket line factor 0.7999999999999999") << QStringLiteral("SELECT zhekou FROM tempxsc") << qint64(8000);
        QTest::newRow("staff rate 0.055") << QStringLiteral("SELECT ticheng FROM zy") << qint64(550);
        QTest::newRow("staff rate 0.30000000000000004") << QStringLiteral("SELECT zyfwtc FROM zy") << qint64(3000);
        QTest::newRow("bonus ratio 0.30000000000000004") << QStringLiteral("SELECT zsbl FROM chongmoneybl") << qint64(3000);
        QTest::newRow("category factor 0.8500000000000001") << QStringLiteral("SELECT zk FROM spfl WHERE keyid = 'F1'") << qint64(8500);
    }

    void driftedPointsAndRatesComeOutExact()
    {
        QFETCH(QString, sql);
        QFETCH(qint64, units);
        test::TestDatabase t;
        Database &db = t.db();
        test::makePointsAndRatesFloating(db, true);
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, jifen, LeiJJF) VALUES ('甲', 'A1', :j, :l)"),
             {{":j", 0.7 + 0.1}, {":l", 0.8500000000000001}});
        exec(db, QStringLiteral("INSERT INTO hycard (kaleixing, jifen, spdz, spdz_jkc, JFXX, JFSX) VALUES ('银卡', 10, :s, :k, 0, :u)"),
             {{":s", 0.85}, {":k", 0.98 * 0.95}, {":u", 100.00000000000001}});
        exec(db, QStringLiteral("INSERT INTO DJJF (HYDJ, JFXX, JFSX, XFDX, XFZK, CZDX, CZZK) VALUES ('普通', 0, -1, :xfdx, :xfzk, :czdx, :czzk)"),
             {{":xfdx", 0.1 + 0.2}, {":xfzk", 0.95 * 0.9}, {":czdx", 99.99 + 0.01}, {":czzk", 0.05 + 0.005}});
        exec(db, QStringLiteral("INSERT INTO addjf (hycardno, jifen) VALUES ('A1', :j)"), {{":j", 0.1 + 0.2}});
        exec(db, QStringLiteral("INSERT INTO dhsp (hycardno, xhjifen) VALUES ('A1', :j)"), {{":j", 1.1 + 2.2}});
        exec(db, QStringLiteral("INSERT INTO sp (mingcheng, xhjifen) VALUES ('毛巾', :x)"), {{":x", 0.7 + 0.1}});
        exec(db, QStringLiteral("INSERT INTO xs (hycardno, jifen, LeiJJF) VALUES ('A1', :j, :l)"), {{":j", -(0.7 + 0.1)}, {":l", 0.1 + 0.2}});
        exec(db, QStringLiteral("INSERT INTO xsc (pid, zhekou, Flzhekou) VALUES (1, :z, :f)"), {{":z", 0.8500000000000001}, {":f", 0.98 * 0.95}});
        exec(db, QStringLiteral("INSERT INTO tempxsc (pid, zhekou) VALUES (1, :z)"), {{":z", 0.7 + 0.1}});
        exec(db, QStringLiteral("INSERT INTO zy (mingcheng, ticheng, zyfwtc) VALUES ('王', :a, :b)"), {{":a", 0.05 + 0.005}, {":b", 0.1 * 3}});
        exec(db, QStringLiteral("INSERT INTO chongmoneybl (zsbl) VALUES (:z)"), {{":z", 0.1 + 0.2}});
        exec(db, QStringLiteral("INSERT INTO spfl (keyid, CataName, zk) VALUES ('F1', '洗护', :z)"), {{":z", 0.8500000000000001}});

        runUpgrade(db);
        for (int start = 0; start < 2; ++start) {
            Query q(db, sql);
            q.exec();
            QVERIFY(q.next());
            QVERIFY2(q.value(0).typeId() != QMetaType::Double, qPrintable(sql));
            QCOMPARE(q.value(0).toLongLong(), units);
            const QStringList again = runUpgrade(db);
            QVERIFY2(!again.join(u'\n').contains(QStringLiteral("jifen")), qPrintable(again.join(u'\n')));
        }
        // every point and rate column is an integer column now; a category saved without a factor has 1
        for (const schema::Table &table : schema::tables())
            for (const schema::Column &c : table.columns)
                if (c.type == schema::Type::Points || c.type == schema::Type::Rate)
                    QCOMPARE(declaredType(db, table.name, c.name),
                             db.backend() == Backend::Postgres ? QStringLiteral("bigint") : QStringLiteral("integer"));
        exec(db, QStringLiteral("INSERT INTO spfl (keyid, CataName) VALUES ('F2', '染发')"));
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT zk FROM spfl WHERE keyid = 'F2'")), 10000);
    }

    // The upgrade tells its progress only when it has work, the first time before it changes anything, step
    // after step in their order; a current database tells nothing.
    void progressOnlyWithWork()
    {
        test::TestDatabase t;
        Database &db = t.db();
        QVector<std::tuple<SchemaUpgrade::Step, int, int>> told;
        auto record = [&](SchemaUpgrade::Step step, int done, int total) { told.append({step, done, total}); };
        SchemaUpgrade(db, nullptr, {}, record).run();
        QVERIFY(told.isEmpty());

        for (const schema::Table &table : schema::tables())
            exec(db, QStringLiteral("DROP TABLE ") + table.name);
        schema::createInstalledDatabase(db);
        exec(db, QStringLiteral("UPDATE log SET password = 'plain'")); // as an older version kept it
        const QStringList before = schemaDump(db);
        QStringList atFirst;
        SchemaUpgrade(db, nullptr, {}, [&](SchemaUpgrade::Step step, int done, int total) {
            if (told.isEmpty())
                atFirst = schemaDump(db);
            record(step, done, total);
        }).run();
        QCOMPARE(atFirst, before);
        QSet<SchemaUpgrade::Step> steps;
        for (qsizetype i = 0; i < told.size(); ++i) {
            const auto [step, done, total] = told[i];
            QVERIFY(done >= 0 && done < total);
            if (i > 0) {
                const auto [previous, previousDone, previousTotal] = told[i - 1];
                QVERIFY(previous < step || (previous == step && previousDone < done));
            }
            steps.insert(step);
        }
        QCOMPARE(steps.size(), SchemaUpgrade::kSteps);
        told.clear();
        SchemaUpgrade(db, nullptr, {}, record).run();
        QVERIFY(told.isEmpty());
    }

    void moneyAndDatesRoundTrip()
    {
        test::TestDatabase t;
        Database &db = t.db();
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, ye, bkriqi) VALUES ('丙', :a, :d)"),
             {{":a", Money::parse(u"0.1")->toDb()}, {":d", db.toDb(QDate(2026, 3, 4))}});
        exec(db, QStringLiteral("UPDATE hy SET ye = ye + :a"), {{":a", Money::parse(u"0.2")->toDb()}});
        QCOMPARE(Money::fromDb(ScalarText(db, QStringLiteral("SELECT ye FROM hy"))).toString(), QStringLiteral("0.30"));
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT SUM(ye) FROM hy")), 3000);
        Query q(db, QStringLiteral("SELECT bkriqi FROM hy"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(Database::dateTimeFromDb(q.value(0)), QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    }

    void overlongTextIsRefused()
    {
        test::TestDatabase t;
        QVERIFY_THROWS_EXCEPTION(DbError, exec(t.db(), QStringLiteral("INSERT INTO record (content) VALUES (:c)"), {{":c", QString(241, u'字')}}));
        exec(t.db(), QStringLiteral("INSERT INTO record (content) VALUES (:c)"), {{":c", QString(240, u'字')}});
    }

    // An up-to-date database gets no DDL at a start: with another counter holding the tables mid-sale, an
    // index statement would wait for it (PostgreSQL); a missing part is made again, and filled.
    void auxiliaryObjectsOnlyWhenMissing()
    {
        test::TestDatabase t;
        Database &db = t.db();
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, state) VALUES ('张三丰', '8000123456', 'zsf', '139', 0)"));
        const QStringList catalog = schema::catalogNames(db);
        for (const schema::AuxiliaryObject &o : schema::auxiliaryObjects(db.backend()))
            for (const QString &name : o.names)
                QVERIFY2(catalog.contains(name.toLower()), qPrintable(name));
        if (db.backend() == Backend::Postgres) {
            QSqlDatabase other = QSqlDatabase::cloneDatabase(db.connection(), QStringLiteral("blocker"));
            {
                QVERIFY(other.open());
                QSqlQuery b(other);
                QStringList names;
                for (const schema::Table &table : schema::tables())
                    names << table.name;
                QVERIFY(b.exec(QStringLiteral("BEGIN")));
                QVERIFY(b.exec(QStringLiteral("LOCK TABLE ") + names.join(u',') + QStringLiteral(", docseq IN ROW EXCLUSIVE MODE")));
                exec(db, QStringLiteral("SET lock_timeout = '1s'"));
                runUpgrade(db); // a lock timeout would throw
                exec(db, QStringLiteral("RESET lock_timeout"));
                QVERIFY(b.exec(QStringLiteral("ROLLBACK")));
                other.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("blocker"));
            // An earlier version's index, with the pending list, gives way to the one without.
            exec(db, QStringLiteral("DROP INDEX ix_hy_trgm_cardno_direct"));
            exec(db, QStringLiteral("CREATE INDEX ix_hy_trgm_cardno ON hy USING gin (cardno gin_trgm_ops)"));
        } else {
            exec(db, QStringLiteral("DROP TRIGGER hy_fts_au"));
        }
        runUpgrade(db);
        QVERIFY(schema::catalogNames(db).contains(db.backend() == Backend::Postgres ? u"ix_hy_trgm_cardno_direct" : u"hy_fts_au"));
        if (db.backend() == Backend::Postgres) {
            QVERIFY(!schema::catalogNames(db).contains(u"ix_hy_trgm_cardno"));
            QCOMPARE(ScalarText(db,
                                QStringLiteral("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE relname = 'ix_hy_trgm_cardno_direct'")),
                     QStringLiteral("fastupdate=off"));
        }
        if (db.backend() == Backend::Sqlite) {
            // Made again as a whole and filled from hy: the member added before is found through it.
            exec(db, QStringLiteral("UPDATE hy SET mingcheng = '张三峰'"));
            QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy_fts WHERE hy_fts MATCH '\"三峰\"'")), 0); // two characters
            QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy_fts WHERE hy_fts MATCH '\"张三峰\"'")), 1);
            QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy_fts WHERE hy_fts MATCH '\"张三丰\"'")), 0);
            QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy_fts WHERE hy_fts MATCH '\"0001234\"'")), 1);
        }
    }

    // A shop of an earlier version, its members there before the piece and tail tables: the upgrade makes the
    // tables from them (PostgreSQL's earlier GIN index over the same pieces gives way), and their triggers keep
    // them from then on.
    void pieceTableIsMadeFromExistingMembers()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const bool pg = db.backend() == Backend::Postgres;
        for (const char *trigger : {"hy_pieces_ai", "hy_pieces_ad", "hy_pieces_au", "hy_tails_ai", "hy_tails_ad", "hy_tails_au"})
            exec(db, QStringLiteral("DROP TRIGGER ") + QLatin1String(trigger) + (pg ? QStringLiteral(" ON hy") : QString()));
        exec(db, QStringLiteral("DROP TABLE hy_pieces"));
        exec(db, QStringLiteral("DROP TABLE hy_tails"));
        if (pg) {
            exec(db, QStringLiteral("CREATE FUNCTION hy_text_pieces(t text) RETURNS text[] LANGUAGE sql IMMUTABLE AS $$ "
                                    "SELECT COALESCE(array_agg(DISTINCT substr(lower(t), i, w)), '{}') FROM generate_series(1, char_length(t)) AS i, "
                                    "generate_series(1, 2) AS w WHERE i + w - 1 <= char_length(t) $$"));
            exec(db, QStringLiteral("CREATE INDEX ix_hy_search_pieces ON hy USING gin ((hy_text_pieces(mingcheng) || hy_text_pieces(cardno) || "
                                    "hy_text_pieces(pinyin) || hy_text_pieces(dianhua))) WITH (fastupdate = off)"));
        }
        exec(db,
             QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, state) VALUES ('张三丰', '8000123456', 'zsf', '13912345678', 0), "
                            "('李丰', 'A1', 'lf', NULL, 0)"));
        runUpgrade(db);
        const QStringList catalog = schema::catalogNames(db);
        for (const char *name :
             {"hy_pieces", "hy_pieces_ai", "hy_pieces_ad", "hy_pieces_au", "hy_tails", "hy_tails_ai", "hy_tails_ad", "hy_tails_au"})
            QVERIFY2(catalog.contains(QLatin1String(name)), name);
        QVERIFY(!catalog.contains(u"ix_hy_search_pieces"));
        if (pg)
            QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM pg_proc WHERE proname = 'hy_text_pieces'")), qint64(0));
        auto holders = [&](const char *piece) {
            return ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy_pieces WHERE piece = :p"), {{":p", QString::fromUtf8(piece)}});
        };
        // PostgreSQL's pieces run to three characters, SQLite's to two.
        const qint64 threes = pg ? 1 : 0;
        const struct {
            const char *piece;
            qint64 holders;
        } filled[] = {{"丰", 2},  {"三丰", 1},        {"a1", 1},       {"a", 1},        {"zs", 1},       {"78", 1},       {"1", 2},
                      {"丰z", 0}, {"张三丰", threes}, {"zsf", threes}, {"800", threes}, {"678", threes}, {"123", threes}, {"三丰z", 0}};
        for (const auto &f : filled)
            QVERIFY2(holders(f.piece) == f.holders, f.piece);
        // Each member's pieces once: 张三丰, 8000123456, zsf and 13912345678 hold 5 + 16 + 5 + 19 of one and two
        // characters, of which the card and the phone share 12 (1 2 3 4 5 6 8 12 23 34 45 56); 李丰, A1 and lf
        // hold 3 each. Of three characters (PostgreSQL) 1 + 8 + 1 + 9, the card and the phone sharing 4 (123
        // 234 345 456).
        const qint64 ofThree = pg ? 15 : 0;
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy_pieces")), qint64(33 + 9) + ofThree);
        // The tails of four to ten characters: 8000123456 from its first 7 positions, 13912345678 from its first
        // 8 (the first kept to 1391234567), none of them shared; the names, pinyin and A1 are too short.
        auto tailHolders = [&](const char *tail) {
            return ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy_tails WHERE tail = :t"), {{":t", QString::fromUtf8(tail)}});
        };
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy_tails")), qint64(7 + 8));
        for (const char *tail : {"8000123456", "3456", "1391234567", "5678"})
            QVERIFY2(tailHolders(tail) == 1, tail);
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, state) VALUES ('王丰', 'B2', 'wf', 0)"));
        QCOMPARE(holders("丰"), qint64(3));
        exec(db, QStringLiteral("UPDATE hy SET dianhua = '13900001111' WHERE mingcheng = '王丰'"));
        QCOMPARE(tailHolders("1111"), qint64(1));
        exec(db, QStringLiteral("UPDATE hy SET dianhua = NULL WHERE mingcheng = '王丰'"));
        QCOMPARE(tailHolders("1111"), qint64(0));
        if (!pg)
            return;
        // PostgreSQL's table of an earlier version, of one- and two-character pieces under the table's default
        // key, gives way to the one of up to three, made from the members, its triggers going on.
        exec(db, QStringLiteral("DELETE FROM hy_pieces WHERE char_length(piece) = 3"));
        exec(db, QStringLiteral("ALTER INDEX %1 RENAME TO hy_pieces_pkey").arg(QLatin1String(schema::kPiecesKey)));
        runUpgrade(db);
        QVERIFY(schema::catalogNames(db).contains(QLatin1String(schema::kPiecesKey)));
        QVERIFY(!schema::catalogNames(db).contains(u"hy_pieces_pkey"));
        // 王丰, B2 and wf added 3 pieces each since, none of three characters.
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM hy_pieces")), qint64(33 + 9 + 9) + ofThree);
        QCOMPARE(holders("张三丰"), qint64(1));
        exec(db, QStringLiteral("UPDATE hy SET mingcheng = '张三峰' WHERE mingcheng = '张三丰'"));
        QCOMPARE(holders("张三丰"), qint64(0));
        QCOMPARE(holders("张三峰"), qint64(1));
    }

    void cardNumbersAreUniqueWithoutLetterCase()
    {
        test::TestDatabase t;
        exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('a', 'ab01')"));
        QVERIFY_THROWS_EXCEPTION(DbError, exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('b', 'AB01')")));
        // temporary customers have no card number, any number of them
        exec(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno) VALUES ('c', ''), ('d', '')"));
    }
};

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
