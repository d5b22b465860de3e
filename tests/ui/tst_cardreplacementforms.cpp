/*
 * Exercises three member forms against a fresh test database: the temporary-customer dialog's
 * fields and prepayment, the card replacement dialog's checks and its write, and the replacement
 * records window. The replacement test reads each refusal from the scripted prompter's last text
 * instead of a shown box. Both replacement forms share one database in order: the change row
 * written by the dialog is the row the records window then lists and filters by date.
 */
#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/listmodel.h"
#include "members/memberdesk.h"
#include "members/ui/buka_ck_frm.h"
#include "members/ui/buka_frm.h"
#include "members/ui/hy_tempadd_frm.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QtTest>

using namespace hy;

namespace {

// Finds a line edit on the form by object name and stops the whole run with qFatal when it is
// absent, so a renamed widget fails loudly instead of being dereferenced as null.
QLineEdit *box(QWidget &w, const char *name)
{
    auto *e = w.findChild<QLineEdit *>(QString::fromLatin1(name));
    if (!e)
        qFatal("no box %s", name);
    return e;
}

} // namespace

// The temporary-customer dialog, the card replacement dialog and its records window.
class TestCardReplacementForms : public QObject {
    Q_OBJECT
private slots:
    void temporaryCustomerDialog()
    {
        test::TestDatabase t;
        Thy_tempadd_frm d;
        QCOMPARE(d.windowTitle(), QStringLiteral("临时客户增加"));
        d.setName(QStringLiteral("临时客户12"));
        QCOMPARE(d.name(), QStringLiteral("临时客户12"));
        QCOMPARE(d.sex(), QStringLiteral("男"));
        QCOMPARE(d.findChild<QComboBox *>(QStringLiteral("cbbpersonsex"))->count(), 2);
        box(d, "edtYuFJinE")->setText(QStringLiteral("50.5"));
        box(d, "edtdianhua")->setText(QStringLiteral("13800000000"));
        // The prepayment comes from the text typed into edtYuFJinE and must equal Money parsed
        // from the same "50.5"; the dereference assumes that parse succeeds.
        QCOMPARE(d.prepayment(), *Money::parse(u"50.5"));
        d.setPrepaymentVisible(false);
        QVERIFY(!box(d, "edtYuFJinE")->isVisibleTo(&d));
        d.accept(); // checks nothing
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void replacementDialog()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // Member a carries a bkriqi date, shown date-only in edthybkriqi; the second member, card
        // B1, exists only so a duplicate card number can be tried below.
        const qint64 a = insertReturningId(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkindno, state, bkriqi) "
                                                                  "VALUES ('张三', 'A1', 3, 0, '2026-01-02 00:00:00')"));
        insertReturningId(t.db(), QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkindno, state) VALUES ('李四', 'B1', 3, 0)"));
        const MemberRecord member = *memberById(t.db(), a);
        Tbuka_frm d(t.db(), member);
        QCOMPARE(d.windowTitle(), QStringLiteral("补/换卡"));
        QCOMPARE(box(d, "edthycardno")->text(), QStringLiteral("A1"));
        // The hint properties carry the card kind 3 of the member's card and the member's id.
        QCOMPARE(box(d, "edthycardno")->property("hint").toString(), QStringLiteral("3"));
        QCOMPARE(box(d, "edthymingcheng")->property("hint").toString(), QString::number(a));
        QCOMPARE(box(d, "edthybkriqi")->text(), QStringLiteral("2026-01-02"));
        QCOMPARE(d.findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->date(), Clock::today());

        // The checks run in this order: empty new card number, then differing password and
        // confirmation (both fields are cleared), then a card number already in use.
        d.accept();
        QCOMPARE(prompts.last(), QStringLiteral("请填写会员卡号"));
        box(d, "edtcardno")->setText(QStringLiteral("A2"));
        box(d, "edtmm")->setText(QStringLiteral("123"));
        box(d, "edtsure")->setText(QStringLiteral("124"));
        d.accept();
        QCOMPARE(prompts.last(), QStringLiteral("密码和确认密码不一致，请从新填写密码"));
        QVERIFY(box(d, "edtmm")->text().isEmpty());
        QVERIFY(box(d, "edtsure")->text().isEmpty());
        // Lowercase "b1" is reported as existing although the stored number is "B1", so the
        // duplicate check ignores case.
        box(d, "edtcardno")->setText(QStringLiteral("b1"));
        d.accept();
        QCOMPARE(prompts.last(), QStringLiteral("会员卡号：\nb1\n已存在，不能重复使用"));
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // None of the refused attempts wrote a change row.
        QCOMPARE(ScalarInteger(t.db(), QStringLiteral("SELECT COUNT(*) FROM changehycardno")), 0);
        box(d, "edtcardno")->setText(QStringLiteral("A2"));
        box(d, "sEdit1")->setText(QStringLiteral("换新卡"));
        // On success hy.cardno becomes A2 and the change row holds the remark typed into sEdit1.
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT cardno FROM hy WHERE id = :id"), {{":id", a}}), QStringLiteral("A2"));
        QCOMPARE(ScalarText(t.db(), QStringLiteral("SELECT bz FROM changehycardno")), QStringLiteral("换新卡"));

        Tbuka_ck_frm records(t.db());
        QCOMPARE(records.windowTitle(), QStringLiteral("补/换卡记录"));
        QCOMPARE(records.listModel()->rowCount(), 1);
        // A from date of tomorrow hides the row and today minus three shows it again, so the row's
        // date lies in that range.
        records.fromDate()->setDate(Clock::today().addDays(1));
        records.search();
        QCOMPARE(records.listModel()->rowCount(), 0);
        records.fromDate()->setDate(Clock::today().addDays(-3));
        records.search();
        QCOMPARE(records.listModel()->rowCount(), 1);
        QCOMPARE(records.listModel()->value(0, QStringLiteral("newcardno")).toString(), QStringLiteral("A2"));
        QCOMPARE(records.listModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("会员姓名"));
    }
};

QTEST_MAIN(TestCardReplacementForms)
#include "tst_cardreplacementforms.moc"
