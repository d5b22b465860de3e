/*
 * Tests the member reminder windows, each on a fresh TestDatabase: the birthday and reminder lists
 * of Thytixing_frm, the reminder form Tother_hytixing_frm, the related-person list Tfrm_hyothers
 * and its edit dialog, the card-kind picker Th_hy_fenlei and the import wizard Tkh_dr_frm. init
 * pins Clock to 9:00 on 2024-01-03, a Wednesday, so the birthday window and the due reminders are
 * computed from a known day. cleanup unpins the clock and removes any SMS target a test
 * registered. The helpers insert members straight into hy and read a whole column from a list
 * model that fetches lazily. Modal dialogs are replaced by dialogRunner lambdas that fill the
 * fields and accept.
 */
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/listmodel.h"
#include "core/ui/hygrid.h"
#include "members/lunar.h"
#include "members/reminders.h"
#include "members/ui/frm_hyother_add.h"
#include "members/ui/frm_hyothers.h"
#include "members/ui/h_hy_fenlei.h"
#include "members/ui/hytixing_frm.h"
#include "members/ui/kh_dr_frm.h"
#include "members/ui/lunardateedit.h"
#include "members/ui/memberhandover.h"
#include "members/ui/other_hytixing_frm.h"
#include "support/scriptedprompter.h"
#include "support/testdata.h"
#include "support/testdatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QValidator>
#include <QtTest>

using namespace hy;

namespace {

// Returns the single integer the query yields.
qint64 count(Database &db, const QString &sql) { return ScalarInteger(db, sql); }

// Inserts a member with card kind '金卡', zero balance, state 0 and iscc 0; the birthday goes
// through db.toDb so it is stored in the backend's date form. Returns the new row's id.
qint64 member(Database &db, const QString &name, const QString &cardno, const QDate &birthday, const QString &phone)
{
    return insertReturningId(db,
                             QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkind, buyfirst, iscc, dianhua, ye, state) "
                                            "VALUES (:n, :c, '金卡', :b, 0, :p, 0, 0)"),
                             {{":n", name}, {":c", cardno}, {":b", db.toDb(birthday)}, {":p", phone}});
}

QStringList column(SqlListModel *m, const QString &field)
{
    // The model loads rows in batches; fetching until canFetchMore is false makes rowCount cover
    // the whole result, not just the first batch.
    while (m->canFetchMore({}))
        m->fetchMore({});
    QStringList v;
    for (int r = 0; r < m->rowCount(); ++r)
        v << m->value(r, field).toString();
    return v;
}

} // namespace

class TestReminderWindows : public QObject {
    Q_OBJECT
private slots:
    // The fixed clock makes "today" 2024-01-03 for every window built in the test.
    void init() { Clock::setFixed(QDateTime(QDate(2024, 1, 3), QTime(9, 0))); }
    void cleanup()
    {
        Clock::setFixed({});
        // The SMS handler of one test captures that test's locals by reference; clearing the
        // target keeps the next test from calling it.
        registerMemberTarget(MemberTarget::SmsTool, {});
    }

