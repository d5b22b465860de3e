/*
 * Tests the member desk's lookup of members by typed text or card read, and the database
 * structures that serve it, on a fresh test::TestDatabase per test. memberLookupQuery builds the
 * SQL and parameters that findMembers and the list model run. Most tests compare those results
 * with a hand-built contains query over name, card, pinyin and phone, which leaves out rows with
 * state 2 or sfyinchang 3. Others read query plans to check which index a lookup seeks, before and
 * after ANALYZE. They also count rows in hy_pieces and hy_tails after inserts, updates and deletes
 * to check the trigger-maintained tables. The last tests cover the order of card-state refusals,
 * finding a member from a card written through simulated readers, and a spending total.
 */
#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/listmodel.h"
#include "members/cardissue.h"
#include "members/memberdesk.h"
#include "platform/cardreader/simulatedreader.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace hy;

// Rows go straight into the hy table with SQL, so the trigger-maintained text tables are filled
// the same way any other insert would fill them.
class TestMemberDesk : public QObject {
    Q_OBJECT

    static void addMember(Database &db, const QString &name, const QString &card, const QString &pinyin, const QString &phone, int state = 0,
                          int sfyinchang = 0)
    {
        // state 2 or sfyinchang 3 keeps a member out of every lookup (see the byHand condition).
        // sfyinchang 2 still lets the member be found.
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, state, sfyinchang) VALUES (:n, :c, :p, :d, :s, :y)"),
             {{":n", name}, {":c", card}, {":p", pinyin}, {":d", phone}, {":s", state}, {":y", sfyinchang}});
    }

