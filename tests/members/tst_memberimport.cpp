/*
 * Tests the member import from spreadsheets: checking the mapping, turning one sheet row into a
 * MemberForm, and importMembers writing members, opening-balance ledger rows and one log record.
 * Each test builds its own TestDatabase. init pins Clock to 2026-03-09 15:30, so rows whose card
 * date is blank or unreadable get a predictable date, and cleanup clears it again. Sheets are
 * either the committed xls/xlsx workbooks read through SheetReader or in-memory TableSheet grids
 * whose first row is a header, so row numbers in messages count data rows from 1. The failure test
 * injects a database fault to show that a failing import leaves nothing behind.
 */
#include "support/testdatabase.h"
#include "support/testdata.h"
#include "members/dbfault.h"

#include "core/clock.h"
#include "core/db.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/points.h"
#include "members/memberimport.h"
#include "platform/sheet/sheetreader.h"

#include <QtTest>

using namespace hy;

namespace {

// Builds a field list in which every importable column name is also its own caption, so mappings
// can pick raw column names such as "mingcheng" without any settings.
QVector<ImportField> rawFields()
{
    QVector<ImportField> f;
    for (const QString &n : memberImportFieldNames())
        f << ImportField{n, n};
    return f;
}

// Shorthand for a single integer query result, used below for row counts and sums.
qint64 count(Database &db, const QString &sql, const Params &p = {}) { return ScalarInteger(db, sql, p); }

// Inserts one card kind row and returns its new id. Each import test passes that id as the card
// kind, so stored members and ledger rows can be compared against it.
qint64 goldCard(Database &db) { return insertReturningId(db, QStringLiteral("INSERT INTO hycard (kaleixing) VALUES ('金卡')")); }

// Sheet columns: 姓名, 卡号, 积分, 办卡日期, 电话, 余额, 生日 (the committed workbooks' header).
ImportMapping fixtureMapping() { return ImportMapping(rawFields(), {"mingcheng", "cardno", "jifen", "bkriqi", "dianhua", "ye", "buyfirst"}); }

} // namespace

