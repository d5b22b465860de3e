/*
 * Tests StaffService against a fresh test database for each case. It covers removal refused by
 * referencing tables or by a missing role, saving new and edited staff with their commission
 * rates, rollback when the log insert fails, and the list of distinct departments. The helpers
 * write staff rows directly and read the newest log text, so each test checks both what the
 * service returns and what it left in the zy and record tables.
 */
#include "core/helpers.h"
#include "core/rate.h"
#include "core/session.h"
#include "members/dbfault.h"
#include "records/staff.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

// Each slot builds its own TestDatabase, so no state passes between test functions or data rows.
class TestStaff : public QObject {
    Q_OBJECT

    static qint64 staff(Database &db, const QString &name, const QVariant &department = QString())
    {
        // Writes the zy row directly, without the service, so no log entry is made; the returned
        // id is what the tests pass to remove and find.
        return insertReturningId(db, "INSERT INTO zy (mingcheng, bumen) VALUES (:n, :b)", {{":n", name}, {":b", department}});
    }
    // Reads the newest log line by id; the service's add, edit and delete messages are checked
    // through this.
    static QString lastLog(Database &db) { return ScalarText(db, "SELECT content FROM record ORDER BY id DESC LIMIT 1"); }

private slots:
    // Each row lists the tables that reference the staff member; an empty refusal means the member
    // must be deleted. The mixed rows fix precedence: with sale and member rows the member message
    // wins, and with all four the counted-goods message wins.
    void deleteTable_data()
    {
        QTest::addColumn<QStringList>("references");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("counted goods only") << QStringList{"chongsp"} << "在会员充次中存在记录，不能删除";
        QTest::newRow("top-up only") << QStringList{"hychongmoney"} << "在会员充值中存在记录，不能删除";
        QTest::newRow("member and sale: member first") << QStringList{"xs", "hy"} << "在会员信息中存在记录，不能删除";
        QTest::newRow("sale only") << QStringList{"xs"} << "在商品销售中存在记录，不能删除";
        QTest::newRow("all four: counted goods first") << QStringList{"xs", "hy", "hychongmoney", "chongsp"} << "在会员充次中存在记录，不能删除";
        // References in xsc.zyid2, hychongmoney.JingBR and log.ywyid do not block removal.
        QTest::newRow("second sale-line staff only") << QStringList{"xsc.zyid2"} << "";
        QTest::newRow("handling staff only") << QStringList{"JingBR"} << "";
        QTest::newRow("operator link only") << QStringList{"log"} << "";
    }
    void deleteTable()
    {
        QFETCH(QStringList, references);
        QFETCH(QString, refusal);
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 id = staff(db, "张三");
        const Params p{{":z", id}};
        // Each insert binds the staff id to :z; the xsc and JingBR inserts put 0 in zyid, so only
        // the named column points at the staff member.
        for (const QString &ref : references) {
            if (ref == u"chongsp")
                exec(db, "INSERT INTO chongsp (hybianhao, zyid) VALUES (1, :z)", p);
            else if (ref == u"hychongmoney")
                exec(db, "INSERT INTO hychongmoney (hybianhao, zyid) VALUES (1, :z)", p);
            else if (ref == u"hy")
                exec(db, "INSERT INTO hy (mingcheng, zyid) VALUES ('m', :z)", p);
            else if (ref == u"xs")
                exec(db, "INSERT INTO xs (hybianhao, zyid) VALUES (1, :z)", p);
            else if (ref == u"xsc.zyid2")
                exec(db, "INSERT INTO xsc (pid, zyid, zyid2) VALUES (1, 0, :z)", p);
            else if (ref == u"JingBR")
                exec(db, "INSERT INTO hychongmoney (hybianhao, zyid, JingBR) VALUES (1, 0, :z)", p);
            else if (ref == u"log")
                exec(db, "INSERT INTO log (name, password, qx, ywyid) VALUES ('clerk', '', '0', :z)", p);
        }
        // Counted before remove, so a refusal can be shown to add no log entry.
        const qint64 logsBefore = ScalarInteger(db, "SELECT COUNT(*) FROM record");
        const StaffService::DeleteResult r = StaffService(db).remove(id);
        QCOMPARE(r.deleted, refusal.isEmpty());
        QCOMPARE(r.refusal, refusal);
        // The staff row is gone exactly when no refusal came back.
        QCOMPARE(ScalarInteger(db, "SELECT COUNT(*) FROM zy WHERE id = :z", p), refusal.isEmpty() ? 0 : 1);
        if (refusal.isEmpty()) {
            QCOMPARE(lastLog(db), QStringLiteral("删除了职员信息：张三"));
            // The references stay as they were.
            if (references.first() == u"xsc.zyid2")
                QCOMPARE(ScalarInteger(db, "SELECT zyid2 FROM xsc"), id);
        } else {
            // A refused delete writes no log entry.
            QCOMPARE(ScalarInteger(db, "SELECT COUNT(*) FROM record"), logsBefore);
        }
    }

