/*
 * Drives the member windows through their widgets against a fresh test database and checks what
 * ends up stored, prompted or shown. Each test builds a test::TestDatabase and a
 * test::ScriptedPrompter, then seeds rows with addKind, addMember or raw SQL. It opens
 * Thy_add_frm, Thy_frm or the main form, sets child widgets found by object name, and clicks
 * buttons or triggers actions. Results are read back through memberById, count and the list's
 * model, and the prompter's record is compared with the exact messages. Modal dialogs are answered
 * by handlers set with test::onModal before the click that opens them, and hand-over targets
 * registered by a test are unregistered before it ends.
 */
#include "core/clock.h"
#include "core/datamodule.h"
#include "core/listmodel.h"
#include "core/password.h"
#include "core/session.h"
#include "core/ui/hygrid.h"
#include "core/ui/commandregistry.h"
#include "app/mainform_frm.h"
#include "members/birthdayquery.h"
#include "members/ui/frm_jifenfangshi.h"
#include "members/ui/hy_add_frm.h"
#include "members/ui/hycard_frm.h"
#include "members/ui/hy_frm.h"
#include "members/ui/memberhandover.h"
#include "members/ui/memberscreens.h"
#include "sales/ui/spfl_frm.h"
#include "platform/cardreader/cardimage.h"
#include "support/formfixture.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"
#include "modalhelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

using namespace hy;
using hy::test::child;
using hy::test::count;

// Qt Test case class: each private slot runs as a test function, and each *_data slot supplies the
// rows that QFETCH reads in the test of the same name.
class TestMemberWindows : public QObject {
    Q_OBJECT

