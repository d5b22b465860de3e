/*
 * Tests CommissionSettings: how typed numbers are stored as text in the eight xtsz rows, and how
 * those rows are read back into the DataModule's values in use. It also checks how the percents
 * feed lineCommission and topUpCommission. Each test makes its own TestDatabase. save writes the
 * rows and updates the module, current reads a CommissionSettings from the database, and
 * LoadCommissionSettings refreshes the module from the rows. One test adds a database trigger so a
 * save fails partway, and checks that the rows and the values in use stay as they were.
 */
#include "support/rates.h"
#include "core/datamodule.h"
#include "core/helpers.h"
#include "members/topup.h"
#include "sales/commission.h"
#include "support/testdatabase.h"

#include <QLocale>
#include <QtTest>

using namespace hy;

class TestCommissionSettings : public QObject {
    Q_OBJECT

    static CommissionSettings sample()
    {
        // Every field gets a non-zero value, so each of the eight rows gets a distinct, checkable
        // text.
        CommissionSettings v;
        v.introAmount = Money::fromYuan(5);
        v.topUpPercent = test::rate("2.5");
        v.countedTopUpPercent = test::rate("3");
        v.mode = 7;
        v.cardCheckout = QStringLiteral("1");
        v.technicianPercent = test::rate("60");
        v.assistantPercent = test::rate("40");
        // 15000 units are expected to be stored as the text 1.5.
        v.apprenticeAmount = Money::fromUnits(15000);
        return v;
    }
    // Reads the szvalue of one szname, so a test expecting a value relies on that row being
    // present.
    static QString stored(Database &db, const QString &name) { return ScalarText(db, "SELECT szvalue FROM xtsz WHERE szname = :n", {{":n", name}}); }
    // The row "技师提成", seventh of the eight, cannot be written.
    static void failOnTechnicianRow(Database &db)
    {
        // Postgres needs a trigger function that raises an exception. The other branch writes a
        // trigger with a WHEN clause and RAISE(ABORT).
        if (db.backend() == Backend::Postgres) {
            exec(db, "CREATE FUNCTION fail_tech() RETURNS trigger AS $$ BEGIN IF NEW.szname = '技师提成' THEN "
                     "RAISE EXCEPTION 'injected failure'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            exec(db, "CREATE TRIGGER fail_tech BEFORE INSERT OR UPDATE ON xtsz FOR EACH ROW EXECUTE FUNCTION fail_tech()");
        } else {
            // One trigger for each statement kind, so the failure hits whichever of INSERT or
            // UPDATE the save issues for that row.
            for (const char *op : {"INSERT", "UPDATE"})
                exec(db, QStringLiteral("CREATE TRIGGER fail_tech_%1 BEFORE %1 ON xtsz WHEN NEW.szname = '技师提成' "
                                        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                             .arg(QLatin1String(op)));
        }
    }

private slots:
    void numberFormat_data()
    {
        // typed is what the user enters; stored is the text settingNumberText makes of
        // settingNumber's result.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("whole") << "5"
                               << "5";
        QTest::newRow("one decimal") << "2.5"
                                     << "2.5";
        // Trailing zeros are dropped: 2.50 stores as 2.5.
        QTest::newRow("trailing zero") << "2.50"
                                       << "2.5";
        // Text that does not parse stores 0. The same holds for a comma, an exponent, a negative,
        // more than four decimals, or a value past the money range.
        QTest::newRow("not a number") << "abc"
                                      << "0";
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("blanks") << " 7 "
                                << "7";
        QTest::newRow("large, no exponent") << "1000000"
                                            << "1000000";
        QTest::newRow("small") << "0.05"
                               << "0.05";
        QTest::newRow("comma is no number") << "2,5"
                                            << "0";
        QTest::newRow("exponent") << "1e20"
                                  << "0";
        QTest::newRow("short exponent") << "1e2"
                                        << "0";
        QTest::newRow("beyond the money range") << "99999999999999999999"
                                                << "0";
        QTest::newRow("negative") << "-5"
                                  << "0";
        QTest::newRow("more than four decimals") << "0.00001"
                                                 << "0";
    }
    void numberFormat()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // A locale with a decimal comma changes nothing.
        const QLocale before;
        // German uses a decimal comma, so a parse that followed the default locale would read
        // these texts differently.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(settingNumberText(settingNumber(typed)), stored);
        // Restored before the checks that follow.
        QLocale::setDefault(before);
        // settingNumberText also takes a Money: 2.50 gives 2.5, and a default Money gives 0.
        QCOMPARE(settingNumberText(Money::parse(QStringLiteral("2.50")).value()), QStringLiteral("2.5"));
        QCOMPARE(settingNumberText(Money()), QStringLiteral("0"));
    }

    // The percents are read from their rows exactly and multiply an amount once, rounded to the cent:
    // a sale line's technician commission (formula 7) and a top-up's commission.
    void percentsMultiplyExactly_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("commission");
        // 0.5 % of 0.99 is under half a cent and gives 0.00, while 0.5 % of 1.01 gives 0.01. Both
        // cases come out as listed only if the product is kept exact and rounded once, half up.
        QTest::newRow("0.5 % of 0.99 is 0.00495") << "0.5"
                                                  << "0.99"
                                                  << "0.00";
        QTest::newRow("0.5 % of 1.01 is 0.00505") << "0.5"
                                                  << "1.01"
                                                  << "0.01";
        // 19.99 × 5.5 % = 1.09945 rounds up to 1.10, and 8.02 × 12.25 % = 0.98245 rounds down to
        // 0.98.
        QTest::newRow("5.5 % of 19.99 is 1.09945") << "5.5"
                                                   << "19.99"
                                                   << "1.10";
        QTest::newRow("12.25 % of 8.02 is 0.98245") << "12.25"
                                                    << "8.02"
                                                    << "0.98";
    }
    void percentsMultiplyExactly()
    {
        QFETCH(QString, percent);
        QFETCH(QString, amount);
        QFETCH(QString, commission);
        test::TestDatabase t;
        CommissionSettings v = sample();
        // Both percents take the parsed text, and stored then checks that the text comes back
        // unchanged, for example 12.25 stays 12.25.
        v.technicianPercent = settingNumber(percent);
        v.topUpPercent = settingNumber(percent);
        CommissionSettings::save(t.module(), v);
        QCOMPARE(stored(t.db(), "技师提成"), percent);
        QCOMPARE(t.module().TechnicianCommission, test::rate(percent));

        const CommissionSettings inUse = CommissionSettings::current(t.db());
        // The staff rates and the zero product amounts only fill lineCommission's arguments. The
        // expected result is the technician percent of line.amount alone.
        const StaffRates staff{test::rate("0.1"), test::rate("0.1")};
        const ProductCommissionBase product{QStringLiteral("计库存商品"), Money(), Money(), Money(), Money()};
        CommissionValues line;
        line.amount = *Money::parse(amount);
        QCOMPARE(lineCommission(inUse, CommissionVariant::MemberSaleDialog, Technician, &staff, &product, line), *Money::parse(commission));
        QCOMPARE(topUpCommission(*Money::parse(amount), t.module().TopUpCommission), *Money::parse(commission));
    }