private slots:
    // The typed text matches when contained in the name, card number, pinyin or phone, with
    // letters in either case. Names come back in insertion order.
    void lookupByEachKey_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("card number") << "8001" << QStringList{"张三"};
        QTest::newRow("name part") << "张" << QStringList{"张三", "张丽"};
        QTest::newRow("pinyin") << "zl" << QStringList{"张丽"};
        QTest::newRow("pinyin other case") << "ZS" << QStringList{"张三"};
        QTest::newRow("phone") << "1390" << QStringList{"张丽"};
        QTest::newRow("none") << "无此人" << QStringList{};
        // "临时" only appears in the state-2 member, so nothing is found.
        QTest::newRow("temporary customer never") << "临时" << QStringList{};
        QTest::newRow("refunded card never") << "退卡" << QStringList{};
        QTest::newRow("stopped card is found") << "暂停" << QStringList{"暂停者"};
        // Empty text matches every member except the state-2 and sfyinchang-3 ones.
        QTest::newRow("empty finds members only") << "" << QStringList{"张三", "张丽", "暂停者"};
        // The percent sign is matched as itself, not as a wildcard, so no member holds it.
        QTest::newRow("wildcard literal") << "%" << QStringList{};
    }
    void lookupByEachKey()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        test::TestDatabase t;
        addMember(t.db(), "张三", "8001", "zs", "13800000000");
        addMember(t.db(), "张丽", "8002", "zl", "13900000000");
        // The temporary customer (state 2) and the refunded member (sfyinchang 3) both contain
        // texts typed above, and must still not be returned.
        addMember(t.db(), "临时客户12", "", "lskh", "", 2);
        addMember(t.db(), "退卡者", "8003", "tkz", "", 0, 3);
        addMember(t.db(), "暂停者", "8004", "ztz", "", 0, 2);
        QStringList names;
        for (const MemberRecord &m : findMembers(t.db(), typed))
            names << m.mingcheng;
        QCOMPARE(names, found);
    }

    // The trigram and piece paths find exactly the members the plain contains query finds, in the same order,
    // while the triggers keep the indexes in step with adds, edits and deletes.
    void indexedLookupMatchesContains_data()
    {
        // indexed reports whether memberLookupQuery took an index path. Only the empty text falls
        // back to the plain query.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("indexed");
        QTest::newRow("whole card") << "8000123456" << true;
        QTest::newRow("card prefix") << "800012" << true;
        QTest::newRow("card, other case") << "vip-ab" << true;
        QTest::newRow("phone") << "13912345678" << true;
        // Tails keep ten characters: both phones begin with 1391234567, the contains check tells them apart.
        QTest::newRow("phone sharing its first ten") << "13912345670" << true;
        // Twelve digits is longer than every phone in the fixture, which has eleven, so the
        // expected result is empty.
        QTest::newRow("longer than any text") << "139123456789" << true;
        QTest::newRow("phone part") << "2345" << true;
        QTest::newRow("pinyin") << "zsf" << true;
        QTest::newRow("pinyin, upper case") << "ZSF" << true;
        QTest::newRow("name") << "张三丰" << true;
        QTest::newRow("name, two characters") << "三丰" << true;
        QTest::newRow("two letters, other case") << "ZS" << true;
        QTest::newRow("two digits of a phone") << "70" << true;
        QTest::newRow("two characters, percent") << "0%" << true;
        QTest::newRow("two characters, no member") << "丰z" << true;
        QTest::newRow("one character of a name") << "丰" << true;
        QTest::newRow("one letter, other case") << "A" << true;
        QTest::newRow("edited name, two characters") << "四光" << true;
        QTest::newRow("name before the edit, two characters") << "五六" << true;
        QTest::newRow("deleted member, two characters") << "七八" << true;
        // Each of these characters is two UTF-16 units in a QString, so the text's length in units
        // differs from its length in characters.
        QTest::newRow("outside the basic plane, two characters") << "𠀁𠀂" << true;
        QTest::newRow("outside the basic plane, one character") << "𠀂" << true;
        // With _ and % treated as wildcards, "a_" or "a_b" would also match the member "axb".
        // These rows show they are taken literally.
        QTest::newRow("two characters, underscore") << "a_" << true;
        QTest::newRow("two characters, quote") << "'n" << true;
        QTest::newRow("three characters, percent") << "0%折" << true;
        QTest::newRow("three letters of a card, other case") << "VIP" << true;
        QTest::newRow("three characters of a phone") << "234" << true;
        QTest::newRow("three characters across the dash") << "p-a" << true;
        QTest::newRow("edited name") << "李四光" << true;
        QTest::newRow("name before the edit") << "王五六" << true;
        QTest::newRow("deleted member") << "赵七八" << true;
        QTest::newRow("outside the basic plane") << "𠀀𠀁𠀂" << true;
        QTest::newRow("percent") << "%" << true;
        QTest::newRow("percent in text") << "50%折" << true;
        QTest::newRow("underscore") << "_" << true;
        QTest::newRow("underscore in text") << "a_b" << true;
        QTest::newRow("quote") << "o'n" << true;
        QTest::newRow("double quote") << "\"引号\"" << true;
        QTest::newRow("one digit") << "1" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("across two columns") << "丰zs" << true;
    }
    void indexedLookupMatchesContains()
    {
        QFETCH(QString, typed);
        QFETCH(bool, indexed);
        test::TestDatabase t;
        Database &db = t.db();
        // All the adds run in one transaction, so the insert triggers also fire inside one.
        runInTransaction(db, [&] {
            addMember(db, "张三丰", "8000123456", "zsf", "13912345678");
            addMember(db, "张三", "8000123457", "zs", "13912345670");
            addMember(db, "王五六", "VIP-AB1", "wwl", "02112345");
            addMember(db, "赵七八", "VIP-ab2", "zqb", "");
            // "50%折扣" and the cards "A_B1" and "a_b" hold the characters that LIKE treats
            // specially, next to "axb", which only an unescaped underscore would match.
            addMember(db, "50%折扣", "A_B1", "zk", "1");
            addMember(db, "axb", "a_b", "axb", "1");
            addMember(db, "O'Neil", "K1", "on", "");
            addMember(db, "\"引号\"客户", "K2", "yhkh", "");
            addMember(db, "𠀀𠀁𠀂先生", "K3", "xs", "");
            // The excluded temporary customer's phone 123456 contains "1", "234" and "2345", so
            // those rows also check the exclusion on the indexed path.
            addMember(db, "临时客户", "", "lskh", "123456", 2);
            addMember(db, "退卡者三丰", "8000123458", "tkz", "", 0, 3);
            // Twenty more members, with cards 90000–90019 and phones 13800000000–13800000019.
            for (int i = 0; i < 20; ++i)
                addMember(db, QStringLiteral("会员%1").arg(i), QStringLiteral("9%1").arg(i, 4, 10, QChar(u'0')), QStringLiteral("hy"),
                          QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0')));
        });
        // The edit and delete come after the adds, so the update and delete triggers must move the
        // text tables on. "王五六" and "赵七八" must then find nobody.
        exec(db, QStringLiteral("UPDATE hy SET mingcheng = '李四光' WHERE mingcheng = '王五六'"));
        exec(db, QStringLiteral("DELETE FROM hy WHERE mingcheng = '赵七八'"));

        const MemberLookupQuery lookup = memberLookupQuery(db, typed);
        QCOMPARE(lookup.indexed, indexed);
        // Appends ORDER BY id, so both the generated and the hand-built query are compared in id
        // order.
        auto ids = [&](const QString &sql, const Params &params) {
            QList<qlonglong> out;
            Query q(db, sql + QStringLiteral(" ORDER BY id"), params);
            q.exec();
            while (q.next())
                out << q.value(0).toLongLong();
            return out;
        };
        const QString p = QStringLiteral(":p");
        // The reference query: a contains check on each of the four columns, with the same
        // exclusions the lookup applies.
        const QString byHand = QStringLiteral("SELECT id FROM hy WHERE (") + db.containsCondition(QStringLiteral("mingcheng"), p)
                               + QStringLiteral(" OR ") + db.containsCondition(QStringLiteral("cardno"), p) + QStringLiteral(" OR ")
                               + db.containsCondition(QStringLiteral("pinyin"), p) + QStringLiteral(" OR ")
                               + db.containsCondition(QStringLiteral("dianhua"), p)
                               + QStringLiteral(") AND state <> 2 AND COALESCE(sfyinchang, 0) <> 3");
        // containsPattern turns the typed text into the value containsCondition's placeholder
        // expects.
        const QList<qlonglong> expected = ids(byHand, {{p, Database::containsPattern(typed)}});
        QCOMPARE(ids(lookup.sql, lookup.params), expected);
        QList<qlonglong> found;
        for (const MemberRecord &m : findMembers(db, typed))
            found << m.id;
        // findMembers must return the same ids in id order.
        QCOMPARE(found, expected);
        // "13912345670" shares its first ten digits with 张三丰's phone 13912345678, so only the full
        // contains check leaves 张三 as the single hit.
        if (typed == u"李四光" || typed == u"8000123456" || typed == u"13912345670")
            QCOMPARE(expected.size(), 1);
        if (typed == u"139123456789")
            QVERIFY(expected.isEmpty());
        if (typed == u"王五六" || typed == u"赵七八")
            QVERIFY(expected.isEmpty());
    }

    // The card-number checks, a long lookup text and a short one seek their indexes on both engines (PostgreSQL is
    // told to avoid plain scans: on a few rows it would read the table whatever the indexes).
    void lookupsSeekTheirIndexes()
    {
        test::TestDatabase t;
        Database &db = t.db();
        addMember(db, "张三丰", "8000123456", "zsf", "13912345678");
        // With sequential scans disabled, a plan on a one-row table shows whether an index can
        // serve the query at all.
        if (db.backend() == Backend::Postgres)
            exec(db, QStringLiteral("SET enable_seqscan = off"));
        const QString card = QStringLiteral("SELECT 1 FROM hy WHERE ") + cardNumberCondition(db, QStringLiteral("8000123456"))
                             + QStringLiteral(" AND id <> :id LIMIT 1");
        // The card condition reads its number from :c. :id 0 excludes no member.
        const QString plan = db.queryPlan(card, {{":c", QStringLiteral("8000123456")}, {":id", 0}});
        QVERIFY2(plan.contains(u"ux_hy_cardno"), qPrintable(plan));
        // Seven characters is a long text, served from hy_tails.
        const MemberLookupQuery lookup = memberLookupQuery(db, QStringLiteral("0001234"));
        const QString lookupPlan = db.queryPlan(lookup.sql, lookup.params);
        QVERIFY2(lookupPlan.contains(u"hy_tails"), qPrintable(lookupPlan));
        // Three characters go to the FTS trigram table on SQLite and to hy_pieces on PostgreSQL.
        // Two characters go to hy_pieces on both.
        const MemberLookupQuery three = memberLookupQuery(db, QStringLiteral("丰zs"));
        const QString threePlan = db.queryPlan(three.sql, three.params);
        QVERIFY2(threePlan.contains(db.backend() == Backend::Sqlite ? u"hy_fts" : u"hy_pieces"), qPrintable(threePlan));
        const MemberLookupQuery pair = memberLookupQuery(db, QStringLiteral("三丰"));
        const QString pairPlan = db.queryPlan(pair.sql, pair.params);
        QVERIFY2(pairPlan.contains(u"hy_pieces"), qPrintable(pairPlan));
        if (db.backend() == Backend::Postgres)
            exec(db, QStringLiteral("RESET enable_seqscan"));
    }

    // Every lookup of one member by card number (the uniqueness check, a card read without its padding zeros)
    // seeks an index on both engines among thousands of members, before the table has statistics and after,
    // without steering the planner; and finds the member whatever the letter case.
    void cardLookupsSeekAnIndex()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // 6000 members with cards K800001 to K806000, built by a recursive CTE. The target K801234
        // is i = 1234.
        exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                                "INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, state, sfyinchang) "
                                "SELECT '会员' || i, 'K' || CAST(800000 + i AS varchar(50)), 'hy', '', 0, 0 FROM n"));
        // A member with an empty card number, so the lookups must not depend on every row having a
        // card.
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, state, sfyinchang) VALUES ('无卡', '', 'wk', '', 0, 0)"));
        // "( |$)" keeps plan lines such as "SCAN hy_pieces" from counting as a scan of hy.
        // MultilineOption makes $ match at the end of each plan line.
        const QRegularExpression scan(db.backend() == Backend::Sqlite ? QStringLiteral("\\bSCAN hy( |$)") : QStringLiteral("Seq Scan on hy( |$)"),
                                      QRegularExpression::MultilineOption);
        // SQLite may seek the list's card-number order index instead of the unique one: a seek all the same.
        auto seeks = [&](const QString &plan, const char *index) {
            const QString name = QString::fromLatin1(index);
            if (db.backend() == Backend::Postgres)
                return plan.contains(name);
            // On SQLite, the unique check counts as a seek whether it uses ux_hy_cardno or
            // ix_hy_order_cardno.
            const QString names = name == u"ux_hy_cardno" ? QStringLiteral("(ux_hy_cardno|ix_hy_order_cardno)") : name;
            return QRegularExpression(QStringLiteral("SEARCH hy USING (COVERING )?INDEX ") + names + QStringLiteral(" \\(")).match(plan).hasMatch();
        };
        MemberSearchScope read;
        read.cardRead = true;
        // A card read with padding zeros and a lower-case letter must still find K801234 through
        // the digits index.
        const MemberLookupQuery byRead = memberLookupQuery(db, QStringLiteral("00k801234"), read);
        const struct {
            const char *name;
            QString sql;
            Params params;
            const char *index;
        } lookups[] = {
            {"card number taken",
             QStringLiteral("SELECT id FROM hy WHERE ") + cardNumberCondition(db, QStringLiteral("k801234"))
                 + QStringLiteral(" AND id <> :id LIMIT 1"),
             {{":c", QStringLiteral("k801234")}, {":id", 0}},
             "ux_hy_cardno"},
            {"card read", byRead.sql, byRead.params, "ix_hy_cardno_digits"},
        };
        // The first pass runs before hy has statistics, the second after ANALYZE.
        for (const bool analysed : {false, true}) {
            if (analysed)
                exec(db, QStringLiteral("ANALYZE hy"));
            for (const auto &l : lookups) {
                const QString plan = db.queryPlan(l.sql, l.params);
                QVERIFY2(seeks(plan, l.index) && !scan.match(plan).hasMatch(), qPrintable(QString::fromLatin1(l.name) + u'\n' + plan));
                Query q(db, l.sql, l.params);
                q.exec();
                // Each lookup must return exactly one row, and that row's card must be K801234 in
                // its stored case.
                QVERIFY2(q.next(), l.name);
                const qlonglong id = q.value(0).toLongLong();
                QVERIFY2(!q.next(), l.name);
                Query card(db, QStringLiteral("SELECT cardno FROM hy WHERE id = :id"), {{":id", id}});
                card.exec();
                QVERIFY(card.next());
                QCOMPARE(card.value(0).toString(), QStringLiteral("K801234"));
            }
        }
    }

    // After many members are added at once (an import), without a vacuum since and without steering the
    // planner, a lookup of four characters or more seeks the tail table (on SQLite only when its tails are few:
    // a common one walks the trigram index), one of one or two characters the piece table, and one of three the
    // piece table on PostgreSQL and the trigram index on SQLite; a text held by more members than a screen shows
    // walks the pieces in id order, so its first screen needs no sort (PostgreSQL may sort the few holders of a
    // rare one, and sorts the ids of a tail's holders before it reads their members). So before the piece and
    // tail tables have statistics and after. Whatever the plan, the members found are those the plain contains
    // condition finds, in id order. One fixture for every text: adding the members is the slow part.
    void lookupSeeksAfterManyAdds()
    {
        test::TestDatabase t;
        Database &db = t.db();
        // 8000 members: names 会员i, cards 80000000 + i, phones 13800000000 + i, and pinyin "hy"
        // except for i = 4000, which has "hyx".
        exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000) "
                                "INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, state, sfyinchang) "
                                "SELECT '会员' || i, CAST(80000000 + i AS varchar(50)), CASE WHEN i = 4000 THEN 'hyx' ELSE 'hy' END, "
                                "CAST(13800000000 + i AS varchar(50)), 0, 0 FROM n"));
        // Only hy gets statistics here. hy_pieces and hy_tails get theirs in the second pass of
        // the loop below.
        exec(db, QStringLiteral("ANALYZE hy"));
        // ThreeCharacters: the piece table on PostgreSQL, the trigram index on SQLite; CommonTail: the tail
        // table on PostgreSQL, the trigram index on SQLite.
        enum Plan { Tail, CommonTail, Piece, ThreeCharacters };
        // hits is the count the plain contains query finds. For example, "员9" is held by 会员9,
        // 会员90–99 and 会员900–999: 1 + 10 + 100 = 111.
        const struct {
            const char *typed;
            int hits;
            Plan plan;
        } cases[] = {{"80001234", 1, Tail},
                     {"0001234", 1, Tail},
                     {"13800004321", 1, Tail},
                     {"会员7654", 1, Tail},
                     {"hyx", 1, ThreeCharacters},
                     {"会员765", 11, Tail},
                     {"YX", 1, Piece},
                     {"x", 1, Piece},
                     {"员9", 111, Piece},
                     {"会", 8000, Piece},
                     {"8", 8000, Piece},
                     {"hy", 8000, Piece},
                     {"800", 8000, ThreeCharacters},
                     {"HYX", 1, ThreeCharacters},
                     {"员76", 111, ThreeCharacters},
                     {"员765", 11, Tail},
                     {"8000", 8000, CommonTail},
                     {"00012", 111, Tail},
                     {"0000", 8000, CommonTail}};
        const QString p = QStringLiteral(":p");
        QStringList contains;
        for (const char *column : {"mingcheng", "cardno", "pinyin", "dianhua"})
            contains << db.containsCondition(QString::fromLatin1(column), p);
        // The reference query: plain contains checks, the usual exclusions, in id order.
        const QString plain = QStringLiteral("SELECT id FROM hy WHERE (") + contains.join(QStringLiteral(" OR "))
                              + QStringLiteral(") AND state <> 2 AND COALESCE(sfyinchang, 0) <> 3 ORDER BY id");
        for (const bool analysed : {false, true}) {
            if (analysed) {
                exec(db, QStringLiteral("ANALYZE hy_pieces"));
                exec(db, QStringLiteral("ANALYZE hy_tails"));
            }
            for (const auto &c : cases) {
                const QString typed = QString::fromUtf8(c.typed);
                const MemberLookupQuery lookup = memberLookupQuery(db, typed);
                // The plan is read for the first screen's shape, the lookup SQL with ORDER BY id
                // and a LIMIT.
                const QString plan = db.queryPlan(lookup.sql + QStringLiteral(" ORDER BY id LIMIT 256"), lookup.params);
                // "Seq Scan" only appears in PostgreSQL plans, so this check only bites there.
                QVERIFY2(!plan.contains(u"Seq Scan"), qPrintable(typed + u'\n' + plan));
                QVERIFY2(lookup.indexed, c.typed);
                const bool sqlite = db.backend() == Backend::Sqlite;
                // Picks the expected structure from the case's Plan and the engine: hy_pieces,
                // hy_tails, or otherwise SQLite's FTS table hy_fts.
                const bool byPieces = c.plan == Piece || (c.plan == ThreeCharacters && !sqlite);
                const bool byTails = c.plan == Tail || (c.plan == CommonTail && !sqlite);
                const QString index = byPieces ? QStringLiteral("hy_pieces") : byTails ? QStringLiteral("hy_tails") : QStringLiteral("hy_fts");
                QVERIFY2(plan.contains(index), qPrintable(typed + u'\n' + plan));
                // SQLite must never sort. PostgreSQL must not sort when walking the pieces for a
                // text with more holders than a page.
                if (sqlite || (byPieces && c.hits > SqlListModel::kDefaultPageSize))
                    QVERIFY2(!plan.contains(sqlite ? u"TEMP B-TREE" : u"Sort"), qPrintable(typed + u'\n' + plan));
                // SQLite walks the trigram table's hits in id order too, rather than gathering them all first.
                if (sqlite && !byPieces && !byTails)
                    QVERIFY2(!plan.contains(u"LIST SUBQUERY"), qPrintable(typed + u'\n' + plan));
                QList<qlonglong> expected;
                Query q(db, plain, {{p, Database::containsPattern(typed)}});
                q.exec();
                while (q.next())
                    expected << q.value(0).toLongLong();
                // Checks the fixture itself, so a wrong hits figure fails here rather than in the
                // plan checks.
                QCOMPARE(expected.size(), c.hits);
                QList<qlonglong> found;
                for (const MemberRecord &m : findMembers(db, typed))
                    found << m.id;
                QCOMPARE(found, expected);
                // The list's first screen, as the desk pages it.
                SqlListModel model(db);
                // The model gets the lookup's SQL and parameters, a header label for cardno, and
                // id as its order column. Its rows should be the first page of the expected ids.
                model.setQuery(lookup.sql, lookup.params, {{QStringLiteral("cardno"), QStringLiteral("会员卡号")}}, QStringLiteral("id"));
                QList<qlonglong> screen;
                for (int r = 0; r < model.rowCount(); ++r)
                    screen << model.value(r, QStringLiteral("id")).toLongLong();
                QCOMPARE(screen, expected.mid(0, SqlListModel::kDefaultPageSize));
            }
        }
    }

    // The piece and tail tables hold each member's pieces and tails and no others, whatever the statement
    // changed: one member or several at once, a searched column or another one. Counted straight in the
    // tables (the lookup's contains check would hide a row left behind).
    void textTablesFollowTheMembers_data()
    {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("holders");
        const QString pieces = QStringLiteral("hy_pieces");
        const QString tails = QStringLiteral("hy_tails");
        const QString renamed = QStringLiteral("UPDATE hy SET mingcheng = '张三峰' WHERE cardno = '8001'");
        const QString phoneEdited = QStringLiteral("UPDATE hy SET dianhua = '15566667777' WHERE cardno = '8001'");
        // A two-row insert in one statement, so the insert trigger must handle several new rows at
        // once.
        const QString addedAtOnce = QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, dianhua) VALUES ('钱丰', 'Q1', 'qf', '13800000000'), "
                                                   "('孙丰年', 'Q2', 'sfn', '')");
        // Both fixture members are named 张三丰, so "丰" has two holders before any change.
        QTest::newRow("as added") << QStringList{} << pieces << "丰" << 2;
        // Member 1's pinyin is stored as "ZS" and member 2's is "zsf". Pieces are kept in lower
        // case, so "zs" counts both.
        QTest::newRow("letters lower case") << QStringList{} << pieces << "zs" << 2;
        QTest::newRow("several added at once") << QStringList{addedAtOnce} << pieces << "丰" << 4;
        // "8" appears in member 1's card and phone, but the member is counted once.
        QTest::newRow("a piece twice in one member counts once") << QStringList{} << pieces << "8" << 2;
        QTest::newRow("renamed: the new piece") << QStringList{renamed} << pieces << "峰" << 1;
        // After the rename only member 2 still holds "三丰".
        QTest::newRow("renamed: the old piece gone") << QStringList{renamed} << pieces << "三丰" << 1;
        QTest::newRow("phone edited") << QStringList{phoneEdited} << pieces << "66" << 1;
        // A NULL phone drops that phone's pieces. No other field of either member holds "39".
        QTest::newRow("phone cleared") << QStringList{"UPDATE hy SET dianhua = NULL WHERE cardno = '8002'"} << pieces << "39" << 0;
        // An update that touches no searched column must leave the text tables as they were.
        QTest::newRow("another column changed") << QStringList{"UPDATE hy SET ye = 10000, jifen = 20000"} << pieces << "丰" << 2;
        QTest::newRow("one deleted") << QStringList{"DELETE FROM hy WHERE cardno = '8001'"} << pieces << "丰" << 1;
        QTest::newRow("all deleted at once") << QStringList{"DELETE FROM hy"} << pieces << "z" << 0;
        // The phones 13800000000 and 13900000000: tails from each position, of four to ten characters.
        QTest::newRow("tail: a whole card of four") << QStringList{} << tails << "8001" << 1;
        // Tails are four to ten characters long, so three characters have no tail rows.
        QTest::newRow("tail: none under four") << QStringList{} << tails << "800" << 0;
        // From position 0 of 13800000000, the longest tail kept is its first ten characters,
        // "1380000000". The whole eleven-digit phone is never a tail.
        QTest::newRow("tail: kept to ten characters") << QStringList{} << tails << "1380000000" << 1;
        QTest::newRow("tail: no longer one") << QStringList{} << tails << "13800000000" << 0;
        // "0000000" occurs in both phones, 13800000000 and 13900000000.
        QTest::newRow("tail: held by both") << QStringList{} << tails << "0000000" << 2;
        QTest::newRow("tail: several added at once") << QStringList{addedAtOnce} << tails << "1380000000" << 2;
        QTest::newRow("tail: phone edited, the new tail") << QStringList{phoneEdited} << tails << "6667777" << 1;
        QTest::newRow("tail: phone edited, the old gone") << QStringList{phoneEdited} << tails << "1380000000" << 0;
        // Tails are stored in lower case too.
        QTest::newRow("tail: letters lower case") << QStringList{"UPDATE hy SET cardno = 'VIP-AB' WHERE cardno = '8001'"} << tails << "vip-ab" << 1;
        QTest::newRow("tail: another column changed") << QStringList{"UPDATE hy SET ye = 10000, jifen = 20000"} << tails << "0000000" << 2;
        QTest::newRow("tail: one deleted") << QStringList{"DELETE FROM hy WHERE cardno = '8001'"} << tails << "0000000" << 1;
        QTest::newRow("tail: all deleted at once") << QStringList{"DELETE FROM hy"} << tails << "0000" << 0;
    }
    void textTablesFollowTheMembers()
    {
        QFETCH(QStringList, change);
        QFETCH(QString, table);
        QFETCH(QString, text);
        QFETCH(int, holders);
        test::TestDatabase t;
        Database &db = t.db();
        addMember(db, "张三丰", "8001", "ZS", "13800000000");
        addMember(db, "张三丰", "8002", "zsf", "13900000000");
        for (const QString &sql : change)
            exec(db, sql);
        // hy_tails names its text column tail, and hy_pieces names it piece.
        const QString column = table == u"hy_tails" ? QStringLiteral("tail") : QStringLiteral("piece");
        // Counts the rows straight in the table, since a lookup's contains check would hide a
        // stale row.
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :t").arg(table, column), {{":t", text}}), qint64(holders));
        // Every row names a member that holds it.
        QCOMPARE(ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE member NOT IN (SELECT id FROM hy)").arg(table)), qint64(0));
    }

    void refusalOrder_data()
    {
        QTest::addColumn<qlonglong>("cardkind");
        QTest::addColumn<int>("sfyinchang");
        QTest::addColumn<QDate>("validUntil");
        QTest::addColumn<bool>("requireCard");
        QTest::addColumn<QString>("refusal");
        // Each row is judged as of this fixed day.
        const QDate today(2026, 12, 16);
        // cardkindno 0 means a member without a card. That is refused only when a card is
        // required, whatever sfyinchang holds.
        QTest::newRow("no card, card needed") << 0LL << 2 << QDate() << true << "无卡会员不能进行该操作";
        QTest::newRow("no card, sale allowed") << 0LL << 0 << QDate() << false << "";
        // The member is both stopped and expired, and the stop is the refusal reported.
        QTest::newRow("stopped before refunded") << 1LL << 2 << today.addDays(-1) << true << "该会员卡暂停使用，不能进行操作";
        QTest::newRow("refunded") << 1LL << 3 << QDate() << true << "该会员已退卡，不能进行操作";
        QTest::newRow("expired yesterday") << 1LL << 0 << today.addDays(-1) << true << "该会员卡已过有效期，不能进行操作";
        // Validity runs through its last day. A null date never expires.
        QTest::newRow("expires today") << 1LL << 0 << today << true << "";
        QTest::newRow("never expires") << 1LL << 0 << QDate() << true << "";
    }
    void refusalOrder()
    {
        QFETCH(qlonglong, cardkind);
        QFETCH(int, sfyinchang);
        QFETCH(QDate, validUntil);
        QFETCH(bool, requireCard);
        QFETCH(QString, refusal);
        MemberRecord m;
        m.cardkindno = cardkind;
        m.sfyinchang = sfyinchang;
        m.yxriqi = validUntil;
        // An empty optional means allowed, shown here as an empty string.
        QCOMPARE(cardStateRefusal(m, requireCard, QDate(2026, 12, 16)).value_or(QString()), refusal);
    }

    // A card the issue windows wrote finds its member by the read every card screen makes, whichever kind of
    // card holds the number (the two pad it to different widths).
    void issuedCardFindsItsMember_data()
    {
        QTest::addColumn<bool>("mifare");
        QTest::addColumn<QString>("number");
        QTest::newRow("SLE4442") << false << "100001";
        QTest::newRow("Mifare 1") << true << "100001";
        // A number with its own leading zero must survive the read's zero-stripping.
        QTest::newRow("SLE4442, own leading zero") << false << "0A7";
        QTest::newRow("Mifare 1, letters") << true << "VIP9";
    }
    void issuedCardFindsItsMember()
    {
        QFETCH(bool, mifare);
        QFETCH(QString, number);
        test::TestDatabase t;
        addMember(t.db(), "持卡人", number, "ckr", "");
        addMember(t.db(), "别人", "200001", "br", "");
        // This member's card contains the issued number, so a contains match would return two
        // names. The read must match exactly.
        addMember(t.db(), "号码包含它的人", "1" + number, "bh", "");
        QTemporaryDir sim;
        // The simulated readers work under this temporary directory, which needs a com1
        // subdirectory.
        QVERIFY(QDir(sim.path()).mkpath(QStringLiteral("com1")));
        // Both simulated readers share the secrets of a blank card, taken from the default IC
        // password and the Mifare factory key.
        const CardImage::BlankSecrets blank{defaultIcPassword(), QByteArray::fromHex(m1FactoryKey().toLatin1())};
        SimulatedSle4442 sle(sim.path());
        SimulatedMifare rf(sim.path());
        sle.setBlankSecrets(blank);
        rf.setBlankSecrets(blank);
        // ReadCardNumber and the write calls below go through these readers until they are
        // uninstalled.
        installCardReaders(&sle, &rf);
        // Both card kinds use the file for card 0 of the SLE reader.
        const QString cardFile = sle.cardPath(0);
        IniStore &ini = dm().settings();
        if (mifare) {
            QVERIFY(CardImage::blankMifare1(QByteArray::fromHex("0BADF00D"), blank.key).save(cardFile));
            // The settings flag tells the card code which kind of card to use.
            ini.writeBool(QStringLiteral("M1_setting"), QStringLiteral("isM1"), true);
            QVERIFY(WriteM1CardNumber(0, 115200, number, CardIssue::NewCard, m1ShopKey(), m1CardPlace()).ok);
        } else {
            QVERIFY(CardImage::blankSle4442(blank.securityCode).save(cardFile));
            ini.writeBool(QStringLiteral("IC_setting"), QStringLiteral("isIC"), true);
            // A handle above zero means the reader opened. It is closed before checking the write,
            // so a failed write still releases it.
            const int h = OpenIcReader();
            QVERIFY(h > 0);
            const bool written = WriteIcCardNumber(h, number, CardIssue::NewCard, icPasswordSetting()).ok;
            sle.ic_exit(h);
            QVERIFY(written);
        }
        const CardNumberRead read = ReadCardNumber();
        // The readers are locals of this test, so they are uninstalled before any check that could
        // return early.
        installCardReaders(nullptr, nullptr);
        QVERIFY(read.isRead());
        MemberSearchScope scope;
        scope.cardRead = true;
        const MemberLookupQuery lookup = memberLookupQuery(t.db(), read.number, scope);
        Query q(t.db(), lookup.sql, lookup.params);
        q.exec();
        QStringList names;
        // The third column of the lookup's rows is the member name.
        while (q.next())
            names << q.value(2).toString();
        QCOMPARE(names, QStringList{QStringLiteral("持卡人")});
    }

    void spendingTotal()
    {
        test::TestDatabase t;
        addMember(t.db(), "张三", "8001", "zs", "");
        // These inserts add one sale and one negative sale to member 1, plus two chongsp rows with
        // different shuoming.
        exec(t.db(), QStringLiteral("INSERT INTO xs (hybianhao, jine) VALUES (1, 125000), (1, -25000)"));
        exec(t.db(),
             QStringLiteral("INSERT INTO chongsp (hybianhao, shuoming, jine) VALUES (1, '会员充次', 300000), (1, '会员消费预存商品', 10000)"));
        // 40.00 fits (125000 − 25000 + 300000) / 10000: both xs rows and the 会员充次 row count, and
        // the 会员消费预存商品 row does not.
        QCOMPARE(memberSpendingTotal(t.db(), 1).toString(), QStringLiteral("40.00"));
    }
};

// Unlike the lunar test, this runs with a Qt application object created first.
QTEST_MAIN(TestMemberDesk)
#include "tst_memberdesk.moc"