    static qint64 addKind(const QString &name)
    {
        // Seeds one card kind by name and returns its new id; the add tests then select that kind
        // by its text in cbbcardkind.
        return insertReturningId(dm().db(), "INSERT INTO hycard (kaleixing, jifen) VALUES (:n, 1000000)", {{":n", name}});
    }
    static qint64 addMember(const QString &name, const QString &card, const QString &phone = {}, int stopped = 0, qint64 ticket = 0)
    {
        // Inserts a member straight into hy, without the form, with state 0 and card kind 1 /
        // '金卡', and returns the new id. stopped goes to sfyinchang and ticket to temppid, so a
        // test can make a stopped, refunded or busy member in one call.
        return insertReturningId(dm().db(),
                                 "INSERT INTO hy (mingcheng, cardno, dianhua, sfyinchang, temppid, state, cardkindno, cardkind) "
                                 "VALUES (:n, :c, :p, :s, :t, 0, 1, '金卡')",
                                 {{":n", name}, {":c", card}, {":p", phone}, {":s", stopped}, {":t", ticket}});
    }
    // Fills the fields every add test needs: card number, name, kind chosen by its text, and a
    // 1990-05-01 birthday. A kind missing from the combo gives findText -1, which leaves no kind
    // selected.
    static void fill(Thy_add_frm &d, const QString &card, const QString &name, const QString &kind)
    {
        child<QLineEdit>(&d, "edtcardno")->setText(card);
        child<QLineEdit>(&d, "edtmingcheng")->setText(name);
        auto *kinds = child<QComboBox>(&d, "cbbcardkind");
        kinds->setCurrentIndex(kinds->findText(kind));
        child<QDateEdit>(&d, "ChnCalendar1")->setDate(QDate(1990, 5, 1));
    }
    // Makes operator 9 current with the given role. rights is padded on the right with '0' up to
    // kRightsLength, so an empty string turns every flag off and QString(13, '0') + '1' turns on
    // only the fourteenth.
    static void asOperator(const QString &role, const QString &rights)
    {
        Tlog op;
        op.OperatorId = 9;
        op.OperatorName = "小王";
        op.Role = role;
        op.Rights = rights.leftJustified(kRightsLength, u'0');
        setCurrentOperator(op);
    }

private slots:
    // Every date check below assumes today is 2026-03-10 10:00; cleanupTestCase passes an empty
    // date-time so the fixed time ends with the run.
    void initTestCase() { Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(10, 0))); }
    void cleanupTestCase() { Clock::setFixed({}); }

    // The birthday box starts empty: a member saved without touching it has no birthday and is in no
    // reminder; a date given by keyboard is stored and reminded of (today is 2026-03-10).
    void birthdayOnlyWhenGiven_data()
    {
        QTest::addColumn<QString>("keys");   // typed into the birthday box; "up" for the arrow key
        QTest::addColumn<bool>("lunar");     // "启用农历生日" left ticked
        QTest::addColumn<QDate>("birthday"); // stored, invalid for none
        QTest::addColumn<bool>("reminded");
        // With 5 passed to BirthdayQuery::run as the window, 1990-03-13 (three days after the
        // fixed today) is reminded and 1990-04-13, a month on, is not.
        QTest::newRow("untouched") << "" << true << QDate() << false;
        QTest::newRow("untouched, lunar off") << "" << false << QDate() << false;
        QTest::newRow("typed, in three days") << "19900313" << false << QDate(1990, 3, 13) << true;
        QTest::newRow("typed, next month") << "19900413" << false << QDate(1990, 4, 13) << false;
        // Up on an empty box steps it to today, 2026-03-10, which falls inside the reminder
        // window.
        QTest::newRow("arrow key starts at today, lunar") << "up" << true << QDate(2026, 3, 10) << true;
    }
    void birthdayOnlyWhenGiven()
    {
        QFETCH(QString, keys);
        QFETCH(bool, lunar);
        QFETCH(QDate, birthday);
        QFETCH(bool, reminded);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        Thy_add_frm d;
        d.SetEditMode(0);
        d.show();
        // This test types with real key events, so the form is shown and must be active before any
        // input.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        child<QLineEdit>(&d, "edtcardno")->setText("A8002");
        child<QLineEdit>(&d, "edtmingcheng")->setText("李四");
        auto *kinds = child<QComboBox>(&d, "cbbcardkind");
        kinds->setCurrentIndex(kinds->findText("金卡"));
        auto *box = child<QDateEdit>(&d, "ChnCalendar1");
        // Before any input the box shows blank text and the lunar label lblnl is empty.
        QVERIFY(box->text().trimmed().isEmpty());
        QVERIFY(child<QLabel>(&d, "lblnl")->text().isEmpty());
        // The image is saved only when HY_SCREENSHOT_DIR is set, and only for the "untouched" row,
        // the one with no keys and lunar on.
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty() && keys.isEmpty() && lunar)
            d.grab().save(dir + QStringLiteral("/hy_add_frm-birthday-empty.png"));
        // The digits go in as one string across the date sections; the resulting date must equal
        // the row's birthday before saving.
        if (!keys.isEmpty()) {
            box->setFocus();
            if (keys == u"up")
                QTest::keyClick(box, Qt::Key_Up);
            else
                QTest::keyClicks(box, keys);
            QCOMPARE(box->date(), birthday);
        }
        auto *useLunar = child<QCheckBox>(&d, "ckb_cc");
        // ckb_cc starts ticked; rows with lunar false untick it with Space from the keyboard.
        QVERIFY(useLunar->isChecked());
        if (!lunar) {
            useLunar->setFocus();
            QTest::keyClick(useLunar, Qt::Key_Space);
        }
        QTest::mouseClick(child<QPushButton>(&d, "sBitBtn1"), Qt::LeftButton);
        // No prompt may appear at all; on failure the message lists every shown prompt joined by
        // '|'.
        QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.shown.join(u'|')));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const MemberRecord m = *memberById(dm().db(), d.resultMemberId());
        // An unset buyfirst is compared as an invalid QDate, so rows without a birthday expect
        // QDate(). nlbirthday is filled exactly when a birthday was stored, whether or not ckb_cc
        // was ticked.
        QCOMPARE(m.buyfirst.isValid() ? m.buyfirst.date() : QDate(), birthday);
        QCOMPARE(m.nlbirthday.isEmpty(), !birthday.isValid());
        QVector<qint64> near;
        // Collects the ids BirthdayQuery returns for today with window 5, then checks the new
        // member's presence against the row's reminded flag.
        for (const BirthdayRow &r : BirthdayQuery::run(dm().db(), Clock::today(), 5))
            near << r.id;
        QCOMPARE(near.contains(m.id), reminded);
    }

    void addOneMemberWithPhotoAndBalance()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        // 1600x1200 is over the 800-pixel limit checked at the end in both directions, so storing
        // the photo must scale it down.
        QImage picture(1600, 1200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString source = t.path("photo.png");
        QVERIFY(picture.save(source));

        Thy_add_frm d;
        d.SetEditMode(0);
        QCOMPARE(d.windowTitle(), QStringLiteral("增加会员"));
        fill(d, "A8001", "张三", "金卡");
        child<QLineEdit>(&d, "edtye")->setText("88.50");
        child<QLineEdit>(&d, "edtmm")->setText("Pw1");
        child<QLineEdit>(&d, "edtsure")->setText("Pw1");
        // loadPhotoFile returns true for a readable image; after saving, the stored copy is looked
        // for under HyPhoto/<id>.jpg in the test folder.
        QVERIFY(d.loadPhotoFile(source));
        child<QPushButton>(&d, "sBitBtn1")->click();
        QCOMPARE(prompts.shown, QStringList());
        QCOMPARE(d.result(), int(QDialog::Accepted));

        const qint64 id = d.resultMemberId();
        const MemberRecord m = *memberById(dm().db(), id);
        // '88.50' typed and '88.5' parsed must give the same Money. pinyin 'zs' is the initials of
        // the name, and nlbirthday is the lunar date the form derived from the 1990-05-01 birthday
        // set by fill.
        QCOMPARE(m.ye, *Money::parse(u"88.5"));
        QCOMPARE(m.pinyin, QStringLiteral("zs"));
        QCOMPARE(m.nlbirthday, QStringLiteral("1990-04-07"));
        bool rehash = false;
        // The password is stored hashed: verify checks 'Pw1' against m.mm, and whether rehash is
        // set is not checked here.
        QVERIFY(PasswordHasher::verify(m.mm, "Pw1", false, &rehash));
        // The opening balance also writes a hychongmoney row marked '会员期初金额'. count returns the
        // first column of the first row, so here it reads that row's sfmoney and compares it with
        // the balance in Money units.
        QCOMPARE(count("SELECT sfmoney FROM hychongmoney WHERE hybianhao = :id AND shuoming = '会员期初金额'", {{":id", id}}), m.ye.units());
        const QString stored = t.path("HyPhoto/" + QString::number(id) + ".jpg");
        QImageReader reader(stored);
        // The stored file is checked by content, not by extension: QImageReader must detect JPEG,
        // and both sides must be at most 800 pixels.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QVERIFY(reader.size().width() <= 800 && reader.size().height() <= 800);
    }

    void receiptAfterASingleAdd()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(t.path("p.bmp")));

        // Without a template the member and its photo stay, the failure is shown and the dialog closes,
        // so "确定" cannot store the member twice.
        Thy_add_frm first;
        first.SetEditMode(0);
        fill(first, "8001", "张三", "金卡");
        // Ticking sCheckBox2 makes the save also produce the slip from report/会员办理.html, which
        // does not exist yet, so exactly one error is shown.
        child<QCheckBox>(&first, "sCheckBox2")->setChecked(true);
        QVERIFY(first.loadPhotoFile(t.path("p.bmp")));
        child<QPushButton>(&first, "sBitBtn1")->click();
        QCOMPARE(first.result(), int(QDialog::Accepted));
        QCOMPARE(prompts.errors, QStringList{QStringLiteral("表格文件不存在")});
        QVERIFY(QFile::exists(t.path("HyPhoto/" + QString::number(first.resultMemberId()) + ".jpg")));

        // The template's bracketed fields are the card number, the member name and the card kind.
        // The second add must raise no new error, so prompts.errors stays at the one from the
        // first add.
        QFile templ(t.path("report/会员办理.html"));
        QVERIFY(templ.open(QIODevice::WriteOnly));
        templ.write("<html><body>[会员卡号] [会员名称] [卡类型]</body></html>");
        templ.close();
        Thy_add_frm second;
        second.SetEditMode(0);
        fill(second, "8002", "李四", "金卡");
        child<QCheckBox>(&second, "sCheckBox2")->setChecked(true);
        child<QPushButton>(&second, "sBitBtn1")->click();
        QCOMPARE(second.result(), int(QDialog::Accepted));
        QCOMPARE(prompts.errors.size(), 1);
        // No receipt printer here: the slip goes to a PDF file.
        QCOMPARE(QDir(t.path("print")).entryList({"*.pdf"}).size(), 1);
    }

    void badInputIsRefusedAndNothingSaved_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("message");
        // The seeded member has card VIP01, so 'vip01' differs only in letter case and must still
        // count as a duplicate.
        QTest::newRow("duplicate in other case") << "vip01"
                                                 << "李四"
                                                 << "0"
                                                 << "会员卡号不能重复";
        QTest::newRow("blank in card number") << "V 02"
                                              << "李四"
                                              << "0"
                                              << "会员卡号不能包含空格";
        // 200 characters is over the 50 allowed for a member name.
        QTest::newRow("long name") << "V03" << QString(200, u'李') << "0"
                                   << "会员姓名不能超过50个字符";
        // Both malformed balances give the same message; 1.234 fails only because of its third
        // decimal.
        QTest::newRow("three decimals") << "V04"
                                        << "李四"
                                        << "1.234"
                                        << "储值卡余额输入有误，请输入最多两位小数的数字！";
        QTest::newRow("letters") << "V05"
                                 << "李四"
                                 << "abc"
                                 << "储值卡余额输入有误，请输入最多两位小数的数字！";
    }
    void badInputIsRefusedAndNothingSaved()
    {
        QFETCH(QString, card);
        QFETCH(QString, name);
        QFETCH(QString, balance);
        QFETCH(QString, message);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        addMember("王五", "VIP01");
        Thy_add_frm d;
        d.SetEditMode(0);
        fill(d, card, name, "金卡");
        child<QLineEdit>(&d, "edtye")->setText(balance);
        child<QPushButton>(&d, "sBitBtn1")->click();
        // Each row must show exactly its one message, leave the dialog unaccepted (result 0) and
        // write nothing: hy keeps only the seeded member, and hychongmoney stays empty.
        QCOMPARE(prompts.shown, QStringList{message});
        QCOMPARE(d.result(), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM hy"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM hychongmoney"), 0);
    }

    void formRefusalsResetTheirBoxes()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        Thy_add_frm d;
        d.SetEditMode(0);
        fill(d, "8001", "张三", "金卡");
        // With mismatched passwords the refusal also clears both password boxes, so the next click
        // starts from empty ones.
        child<QLineEdit>(&d, "edtmm")->setText("a");
        child<QLineEdit>(&d, "edtsure")->setText("b");
        child<QPushButton>(&d, "sBitBtn1")->click();
        QCOMPARE(prompts.last(), QStringLiteral("密码和确认密码不一致，请从新填写密码"));
        QVERIFY(child<QLineEdit>(&d, "edtmm")->text().isEmpty() && child<QLineEdit>(&d, "edtsure")->text().isEmpty());
        // A validity date of 2026-03-10, today, is not later than the card date; the refusal
        // unticks ckbyxrq again, so the next save no longer trips on it.
        child<QCheckBox>(&d, "ckbyxrq")->setChecked(true);
        child<QDateEdit>(&d, "dtpyxrq")->setDate(QDate(2026, 3, 10));
        child<QPushButton>(&d, "sBitBtn1")->click();
        QCOMPARE(prompts.last(), QStringLiteral("有效日期必须大于办卡日期！"));
        QVERIFY(!child<QCheckBox>(&d, "ckbyxrq")->isChecked());
        // 1900-06-01 is outside the range the lunar conversion accepts. After all three refusals
        // hy is still empty.
        child<QDateEdit>(&d, "ChnCalendar1")->setDate(QDate(1900, 6, 1));
        child<QPushButton>(&d, "sBitBtn1")->click();
        QVERIFY(prompts.last().startsWith(QStringLiteral("会员生日超出农历日期范围")));
        QCOMPARE(count("SELECT COUNT(*) FROM hy"), 0);

        // A card-less member cannot be given an opening balance.
        auto *kinds = child<QComboBox>(&d, "cbbcardkind");
        // Choosing the '非会员散客' kind also resets edtye to '0', besides making it read-only.
        kinds->setCurrentIndex(kinds->findText("非会员散客"));
        QVERIFY(child<QLineEdit>(&d, "edtye")->isReadOnly());
        QCOMPARE(child<QLineEdit>(&d, "edtye")->text(), QStringLiteral("0"));
    }

    void unreadablePhotoIsRefused()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // The file has a .jpg name but text content, so loadPhotoFile must fail on reading it: it
        // returns false, keeps no photo and shows a message starting with '照片文件无法读取'.
        QFile bad(t.path("bad.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        Thy_add_frm d;
        d.SetEditMode(0);
        QVERIFY(!d.loadPhotoFile(t.path("bad.jpg")));
        QVERIFY(!d.hasPhoto());
        QVERIFY(prompts.last().startsWith(QStringLiteral("照片文件无法读取")));
    }

    void batchAddThroughTheDialog()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        addMember("已有", "0100");
        Thy_add_frm d;
        d.SetEditMode(0);
        // Batch mode leaves edtcardno empty; the card numbers come from the range in edtBcardno
        // and edtEcardno.
        fill(d, "", "批量", "金卡");
        child<QCheckBox>(&d, "ckbAddBatch")->setChecked(true);
        // 0098 to 0102 is five numbers and 0100 already exists. One message lists 0100, the other
        // four are added with their leading zeros kept, the dialog still accepts, and edtcardno
        // ends on 0102.
        child<QLineEdit>(&d, "edtBcardno")->setText("0098");
        child<QLineEdit>(&d, "edtEcardno")->setText("0102");
        child<QPushButton>(&d, "sBitBtn1")->click();
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("会员卡号：\n0100 \n已存在，不能重复创建")});
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(count("SELECT COUNT(*) FROM hy WHERE mingcheng = '批量' AND cardno IN ('0098', '0099', '0101', '0102')"), 4);
        QCOMPARE(child<QLineEdit>(&d, "edtcardno")->text(), QStringLiteral("0102"));
    }

    void batchCanBeCancelled()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        Thy_add_frm d;
        d.SetEditMode(0);
        fill(d, "", "批量", "金卡");
        child<QCheckBox>(&d, "ckbAddBatch")->setChecked(true);
        // 0001 to 0500 is 500 cards. The zero-delay timer only fires once events are processed
        // during the batch; if no prgBatch exists at that moment, findChild returns null and
        // nothing is cancelled.
        child<QLineEdit>(&d, "edtBcardno")->setText("0001");
        child<QLineEdit>(&d, "edtEcardno")->setText("0500");
        // The operator presses "取消" on the progress as soon as the batch runs.
        QTimer::singleShot(0, &d, [&d] {
            if (auto *p = d.findChild<QProgressDialog *>("prgBatch"))
                p->cancel();
        });
        child<QPushButton>(&d, "sBitBtn1")->click();
        // Fewer than 500 rows shows the batch stopped early; the dialog still accepts, keeping
        // what was added.
        const qint64 added = count("SELECT COUNT(*) FROM hy");
        QVERIFY2(added < 500, qPrintable(QString::number(added)));
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // "会员生日(农历)" shows the lunar date the member add stored, as stored: a lunar 30th of the second month is
    // no calendar date and still shows; a member without one shows nothing. Sorting by it puts them in order.
    void listShowsTheStoredLunarBirthday()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        const qint64 first = addMember("张三", "8001");
        const qint64 second = addMember("李四", "8002");
        addMember("王五", "8003");
        // nlbirthday is written as raw text, so '2023-02-30' is stored although no calendar date
        // matches it; the third member keeps none.
        exec(dm().db(), "UPDATE hy SET nlbirthday = '1990-04-07' WHERE id = :id", {{":id", first}});
        exec(dm().db(), "UPDATE hy SET nlbirthday = '2023-02-30' WHERE id = :id", {{":id", second}});
        Thy_frm list(MemberListRole::SettingsWindow);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The column is found by its header text, not by its position.
        int column = -1;
        for (int c = 0; c < list.model()->columnCount(); ++c)
            if (list.model()->headerData(c, Qt::Horizontal).toString() == u"会员生日(农历)")
                column = c;
        QVERIFY(column >= 0);
        QStringList shown;
        for (int r = 0; r < list.model()->rowCount(); ++r)
            shown << list.model()->index(r, column).data().toString();
        // Before any sort the rows come in insertion order.
        QCOMPARE(shown, QStringList({"1990-04-07", "2023-02-30", ""}));
        QHeaderView *titles = list.grid()->horizontalHeader();
        // Clicking the middle of the header section is a sort click on that column; each click
        // flips the order.
        const QPoint at(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2, titles->height() / 2);
        for (int clicks = 0; clicks < 2; ++clicks) { // ascending, then descending (where the empty one falls is the engine's)
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
            QStringList dates;
            for (int r = 0; r < list.model()->rowCount(); ++r)
                if (const QString d = list.model()->index(r, column).data().toString(); !d.isEmpty())
                    dates << d;
            // The empty value is dropped before comparing, so only the order of the two dates is
            // checked.
            QCOMPARE(dates, clicks == 0 ? QStringList({"1990-04-07", "2023-02-30"}) : QStringList({"2023-02-30", "1990-04-07"}));
        }
    }

    void editFromTheList()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        const qint64 id = addMember("张三", "8001", "13800000001");
        // Dates go through toDb to match the form the engine stores; buyfirst holds the birthday
        // and yxriqi the validity date.
        exec(dm().db(), "UPDATE hy SET yxriqi = :y, buyfirst = :b WHERE id = :id",
             {{":y", dm().db().toDb(QDate(2027, 1, 1))}, {":b", dm().db().toDb(QDate(1990, 5, 1))}, {":id", id}});
        Thy_frm list(MemberListRole::SettingsWindow);
        list.show();
        list.selectMember(id);
        // onModal installs the handler before the click that opens the edit form; the handler runs
        // while Thy_add_frm is modal and presses save itself.
        test::onModal<Thy_add_frm>([](Thy_add_frm *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("修改会员"));
            QVERIFY(child<QLineEdit>(d, "edtcardno")->isReadOnly());
            QVERIFY(child<QLineEdit>(d, "edtye")->isReadOnly());
            // In edit mode the card number and balance are read-only, and the batch panel is
            // hidden.
            QVERIFY(!child<QWidget>(d, "pnlBatch")->isVisible());
            child<QLineEdit>(d, "edtmingcheng")->setText("张三丰");
            // ckbyxrq is unticked here, yet the stored yxriqi is expected to stay 2027-01-01.
            child<QCheckBox>(d, "ckbyxrq")->setChecked(false);
            child<QPushButton>(d, "sBitBtn1")->click();
        });
        child<QPushButton>(&list, "RzBmpButton1")->click();
        const MemberRecord m = *memberById(dm().db(), id);
        QCOMPARE(m.mingcheng, QStringLiteral("张三丰"));
        QCOMPARE(m.pinyin, QStringLiteral("zsf"));
        QCOMPARE(m.yxriqi, QDate(2027, 1, 1));
        // The list's current row shows the new name without the test reopening the list, and
        // exactly one row in record names the change.
        QCOMPARE(list.model()->value(list.currentRow(), "mingcheng").toString(), QStringLiteral("张三丰"));
        QCOMPARE(count("SELECT COUNT(*) FROM record WHERE content = '修改会员卡：张三丰'"), 1);
    }

    // Re-selecting a member far down a long list, in the list's own order and sorted by a title clicked once
    // or twice, first by the list's locate and then after an edit through the form (the reload that keeps the
    // member): the member is current and in view, and of the rows before the member the model holds only its
    // first page (after the edit's reload not even that) and at most two screens above the member, never the
    // pages in between; in all it holds at most those, the member and two pages after it (3 000 members, pages
    // of 256).
    void reselectFarDownReadsAroundTheMember_data()
    {
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("row");
        QTest::newRow("own order, the last member") << 0 << 0 << "83000" << 2999;
        QTest::newRow("own order, a member in the middle") << 0 << 0 << "81700" << 1699;
        QTest::newRow("card number ascending, the last member") << 0 << 1 << "83000" << 2999;
        QTest::newRow("card number descending, the last member") << 0 << 2 << "80001" << 2999;
        // The lunar birthday no member here has: every row equal there, so the id decides.
        QTest::newRow("lunar birthday descending, the first added") << 9 << 2 << "80001" << 2999;
    }
    void reselectFarDownReadsAroundTheMember()
    {
        QFETCH(int, title);
        QFETCH(int, clicks);
        QFETCH(QString, card);
        QFETCH(int, row);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        // A recursive SELECT inserts 3 000 members in one statement, with card numbers 80001 to
        // 83000 in insertion order.
        exec(dm().db(), "INSERT INTO hy (mingcheng, cardno, dianhua, sfyinchang, temppid, state, cardkindno, cardkind) "
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                        "SELECT '会员' || CAST(i AS VARCHAR(10)), CAST(80000 + i AS VARCHAR(10)), '', 0, 0, 0, 1, '金卡' FROM n");
        // count reads the first column, here the id of the member with the row's card number.
        const qint64 id = count("SELECT id FROM hy WHERE cardno = :c", {{":c", card}});
        Thy_frm list(MemberListRole::SettingsWindow);
        list.resize(1366, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        HyGrid *grid = list.grid();
        QHeaderView *titles = grid->horizontalHeader();
        // Clicks the title at index 'title': one click sorts ascending, two descending, and none
        // keeps the list's own order.
        for (int i = 0; i < clicks; ++i) {
            const QPoint at(titles->sectionViewportPosition(title) + titles->sectionSize(title) / 2, titles->height() / 2);
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
        }
        const int page = list.model()->pageSize();
        // check processes events and repaints first, because painting can make the view ask for
        // rows. firstPage is how many leading rows may still be held.
        auto check = [&](const char *after, int firstPage) {
            QCoreApplication::processEvents();
            grid->viewport()->repaint();
            QCOMPARE(list.currentRow(), row);
            QCOMPARE(list.model()->value(row, "id").toLongLong(), id);
            QVERIFY2(grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex())), after);
            // screen is the number of rows the viewport shows, plus one. For example, a 600-pixel
            // viewport with 30-pixel rows gives screen = 21; with pages of 256 the located check
            // then requires rows 256 to row - 43 unread and allows 256 + 42 + 1 + 512 = 811 rows
            // held.
            const int screen = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize() + 1;
            for (int r = firstPage; r < row - 2 * screen; ++r)
                QVERIFY2(!list.model()->isRowFetched(r), qPrintable(QStringLiteral("%1: row %2 fetched").arg(after).arg(r)));
            const int held = list.model()->fetchedRows();
            QVERIFY2(held <= firstPage + 2 * screen + 1 + 2 * page, qPrintable(QStringLiteral("%1: %2 rows held").arg(after).arg(held)));
        };
        list.selectMember(id);
        // After the locate the first page may be held; after the edit's reload, check is given 0,
        // so none of the leading rows may be.
        check("located", page);
        // The edit changes only the address, so the member's place in every order tested stays the
        // same after the reload.
        test::onModal<Thy_add_frm>([](Thy_add_frm *d) {
            child<QLineEdit>(d, "edtdizhi")->setText(QStringLiteral("东大街 1 号"));
            child<QPushButton>(d, "sBitBtn1")->click();
        });
        child<QPushButton>(&list, "RzBmpButton1")->click();
        QCOMPARE(memberById(dm().db(), id)->dizhi, QStringLiteral("东大街 1 号"));
        check("edited", 0);
    }

    // Editing: a card in the reader never replaces the shown card number, and an empty birthday stays empty.
    void editKeepsCardNumberAndEmptyBirthday()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        const qint64 id = addMember("张三", "8001");
        // Points the card reader at a simulated folder: CardReader/simdir names 'readers',
        // IC_setting turns IC cards on and sets the card password, and the blank card image below
        // is made with the same password.
        IniStore &ini = t.module().settings();
        ini.writeString(QStringLiteral("CardReader"), QStringLiteral("simdir"), QStringLiteral("readers"));
        ini.writeBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), true);
        ini.writeString(QStringLiteral("IC_setting"), QStringLiteral("mm"), QStringLiteral("010203"));
        QVERIFY(QDir().mkpath(t.path(QStringLiteral("readers/com1"))));
        CardImage card = CardImage::blankSle4442(QByteArray::fromHex("010203"));
        // Writes '9999' and a terminating zero at byte 32 of the card memory; the add form below
        // must read a card number containing 9999 from it.
        card.memory.replace(32, 4, QByteArray("9999"));
        card.memory[36] = '\0';
        QVERIFY(card.save(t.path(QStringLiteral("readers/com1/card.txt"))));

        Thy_add_frm d;
        d.SetEditMode(1, id);
        d.show();
        // In edit mode the read button stays visible but is disabled.
        auto *read = child<QPushButton>(&d, "RzRapidFireButton1");
        QVERIFY(read->isVisible());
        QVERIFY(!read->isEnabled());
        d.RzRapidFireButton1Click(); // even when reached another way
        // After the direct call the card box still shows 8001 and the birthday box stays blank;
        // saving keeps cardno 8001 and leaves buyfirst unset.
        QCOMPARE(child<QLineEdit>(&d, "edtcardno")->text(), QStringLiteral("8001"));
        QVERIFY(child<QDateEdit>(&d, "ChnCalendar1")->text().trimmed().isEmpty());
        child<QLineEdit>(&d, "edtmingcheng")->setText("张三丰");
        child<QPushButton>(&d, "sBitBtn1")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const MemberRecord m = *memberById(dm().db(), id);
        QCOMPARE(m.mingcheng, QStringLiteral("张三丰"));
        QCOMPARE(m.cardno, QStringLiteral("8001"));
        QVERIFY(!m.buyfirst.isValid());

        // A new member still reads the card, and its birthday box starts empty.
        Thy_add_frm add;
        add.SetEditMode(0);
        // In add mode the read button is enabled and reads the simulated card into edtcardno.
        QVERIFY(child<QPushButton>(&add, "RzRapidFireButton1")->isEnabled());
        add.RzRapidFireButton1Click();
        QVERIFY(child<QLineEdit>(&add, "edtcardno")->text().contains(QStringLiteral("9999")));
        QVERIFY(child<QDateEdit>(&add, "ChnCalendar1")->text().trimmed().isEmpty());
    }

    // After a card replacement the list's row shows the new card number at once.
    void cardReplacementReloadsTheRow()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addKind("金卡");
        addMember("李四", "7001");
        const qint64 id = addMember("张三", "8001");
        // The registered handler sets the card number to N900 and returns true; it is unregistered
        // right after the action so no later test reaches it.
        registerMemberTarget(MemberTarget::CardReplacement, [](QWidget *, const MemberHandOver &h) {
            exec(dm().db(), "UPDATE hy SET cardno = 'N900' WHERE id = :id", {{":id", h.member.id}});
            return true;
        });
        Thy_frm list(MemberListRole::SettingsWindow);
        list.show();
        list.selectMember(id);
        // N16 hands the current member to MemberTarget::CardReplacement; afterwards the current
        // row is still the same member and shows N900.
        list.findChild<QAction *>(QStringLiteral("N16"))->trigger();
        registerMemberTarget(MemberTarget::CardReplacement, nullptr);
        QCOMPARE(list.model()->value(list.currentRow(), "id").toLongLong(), id);
        QCOMPARE(list.model()->value(list.currentRow(), "cardno").toString(), QStringLiteral("N900"));
    }

    void deleteFromTheList()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 buyer = addMember("买过", "8001");
        const qint64 plain = addMember("新人", "8002");
        // An xs row ties 8001 to a sale, which blocks its deletion; 8002 has only an
        // opening-balance row, and that row is removed together with the member.
        exec(dm().db(), "INSERT INTO xs (hybianhao) VALUES (:id)", {{":id", buyer}});
        exec(dm().db(), "INSERT INTO hychongmoney (hybianhao, shuoming) VALUES (:id, '会员期初金额')", {{":id", plain}});
        Thy_frm list(MemberListRole::Page);
        list.show();
        auto *del = child<QPushButton>(&list, "RzBmpButton2");

        list.selectMember(buyer);
        del->click();
        QCOMPARE(prompts.last(), QStringLiteral("该客户曾经购买过商品，不能删除"));

        // Role '1' with every right flag on is still refused; role '0' with no flags is allowed
        // below. After both refusals hy still holds both members.
        asOperator("1", QString(kRightsLength, u'1'));
        list.selectMember(plain);
        del->click();
        QCOMPARE(prompts.last(), QStringLiteral("您没有对数据进行删除的权限"));
        QCOMPARE(count("SELECT COUNT(*) FROM hy"), 2);

        asOperator("0", QString());
        list.selectMember(plain);
        del->click();
        QCOMPARE(count("SELECT COUNT(*) FROM hy WHERE id = :id", {{":id", plain}}), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM hychongmoney"), 0);
        // The list drops the deleted row at once.
        QCOMPARE(list.model()->rowCount(), 1);
    }

    void stopAndEnableCards()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 id = addMember("张三", "8001");
        // sfyinchang 3 is set directly; for this member the enable action must stay hidden and, if
        // triggered, leave the value unchanged.
        const qint64 refunded = addMember("退了", "8002", {}, 3);
        Thy_frm list(MemberListRole::Page);
        list.show();
        list.selectMember(id);
        QAction *enable = child<QAction>(&list, "N2");
        // The menu is not actually shown, so aboutToShow is emitted by hand to run the code that
        // decides which actions are visible.
        emit list.grid()->popupMenu()->aboutToShow();
        QVERIFY(!enable->isVisible());

        // Yes is queued as the answer to the next question; N7 asks it and stores sfyinchang 2,
        // and a second N7 on the stopped card is refused.
        prompts.answer(Prompter::Answer::Yes);
        child<QAction>(&list, "N7")->trigger();
        QCOMPARE(prompts.questions.last(), QStringLiteral("是否停用张三的会员卡"));
        QCOMPARE(memberById(dm().db(), id)->sfyinchang, 2);
        child<QAction>(&list, "N7")->trigger();
        QCOMPARE(prompts.last(), QStringLiteral("该会员卡暂停使用，不能进行操作"));

        emit list.grid()->popupMenu()->aboutToShow();
        QVERIFY(enable->isVisible());
        prompts.answer(Prompter::Answer::Yes);
        // N2 asks its own question and sets sfyinchang back to 0.
        enable->trigger();
        QCOMPARE(prompts.questions.last(), QStringLiteral("是否启用张三的会员卡"));
        QCOMPARE(memberById(dm().db(), id)->sfyinchang, 0);

        list.selectMember(refunded);
        emit list.grid()->popupMenu()->aboutToShow();
        QVERIFY(!enable->isVisible());
        enable->trigger(); // not offered, and does nothing if reached
        QCOMPARE(memberById(dm().db(), refunded)->sfyinchang, 3);
    }

    void phoneExportCoversTheRowsShown()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addMember("张三", "8001", "13800000001");
        addMember("张丽", "8002", "");
        addMember("李四", "8003", "13900000003");
        QStringList opened;
        // The file opener hook records the path instead of opening the file, and is reset right
        // after the export.
        setFileOpener([&](const QString &path) { opened << path; });
        Thy_frm list(MemberListRole::Page);
        list.show();
        // Searching '张' leaves 张三 and 张丽; only 张三 has a phone, so the export holds one number
        // ending in CRLF, and the empty phone gives no line.
        child<QLineEdit>(&list, "sEdit1")->setText("张");
        child<QPushButton>(&list, "btnSearch")->click();
        QCOMPARE(list.model()->totalRows(), 2);
        child<QAction>(&list, "N15")->trigger();
        setFileOpener({});
        QCOMPARE(opened, QStringList{t.path("txt/note.txt")});
        QFile f(t.path("txt/note.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("13800000001\r\n"));
    }

    void handOverGuardsAndRights()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 a = addMember("张三", "8001");
        const qint64 cardless = addMember("散客", "8002");
        exec(dm().db(), "UPDATE hy SET cardkindno = 0 WHERE id = :id", {{":id", cardless}});
        QList<qint64> batch;
        int topUps = 0;
        // The handlers record what the list hands over: the batch top-up keeps the selected ids,
        // and the single top-up counts its calls.
        registerMemberTarget(MemberTarget::BatchTopUp, [&](QWidget *, const MemberHandOver &h) {
            batch = h.selectedIds;
            return true;
        });
        registerMemberTarget(MemberTarget::TopUp, [&](QWidget *, const MemberHandOver &) { return ++topUps > 0; });
        Thy_frm list(MemberListRole::Page);
        list.show();
        // Selecting all includes the member with cardkindno 0, so N19 refuses the whole batch and
        // the handler is not called.
        list.grid()->selectAll();
        child<QAction>(&list, "N19")->trigger();
        QCOMPARE(prompts.last(), QStringLiteral("无卡会员不能进行该操作"));
        QVERIFY(batch.isEmpty());

        list.grid()->clearSelection();
        list.selectMember(a);
        // With only a's row selected, the hand-over carries exactly [a].
        list.grid()->selectRow(list.currentRow());
        child<QAction>(&list, "N19")->trigger();
        QCOMPARE(batch, QList<qint64>{a});

        // The top-up needs its right from the list as from the desk.
        asOperator("0", QString());
        child<QAction>(&list, "N9")->trigger();
        QCOMPARE(prompts.last(), QStringLiteral("您没有权限操作此选项"));
        QCOMPARE(topUps, 0);
        // Turning on only the fourteenth right flag lets N9 through, and the handler runs once.
        asOperator("0", QString(13, u'0') + u'1');
        child<QAction>(&list, "N9")->trigger();
        QCOMPARE(topUps, 1);
        // The member deleted at another counter while the list still shows it: said, nothing opened, the list
        // read again.
        list.selectMember(a);
        const int rowsBefore = list.model()->totalRows();
        // The row is deleted without the list knowing. N9 must show only that message, must not
        // call the handler, and must read the list again one row shorter.
        exec(dm().db(), "DELETE FROM hy WHERE id = :id", {{":id", a}});
        prompts.clear();
        child<QAction>(&list, "N9")->trigger();
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("该会员已在其他收银台删除，请核对后重新操作")});
        QCOMPARE(topUps, 1);
        QCOMPARE(list.model()->totalRows(), rowsBefore - 1);
        // The operator now has only the fourteenth flag, so btnNew is refused.
        child<QPushButton>(&list, "btnNew")->click();
        QCOMPARE(prompts.last(), QStringLiteral("您没有新增会员的权限"));
        // Both targets are unregistered so no later test reaches these handlers.
        registerMemberTarget(MemberTarget::BatchTopUp, {});
        registerMemberTarget(MemberTarget::TopUp, {});
    }

    void picking_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<qint64>("ticket");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("message");
        // The same busy member (temppid 5) is refused by the front-desk picker, while the points
        // viewer shows the message and still closes with the pick.
        QTest::newRow("front desk, busy member") << int(MemberListRole::FrontDeskPicker) << qint64(5) << false << "请选择没有在消费的会员";
        QTest::newRow("front desk, free member") << int(MemberListRole::FrontDeskPicker) << qint64(0) << true << "";
        QTest::newRow("points viewer keeps its pick") << int(MemberListRole::PointsViewerPicker) << qint64(5) << true << "请选择没有在消费的会员";
        // The Page role never emits finished; the settings window closes with Accepted and the
        // picked id.
        QTest::newRow("page never closes") << int(MemberListRole::Page) << qint64(0) << false << "";
        QTest::newRow("settings window closes") << int(MemberListRole::SettingsWindow) << qint64(0) << true << "";
    }
    void picking()
    {
        QFETCH(int, role);
        QFETCH(qint64, ticket);
        QFETCH(bool, closes);
        QFETCH(QString, message);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        const qint64 id = addMember("张三", "8001", {}, 0, ticket);
        Thy_frm list{MemberListRole(role)};
        list.show();
        QSignalSpy finished(&list, &Thy_frm::finished);
        // The double-click slot is called directly, with the one seeded member in the list.
        list.DBGridEh1DblClick();
        // Rows with an empty message expect prompts.last() to be empty, meaning nothing was shown.
        QCOMPARE(prompts.last(), message);
        QCOMPARE(finished.size(), closes ? 1 : 0);
        if (closes) {
            QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
            QCOMPARE(list.pickedMemberId(), id);
        }
    }

    void validityFilterAndFooter()
    {
        test::TestDatabase t;
        const qint64 old = addMember("过期", "8001");
        addMember("停用", "8002", {}, 2);
        // A validity date of 2026-03-09, the day before the fixed today, makes this member
        // expired.
        exec(dm().db(), "UPDATE hy SET yxriqi = :y WHERE id = :id", {{":y", dm().db().toDb(QDate(2026, 3, 9))}, {":id", old}});
        Thy_frm list(MemberListRole::Page);
        list.show();
        QCOMPARE(list.model()->totalRows(), 2);
        // rdgyxq2 keeps only the expired member; after rdgyxq1 the first row is the stopped member
        // and the footer of column 1 reads 1.
        child<QRadioButton>(&list, "rdgyxq2")->click();
        QCOMPARE(list.model()->totalRows(), 1);
        QCOMPARE(list.model()->value(0, "mingcheng").toString(), QStringLiteral("过期"));
        child<QRadioButton>(&list, "rdgyxq1")->click();
        QCOMPARE(list.model()->value(0, "mingcheng").toString(), QStringLiteral("停用"));
        QCOMPARE(list.model()->footerText(1), QStringLiteral("1"));
    }

    void installedInTheMainWindow()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        addMember("张三", "8001");
        TMainForm_frm w;
        // After installMemberScreens and the first show, the main window holds a Thy_frm in the
        // Page role.
        installMemberScreens(w);
        w.firstShow(true);
        auto *list = w.findChild<Thy_frm *>();
        QVERIFY(list);
        QCOMPARE(list->role(), MemberListRole::Page);
        // The member added after the list opened appears only once 'page1' runs again, which gives
        // 2 rows.
        addMember("李四", "8002");
        // Showing the page again reopens its list.
        QVERIFY(w.commands().run("page1"));
        QCOMPARE(list->model()->totalRows(), 2);

        // Each command opens a modal dialog; its handler, set just before the command, marks it as
        // seen and rejects it so that run returns.
        bool cardSettings = false, pointsMode = false, window = false;
        test::onModal<Thycard_frm>([&](Thycard_frm *d) {
            cardSettings = true;
            d->reject();
        });
        QVERIFY(w.commands().run("会员卡设置"));
        test::onModal<Tfrm_jifenfangshi>([&](Tfrm_jifenfangshi *d) {
            pointsMode = true;
            d->reject();
        });
        QVERIFY(w.commands().run("积分设置"));
        test::onModal<QDialog>([&](QDialog *d) {
            // '会员设置' opens a plain QDialog, which counts only if it holds a Thy_frm in the
            // SettingsWindow role.
            window = d->findChild<Thy_frm *>() && d->findChild<Thy_frm *>()->role() == MemberListRole::SettingsWindow;
            d->reject();
        });
        QVERIFY(w.commands().run("会员设置"));
        QVERIFY(cardSettings && pointsMode && window);

        // The category dialog's "修改积分方式" opens the points-mode dialog, and its boxes follow the new mode.
        bool fromCategory = false;
        Tspfl_frm category;
        test::onModal<Tfrm_jifenfangshi>([&](Tfrm_jifenfangshi *d) {
            fromCategory = true;
            d->reject();
        });
        // btnPointsMode must open Tfrm_jifenfangshi as a modal dialog, where the handler above
        // rejects it.
        category.findChild<QPushButton *>("btnPointsMode")->click();
        QVERIFY(fromCategory);

        // The main-window image is taken only when HY_SCREENSHOTS names a folder.
        const QString folder = qEnvironmentVariable("HY_SCREENSHOTS");
        if (!folder.isEmpty()) {
            w.resize(1440, 860);
            w.show();
            w.commands().run("page1");
            QTest::qWait(50);
            w.grab().save(folder + "/main_member_page.png");
        }
    }

    void screenshots()
    {
        const QString folder = qEnvironmentVariable("HY_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("set HY_SCREENSHOTS to a folder to take the screenshots");
        test::TestDatabase t;
        addKind("金卡");
        addKind("银卡");
        // i % 7 == 3 stops the card (sfyinchang 2), otherwise i % 11 == 5 sets 3: i = 3, 10, 17,
        // 24 are stopped and i = 5, 16 get 3. Card numbers are 8 plus three digits (8000 to 8029),
        // and phones are 1380000 plus four digits.
        for (int i = 0; i < 30; ++i)
            addMember(QStringLiteral("会员%1").arg(i), QStringLiteral("8%1").arg(i, 3, 10, QChar(u'0')),
                      QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0')), i % 7 == 3 ? 2 : (i % 11 == 5 ? 3 : 0));
        Thy_frm list(MemberListRole::SettingsWindow);
        list.resize(1400, 760);
        list.show();
        QTest::qWait(50);
        list.grab().save(folder + "/member_list.png");
        // Returned to a member far down a longer list, as after an add.
        for (int i = 30; i < 600; ++i)
            addMember(QStringLiteral("会员%1").arg(i), QStringLiteral("8%1").arg(i, 3, 10, QChar(u'0')),
                      QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0')), 0);
        // reloadKeeping is given the highest id, the last of the 600 members, as after an add; the
        // image shows the list returned to that member.
        list.reloadKeeping(count("SELECT MAX(id) FROM hy"));
        QTest::qWait(50);
        list.grab().save(folder + "/member_list_reselected.png");
        Thy_add_frm d;
        d.SetEditMode(0);
        d.show();
        QTest::qWait(50);
        d.grab().save(folder + "/member_add.png");
    }
};

// QTEST_MAIN builds the application object the widgets need and runs the private slots. The moc
// include supplies the Q_OBJECT code for this class, which is declared in a .cpp file.
QTEST_MAIN(TestMemberWindows)
#include "tst_memberwindows.moc"
