// The two data clearings: the tables of their fixed lists are emptied in one transaction with the log row,
// the administrators stay with their passwords, numbers are never handed out again, and a failing
// statement leaves everything as it was.
#include "core/dataclearing.h"
#include "core/helpers.h"
#include "core/password.h"
#include "core/session.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

namespace {

const QStringList kBusinessTables = {"addjf",         "changehycardno", "changehymoney", "chongmoneybl", "chongmoneygz", "chongsp",      "chongspz",
                                     "dhsp",          "gsqtsr",         "gsqtzc",        "xs",           "xsc",          "hychongmoney", "jh",
                                     "ohterhytixing", "tceshi",         "xsjiezhang"};
const QStringList kAllOnly = {"hy", "hycard", "sp", "spfl", "zy", "xtsz"};
const QStringList kNeverCleared = {"record", "pass", "DJJF", "hy_others", "HuiYTK", "TempXS", "tempxsc", "sendSMS"};

qint64 rows(Database &db, const QString &table) { return ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM ") + table); }

// One row in every table either list names or neither does, and three operators.
void fill(Database &db)
{
    for (const QString &table : kBusinessTables + kNeverCleared + QStringList{"hy", "hycard", "sp", "zy"})
        exec(db, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES"));
    exec(db, QStringLiteral("INSERT INTO spfl (keyid, CataName) VALUES ('S1', '洗护')"));
    exec(db, QStringLiteral("INSERT INTO xtsz (szname, szvalue) VALUES ('技师提成', '10')"));
    exec(db, QStringLiteral("INSERT INTO log (name, password, qx) VALUES ('boss', :p, 'a'), ('clerk', 'x', '1'), ('nobody', 'y', NULL)"),
         {{":p", PasswordHasher::hash(QStringLiteral("BOSS"))}});
}

} // namespace

class TestDataClearing : public QObject {
    Q_OBJECT
private slots:
    void clearings_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("business data") << false;
        QTest::newRow("all data") << true;
    }
    void clearings()
    {
        QFETCH(bool, all);
        test::TestDatabase t;
        Database &db = t.db();
        fill(db);
        const qint64 before = NextRowId(db);
        QMap<QString, QString> hashes;
        for (const QString &name : {QStringLiteral("admin"), QStringLiteral("boss")})
            hashes[name] = ScalarText(db, QStringLiteral("SELECT password FROM log WHERE name = :n"), {{":n", name}});

        QString error;
        QVERIFY2(clearData(db, all ? ClearScope::All : ClearScope::Business, &error), qPrintable(error));

        for (const QString &table : kBusinessTables)
            QVERIFY2(rows(db, table) == 0, qPrintable(table));
        for (const QString &table : kAllOnly)
            QVERIFY2(rows(db, table) == (all ? 0 : 1), qPrintable(table));
        for (const QString &table : kNeverCleared)
            QVERIFY2(rows(db, table) >= 1, qPrintable(table));
        // Administrators stay with the passwords they had; the operator whose role is unknown is no administrator
        // but "qx <> 'a'" never holds for it, so it stays too.
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM log WHERE qx = 'a'")), 2);
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM log WHERE name = 'clerk'")), 0);
        for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
            QCOMPARE(ScalarText(db, QStringLiteral("SELECT password FROM log WHERE name = :n"), {{":n", it.key()}}), it.value());
        // The clearing's own row survives it.
        QCOMPARE(ScalarText(db, QStringLiteral("SELECT content FROM record WHERE leixing = '基本操作' ORDER BY id DESC")),
                 all ? QStringLiteral("清除所有数据") : QStringLiteral("清除业务数据"));
        // Numbers keep counting from where they were, though their table is empty now.
        QVERIFY(NextRowId(db) > before);
    }

    // A statement that fails half-way (a trigger refuses the deletion of the sales) undoes the whole clearing.
    void failingStatementChangesNothing()
    {
        test::TestDatabase t;
        Database &db = t.db();
        fill(db);
        if (t.backend() == Backend::Postgres) {
            exec(db, QStringLiteral("CREATE FUNCTION hy_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                    "$$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
            exec(db, QStringLiteral("CREATE TRIGGER refuse_xs BEFORE DELETE ON xs FOR EACH ROW EXECUTE FUNCTION hy_refuse()"));
        } else {
            exec(db, QStringLiteral("CREATE TRIGGER refuse_xs BEFORE DELETE ON xs BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        const qint64 records = rows(db, QStringLiteral("record"));
        QString error;
        QVERIFY(!clearData(db, ClearScope::All, &error));
        QVERIFY(error.contains(QStringLiteral("refused")));
        for (const QString &table : kBusinessTables + kAllOnly)
            QVERIFY2(rows(db, table) >= 1, qPrintable(table));
        QCOMPARE(rows(db, QStringLiteral("log")), 4);
        QCOMPARE(rows(db, QStringLiteral("record")), records);
    }

    void onlyTheFixedListsAreTaken()
    {
        test::TestDatabase t;
        Transaction tr(t.db());
        QVERIFY_THROWS_EXCEPTION(DbError, ClearTables(t.db(), QStringLiteral("xs@record")));
        QVERIFY_THROWS_EXCEPTION(DbError, ClearTables(t.db(), QStringLiteral("xs; DROP TABLE hy")));
    }
};

QTEST_GUILESS_MAIN(TestDataClearing)
#include "tst_dataclearing.moc"
