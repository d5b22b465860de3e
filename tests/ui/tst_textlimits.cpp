/*
 * Checks the text rules of many data-entry windows: how many characters each box takes, and which
 * characters it drops or refuses. Each data row pairs a factory that builds one window with a map
 * from each editable box's name to the column it saves to. The test fails on any editable box
 * missing from the map and on any mapped name with no box. It then pastes line breaks, control
 * characters and over-long text into each box. The memo test does the same for multi-line boxes,
 * reads the refusal message from the scripted prompter, and checks that text loaded by code is
 * left as it is.
 */
#include "core/datamodule.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/ui/con_frm.h"
#include "core/ui/logpass_edit_frm.h"
#include "core/ui/smsinfo_frm.h"
#include "members/memberdesk.h"
#include "members/ui/buka_frm.h"
#include "members/ui/card_operate_frm.h"
#include "sales/ui/huiytk_frm.h"
#include "members/ui/hycard_add_frm.h"
#include "members/ui/hycard_frm.h"
#include "members/ui/hychongmoney_frm.h"
#include "members/ui/other_hytixing_frm.h"
#include "sales/ui/xs_chongsp_frm.h"
#include "members/ui/xs_jf_frm.h"
#include "records/ui/otherfinance_frm.h"
#include "records/ui/zy_add_frm.h"
#include "records/ui/zy_frm.h"
#include "sales/ui/khth_frm.h"
#include "sales/ui/spfl_frm.h"
#include "sales/ui/xinyongka_frm.h"
#include "sales/ui/xs_zp_frm.h"
#include "sms/ui/set_frm.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

using namespace hy;

namespace {

using Factory = std::function<QWidget *(Database &db, const MemberRecord &member, const QString &programDir)>;
// Box object name -> "table.column" it is saved in; "" for a single-line box without a column (a setting,
// a search); "-" for a box with a parser of its own (numbers, passwords), which this test leaves alone.
using Boxes = QHash<QString, QString>;

// Builds n copies of U+20000, a code point outside the basic plane that takes two UTF-16 units. So
// wide(3) has length 6 but counts as three characters, which shows whether a limit counts
// characters or code units.
QString wide(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QString::fromUcs4(U"\U00020000");
    return s;
}

// The editable text boxes of a window, with their names (an editable combo box by its own name).
QVector<std::pair<QString, QLineEdit *>> editableLines(QWidget *w)
{
    QVector<std::pair<QString, QLineEdit *>> found;
    // Read-only boxes and the line edits inside spin or date boxes are skipped, because those
    // boxes validate their own input.
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        // Spin and date boxes keep their own parsers.
        if (e->isReadOnly() || qobject_cast<QAbstractSpinBox *>(e->parentWidget()))
            continue;
        // Inside an editable combo box the line edit's parent is the combo, so the combo's name is
        // reported. This is why the Boxes maps name combos such as cbbbumen or cmbxm.
        auto *combo = qobject_cast<QComboBox *>(e->parentWidget());
        found.append({combo ? combo->objectName() : e->objectName(), e});
    }
    return found;
}

MemberRecord someMember(Database &db)
{
    // Inserts one member row directly and reads it back; the dereference assumes memberById finds
    // the row just inserted.
    const qint64 id =
        insertReturningId(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkind, cardkindno, ye, DaiJQ, jifen, state, sfyinchang) "
                                             "VALUES ('甲', '8001', '金卡', 1, 100, 0, 100000, 0, 0)"));
    return *memberById(db, id);
}

} // namespace

