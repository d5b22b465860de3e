/*
 * Checks that dates typed into the QDateTimeEdit boxes of four windows land as the intended date.
 * open builds a window and finds its box, and enter moves focus there by Tab or by a click. Each
 * test then types into whatever widget holds focus and reads the box back. The clock is pinned for
 * the whole test case at 2026-03-31 10:15:20, so a day typed alone borrows that year and month,
 * and the box with a time keeps that time.
 */
#include "core/clock.h"
#include "core/datamodule.h"
#include "members/memberdesk.h"
#include "members/memberlist.h"
#include "members/ui/hy_add_frm.h"
#include "members/ui/xs_jf_frm.h"
#include "records/ui/xs_ck_frm.h"
#include "records/ui/zy_add_frm.h"
#include "support/formfixture.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QtTest>

#include <memory>

using namespace hy;
using hy::test::child;

// A date typed as people write it reaches every kind of date box the windows use: a record viewer's range, the
// birthday (which starts empty and tells the lunar date), a staff member's hire date, a box with a time.
class TestDateTyping : public QObject {
    Q_OBJECT

    struct Opened {
        // Owns the window; box points into it and is valid only while window lives.
        std::unique_ptr<QWidget> window;
        QDateTimeEdit *box = nullptr;
    };

    // Builds the window for the kind and finds its date box. Any kind other than the three named
    // falls to the date-and-time window, built for an empty MemberRecord. The birthday and
    // hire-date windows are first initialised with 0.
    static Opened open(const QString &kind, Database &db)
    {
        Opened o;
        if (kind == u"viewer range") {
            auto *w = new Txs_ck_frm(db);
            o.window.reset(w);
            o.box = w->fromDate();
        } else if (kind == u"birthday") {
            auto *w = new Thy_add_frm;
            w->SetEditMode(0);
            o.window.reset(w);
            o.box = child<QDateTimeEdit>(w, "ChnCalendar1");
        } else if (kind == u"hire date") {
            auto *w = new Tzy_add_frm(db);
            w->InitStaffEditor(0);
            o.window.reset(w);
            o.box = child<QDateTimeEdit>(w, "dtpriqi");
        } else {
            o.window = std::make_unique<Txs_jf_frm>(MemberRecord{});
            o.box = child<QDateTimeEdit>(o.window.get(), "dtpriqi");
        }
        return o;
    }

    // Enters the box as the operator does: Tab from the control before it, or a click on its text.
    static void enter(QDateTimeEdit *box, const QString &how)
    {
        if (how == u"tab") {
            // Tab from the control before it in the chain; where that is a multi-line box keeping its Tab,
            // Shift+Tab from the control after it.
            const auto focusable = [](QWidget *w) { return w->focusPolicy() & Qt::TabFocus && w->isEnabled() && w->isVisible(); };
            QWidget *before = box->previousInFocusChain();
            while (before != box && !focusable(before))
                before = before->previousInFocusChain();
            // The box must have another Tab stop before it in the chain to be entered this way.
            QVERIFY(before != box);
            const auto *memo = qobject_cast<QPlainTextEdit *>(before);
            // Going backwards avoids a Tab that the plain text box would keep as text.
            const bool backwards = memo && !memo->tabChangesFocus();
            QWidget *from = before;
            if (backwards) {
                from = box->nextInFocusChain();
                // Skips the box's own children, such as its line edit, so Shift+Tab starts from a
                // widget outside the box.
                while (from != box && (!focusable(from) || box->isAncestorOf(from)))
                    from = from->nextInFocusChain();
            }
            from->setFocus();
            QTRY_VERIFY(from->hasFocus());
            QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        } else {
            // The click lands in the middle of the box's line edit, whichever section sits there.
            QLineEdit *text = box->findChild<QLineEdit *>();
            QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
        }
        // Either way, the box itself must report focus before typing starts.
        QTRY_VERIFY(box->hasFocus());
    }

    static const QStringList &kinds()
    {
        static const QStringList k{QStringLiteral("viewer range"), QStringLiteral("birthday"), QStringLiteral("hire date"),
                                   QStringLiteral("date and time")};
        return k;
    }

private slots:
    void initTestCase() { Clock::setFixed(QDateTime(QDate(2026, 3, 31), QTime(10, 15, 20))); }
    void cleanupTestCase() { Clock::setFixed({}); }