    void deleteNeedsTheDeleteRole()
    {
        test::TestDatabase t(false);
        exec(t.db(), "INSERT INTO log (name, password, qx) VALUES ('clerk', '', '1')");
        // Logs in a clerk whose qx is '1', so the session lacks the delete role.
        QCOMPARE(login(t.db(), "clerk", ""), LoginResult::Ok);
        const qint64 id = staff(t.db(), "张三");
        // This reference alone would also refuse the delete; getting the permission message
        // instead shows the role is checked before references.
        exec(t.db(), "INSERT INTO chongsp (hybianhao, zyid) VALUES (1, :z)", {{":z", id}});
        const StaffService::DeleteResult r = StaffService(t.db()).remove(id);
        QVERIFY(!r.deleted);
        QCOMPARE(r.refusal, QStringLiteral("您没有对数据进行删除的权限"));
        QCOMPARE(ScalarInteger(t.db(), "SELECT COUNT(*) FROM zy"), 1);
    }

    void saveAddsAndEdits()
    {
        test::TestDatabase t;
        Database &db = t.db();
        StaffService service(db);
        StaffRecord r;
        // A name of blanks only counts as missing, and nothing is inserted.
        r.name = QStringLiteral("  ");
        QCOMPARE(service.save(r), StaffService::SaveResult::NameMissing);
        QCOMPARE(ScalarInteger(db, "SELECT COUNT(*) FROM zy"), 0);

        // Quotes in name and department must reach the database unchanged, as the reads below
        // show.
        r.name = QStringLiteral("O'张三");
        r.pinyin = QStringLiteral("ozs");
        r.sex = QStringLiteral("女");
        r.department = QStringLiteral("美发'部");
        r.mobile = QStringLiteral("13800000000");
        r.hired = QDate(2024, 3, 5);
        r.stockedRate = QStringLiteral("0.08");
        r.serviceRate = QString(); // an empty box is no commission
        r.apprentice = true;
        QCOMPARE(service.save(r), StaffService::SaveResult::Saved);
        QVERIFY(r.id > 0);
        QCOMPARE(lastLog(db), QStringLiteral("新增了职员信息：O'张三"));
        Query q(db, "SELECT ticheng, zyfwtc, xiaogong, bumen, riqi FROM zy WHERE id = :id", {{":id", r.id}});
        q.exec();
        QVERIFY(q.next());
        // ticheng holds the stocked rate and zyfwtc the service rate; the empty service box reads
        // back as 0.
        QCOMPARE(Rate::fromDb(q.value(0)).toDouble(), 0.08);
        QCOMPARE(Rate::fromDb(q.value(1)).toDouble(), 0.0);
        // The apprentice flag is stored as this text in xiaogong and read back empty once cleared.
        QCOMPARE(q.value(2).toString(), QStringLiteral("小工"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("美发'部"));
        // A hire date alone is stored as that day at midnight.
        QCOMPARE(Database::dateTimeFromDb(q.value(4)), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        // Ends the open statement before the service reads and writes zy again.
        q.raw().finish();

        // find gives the rate back as the same text "0.08" that was typed.
        StaffRecord edited = *service.find(r.id);
        QCOMPARE(edited.stockedRate, QStringLiteral("0.08"));
        QVERIFY(edited.apprentice);
        edited.name = QStringLiteral("张三丰");
        edited.apprentice = false;
        QCOMPARE(service.save(edited), StaffService::SaveResult::Saved);
        QCOMPARE(lastLog(db), QStringLiteral("修改了职员信息：张三丰"));
        QCOMPARE(ScalarText(db, "SELECT xiaogong FROM zy WHERE id = :id", {{":id", r.id}}), QString());
        // Saving a record that already has an id edits that row instead of adding one.
        QCOMPARE(ScalarInteger(db, "SELECT COUNT(*) FROM zy"), 1);
    }

    // Accepted input is trimmed, may be empty (stored as 0) and must lie from 0 to 1. Exponent
    // forms, five decimals, negatives, values above one, letters and a twenty-digit number are all
    // refused.
    void ratesAreDecimalsFromZeroToOne_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored"); // -1: refused
        QTest::newRow("eight per cent") << "0.08" << 0.08;
        QTest::newRow("blanks around") << " 0.5 " << 0.5;
        QTest::newRow("whole share") << "1" << 1.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("exponent") << "1e20" << -1.0;
        QTest::newRow("twenty nines") << "99999999999999999999" << -1.0;
        QTest::newRow("short exponent") << "1e2" << -1.0;
        QTest::newRow("negative") << "-5" << -1.0;
        QTest::newRow("above one") << "1.5" << -1.0;
        QTest::newRow("five decimals") << "0.00001" << -1.0;
        QTest::newRow("letters") << "abc" << -1.0;
    }
    void ratesAreDecimalsFromZeroToOne()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        test::TestDatabase t;
        Database &db = t.db();
        StaffService service(db);
        // Each input is tried first as the stocked rate and then as the service rate in the same
        // database, so an accepted input leaves two zy rows.
        for (const bool stocked : {true, false}) {
            StaffRecord r;
            r.name = QStringLiteral("张三");
            (stocked ? r.stockedRate : r.serviceRate) = typed;
            QString refusal;
            const StaffService::SaveResult saved = service.save(r, &refusal);
            if (stored < 0) {
                QCOMPARE(saved, StaffService::SaveResult::RateRefused);
                // The refusal names which of the two rate boxes was wrong.
                QCOMPARE(refusal, (stocked ? QStringLiteral("计库存商品") : QStringLiteral("不计库存商品"))
                                      + QStringLiteral("提成比率填写不正确，请填写0到1之间的数字（最多四位小数）"));
                // A refused save leaves the record without an id.
                QCOMPARE(r.id, 0);
                continue;
            }
            QCOMPARE(saved, StaffService::SaveResult::Saved);
            // The raw stored integer is turned back into a rate through Rate::fromUnits, so it is
            // compared against the decimal that was typed.
            const double rate =
                Rate::fromUnits(
                    ScalarInteger(db, stocked ? "SELECT ticheng FROM zy WHERE id = :id" : "SELECT zyfwtc FROM zy WHERE id = :id", {{":id", r.id}}))
                    .toDouble();
            QCOMPARE(rate, stored);
        }
        // After refusals, both rounds must have left zy empty.
        if (stored < 0)
            QCOMPARE(ScalarInteger(db, "SELECT COUNT(*) FROM zy"), 0);
    }

