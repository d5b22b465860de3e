/*
 * Tests two money helpers. toConfiguredPrecision reads a rounding switch and a place from an
 * IniStore file and cuts an amount to match. MoneyToChineseCapitals writes an amount in Chinese
 * capital numerals. Each configuredPrecision row writes only the keys it gives, into a new file in
 * a temporary directory, so missing keys exercise the defaults.
 */
#include "core/chinesecapitals.h"
#include "core/inistore.h"
#include "core/precision.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace hy;

class TestMoneyHelpers : public QObject {
    Q_OBJECT
private slots:
    void configuredPrecision_data()
    {
        QTest::addColumn<QString>("enabled"); // stored 是否取整, "" = missing
        QTest::addColumn<QString>("place");   // stored 取整范围, "" = missing
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expected");
        // With no keys, or with the switch set to "0", the amount passes through unchanged; with
        // the switch on and no place, the cut goes to whole yuan.
        QTest::newRow("no settings: unchanged") << ""
                                                << ""
                                                << "12.349"
                                                << "12.349";
        QTest::newRow("off: unchanged") << "0"
                                        << "2"
                                        << "12.349"
                                        << "12.349";
        QTest::newRow("on, place missing: whole yuan") << "1"
                                                       << ""
                                                       << "12.9"
                                                       << "12";
        QTest::newRow("two places") << "1"
                                    << "2"
                                    << "12.349"
                                    << "12.34";
        QTest::newRow("one place") << "1"
                                   << "1"
                                   << "12.39"
                                   << "12.3";
        QTest::newRow("tens") << "1"
                              << "-1"
                              << "129"
                              << "120";
        QTest::newRow("hundreds") << "1"
                                  << "-2"
                                  << "1299"
                                  << "1200";
        // The cut goes toward zero, so -12.345 becomes -12.34 and not -12.35.
        QTest::newRow("negative toward zero") << "1"
                                              << "2"
                                              << "-12.345"
                                              << "-12.34";
        // The cut works on units, so 0.29 is not pulled down to 0.28 by a binary error.
        QTest::newRow("no binary drift") << "1"
                                         << "2"
                                         << "0.29"
                                         << "0.29";
        QTest::newRow("exact place kept") << "1"
                                          << "1"
                                          << "2.3"
                                          << "2.3";
        // A hand-edited place the cut does not know must not turn every amount into 0.
        QTest::newRow("unknown place: unchanged") << "1"
                                                  << "3"
                                                  << "5"
                                                  << "5";
        // -12 is also outside the known places, so the amount is left as it was.
        QTest::newRow("unknown negative place: unchanged") << "1"
                                                           << "-12"
                                                           << "1299"
                                                           << "1299";
    }
    void configuredPrecision()
    {
        QFETCH(QString, enabled);
        QFETCH(QString, place);
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        // A new QTemporaryDir per row keeps settings from leaking between rows; the directory is
        // removed when dir leaves scope.
        QTemporaryDir dir;
        IniStore settings(dir.filePath(QStringLiteral("sys.ini")));
        if (!enabled.isEmpty())
            settings.writeString(QStringLiteral("取整设置"), QStringLiteral("是否取整"), enabled);
        if (!place.isEmpty())
            settings.writeString(QStringLiteral("取整设置"), QStringLiteral("取整范围"), place);
        QCOMPARE(toConfiguredPrecision(*Money::parse(amount), settings), *Money::parse(expected));
    }

    void capitals_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << "0"
                              << "零元零角零分";
        // Every position is written even when its digit is zero, so 100.5 keeps the zero tens
        // between the hundreds and the yuan.
        QTest::newRow("zeros not collapsed") << "100.5"
                                             << "壹佰零拾零元伍角零分";
        QTest::newRow("eight digits") << "20080706.5"
                                      << "贰仟零佰零拾捌万零仟柒佰零拾陆元伍角零分";
        QTest::newRow("cents") << "0.07"
                               << "零元零角柒分";
        // The amount is rounded to cents before writing: 1.005 becomes 1.01, so one fen is shown.
        QTest::newRow("rounded to cents") << "1.005"
                                          << "壹元零角壹分";
        // Twelve digits before the point, up to the hundred-millions unit, are the most that get
        // written.
        QTest::newRow("twelve digits") << "999999999999.99"
                                       << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
        QTest::newRow("every digit") << "1234567.89"
                                     << "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分";
        // A negative amount is written with a leading sign character before the digits.
        QTest::newRow("return voucher") << "-12.5"
                                        << "负壹拾贰元伍角零分";
        // 1000000000000 has thirteen digits before the point, one more than the units cover, so
        // the result is an empty string.
        QTest::newRow("a trillion has no units") << "1000000000000"
                                                 << "";
    }
    void capitals()
    {
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        QCOMPARE(MoneyToChineseCapitals(*Money::parse(amount)), expected);
    }
};

QTEST_APPLESS_MAIN(TestMoneyHelpers)
#include "tst_moneyhelpers.moc"