// Each slot creates its own TestDatabase, so no test sees another's members, ledger rows or
// settings.
class TestMemberImport : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function, so today is 2026-03-09 and the date fallback always comes
    // out as 2026-03-09 00:00:00.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 3, 9), QTime(15, 30))); }
    // Clears the fixed time after each test function so it does not carry over.
    void cleanup() { Clock::setFixed({}); }

    // Each row gives whether shop captions are configured, the captions chosen per sheet column in
    // order, and the expected message; an empty message means the mapping is accepted. The rows
    // also show that the name check comes before the card check.
    void mappingChecks_data()
    {
        QTest::addColumn<bool>("captions");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("message");
        // Without settings the captions are the member list's.
        QTest::newRow("no captions, nothing chosen") << false << QStringList{"", ""} << "会员姓名必须选择";
        QTest::newRow("name without card") << false << QStringList{"会员姓名", "电话"} << "会员卡号必须选择";
        // The captions here come from memberImportFields(settings), not rawFields, so a raw column
        // name is not a known caption and the name still counts as unchosen.
        QTest::newRow("raw column names are no captions") << false << QStringList{"mingcheng", "cardno"} << "会员姓名必须选择";
        // With settings written, the configured card caption satisfies the card check, so the
        // missing name is the reported problem.
        QTest::newRow("shop captions") << true << QStringList{"卡号", ""} << "会员姓名必须选择";
        // A caption chosen for two columns is refused even though both name and card are present.
        QTest::newRow("one caption twice") << true << QStringList{"会员姓名", "卡号", "卡号"} << "不能选择相同的字段";
        // Mapping the password column is accepted; rowTable shows that its cell is still not
        // copied onto the form.
        QTest::newRow("password mapped, accepted") << false << QStringList{"密码", "会员卡号", "", "会员姓名"} << "";
    }
    // Writes the name and card captions into the "hy" settings section only for the caption rows,
    // then checks the mapping message. The card kind check does not depend on the row: it refuses
    // kind 0 and accepts kind 3.
    void mappingChecks()
    {
        QFETCH(bool, captions);
        QFETCH(QStringList, chosen);
        QFETCH(QString, message);
        test::TestDatabase t;
        IniStore &settings = t.module().settings();
        if (captions) {
            settings.writeString(QStringLiteral("hy"), QStringLiteral("mingcheng"), QStringLiteral("会员姓名"));
            settings.writeString(QStringLiteral("hy"), QStringLiteral("cardno"), QStringLiteral("卡号"));
        }
        QCOMPARE(checkMemberMapping(ImportMapping(memberImportFields(settings), chosen)), message);
        QCOMPARE(checkImportCardKind(0), QStringLiteral("没有选择正确的会员卡类型，不能继续"));
        QCOMPARE(checkImportCardKind(3), QString());
    }

    // The same cell feeds both the card date and the birthday. Readable dates, including
    // slash-separated ones with one-digit parts, are normalised. An impossible day, month 13, hour
    // 24, a stray letter, plain text or an empty cell all fall back to the fixed today at midnight
    // for the card date and to no birthday.
    void rowTable_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("bkriqi");   // as stored, "yyyy-MM-dd HH:mm:ss"
        QTest::addColumn<QString>("buyfirst"); // "yyyy-MM-dd" or ""
        QTest::newRow("date cell") << "2024-01-02"
                                   << "2024-01-02 00:00:00"
                                   << "2024-01-02";
        QTest::newRow("date and time") << "2023-07-08 09:10:11"
                                       << "2023-07-08 09:10:11"
                                       << "2023-07-08";
        QTest::newRow("slashes") << "1985/3/4"
                                 << "1985-03-04 00:00:00"
                                 << "1985-03-04";
        QTest::newRow("no such day") << "2024-02-30"
                                     << "2026-03-09 00:00:00"
                                     << "";
        QTest::newRow("month 13") << "2024-13-01 08:00:00"
                                  << "2026-03-09 00:00:00"
                                  << "";
        QTest::newRow("hour 24") << "2023-07-08 24:00:00"
                                 << "2026-03-09 00:00:00"
                                 << "";
        QTest::newRow("letter in the day") << "2024-01-0x"
                                           << "2026-03-09 00:00:00"
                                           << "";
        // 2024 is a leap year, so February 29 is accepted and keeps its time in the card date,
        // unlike the fallback rows, which are at midnight.
        QTest::newRow("leap day") << "2024-02-29 23:59:59"
                                  << "2024-02-29 23:59:59"
                                  << "2024-02-29";
        QTest::newRow("not a date") << "not a date"
                                    << "2026-03-09 00:00:00"
                                    << "";
        QTest::newRow("empty") << ""
                               << "2026-03-09 00:00:00"
                               << "";
    }
    // The data row's name and card have surrounding spaces, which must be trimmed. Its points and
    // balance cells hold text, which is read as "0", and those columns' names are reported through
    // notNumbers in mapping order. The password is mapped but stays empty, and the card kind id
    // and name passed in are copied onto the form unchanged.
    void rowTable()
    {
        QFETCH(QString, cell);
        QFETCH(QString, bkriqi);
        QFETCH(QString, buyfirst);
        // The header texts do not matter because the mapping is positional: the fourth column
        // feeds bkriqi and the sixth feeds buyfirst.
        const TableSheet sheet(QVector<QStringList>{{"n", "c", "j", "b", "y", "f", "m"}, {" 张三 ", " A1 ", "abc", cell, "abc", cell, "secret"}});
        const ImportMapping mapping(rawFields(), {"mingcheng", "cardno", "jifen", "bkriqi", "ye", "buyfirst", "mm"});
        QStringList notNumbers;
        // Row 1 is the first row after the header; the last argument collects the names of numeric
        // columns whose cells were not numbers.
        const MemberForm f = memberRowForm(sheet, 1, mapping, 4, QStringLiteral("金卡"), &notNumbers);
        QCOMPARE(notNumbers, (QStringList{"jifen", "ye"}));
        QCOMPARE(f.mingcheng, QStringLiteral("张三"));
        QCOMPARE(f.cardno, QStringLiteral("A1"));
        QCOMPARE(f.jifen, QStringLiteral("0"));
        QCOMPARE(f.ye, QStringLiteral("0"));
        QCOMPARE(f.password, QString());
        QCOMPARE(f.bkriqi.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), bkriqi);
        QCOMPARE(f.buyfirst.isValid() ? f.buyfirst.toString(QStringLiteral("yyyy-MM-dd")) : QString(), buyfirst);
        QCOMPARE(f.cardKindId, 4);
        QCOMPARE(f.cardKindName, QStringLiteral("金卡"));
        // Unmapped: today and no birthday.
        const MemberForm u = memberRowForm(sheet, 1, ImportMapping(rawFields(), {"mingcheng", "cardno"}), 4, QStringLiteral("金卡"));
        // With only name and card mapped, the card date is the fixed today, there is no birthday,
        // and points default to "0"; this call passes no list for non-numbers.
        QCOMPARE(u.bkriqi.date(), QDate(2026, 3, 9));
        QVERIFY(!u.buyfirst.isValid());
        QCOMPARE(u.jifen, QStringLiteral("0"));
    }

    // Runs the same end-to-end check on both Excel formats of the committed workbook, whose
    // columns fixtureMapping maps in order.
    void committedWorkbooksEndToEnd_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << test::testDataPath(QStringLiteral("members/data/members.xls"));
        QTest::newRow("xlsx") << test::testDataPath(QStringLiteral("members/data/members.xlsx"));
    }
    // Imports the workbook under the inserted card kind, then checks every stored column of both
    // members in sheet order, the single ledger row and the log records.
    void committedWorkbooksEndToEnd()
    {
        QFETCH(QString, file);
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 kind = goldCard(db);
        const auto sheet = SheetReader::open(file);
        const ImportReport r = importMembers(db, *sheet, fixtureMapping(), kind, QStringLiteral("金卡"));
        QCOMPARE(r.imported, 2);
        // The empty row goes unmentioned; the negative balance is refused as the member add refuses it.
        QCOMPARE(r.skipped, QStringList{"第4行：储值卡余额输入超限！"});

        // Values are read by position, so the indexes below follow this select list; ordering by
        // id gives the sheet order.
        Query q(db, QStringLiteral("SELECT mingcheng, pinyin, cardno, cardkind, cardkindno, jifen, LeiJJF, bkriqi, buyfirst, ye, dianhua, "
                                   "state, sfyinchang, DaiJQ, temppid, mm, id FROM hy ORDER BY id"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("张三"));
        // The sheet has no pinyin column, so this value is filled in by the import from the name.
        QCOMPARE(q.value(1).toString(), QStringLiteral("zs"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("1001"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("金卡"));
        QCOMPARE(q.value(4).toLongLong(), kind);
        // The points cell sets both jifen and LeiJJF, so both read 10.
        QCOMPARE(Points::fromDb(q.value(5)).toDouble(), 10.0);
        QCOMPARE(Points::fromDb(q.value(6)).toDouble(), 10.0);
        QCOMPARE(Database::dateFromDb(q.value(7)), QDate(2024, 1, 2));
        QCOMPARE(Database::dateFromDb(q.value(8)), QDate(1990, 5, 6));
        QCOMPARE(Money::fromDb(q.value(9)), *Money::parse(u"100.5"));
        QCOMPARE(q.value(10).toString(), QStringLiteral("13800138000"));
        // state, sfyinchang, DaiJQ (compared in money units) and temppid all start at zero.
        QCOMPARE((QList<int>{q.value(11).toInt(), q.value(12).toInt(), int(Money::fromDb(q.value(13)).units()), q.value(14).toInt()}),
                 (QList<int>{0, 0, 0, 0}));
        QCOMPARE(q.value(15).toString(), QString());
        const qint64 first = q.value(16).toLongLong();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("李四"));
        // The second member gets no points or balance, and its card date is the fixed today.
        QCOMPARE(Points::fromDb(q.value(5)).toDouble(), 0.0);
        QCOMPARE(Database::dateFromDb(q.value(7)), QDate(2026, 3, 9));
        QCOMPARE(Database::dateFromDb(q.value(8)), QDate(1985, 3, 4));
        QCOMPARE(Money::fromDb(q.value(9)), Money());
        QVERIFY(!q.next());

        // The balance has its ledger row; a zero balance has none.
        Query l(db, QStringLiteral("SELECT hybianhao, sfmoney, czmoney, shuoming, bz, fkfangshi, riqi, hycardno, cardkindno FROM hychongmoney"));
        l.exec();
        QVERIFY(l.next());
        // The ledger row points at the first member's id, and both the paid and the credited
        // amounts equal its opening balance.
        QCOMPARE(l.value(0).toLongLong(), first);
        QCOMPARE(Money::fromDb(l.value(1)), *Money::parse(u"100.5"));
        QCOMPARE(Money::fromDb(l.value(2)), *Money::parse(u"100.5"));
        QCOMPARE((QStringList{l.value(3).toString(), l.value(4).toString(), l.value(5).toString(), l.value(7).toString()}),
                 (QStringList{"会员期初金额", "会员期初金额", "导入", "1001"}));
        QCOMPARE(Database::dateFromDb(l.value(6)), QDate(2026, 3, 9));
        QCOMPARE(l.value(8).toLongLong(), kind);
        QVERIFY(!l.next());
        // The import writes one basic-operation record carrying the imported count, not one record
        // per member.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content = '导入会员：2' AND leixing = '基本操作'")), 1);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record")), 2); // the login and the import
    }

    // Rows refused for their own content are skipped and listed by data row number, while valid
    // rows are still imported. Card numbers clash regardless of letter case, both with existing
    // members and with rows imported earlier from the same sheet.
    void refusedRowsSkippedTheRestImported()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 kind = goldCard(db);
        // This existing member holds A001, which sets up the duplicate refusals for rows 1 and 2.
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, cardkindno, ye, state) VALUES ('老会员', 'A001', :k, 0, 0)"), {{":k", kind}});
        const TableSheet sheet(QVector<QStringList>{{"姓名", "卡号", "余额"},
                                                    {"甲", "A001", "1"},            // 1: a member holds it
                                                    {"乙", "a001", ""},             // 2: the same, letter case aside
                                                    {"丙", "B7", "20"},             // 3: imported
                                                    {"丁", "b7", ""},               // 4: row 3 holds it
                                                    {"", "C9", ""},                 // 5: no name
                                                    {"戊", "", "1"},                // 6: no card
                                                    {"己", "D1", "1000000"},        // 7: balance out of range
                                                    {"", "", ""},                   // 8: empty, silent
                                                    {QString(51, u'名'), "E1", ""}, // 9: name wider than its column
                                                    {"庚", "F1", "abc"}});          // 10: imported, balance 0
        const ImportReport r = importMembers(db, sheet, ImportMapping(rawFields(), {"mingcheng", "cardno", "ye"}), kind, QStringLiteral("金卡"));
        QCOMPARE(r.imported, 2);
        // Refusals keep sheet order; row 8 is fully empty and produces no entry.
        QCOMPARE(r.skipped, (QStringList{"第1行：会员卡号\"A001\"已存在", "第2行：会员卡号\"a001\"已存在", "第4行：会员卡号\"b7\"已存在",
                                         "第5行：会员姓名为必填项", "第6行：会员卡卡号为必填项", "第7行：储值卡余额输入超限！",
                                         "第9行：会员姓名不能超过50个字符"}));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM hy")), 3);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM hy WHERE cardno IN ('B7', 'F1')")), 2);
        // Ledger and balances agree.
        QCOMPARE(count(db, QStringLiteral("SELECT SUM(ye) FROM hy")), count(db, QStringLiteral("SELECT SUM(sfmoney) FROM hychongmoney")));
        // message takes the word for the imported items and puts the success line and count before
        // the refused rows.
        const QString text = r.message(QStringLiteral("会员"));
        QVERIFY(text.startsWith(QStringLiteral("数据导入成功\n共导入2条会员。")));
        QVERIFY(text.contains(QStringLiteral("第7行：储值卡余额输入超限！")));
    }

    // Amount cells are parsed with thousands separators, and blank cells become 0 without a note.
    // Other text is imported as 0 and noted with its row and column caption. A balance with more
    // than two decimals refuses the whole row.
    void groupedAmountsReadAndOtherTextsNoted()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 kind = goldCard(db);
        const TableSheet sheet(QVector<QStringList>{{"姓名", "卡号", "积分", "余额"},
                                                    {"甲", "A1", "2,000", "1,234.50"}, // read as the numbers
                                                    {"乙", "A2", "x", "abc"},          // both noted, 0
                                                    {"丙", "A3", "", ""},              // blank: 0, no note
                                                    {"丁", "A4", "5", "1,23"},         // misplaced group: noted
                                                    {"戊", "A5", "1", "12.345"}});     // a number, but more decimals than a balance takes
        // No settings are written, so these are the default captions; the notes name columns by
        // these same captions.
        const ImportMapping mapping(memberImportFields(t.module().settings()), {"会员姓名", "会员卡号", "积分", "会员卡初始金额"});
        const ImportReport r = importMembers(db, sheet, mapping, kind, QStringLiteral("金卡"));
        QCOMPARE(r.imported, 4);
        QCOMPARE(r.skipped, QStringList{"第5行：储值卡余额输入有误，请输入最多两位小数的数字！"});
        auto balance = [&](const char *card) {
            return Money::fromUnits(ScalarInteger(db, QStringLiteral("SELECT ye FROM hy WHERE cardno = :c"), {{":c", QString::fromLatin1(card)}}));
        };
        QCOMPARE(balance("A1"), *Money::parse(u"1234.5"));
        // Points are stored scaled: 2000 points read back as 20000000, which is 10000 stored units
        // per point.
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT jifen FROM hy WHERE cardno = 'A1'")), 20000000); // 2000 points
        QCOMPARE(balance("A2"), Money());
        QCOMPARE(balance("A4"), Money());
        // The opening balance has its ledger row, as every imported balance.
        QCOMPARE(Money::fromUnits(ScalarInteger(db, QStringLiteral("SELECT sfmoney FROM hychongmoney WHERE hycardno = 'A1'"))),
                 *Money::parse(u"1234.5"));
        // The notes are a heading line followed by one line per cell, in row order and left to
        // right within a row. Row 4 notes only its misplaced group "1,23", and row 5 gets no note
        // because it was skipped.
        QCOMPARE(r.notes, (QStringList{"不是数字的单元格（按0导入）：", "第2行 积分：\"x\"", "第2行 会员卡初始金额：\"abc\"",
                                       "第4行 会员卡初始金额：\"1,23\""}));
        QVERIFY(r.message(QStringLiteral("会员")).contains(QStringLiteral("第2行 会员卡初始金额：\"abc\"")));
    }

    // A fault makes inserting the third row's member fail. importMembers must throw ImportFailure
    // naming row 3, and the first two members, their ledger rows and the import record must be
    // gone as well.
    void failureAtRowThreeLeavesNothing()
    {
        test::TestDatabase t;
        Database &db = t.db();
        const qint64 kind = goldCard(db);
        test::failOnInsertOf(db, QStringLiteral("hy"), QStringLiteral("mingcheng"), QStringLiteral("坏"));
        const TableSheet sheet(QVector<QStringList>{{"n", "c", "y"}, {"甲", "1", "5"}, {"乙", "2", "5"}, {"坏", "3", "5"}, {"丁", "4", "5"}});
        const ImportMapping mapping(rawFields(), {"mingcheng", "cardno", "ye"});
        try {
            importMembers(db, sheet, mapping, kind, QStringLiteral("金卡"));
            // Getting here means the import returned normally, which fails the test.
            QFAIL("the failing row did not stop the import");
        } catch (const ImportFailure &f) {
            QCOMPARE(f.row(), 3);
            QCOMPARE(f.message(), QStringLiteral("数据导入失败，第3行：保存到数据库失败，没有导入任何数据"));
        }
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM hy")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM hychongmoney")), 0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM record WHERE content LIKE '导入会员%'")), 0);
        // A rerun after the cause is gone imports each member once.
        test::dropFailOnInsertOf(db, QStringLiteral("hy"));
        QCOMPARE(importMembers(db, sheet, mapping, kind, QStringLiteral("金卡")).imported, 4);
        // A second identical run imports nothing, because every card number now exists; those rows
        // are skipped rather than thrown on.
        QCOMPARE(importMembers(db, sheet, mapping, kind, QStringLiteral("金卡")).imported, 0);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM hy")), 4);
    }

    // A sheet with only its header imports nothing and lists no skipped rows; card kind 1 is
    // passed even though no card kind row was inserted.
    void headerOnlySheetImportsNothing()
    {
        test::TestDatabase t;
        const TableSheet sheet(QVector<QStringList>{{"n", "c"}});
        const ImportReport r = importMembers(t.db(), sheet, ImportMapping(rawFields(), {"mingcheng", "cardno"}), 1, QStringLiteral("金卡"));
        QCOMPARE(r.imported, 0);
        QVERIFY(r.skipped.isEmpty());
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM hy")), 0);
    }
};

// Runs the test class with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestMemberImport)
#include "tst_memberimport.moc"
