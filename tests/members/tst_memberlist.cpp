/*
 * Tests the member list rules against a TestDatabase and a clock fixed at 2026-03-10 09:00 for the
 * whole class. Covered are the validity filter and card expiry, the refusals that block deleting a
 * member, the delete itself and its rollback, stopping and re-enabling a card, the order of guard
 * refusals, the phone number file, and how each list role closes when a member is picked.
 * addMember inserts members with card kind 1 and the name as card number, and listed runs the list
 * query ordered by id.
 */
#include "core/clock.h"
#include "core/helpers.h"
#include "members/memberdesk.h"
#include "members/memberguards.h"
#include "members/memberlist.h"
#include "support/testdatabase.h"
#include "dbfault.h"

#include <QFile>
#include <QtTest>

using namespace hy;
using test::countRows;

// Slots share the fixed clock set in initTestCase, while each slot creates its own database.
class TestMemberList : public QObject {
    Q_OBJECT

    static qint64 addMember(Database &db, const QString &name, const QVariant &yxriqi = {}, int state = 0)
    {
        // The card number is the name, so names must be unique within a test. A missing
        // valid-until date is stored as the database form of a null QDate.
        return insertReturningId(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, yxriqi, state, cardkindno) VALUES (:n, :c, :y, :s, 1)"),
                                 {{":n", name}, {":c", name}, {":y", yxriqi.isValid() ? db.toDb(yxriqi.toDate()) : db.toDb(QDate())}, {":s", state}});
    }

    // Runs the list query built for the filter and the fixed today, appends an id order so results
    // follow insertion order, and returns the names.
    static QStringList listed(Database &db, ValidityFilter filter)
    {
        const MemberListQuery q = memberListQuery(db, filter, Clock::today());
        Query s(db, q.sql + QStringLiteral(" ORDER BY id"), q.params);
        s.exec();
        QStringList names;
        while (s.next())
            names << s.value(QStringLiteral("mingcheng")).toString();
        return names;
    }