    void typedDateIsTheDate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QDate>("date");
        struct Typed {
            const char *keys;
            QDate date;
        };
        // Today is 2026-03-31: a day the typed month lacks shows only while the month is typed, never after.
        const Typed typed[] = {
            {"2026-12-01", QDate(2026, 12, 1)}, {"1990-05-20", QDate(1990, 5, 20)}, {"2026/11/05", QDate(2026, 11, 5)},
            {"2026.11.05", QDate(2026, 11, 5)}, {"20261105", QDate(2026, 11, 5)},   {"2026-1-5", QDate(2026, 1, 5)},
            {"2026/2/28", QDate(2026, 2, 28)},  {"2024.2.29", QDate(2024, 2, 29)},  {"2026-9-30", QDate(2026, 9, 30)},
            {"2026-10-1", QDate(2026, 10, 1)},
        };
        // 4 kinds × 2 entry styles × 10 inputs give 80 rows.
        for (const QString &kind : kinds())
            for (const char *entry : {"tab", "click"})
                for (const Typed &t : typed)
                    QTest::addRow("%s, %s, %s", qPrintable(kind), entry, t.keys)
                        << kind << QString::fromLatin1(entry) << QString::fromLatin1(t.keys) << t.date;
    }
    void typedDateIsTheDate()
    {
        QFETCH(QString, kind);
        QFETCH(QString, entry);
        QFETCH(QString, keys);
        QFETCH(QDate, date);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Opened o = open(kind, t.db());
        o.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.window.get()));
        enter(o.box, entry);
        // Keys go to the focused widget, the box's line edit, as keyboard input would.
        QTest::keyClicks(QApplication::focusWidget(), keys);
        QCOMPARE(o.box->date(), date);
        // The first ten characters show the date as yyyy-MM-dd whatever separators were typed; for
        // example, "2026/11/05" shows as 2026-11-05.
        QCOMPARE(o.box->text().left(10), date.toString(u"yyyy-MM-dd"));
        if (o.box->displayFormat().contains(u"HH")) // the time stays as it was
            QCOMPARE(o.box->time(), QTime(10, 15, 20));
    }

    // A click on the day and the day typed changes the day alone; a whole date typed there is the whole date.
    void clickedPartTakesThatPart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QDate>("date");
        for (const char *kind : {"viewer range", "hire date"}) {
            // "09" in the day keeps today's year and month: 2026-03-09.
            QTest::addRow("%s, the day", kind) << QString::fromLatin1(kind) << "09" << QDate(2026, 3, 9);
            // A lone "5" also sets the day: 2026-03-05.
            QTest::addRow("%s, a short day", kind) << QString::fromLatin1(kind) << "5" << QDate(2026, 3, 5);
            QTest::addRow("%s, a whole date", kind) << QString::fromLatin1(kind) << "2026-12-01" << QDate(2026, 12, 1);
            QTest::addRow("%s, a whole date with a short month", kind) << QString::fromLatin1(kind) << "1990-5-20" << QDate(1990, 5, 20);
        }
    }
    void clickedPartTakesThatPart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, keys);
        QFETCH(QDate, date);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Opened o = open(kind, t.db());
        o.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.window.get()));
        QLineEdit *text = o.box->findChild<QLineEdit *>();
        // Clicks 12 px in from the right edge, inside the last section, which the next check
        // requires to be the day.
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() - 12, text->height() / 2));
        QTRY_VERIFY(o.box->hasFocus());
        QCOMPARE(o.box->currentSection(), QDateTimeEdit::DaySection);
        QTest::keyClicks(QApplication::focusWidget(), keys);
        QCOMPARE(o.box->date(), date);
    }

    // A box with a time takes it typed after the date; its parts end the same way.
    void typedTime_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QDateTime>("at");
        QTest::newRow("dashes and colons") << "2026-12-01 08:30:05" << QDateTime(QDate(2026, 12, 1), QTime(8, 30, 5));
        // Fourteen digits split as yyyy MM dd HH mm ss.
        QTest::newRow("digits only") << "20261201083005" << QDateTime(QDate(2026, 12, 1), QTime(8, 30, 5));
        // Separators end the one-digit parts, so 8:5:9 becomes 08:05:09.
        QTest::newRow("short parts") << "2026-1-5 8:5:9" << QDateTime(QDate(2026, 1, 5), QTime(8, 5, 9));
    }
    void typedTime()
    {
        QFETCH(QString, keys);
        QFETCH(QDateTime, at);
        test::TestDatabase t;
        Opened o = open(QStringLiteral("date and time"), t.db());
        o.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.window.get()));
        enter(o.box, QStringLiteral("click"));
        QTest::keyClicks(QApplication::focusWidget(), keys);
        QCOMPARE(o.box->dateTime(), at);
        // The text shows the full yyyy-MM-dd HH:mm:ss form.
        QCOMPARE(o.box->text(), at.toString(u"yyyy-MM-dd HH:mm:ss"));
    }

    // A date that does not exist is never taken as another one without a word: a day the month lacks becomes
    // its last day with a note at the box, a month or day no calendar has is refused and said so.
    void impossibleDateIsSaid_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("note");
        for (const QString &kind : kinds()) {
            const QByteArray k = kind.toUtf8();
            // 2026 is not a leap year, so February 30 becomes the 28th and the box says so.
            QTest::addRow("%s, 2026-02-30", k.data()) << kind << "2026-02-30"
                                                      << "2026-02-28"
                                                      << "2026年2月没有30日，已改为2月28日";
            QTest::addRow("%s, 2026-4-31", k.data()) << kind << "2026-4-31"
                                                     << "2026-04-30"
                                                     << "2026年4月没有31日，已改为4月30日";
            // "1" is taken as January and "13" is refused, leaving 2026-01 and the note about 13.
            QTest::addRow("%s, month 13", k.data()) << kind << "2026-13"
                                                    << "2026-01"
                                                    << "“13”不是有效的月份";
            // "3" becomes day 03 and "32" is refused, leaving 2026-01-03.
            QTest::addRow("%s, day 32", k.data()) << kind << "2026-01-32"
                                                  << "2026-01-03"
                                                  << "“32”不是有效的日";
        }
    }
    void impossibleDateIsSaid()
    {
        QFETCH(QString, kind);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(QString, note);
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        Opened o = open(kind, t.db());
        o.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.window.get()));
        enter(o.box, QStringLiteral("tab"));
        QTest::keyClicks(QApplication::focusWidget(), keys);
        // Only the leading part the row names is compared, since the date-and-time box shows more.
        QCOMPARE(o.box->text().left(shown.size()), shown);
        // The note is a tooltip at the box, and QTRY waits for it to appear.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), note);
        if (const QString dir = qEnvironmentVariable("HY_SCREENSHOT_DIR"); !dir.isEmpty() && keys == u"2026-02-30") {
            QTest::qWait(300); // the screen, note included, drawn before it is taken
            o.window->screen()->grabWindow(0).save(dir + QStringLiteral("/datebox-note-%1.png").arg(kind).replace(u' ', u'-'));
        }
        // Hidden so the next row does not read this row's tooltip.
        QToolTip::hideText();
    }

    // The typed birthday is the one stored: "1990-05-20" typed into 增加会员 after Tab.
    void memberAddStoresTheTypedBirthday()
    {
        test::TestDatabase t;
        test::ScriptedPrompter prompts;
        // Adds a 金卡 card kind so the card-kind combo has an entry to choose; the other required
        // boxes are filled directly.
        insertReturningId(dm().db(), "INSERT INTO hycard (kaleixing, jifen) VALUES ('金卡', 1000000)", {});
        Thy_add_frm d;
        d.SetEditMode(0);
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        child<QLineEdit>(&d, "edtcardno")->setText("A8002");
        child<QLineEdit>(&d, "edtmingcheng")->setText("李四");
        auto *kinds = child<QComboBox>(&d, "cbbcardkind");
        kinds->setCurrentIndex(kinds->findText("金卡"));
        auto *box = child<QDateTimeEdit>(&d, "ChnCalendar1");
        // The birthday box starts empty, so it is reached by Tab and typed as an operator would.
        enter(box, QStringLiteral("tab"));
        QTest::keyClicks(QApplication::focusWidget(), "1990-05-20");
        QTest::mouseClick(child<QPushButton>(&d, "sBitBtn1"), Qt::LeftButton);
        // Any message shown on saving fails the test with its text.
        QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.shown.join(u'|')));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const MemberRecord m = *memberById(dm().db(), d.resultMemberId());
        QCOMPARE(m.buyfirst.date(), QDate(1990, 5, 20));
        // Besides the typed date, the stored nlbirthday holds "1990-04-26", the lunar date the
        // form derives for that day.
        QCOMPARE(m.nlbirthday, QStringLiteral("1990-04-26"));
    }
};

QTEST_MAIN(TestDateTyping)
#include "tst_datetyping.moc"