    void birthdaysAndTheSmsTool()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // With today at 2024-01-03 and the default 5 days, birthdays from January 3 to January 8
        // count: 甲 (4th), 乙 (5th) and 丙 (8th) are listed, and 丁 (9th) is not. 乙 has no phone.
        member(db, QStringLiteral("甲"), QStringLiteral("1"), QDate(1990, 1, 4), QStringLiteral("13800000001"));
        member(db, QStringLiteral("乙"), QStringLiteral("2"), QDate(1991, 1, 5), QString());
        member(db, QStringLiteral("丙"), QStringLiteral("3"), QDate(1992, 1, 8), QStringLiteral("13800000003"));
        member(db, QStringLiteral("丁"), QStringLiteral("4"), QDate(1993, 1, 9), QStringLiteral("13800000004"));
        {
            Thytixing_frm w(db);
            // The lunar caption is written once when none is set.
            QCOMPARE(t.module().settings().readString(QStringLiteral("hy"), QStringLiteral("iscc")), QStringLiteral("农历"));
            QCOMPARE(w.daysBox()->minimum(), 0);
            QCOMPARE(w.daysBox()->maximum(), 365);
            // The day range is 0 to 365, with 5 as the default.
            QCOMPARE(w.daysBox()->value(), 5);
            QCOMPARE(column(w.birthdays()->listModel(), QStringLiteral("mingcheng")), (QStringList{"甲", "乙", "丙"}));
            // Columns take the member list's captions where the settings hold none, the shop's own where they do.
            t.module().settings().writeString(QStringLiteral("hy"), QStringLiteral("dianhua"), QStringLiteral("手机"));
            w.searchBirthdays();
            QStringList titles;
            for (int c = 0; c < w.birthdays()->listModel()->columnCount(); ++c)
                titles << w.birthdays()->listModel()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titles, (QStringList{"会员卡号", "会员姓名", "拼音", "卡类型", "手机", "描述", "地址", "会员生日", "农历生日", "农历"}));
            w.show();
            if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty())
                w.grab().save(dir + QStringLiteral("/hytixing_frm.png"));
            // Without the SMS tool the button has nothing to open.
            QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("btnSms"))->isEnabled());
        }
        QStringList handed;
        // Registering the SMS target enables the button; the handler records the phone list it
        // receives and reports success.
        registerMemberTarget(MemberTarget::SmsTool, [&](QWidget *, const MemberHandOver &h) {
            handed = h.phones;
            return true;
        });
        Thytixing_frm w(db);
        auto *sms = w.findChild<QPushButton *>(QStringLiteral("btnSms"));
        QVERIFY(sms->isEnabled());
        w.birthdays()->setCurrentIndex(w.birthdays()->listModel()->index(1, 0));
        sms->click();
        // Every listed member's phone is handed over in list order, including 乙's empty one, even
        // though only row 1 is current; the selection survives the hand-over.
        QCOMPARE(handed, (QStringList{"13800000001", "", "13800000003"}));
        QCOMPARE(w.birthdays()->currentIndex().row(), 1);
        // With 0 days only January 3 itself counts, and no seeded member was born on that day.
        w.daysBox()->setValue(0);
        w.findChild<QPushButton *>(QStringLiteral("btnFind"))->click();
        QCOMPARE(w.birthdays()->listModel()->rowCount(), 0);
    }

    void otherReminders()
    {
        test::TestDatabase t;
        Database &db = t.db();
        test::ScriptedPrompter prompter;
        ReminderInput due;
        due.title = QStringLiteral("周三回访");
        due.details = QStringLiteral("电话确认");
        due.mode = ReminderMode::Weekly;
        // The flags run Monday to Sunday, so this reminder falls on days 1, 3 and 5 and its txriqi
        // reads "每周135提醒"; Wednesday the 3rd makes it due today.
        due.weekdays = {true, false, true, false, true, false, false};
        addReminder(db, due);
        ReminderInput later = due;
        later.title = QStringLiteral("月底");
        later.mode = ReminderMode::Monthly;
        // Day 31 is not today, so this reminder stays out of the default list.
        later.monthDay = 31;
        addReminder(db, later);

        Thytixing_frm w(db);
        SqlListModel *m = w.reminders()->listModel();
        // By default only reminders due today are listed, and the current one's details fill
        // mmocontext.
        QCOMPARE(column(m, QStringLiteral("content")), QStringList{"周三回访"});
        QCOMPARE(column(m, QStringLiteral("txriqi")), QStringList{"每周135提醒"});
        QCOMPARE(w.findChild<QPlainTextEdit *>(QStringLiteral("mmocontext"))->toPlainText(), QStringLiteral("电话确认"));
        // Column 5 of the reminder grid is hidden.
        QVERIFY(w.reminders()->isColumnHidden(5));
        // showAll lists every reminder, whether due or not.
        w.showAll();
        QCOMPARE(column(m, QStringLiteral("txriqi")), (QStringList{"每周135提醒", "每月31号提醒"}));

        // "添加提醒": a weekly reminder on 周一, 周三, 周七, then the list as it was asked for.
        w.dialogRunner = [&](QDialog &d) {
            // Combo index 1 picks the weekly mode here; index 2 gives the monthly title in the
            // form test below.
            auto *f = qobject_cast<Tother_hytixing_frm *>(&d);
            f->findChild<QComboBox *>(QStringLiteral("cbbfs"))->setCurrentIndex(1);
            // This first accept has no title, so it is refused with a message and the dialog stays
            // open for the title and days 1, 3 and 7.
            f->accept();
            // A failing QCOMPARE returns from the function it sits in; wrapping it in a void
            // lambda keeps that return out of the runner, which must return an int.
            [&] { QCOMPARE(prompter.last(), QStringLiteral("提醒标题为必填项")); }();
            f->findChild<QLineEdit *>(QStringLiteral("edtcontent"))->setText(QStringLiteral("新提醒"));
            for (int i : {1, 3, 7})
                f->findChild<QCheckBox *>(QStringLiteral("ckbweek%1").arg(i))->setChecked(true);
            f->accept();
            return f->result();
        };
        w.addReminder();
        // After the add the list keeps its show-all state, so all three reminders appear with
        // their day codes in qtriqi.
        QCOMPARE(column(m, QStringLiteral("qtriqi")), (QStringList{"135", "31", "137"}));

        w.reminders()->setCurrentIndex(m->index(0, 0));
        // Answering No keeps the row; answering Yes then removes the current one, the first.
        prompter.answer(Prompter::Answer::No);
        w.deleteReminder();
        QCOMPARE(prompter.questions.last(), QStringLiteral("确实要删除所选中的数据么?"));
        QCOMPARE(m->rowCount(), 3);
        prompter.answer(Prompter::Answer::Yes);
        w.deleteReminder();
        QCOMPARE(column(m, QStringLiteral("content")), (QStringList{"月底", "新提醒"}));
    }

    void reminderFormLooksUpTheCard()
    {
        test::TestDatabase t;
        Database &db = t.db();
        member(db, QStringLiteral("张三"), QStringLiteral("A001"), QDate(1990, 1, 4), QString());
        test::ScriptedPrompter prompter;
        Tother_hytixing_frm f(db);
        auto *typed = f.findChild<QLineEdit *>(QStringLiteral("edtfind"));
        auto *name = f.findChild<QLineEdit *>(QStringLiteral("edthymc"));
        name->setText(QStringLiteral("手填"));
        typed->setText(QStringLiteral("B9"));
        // An unknown card is reported, and the hand-typed name stays as it was.
        f.lookUpCard();
        QCOMPARE(prompter.last(), QStringLiteral("没有查找到会员卡编号，请确认会员卡是否正确"));
        QCOMPARE(name->text(), QStringLiteral("手填"));
        // Surrounding spaces are ignored: " A001 " finds 张三 and fills the card box with the
        // trimmed number.
        typed->setText(QStringLiteral(" A001 "));
        f.lookUpCard();
        QCOMPARE(name->text(), QStringLiteral("张三"));
        QCOMPARE(f.findChild<QLineEdit *>(QStringLiteral("edthycard"))->text(), QStringLiteral("A001"));
        {
            // the title takes as many characters as its column holds
            const QValidator *v = f.findChild<QLineEdit *>(QStringLiteral("edtcontent"))->validator();
            QVERIFY(v);
            // A 100-character title is accepted and a 101-character one is not.
            QString fits(100, u'题'), over(101, u'题');
            int pos = 0;
            QCOMPARE(v->validate(fits, pos), QValidator::Acceptable);
            QVERIFY(v->validate(over, pos) != QValidator::Acceptable);
        }
        // Index 2 is the monthly mode, and the group box title follows the mode.
        f.findChild<QComboBox *>(QStringLiteral("cbbfs"))->setCurrentIndex(2);
        QCOMPARE(f.findChild<QGroupBox *>(QStringLiteral("gbfs"))->title(), QStringLiteral("每月提醒"));
    }

    void relatedPersons()
    {
        test::TestDatabase t;
        Database &db = t.db();
        test::ScriptedPrompter prompter;
        const qint64 id = member(db, QStringLiteral("张三"), QStringLiteral("A001"), QDate(1990, 1, 4), QString());
        // The list is opened for one member, given by id and card number.
        Tfrm_hyothers w(db, id, QStringLiteral("A001"));
        w.dialogRunner = [&](QDialog &d) {
            auto *e = qobject_cast<Tfrm_hyother_add *>(&d);
            [&] {
                // Adding opens the dialog with the add title and with the member's card filled in
                // and disabled.
                QCOMPARE(e->windowTitle(), QStringLiteral("增加生日提醒"));
                QCOMPARE(e->findChild<QLineEdit *>(QStringLiteral("edtcardno"))->text(), QStringLiteral("A001"));
                QVERIFY(!e->findChild<QLineEdit *>(QStringLiteral("edtcardno"))->isEnabled());
            }();
            e->findChild<QLineEdit *>(QStringLiteral("edtname"))->setText(QStringLiteral("李小红"));
            auto *birthday = e->findChild<LunarDateEdit *>(QStringLiteral("ChnCalendar1"));
            // Setting the solar date updates the lunar label to "农历：" followed by SolarToLunarText
            // of that date.
            birthday->setDate(QDate(2015, 6, 1));
            [&] {
                QCOMPARE(e->findChild<QLabel *>(QStringLiteral("lblnl"))->text(), QStringLiteral("农历：") + SolarToLunarText(QDate(2015, 6, 1)));
            }();
            e->accept();
            return e->result();
        };
        w.addPerson();
        // The saved row belongs to the member, carries its card, and holds a pinyin made of the
        // name's initials: 'lxh' for 李小红.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM hy_others WHERE hyid = ") + QString::number(id)
                               + QStringLiteral(" AND pinyin = 'lxh' AND cardno = 'A001'")),
                 1);
        // Editing without touching the date keeps the stored birthday.
        w.grid()->setCurrentIndex(w.grid()->listModel()->index(0, 0));
        w.dialogRunner = [&](QDialog &d) {
            auto *e = qobject_cast<Tfrm_hyother_add *>(&d);
            [&] { QCOMPARE(e->windowTitle(), QStringLiteral("修改生日提醒")); }();
            e->findChild<QLineEdit *>(QStringLiteral("edtdianhua"))->setText(QStringLiteral("139"));
            e->accept();
            return e->result();
        };
        // Only the phone changes; the stored birthday and its lunar text stay those of 2015-06-01.
        w.editPerson();
        Query q(db, QStringLiteral("SELECT birthday, dianhua, nlbirthday FROM hy_others"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(Database::dateFromDb(q.value(0)), QDate(2015, 6, 1));
        QCOMPARE(q.value(1).toString(), QStringLiteral("139"));
        QCOMPARE(q.value(2).toString(), SolarToLunarText(QDate(2015, 6, 1)));
        // The Yes answer confirms the delete question, and the only related person is removed.
        prompter.answer(Prompter::Answer::Yes);
        w.deletePerson();
        QCOMPARE(prompter.questions.last(), QStringLiteral("你确定要删除此条记录？"));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM hy_others")), 0);
    }

    void cardKindPicker()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 gold = insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing) VALUES ('金卡')"));
        test::ScriptedPrompter prompter;
        Th_hy_fenlei p(db);
        // The tree has one root with two children; child 1 is the kind inserted above.
        QTreeWidgetItem *root = p.tree()->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("卡类型"));
        QCOMPARE(root->childCount(), 2);
        // Accepting with the root selected is refused, because the root has children.
        p.accept();
        QCOMPARE(prompter.last(), QStringLiteral("不能选择\"全部分类\"或者有下层的分类，请选择其中的一类"));
        // Child 0 is not the inserted kind: accepting it reports an error and leaves the dialog
        // rejected.
        p.tree()->setCurrentItem(root->child(0));
        p.accept();
        QCOMPARE(prompter.last(), QStringLiteral("出现未知数据异常错误"));
        QCOMPARE(p.result(), int(QDialog::Rejected));
        p.tree()->setCurrentItem(root->child(1));
        p.accept();
        // Accepting the inserted kind gives back its id and name.
        QCOMPARE(p.result(), int(QDialog::Accepted));
        QCOMPARE(p.cardKindId(), gold);
        QCOMPARE(p.cardKindName(), QStringLiteral("金卡"));
    }

    void memberWizardEndToEnd()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 gold = insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing) VALUES ('金卡')"));
        test::ScriptedPrompter prompter;
        {
            // A kind id of 0 stops the wizard on page 1 with a message.
            Tkh_dr_frm none(db, 0, QString());
            none.findChild<QLineEdit *>(QStringLiteral("edtFile"))->setText(test::testDataPath(QStringLiteral("members/data/members.xls")));
            none.next();
            QCOMPARE(prompter.last(), QStringLiteral("没有选择正确的会员卡类型，不能继续"));
            QCOMPARE(none.page(), 1);
        }
        Tkh_dr_frm w(db, gold, QStringLiteral("金卡"));
        QCOMPARE(w.windowTitle(), QStringLiteral("客户导入"));
        w.findChild<QLineEdit *>(QStringLiteral("edtFile"))->setText(test::testDataPath(QStringLiteral("members/data/members.xls")));
        // With a valid kind and file the wizard moves to page 2, then to page 3, whose mapping
        // editor has 7 rows.
        w.next();
        QCOMPARE(w.page(), 2);
        w.next();
        QCOMPARE(w.mappingEditor()->rowCount(), 7);
        // The pick list offers the member list's captions, not the column names.
        const auto *pick = w.mappingEditor()->findChild<QComboBox *>(QStringLiteral("cbbField0"));
        QStringList offered;
        for (int i = 0; i < pick->count(); ++i)
            offered << pick->itemText(i);
        QCOMPARE(offered,
                 (QStringList{"", "会员姓名", "会员卡号", "积分", "办卡日期", "密码", "电话", "地址", "描述", "会员生日", "会员卡初始金额"}));
        // Only the name is mapped, so moving on is refused: the card number column is required.
        w.chooseCaption(0, QStringLiteral("会员姓名"));
        w.next();
        QCOMPARE(prompter.last(), QStringLiteral("会员卡号必须选择"));
        // Mapping all seven rows passes the check and reaches page 4.
        const QStringList captions = {"会员姓名", "会员卡号", "积分", "办卡日期", "电话", "会员卡初始金额", "会员生日"};
        for (int c = 0; c < captions.size(); ++c)
            w.chooseCaption(c, captions.at(c));
        w.next();
        QCOMPARE(w.page(), 4);
        auto *import = w.findChild<QPushButton *>(QStringLiteral("btnImport"));
        import->click();
        QVERIFY(!import->isEnabled());
        QVERIFY(prompter.last().startsWith(QStringLiteral("数据导入成功\n共导入2条会员。")));
        QVERIFY(prompter.last().contains(QStringLiteral("第4行：储值卡余额输入超限！")));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        import->click();
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM hy")), 2);
    }
};

QTEST_MAIN(TestReminderWindows)
#include "tst_reminderwindows.moc"