private slots:
    // Set once for the class rather than per test, so every test sees 2026-03-10 as today.
    void initTestCase() { Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 0))); }
    void cleanupTestCase() { Clock::setFixed({}); }

    // Places members expiring yesterday, today and tomorrow around the fixed today, one with no
    // date, one with state 2 and one with the 1899-12-30 date. The zero date reads back as no date
    // and raises no card-state refusal. cardValidUntil turns a null variant or an empty string
    // into an invalid date and otherwise returns the stored date.
    void validityFilter()
    {
        test::TestDatabase t;
        addMember(t.db(), "永久");
        addMember(t.db(), "昨天", QDate(2026, 3, 9));
        addMember(t.db(), "今天", QDate(2026, 3, 10));
        addMember(t.db(), "明天", QDate(2026, 3, 11));
        // State 2 keeps this member out of every filter, All included.
        addMember(t.db(), "临时", {}, 2);
        // The zero date of earlier versions means the card never expires.
        addMember(t.db(), "零日", QDate(1899, 12, 30));
        QCOMPARE(listed(t.db(), ValidityFilter::All), (QStringList{"永久", "昨天", "今天", "明天", "零日"}));
        // A card is still usable on its valid-until day.
        QCOMPARE(listed(t.db(), ValidityFilter::Valid), (QStringList{"永久", "今天", "明天", "零日"}));
        QCOMPARE(listed(t.db(), ValidityFilter::Expired), (QStringList{"昨天"}));
        const qint64 zero = ScalarInteger(t.db(), QStringLiteral("SELECT id FROM hy WHERE mingcheng = '零日'"));
        const MemberRecord m = *memberById(t.db(), zero);
        QVERIFY(!m.yxriqi.isValid());
        QCOMPARE(cardStateRefusal(m, true, Clock::today()), std::nullopt);
        QVERIFY(!cardValidUntil(QVariant()).isValid());
        QVERIFY(!cardValidUntil(QString()).isValid());
        QCOMPARE(cardValidUntil(t.db().toDb(QDate(2026, 3, 9))), QDate(2026, 3, 9));
    }

    // Each row inserts one related row for the member, plus the expected refusal; an empty refusal
    // means deletion is allowed. Ledger rows block deletion unless their description is the
    // opening-balance or card-refund text, and a NULL description blocks like a real top-up.
    void deleteRefusals_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("gift redemption") << "INSERT INTO dhsp (hybianhao) VALUES (:id)"
                                         << "该客户曾经兑换过赠品，不能删除";
        QTest::newRow("sale") << "INSERT INTO xs (hybianhao) VALUES (:id)"
                              << "该客户曾经购买过商品，不能删除";
        QTest::newRow("points grant") << "INSERT INTO addjf (hybianhao) VALUES (:id)"
                                      << "该客户在增加积分中有记录，不能删除";
        QTest::newRow("real top-up") << "INSERT INTO hychongmoney (hybianhao, shuoming) VALUES (:id, '充值100送10')"
                                     << "该会员对充值卡进行过充值，不能删除";
        QTest::newRow("opening balance only") << "INSERT INTO hychongmoney (hybianhao, shuoming) VALUES (:id, '会员期初金额')"
                                              << "";
        QTest::newRow("ledger row without text") << "INSERT INTO hychongmoney (hybianhao, shuoming) VALUES (:id, NULL)"
                                                 << "该会员对充值卡进行过充值，不能删除";
        QTest::newRow("refund row only") << "INSERT INTO hychongmoney (hybianhao, shuoming) VALUES (:id, '会员退卡')"
                                         << "";
        // :id + 1 is not this member, so the check only looks at rows keyed to the member being
        // deleted.
        QTest::newRow("another member's sale") << "INSERT INTO xs (hybianhao) VALUES (:id + 1)"
                                               << "";
    }
    void deleteRefusals()
    {
        QFETCH(QString, insert);
        QFETCH(QString, refusal);
        test::TestDatabase t;
        const qint64 id = addMember(t.db(), "张三");
        exec(t.db(), insert, {{":id", id}});
        QCOMPARE(memberDeleteRefusal(t.db(), id), refusal);
    }

    // Deleting removes the member and all of its ledger rows. It leaves the other member's ledger
    // row and the chongsp row, which does not block the delete either, and writes one
    // basic-operation record naming the member.
    void deleteTakesLedgerRowsOnly()
    {
        test::TestDatabase t;
        const qint64 id = addMember(t.db(), "张三");
        const qint64 other = addMember(t.db(), "李四");
        exec(t.db(), "INSERT INTO hychongmoney (hybianhao, shuoming) VALUES (:id, '会员期初金额'), (:id, '会员退卡'), (:o, '会员期初金额')",
             {{":id", id}, {":o", other}});
        // A chongsp row neither blocks the delete nor is removed by it.
        exec(t.db(), "INSERT INTO chongsp (hybianhao, shuliang) VALUES (:id, 30000)", {{":id", id}});
        QCOMPARE(memberDeleteRefusal(t.db(), id), QString());
        deleteMember(t.db(), id, "张三");
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hy WHERE id = :id", {{":id", id}}), 0);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hychongmoney WHERE hybianhao = :id", {{":id", id}}), 0);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hychongmoney WHERE hybianhao = :o", {{":o", other}}), 1);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM chongsp WHERE hybianhao = :id", {{":id", id}}), 1);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content = '删除会员卡：张三' AND leixing = '基本操作'"), 1);
        // Counters are never handed out twice, so a new member never inherits the old one's rows.
        QVERIFY(addMember(t.db(), "王五") > other);
    }

    // Injects a fault on DELETE from hy. The DbError must leave the member's ledger row in place
    // and write no log record, so the earlier steps of the delete are undone too.
    void failedDeleteRollsBack()
    {
        test::TestDatabase t;
        const qint64 id = addMember(t.db(), "张三");
        exec(t.db(), "INSERT INTO hychongmoney (hybianhao, shuoming) VALUES (:id, '会员期初金额')", {{":id", id}});
        test::failOn(t.db(), "hy", "DELETE");
        QVERIFY_THROWS_EXCEPTION(DbError, deleteMember(t.db(), id, "张三"));
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM hychongmoney"), 1);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content LIKE '删除会员卡%'"), 0);
    }

    // Stopping sets sfyinchang to 2, which the Stopped guard refuses, and enabling sets it back to
    // 0. Neither change writes a log record mentioning the card.
    void stopAndEnable()
    {
        test::TestDatabase t;
        const qint64 id = addMember(t.db(), "张三");
        setCardState(t.db(), id, CardState::Stopped);
        QCOMPARE(memberById(t.db(), id)->sfyinchang, 2);
        QCOMPARE(guardRefusal(*memberById(t.db(), id), {MemberGuard::Stopped}, Clock::today()), QStringLiteral("该会员卡暂停使用，不能进行操作"));
        setCardState(t.db(), id, CardState::Normal);
        QCOMPARE(memberById(t.db(), id)->sfyinchang, 0);
        QCOMPARE(countRows(t.db(), "SELECT COUNT(*) FROM record WHERE content LIKE '%会员卡%'"), 0);
    }

    // Guards are checked in a fixed order and the first failing one's message wins. Card kind 0
    // beats a stopped state, a stopped state beats an expired date, state 3 is refunded, and an
    // expiry equal to today passes.
    void guardOrder_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<int>("state");
        QTest::addColumn<QDate>("validUntil");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no card first") << qint64(0) << 2 << QDate(2026, 1, 1) << "无卡会员不能进行该操作";
        // State 2 together with a past date reports stopped, so the Stopped guard is checked
        // before Expired.
        QTest::newRow("stopped before expired") << qint64(1) << 2 << QDate(2026, 1, 1) << "该会员卡暂停使用，不能进行操作";
        QTest::newRow("refunded") << qint64(1) << 3 << QDate() << "该会员已退卡，不能进行操作";
        QTest::newRow("expired yesterday") << qint64(1) << 0 << QDate(2026, 3, 9) << "该会员卡已过有效期，不能进行操作";
        QTest::newRow("expires today") << qint64(1) << 0 << QDate(2026, 3, 10) << "";
    }
    void guardOrder()
    {
        QFETCH(qint64, kind);
        QFETCH(int, state);
        QFETCH(QDate, validUntil);
        QFETCH(QString, refusal);
        MemberRecord m;
        m.cardkindno = kind;
        m.sfyinchang = state;
        m.yxriqi = validUntil;
        QCOMPARE(guardRefusal(m, {MemberGuard::NoCard, MemberGuard::Stopped, MemberGuard::Refunded, MemberGuard::Expired}, Clock::today()), refusal);
    }

    // writePhoneFile writes txt/note.txt under the given folder, one number per line with CRLF
    // endings. Writing an empty list still returns a non-empty path and leaves the file at zero
    // bytes.
    void phoneFile()
    {
        QTemporaryDir dir;
        const QString path = writePhoneFile(dir.path(), {"13800000001", "13900000002"});
        QCOMPARE(path, dir.filePath("txt/note.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("13800000001\r\n13900000002\r\n"));
        f.close();
        QVERIFY(!writePhoneFile(dir.path(), {}).isEmpty());
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    // Columns are the list role, whether the list is empty, the open ticket id (0 for none),
    // whether a front desk exists, the expected close action and whether a busy message is shown.
    // In these rows an empty list always rejects. An open ticket with a desk stops the desk picker
    // and the page and shows the busy message, while the points picker still accepts but also
    // shows it.
    void picking_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<qint64>("ticket");
        QTest::addColumn<bool>("frontDesk");
        QTest::addColumn<int>("close");
        QTest::addColumn<bool>("busy");
        using C = PickDecision::Close;
        const int page = int(MemberListRole::Page), window = int(MemberListRole::SettingsWindow);
        const int desk = int(MemberListRole::FrontDeskPicker), points = int(MemberListRole::PointsViewerPicker);
        QTest::newRow("desk picker, ticket open") << desk << false << qint64(7) << true << int(C::None) << true;
        QTest::newRow("desk picker, empty") << desk << true << qint64(0) << true << int(C::Reject) << false;
        QTest::newRow("desk picker, free member") << desk << false << qint64(0) << true << int(C::Accept) << false;
        QTest::newRow("points picker keeps its pick") << points << false << qint64(7) << true << int(C::Accept) << true;
        QTest::newRow("points picker, empty") << points << true << qint64(0) << true << int(C::Reject) << false;
        QTest::newRow("points picker, no desk") << points << false << qint64(7) << false << int(C::Accept) << false;
        QTest::newRow("page, ticket open") << page << false << qint64(7) << true << int(C::None) << true;
        QTest::newRow("settings window closes") << window << false << qint64(0) << true << int(C::Accept) << false;
        QTest::newRow("no desk, nothing") << window << false << qint64(7) << false << int(C::None) << false;
    }
    // The data rows store the role and close action as int, so they are cast back to the enums
    // here.
    void picking()
    {
        QFETCH(int, role);
        QFETCH(bool, empty);
        QFETCH(qint64, ticket);
        QFETCH(bool, frontDesk);
        QFETCH(int, close);
        QFETCH(bool, busy);
        const PickDecision d = pickDecision(MemberListRole(role), empty, ticket, frontDesk);
        QCOMPARE(int(d.close), close);
        QCOMPARE(d.busyMessage, busy);
    }
};

// Entry point for the list tests, using a core application with no GUI.
QTEST_GUILESS_MAIN(TestMemberList)
#include "tst_memberlist.moc"