    void eightRowsOnFirstSaveStillEightAfterTheSecond()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // With the table emptied, the first save must create all eight rows and the second must
        // not add any.
        exec(db, "DELETE FROM xtsz");
        CommissionSettings::save(t.module(), sample());
        QCOMPARE(ScalarInteger(db, "SELECT COUNT(*) FROM xtsz"), 8);
        QCOMPARE(stored(db, "会员充值员工提成"), QStringLiteral("2.5"));
        QCOMPARE(stored(db, "小工提成"), QStringLiteral("1.5"));
        QCOMPARE(stored(db, "会员销售员工提成方式"), QStringLiteral("7"));
        QCOMPARE(stored(db, "会员卡结帐提成"), QStringLiteral("1"));
        // The values in use follow at once.
        QCOMPARE(t.module().SaleCommissionMode, 7);
        QCOMPARE(t.module().TopUpCommission, test::rate("2.5"));
        QCOMPARE(t.module().IntroCommission, Money::fromYuan(5));
        QCOMPARE(t.module().TechnicianCommission, test::rate("60"));
        QCOMPARE(t.module().CardCheckoutCommission, QStringLiteral("1"));
        // The apprentice amount is read back from the database, not from the module.
        QCOMPARE(readApprenticeCommission(db), Money::fromUnits(15000));

