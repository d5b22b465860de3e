/*
 * Checks the money key filter in two ways. The typing rows install it on a QLineEdit, place the
 * caret and send key clicks, so each character is judged against the text and caret at that
 * moment. The whole rows call validate directly on a complete string, as for pasted text.
 * Backspace gets its own test because it must pass whatever the text becomes.
 */
#include "core/ui/moneykeyfilter.h"

#include <QLineEdit>
#include <QtTest>

using namespace hy;

class TestMoneyKeyFilter : public QObject {
    Q_OBJECT
private slots:
    void typing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        // With the caret at the end of "12.34", a "5" would make a third decimal, so the text is
        // unchanged. At caret 2 the same key lands before the point and is taken.
        QTest::newRow("third decimal refused") << "12.34" << 5 << "5"
                                               << "12.34";
        QTest::newRow("digit before the point") << "12.34" << 2 << "5"
                                                << "125.34";
        QTest::newRow("decimal after one decimal") << "12.3" << 4 << "4"
                                                   << "12.34";
        // Caret 3 is just after the point, so inserting there would also push the decimals to
        // three.
        QTest::newRow("digit after the point with two decimals") << "12.34" << 3 << "9"
                                                                 << "12.34";
        QTest::newRow("point") << "12" << 2 << "."
                               << "12.";
        QTest::newRow("second point") << "12.3" << 4 << "."
                                      << "12.3";
        // Sign keys are refused, both on an empty box and at the start of a number.
        QTest::newRow("minus") << "" << 0 << "-"
                               << "";
        QTest::newRow("plus") << "5" << 0 << "+"
                              << "5";
        QTest::newRow("letters") << "1" << 1 << "a"
                                 << "1";
        QTest::newRow("blank") << "1" << 1 << " "
                               << "1";
        // keyClicks sends "100.50" one key at a time, and every prefix, "100." included, is
        // accepted, so the whole amount arrives.
        QTest::newRow("typed amount") << "" << 0 << "100.50"
                                      << "100.50";
        QTest::newRow("leading point") << "" << 0 << ".5"
                                       << ".5";
    }
    void typing()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QLineEdit edit;
        // Each starting text is a valid amount, so the rows test only the keys that follow
        // setText.
        installMoneyKeyFilter(&edit);
        edit.setText(text);
        edit.setCursorPosition(caret);
        QTest::keyClicks(&edit, keys);
        QCOMPARE(edit.text(), expected);
    }

    void backspaceAlwaysWorks()
    {
        QLineEdit edit;
        installMoneyKeyFilter(&edit);
        edit.setText(QStringLiteral("12.34"));
        edit.setCursorPosition(5);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), QStringLiteral("12.3"));
        edit.setCursorPosition(3);
        QTest::keyClick(&edit, Qt::Key_Backspace); // removing the point joins the digits
        QCOMPARE(edit.text(), QStringLiteral("123"));
    }

    void whole_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        // An empty box and a trailing point are Acceptable, while a lone point is only
        // Intermediate, so the user can still finish it into an amount.
        QTest::newRow("empty") << "" << int(QValidator::Acceptable);
        QTest::newRow("amount") << "0.29" << int(QValidator::Acceptable);
        QTest::newRow("trailing point") << "12." << int(QValidator::Acceptable);
        QTest::newRow("lone point") << "." << int(QValidator::Intermediate);
        QTest::newRow("pasted exponent") << "1e5" << int(QValidator::Invalid);
        QTest::newRow("pasted negative") << "-3" << int(QValidator::Invalid);
        QTest::newRow("pasted with blanks") << " 3" << int(QValidator::Invalid);
        QTest::newRow("full-width digit") << "１２" << int(QValidator::Invalid);
        QTest::newRow("two points") << "1.2.3" << int(QValidator::Invalid);
        QTest::newRow("three decimals") << "1.234" << int(QValidator::Invalid);
        // These two rows mark the upper bound: the first is the largest amount accepted, and one
        // more digit takes it out of the money range.
        QTest::newRow("largest amount") << "922337203685475" << int(QValidator::Acceptable);
        QTest::newRow("beyond the money range") << "9223372036854750" << int(QValidator::Invalid);
    }
    void whole()
    {
        QFETCH(QString, input);
        QFETCH(int, state);
        MoneyKeyFilter filter;
        // pos is placed after the last character, as after a paste; validate takes it by
        // reference.
        int pos = int(input.size());
        QCOMPARE(int(filter.validate(input, pos)), state);
    }
};

QTEST_MAIN(TestMoneyKeyFilter)
#include "tst_moneykeyfilter.moc"