    void failedSaveKeepsNothing()
    {
        test::TestDatabase t;
        // Makes any INSERT into record throw, so the save's log write fails.
        test::failOn(t.db(), "record", "INSERT");
        StaffRecord r;
        r.name = QStringLiteral("张三");
        QVERIFY_THROWS_EXCEPTION(DbError, StaffService(t.db()).save(r));
        // After the DbError no zy row remains, so the staff insert does not outlast the failed log
        // write.
        QCOMPARE(ScalarInteger(t.db(), "SELECT COUNT(*) FROM zy"), 0);
    }

    void departmentsOnceEachWithAnEmptyOne()
    {
        test::TestDatabase t;
        staff(t.db(), "a", "前台");
        // A null department beside an empty one.
        staff(t.db(), "b", QVariant(QMetaType(QMetaType::QString)));
        staff(t.db(), "c", "");
        staff(t.db(), "d", "前台");
        staff(t.db(), "e", "美发");
        // Five rows give three departments: the null and the empty department come back as one ""
        // entry, and the repeated one appears once. Sorted here because the service's order is not
        // what is tested.
        QStringList d = StaffService(t.db()).departments();
        d.sort();
        QCOMPARE(d, (QStringList{"", "前台", "美发"}));
    }
};

QTEST_MAIN(TestStaff)
#include "tst_staff.moc"