        CommissionSettings second = sample();
        // Mode, card checkout and assistant percent change on the second save, and both the rows
        // and the module must show the new values.
        second.mode = 2;
        second.cardCheckout = QStringLiteral("0");
        second.assistantPercent = test::rate("12.25");
        CommissionSettings::save(t.module(), second);
        QCOMPARE(ScalarInteger(db, "SELECT COUNT(*) FROM xtsz"), 8);
        QCOMPARE(stored(db, "助理提成"), QStringLiteral("12.25"));
        QCOMPARE(t.module().SaleCommissionMode, 2);
        QCOMPARE(t.module().AssistantCommission, test::rate("12.25"));
        QCOMPARE(t.module().CardCheckoutCommission, QStringLiteral("0"));
    }

    // The rows are read exactly; a number an earlier version wrote in another form (an exponent, more than four
    // decimals) as its nearest ten-thousandth; a missing or unreadable row as 0.
    void storedRowsReadExactly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("decimal") << "2.5"
                                 << "2.5";
        QTest::newRow("one ten-thousandth") << "0.0001"
                                            << "0.0001";
        QTest::newRow("blanks") << " 7 "
                                << "7";
        // More than four decimals round to the nearest ten-thousandth, so 2.50004 loads as 2.5,
        // while 1e-4 loads as 0.0001.
        QTest::newRow("five decimals") << "2.50004"
                                       << "2.5";
        QTest::newRow("exponent") << "1E1"
                                  << "10";
        QTest::newRow("small exponent") << "1e-4"
                                        << "0.0001";
        QTest::newRow("not a number") << "abc"
                                      << "0";
        QTest::newRow("empty") << ""
                               << "0";
    }
    void storedRowsReadExactly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        test::TestDatabase t;
        Database &db = t.db();
        // The same text goes into three rows: two are read as rates, and 员工介绍会员提成 is read as Money
        // into IntroCommission.
        for (const char *name : {"会员充值员工提成", "技师提成", "员工介绍会员提成"}) {
            exec(db, "DELETE FROM xtsz WHERE szname = :n", {{":n", QString::fromUtf8(name)}});
            exec(db, "INSERT INTO xtsz (szname, szvalue) VALUES (:n, :v)", {{":n", QString::fromUtf8(name)}, {":v", stored}});
        }
        // The rows were written directly, so the module must reload them before its values can be
        // compared.
        t.module().LoadCommissionSettings();
        QCOMPARE(t.module().TopUpCommission, test::rate(loaded));
        QCOMPARE(t.module().TechnicianCommission, test::rate(loaded));
        QCOMPARE(t.module().IntroCommission, *Money::parse(loaded));
    }

    void failureOnTheSeventhRowChangesNothing()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // This save runs before the trigger exists, so the sample values are in place.
        CommissionSettings::save(t.module(), sample());
        failOnTechnicianRow(db);
        CommissionSettings other = sample();
        other.mode = 3;
        other.topUpPercent = test::rate("9");
        other.apprenticeAmount = Money::fromYuan(4);
        // After the throw, the rows other would have changed still hold sample's texts and the
        // module keeps sample's values, so no part of the failed save remains.
        QVERIFY_THROWS_EXCEPTION(DbError, CommissionSettings::save(t.module(), other));
        QCOMPARE(stored(db, "会员销售员工提成方式"), QStringLiteral("7"));
        QCOMPARE(stored(db, "会员充值员工提成"), QStringLiteral("2.5"));
        QCOMPARE(stored(db, "小工提成"), QStringLiteral("1.5"));
        QCOMPARE(t.module().SaleCommissionMode, 7);
        QCOMPARE(t.module().TopUpCommission, test::rate("2.5"));
        // Still eight rows, so the failed save inserted and deleted nothing.
        QCOMPARE(ScalarInteger(db, "SELECT COUNT(*) FROM xtsz"), 8);
    }

    void cancelledCommissionGivesLinesNothing()
    {
        test::TestDatabase t;
        CommissionSettings v = sample();
        v.mode = 2; // rate times the sale amount
        CommissionSettings::save(t.module(), v);
        const StaffRates rates{test::rate("0.1"), test::rate("0.1")};
        const ProductCommissionBase product{QStringLiteral("服务项目"), Money::fromYuan(5), Money::fromYuan(3), Money::fromYuan(2),
                                            Money::fromYuan(1)};
        CommissionValues line;
        line.price = Money::fromYuan(100);
        const CommissionSettings paid = CommissionSettings::current(t.db());
        // With mode 2, price 100 and 0.1 rates, the line earns a commission, so the zero that
        // follows comes from mode 0 and not from the inputs.
        QVERIFY(!lineCommission(paid, CommissionVariant::SaleCommission, Technician, &rates, &product, line).isZero());

        v.mode = 0;
        CommissionSettings::save(t.module(), v);
        QCOMPARE(ScalarText(t.db(), "SELECT szvalue FROM xtsz WHERE szname = '会员销售员工提成方式'"), QStringLiteral("0"));
        const CommissionSettings none = CommissionSettings::current(t.db());
        // Mode 0 gives zero for both the technician and the assistant slot, with the same rates,
        // product and line.
        for (int slot : {int(Technician), int(Assistant)})
            QVERIFY(lineCommission(none, CommissionVariant::SaleCommission, slot, &rates, &product, line).isZero());
    }
};

QTEST_MAIN(TestCommissionSettings)
#include "tst_commissionsettings.moc"