// Data-driven test: each row builds a fresh window over a fresh test database and checks every
// editable box against its declared column.
class TestTextLimits : public QObject {
    Q_OBJECT
private slots:
    // Every editable box of these windows is known: each text box takes its column's width in characters
    // (one outside the basic plane counts once) and no more, and drops pasted line breaks.
    void everyTextBoxKeepsItsColumn_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::addColumn<Boxes>("boxes");
        const QString none;
        // Marks a box that keeps its own parser; the test only checks that such a box exists and
        // never types into it.
        const QString own = QStringLiteral("-");
        // Each row must name every editable box of its window. A forgotten box fails the "boxes
        // nobody decided on" check, and a name with no box fails the final "no editable box"
        // check.
        QTest::newRow("staff") << Factory([](Database &db, const MemberRecord &, const QString &) {
            return new Tzy_add_frm(db);
        }) << Boxes{{"edtmingcheng", "zy.mingcheng"}, {"edtpinyin", "zy.pinyin"}, {"cbbbumen", "zy.bumen"}, {"edtshouji", "zy.shouji"},
                    {"edtdianhua", "zy.dianhua"},     {"edtticheng", own},        {"edtzyfwtc", own}};
        QTest::newRow("other income") << Factory([](Database &db, const MemberRecord &, const QString &) { return new Tgsqtsr_frm(db); })
                                      << Boxes{{"edtgsmc", "gsqtsr.gsmc"}, {"cmbxm", "gsqtsr.srxm"}, {"edtbz", "gsqtsr.bz"}, {"RzEdit2", own}};
        QTest::newRow("other expense") << Factory([](Database &db, const MemberRecord &, const QString &) { return new Tgsqtzc_frm(db); })
                                       << Boxes{{"edtgsmc", "gsqtzc.gsmc"}, {"cmbxm", "gsqtzc.zcxm"}, {"edtbz", "gsqtzc.bz"}, {"RzEdit2", own}};
        QTest::newRow("operator") << Factory([](Database &db, const MemberRecord &, const QString &) { return new Tlogpass_add_frm(db); })
                                  << Boxes{{"pname", "log.name"}, {"beizhu", "log.memo"}, {"pass", own}};
        QTest::newRow("card replacement") << Factory([](Database &db, const MemberRecord &m, const QString &) { return new Tbuka_frm(db, m); })
                                          << Boxes{{"edtcardno", "hy.cardno"}, {"sEdit1", "changehycardno.bz"}, {"edtmm", own}, {"edtsure", own}};
        QTest::newRow("card transfer") << Factory([](Database &, const MemberRecord &m, const QString &) { return new Tcard_operate_frm(m); })
                                       << Boxes{{"edtbz", "changehymoney.bz"}, {"edtjine", own}, {"edtdaijq", own}};
        QTest::newRow("card kind") << Factory([](Database &, const MemberRecord &, const QString &) { return new Thycard_add_frm; })
                                   << Boxes{{"edtkaleixing", "hycard.kaleixing"}, {"edtjifen", own}, {"edtJFXX", own}, {"edtJFSX", own}};
        QTest::newRow("card kinds and grades") << Factory([](Database &, const MemberRecord &, const QString &) { return new Thycard_frm; })
                                               << Boxes{{"edtHYDJ", "DJJF.HYDJ"}, {"edtDJJFXX", own}, {"edtDJJFSX", own}, {"edtXFDX", own},
                                                        {"edtXFZK", own},         {"edtCZDX", own},   {"edtCZZK", own}};
        QTest::newRow("category") << Factory([](Database &, const MemberRecord &, const QString &) { return new Tspfl_frm; })
                                  << Boxes{{"edtName", "spfl.CataName"}, {"edtDiscount", own}, {"edtStandard", own}};
        QTest::newRow("counted goods use") << Factory([](Database &, const MemberRecord &m, const QString &) { return new Txs_chongsp_frm(m); })
                                           << Boxes{{"edtbz", "chongspz.bz"}, {"edt1", own}};
        QTest::newRow("points grant") << Factory([](Database &, const MemberRecord &m, const QString &) { return new Txs_jf_frm(m); })
                                      << Boxes{{"edtjifen", own}};
        QTest::newRow("card refund") << Factory([](Database &, const MemberRecord &m, const QString &) { return new THuiYTK_Frm(m.id); })
                                     << Boxes{{"edtbz", "HuiYTK.BZ"}, {"edttkye", own}};
        // edtfind is a search box with no column, so it gets only the line-break and
        // control-character check.
        QTest::newRow("reminder") << Factory([](Database &db, const MemberRecord &, const QString &) { return new Tother_hytixing_frm(db); })
                                  << Boxes{{"edtfind", none},
                                           {"edthymc", "ohterhytixing.hymc"},
                                           {"edthycard", "ohterhytixing.hycard"},
                                           {"edtcontent", "ohterhytixing.content"}};
        QTest::newRow("top-up") << Factory([](Database &, const MemberRecord &m, const QString &) { return new Thychongmoney_frm(m); })
                                << Boxes{{"sEdit4", "hychongmoney.bz"}, {"sEdit1", own}, {"edtDaiJQ", own}};
        QTest::newRow("credit card") << Factory([](Database &, const MemberRecord &, const QString &) { return new Txinyongka_frm; })
                                     << Boxes{{"sEdit1", none}};
        // TSet_frm is given the test database's program folder instead of a database.
        QTest::newRow("modem settings") << Factory([](Database &, const MemberRecord &, const QString &dir) { return new TSet_frm(dir); })
                                        << Boxes{{"RzEdit1", none}, {"RzComboBox1", none}};
        // Settings and look-ups: one line each.
        QTest::newRow("database location") << Factory([](Database &, const MemberRecord &, const QString &) {
            return new Tcon_frm;
        }) << Boxes{{"edtHost", none}, {"edtPort", own}, {"edtDatabase", none}, {"edtUser", none}, {"edtPassword", none}};
        QTest::newRow("staff list") << Factory([](Database &db, const MemberRecord &, const QString &) { return new Tzy_frm(db); })
                                    << Boxes{{"edtFind", none}};
    }
    void everyTextBoxKeepsItsColumn()
    {
        QFETCH(Factory, make);
        QFETCH(Boxes, boxes);
        // The database, the prompter and the member are created anew for every row, so rows never
        // see each other's data or messages.
        test::TestDatabase t;
        test::ScriptedPrompter prompter;
        const MemberRecord member = someMember(t.db());
        // The window is owned by unique_ptr and is destroyed at the end of the row.
        std::unique_ptr<QWidget> w(make(t.db(), member, t.programDir()));
        const auto lines = editableLines(w.get());
        QStringList unknown;
        for (const auto &[name, box] : lines)
            if (!boxes.contains(name))
                unknown << name;
        // Every box is checked against the map before any typing, so the later boxes.value(name)
        // always finds an entry.
        QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("boxes nobody decided on: ") + unknown.join(u' ')));
        QSet<QString> seen;
        for (const auto &[name, box] : lines) {
            seen.insert(name);
            const QString column = boxes.value(name);
            if (column == QStringLiteral("-"))
                continue;
            // insert goes through the box's input filtering the way a paste does. CR, LF and the
            // 0x01 character must be dropped and the two pieces joined without a space.
            box->clear();
            box->insert(QStringLiteral("分店\r\n第二行\x01"));
            QCOMPARE(box->text(), QStringLiteral("分店第二行"));
            if (column.isEmpty())
                continue;
            // "zy.mingcheng" splits at the first dot into table "zy" and column "mingcheng". A
            // width of 0 or less would mean the column was not found as a text column.
            const int width = textColumnWidth(column.section(u'.', 0, 0), column.section(u'.', 1));
            QVERIFY2(width > 0, qPrintable(column));
            box->clear();
            // Fill the box to exactly the column width with a basic-plane character; the extra
            // character must then be refused, leaving the text unchanged.
            box->insert(QString(width, u'字'));
            box->insert(QStringLiteral("字"));
            QCOMPARE(box->text(), QString(width, u'字'));
            box->clear();
            // wide(width) is 2×width code units long, yet it must fit whole because the limit
            // counts characters. One more wide character must still leave the count at width.
            box->insert(wide(width));
            QCOMPARE(box->text(), wide(width));
            box->insert(wide(1));
            QCOMPARE(characterCount(box->text()), width);
        }
        // Every box named in the row must have been found among the editable boxes.
        for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
            QVERIFY2(seen.contains(it.key()), qPrintable(QStringLiteral("no editable box ") + it.key()));
    }

    // A memo keeps tabs and line breaks, refuses other control characters with the form's message and a
    // text longer than its column, and shows a stored text as it is.
    void memoBoxes_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("refusal");
        // Width is the memo's column width in characters. The refusal is the exact message the
        // form must show for a control character.
        QTest::newRow("points reason") << Factory([](Database &, const MemberRecord &m, const QString &) { return new Txs_jf_frm(m); }) << "memobz"
                                       << 200 << "赠送事由不能包含控制字符";
        QTest::newRow("reminder details") << Factory([](Database &db, const MemberRecord &, const QString &) { return new Tother_hytixing_frm(db); })
                                          << "mmocontext" << 0 << "提醒内容不能包含控制字符";
        QTest::newRow("gift note") << Factory([](Database &db, const MemberRecord &, const QString &) { return new Txs_zp_frm(db); }) << "mmobz"
                                   << 200 << "备注不能包含控制字符";
        QTest::newRow("return description") << Factory([](Database &db, const MemberRecord &, const QString &) { return new Tkhth_frm(db); })
                                            << "mmoms" << 255 << "退货描述不能包含控制字符";
    }
    void memoBoxes()
    {
        QFETCH(Factory, make);
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(QString, refusal);
        test::TestDatabase t;
        test::ScriptedPrompter prompter;
        const MemberRecord member = someMember(t.db());
        std::unique_ptr<QWidget> w(make(t.db(), member, t.programDir()));
        // The memo is looked up by object name as a QPlainTextEdit, so a row fails if the name is
        // wrong or the widget type differs.
        auto *memo = w->findChild<QPlainTextEdit *>(name);
        QVERIFY(memo);
        // Messages shown while the window was being built are cleared so that only the memo's own
        // refusals are counted.
        prompter.clear();
        // A tab and a lone LF are kept, and CRLF is folded to LF: the input of 11 characters
        // becomes 10, with no message shown.
        memo->insertPlainText(QStringLiteral("第一行\t甲\n第二行\r\n"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("第一行\t甲\n第二行\n"));
        QVERIFY(prompter.shown.isEmpty());
        // The whole inserted chunk is refused, not just the control character: "乙" is not kept
        // either, and the form's refusal message is the last prompt.
        memo->insertPlainText(QStringLiteral("乙") + QChar(1));
        QCOMPARE(memo->toPlainText(), QStringLiteral("第一行\t甲\n第二行\n"));
        QCOMPARE(prompter.last(), refusal);
        // Typing goes on where it stopped.
        memo->insertPlainText(QStringLiteral("丙"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("第一行\t甲\n第二行\n丙"));
        // Same character-counting limit as the single-line boxes, using wide characters so that a
        // count by code units would fail.
        if (width > 0) {
            memo->clear();
            memo->insertPlainText(wide(width));
            QCOMPARE(memo->toPlainText(), wide(width));
            memo->insertPlainText(QStringLiteral("字"));
            QCOMPARE(memo->toPlainText(), wide(width));
        }
        // Prompt count before setPlainText, so the next check can prove that loading text raised
        // no message.
        const int shown = prompter.shown.size();
        // A stored text is shown as it is; the save has the last word on it.
        memo->setPlainText(QStringLiteral("旧") + QChar(1));
        QCOMPARE(memo->toPlainText(), QStringLiteral("旧") + QChar(1));
        QCOMPARE(prompter.shown.size(), shown);
    }
};

QTEST_MAIN(TestTextLimits)
#include "tst_textlimits.moc"
