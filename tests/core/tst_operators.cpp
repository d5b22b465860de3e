#include "core/helpers.h"
#include "core/operators.h"
#include "core/password.h"
#include "core/rights.h"
#include "core/rightscatalog.h"
#include "core/session.h"
#include "members/dbfault.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

using IntList = QList<int>;

class TestOperators : public QObject {
    Q_OBJECT

    static QSet<int> setOf(const IntList &l) { return QSet<int>(l.begin(), l.end()); }
    static qint64 addClerk(Database &db, const QString &name, const QString &rights = {})
    {
        OperatorInput in;
        in.name = name;
        in.password = QStringLiteral("pw");
        in.role = QStringLiteral("0");
        in.rights = rights;
        if (OperatorStore(db).add(in) != OperatorStore::SaveResult::Saved)
            return 0;
        return ScalarInteger(db, QStringLiteral("SELECT id FROM log WHERE name = :n"), {{":n", name}});
    }

private slots:
    void rightsStringFromTicks_data()
    {
        QTest::addColumn<IntList>("ticked");
        QTest::addColumn<IntList>("granted");
        QTest::newRow("backup only") << IntList{19} << IntList{18};
        QTest::newRow("cost prices, 39 stays 0") << IntList{41} << IntList{40};
        QTest::newRow("groups count for nothing") << IntList{0, 5} << IntList{4};
        QTest::newRow("out of range") << IntList{245, -3} << IntList{};
        QTest::newRow("first and last") << IntList{1, 244} << IntList{0, 243};
    }
    void rightsStringFromTicks()
    {
        QFETCH(IntList, ticked);
        QFETCH(IntList, granted);
        const QString text = RightsString::fromTicked(setOf(ticked)).text();
        QCOMPARE(text.size(), 244);
        for (int p = 0; p < 244; ++p)
            QCOMPARE(text.at(p), granted.contains(p) ? u'1' : u'0');
    }

    void shortStoredStringIsSavedAs244()
    {
        const RightsString stored(QStringLiteral("1111111111"));
        QCOMPARE(stored.text().size(), 244);
        QVERIFY(stored.isTicked(1) && stored.isTicked(10) && !stored.isTicked(11));
        // Opened and saved unchanged through a tree showing every catalog item.
        QSet<int> shown, ticked;
        for (int c = 1; c <= 41; ++c)
            if (c != 40) {
                shown.insert(c);
                if (stored.isTicked(c))
                    ticked.insert(c);
            }
        const QString saved = RightsString::fromTree(stored, shown, ticked).text();
        QCOMPARE(saved, QString(10, u'1') + QString(234, u'0'));
    }

    void catalogFromTheUpgradedTable()
    {
        test::TestDatabase t;
        const RightsCatalog catalog = RightsCatalog::load(t.db());
        QVERIFY(catalog.complete());
        QCOMPARE(catalog.groups().size(), 4);
        QCOMPARE(catalog.groups().at(0).name, QStringLiteral("基本设置"));
        QCOMPARE(catalog.groups().at(0).items.size(), 7);
        QCOMPARE(catalog.groups().at(0).items.at(Right::Operators).name, QStringLiteral("操作员设置"));
        QVERIFY(catalog.compasses().contains(Right::CostPrices + 1));
        QVERIFY(!catalog.compasses().contains(40));
        QCOMPARE(catalog.compasses().size(), 40);
        // Every named position is an item of the catalog with the compass position + 1.
        for (int p : {Right::Products, Right::Backup, Right::AddMember, Right::StaffSalesQuery, Right::CostPrices})
            QVERIFY2(catalog.compasses().contains(p + 1), qPrintable(QString::number(p)));
    }

    void catalogOutOfOrderKeepsUnshownRights()
    {
        using Row = RightsCatalog::Row;
        // The second item names a group that comes later: the build stops there.
        const RightsCatalog catalog({Row{1, 0, "A", 0}, Row{2, 1, "a1", 1}, Row{3, 9, "b1", 2}, Row{9, 0, "B", 0}, Row{10, 9, "b2", 3}});
        QVERIFY(!catalog.complete());
        QCOMPARE(catalog.groups().size(), 1);
        QCOMPARE(catalog.compasses(), QSet<int>{1});
        // Saving what the tree shows (item 1 unticked) keeps the rights the tree could not show.
        const RightsString stored(QStringLiteral("111"));
        QCOMPARE(RightsString::fromTree(stored, catalog.compasses(), {}).text().left(4), QStringLiteral("0110"));
    }

    void staffNotLinkedWithANullLinkPresent()
    {
        test::TestDatabase t;
        const qint64 s1 = insertReturningId(t.db(), "INSERT INTO zy (mingcheng) VALUES ('张三')");
        const qint64 s2 = insertReturningId(t.db(), "INSERT INTO zy (mingcheng) VALUES ('李四')");
        const qint64 s3 = insertReturningId(t.db(), "INSERT INTO zy (mingcheng) VALUES ('王五')");
        // "admin" has no link at all (NULL); clerk is linked to the second.
        exec(t.db(), "INSERT INTO log (name, password, qx, ywyid, ywymc) VALUES ('clerk', '', '0', :s, '李四')", {{":s", s2}});
        const QVector<StaffChoice> offered = OperatorStore(t.db()).unlinkedStaff();
        QCOMPARE(offered.size(), 2);
        QCOMPARE(offered.at(0).id, s1);
        QCOMPARE(offered.at(1).id, s3);
        QCOMPARE(offered.at(1).name, QStringLiteral("王五"));
    }

    void addAndDuplicates()
    {
        test::TestDatabase t;
        OperatorStore store(t.db());
        OperatorInput in;
        in.name = QStringLiteral("Admin");
        in.password = QStringLiteral("pw");
        in.role = QStringLiteral("0");
        QCOMPARE(store.add(in), OperatorStore::SaveResult::DuplicateName);
        QCOMPARE(ScalarInteger(t.db(), "SELECT COUNT(*) FROM log"), 1);

        in.name = QStringLiteral("o'brien'); DELETE FROM log; --");
        in.password = QStringLiteral("Secret");
        in.memo = QStringLiteral("夜班");
        in.role = QStringLiteral("1");
        in.rights = RightsString::fromTicked({19}).text();
        in.staff = StaffChoice{7, QStringLiteral("张三")};
        QCOMPARE(store.add(in), OperatorStore::SaveResult::Saved);
        QCOMPARE(ScalarInteger(t.db(), "SELECT COUNT(*) FROM log"), 2);
        const OperatorRow row = store.list().last();
        QCOMPARE(row.name, in.name);
        QCOMPARE(row.role, QStringLiteral("1"));
        QCOMPARE(row.memo, QStringLiteral("夜班"));
        QCOMPARE(row.staffId, 7);
        QCOMPARE(row.staffName, QStringLiteral("张三"));
        QCOMPARE(row.rights.size(), 244);
        const QString hash = ScalarText(t.db(), "SELECT password FROM log WHERE id = :id", {{":id", row.id}});
        QVERIFY(PasswordHasher::isHash(hash));
        bool rehash = false;
        QVERIFY(PasswordHasher::verify(hash, QStringLiteral("SECRET"), true, &rehash));

        // Editing: another operator's name in other case is refused; the operator's own name is not.
        OperatorInput edit = in;
        edit.password.clear();
        edit.name = QStringLiteral("ADMIN");
        QCOMPARE(store.update(row.id, edit), OperatorStore::SaveResult::DuplicateName);
        QCOMPARE(store.find(row.id)->name, in.name);
        edit.name = in.name.toUpper();
        QCOMPARE(store.update(row.id, edit), OperatorStore::SaveResult::Saved);
        QCOMPARE(store.find(row.id)->name, in.name.toUpper());
    }

    void editPasswordOnlyWhenTyped()
    {
        test::TestDatabase t;
        const qint64 id = addClerk(t.db(), QStringLiteral("clerk"));
        OperatorStore store(t.db());
        const QString before = ScalarText(t.db(), "SELECT password FROM log WHERE id = :id", {{":id", id}});
        OperatorInput in;
        in.name = QStringLiteral("clerk");
        in.role = QStringLiteral("0");
        in.rights = QString(244, u'0');
        QCOMPARE(store.update(id, in), OperatorStore::SaveResult::Saved);
        QCOMPARE(ScalarText(t.db(), "SELECT password FROM log WHERE id = :id", {{":id", id}}).toUtf8(), before.toUtf8());

        in.password = QStringLiteral("x");
        QCOMPARE(store.update(id, in), OperatorStore::SaveResult::Saved);
        const QString after = ScalarText(t.db(), "SELECT password FROM log WHERE id = :id", {{":id", id}});
        QVERIFY(after != before);
        bool rehash = false;
        QVERIFY(PasswordHasher::verify(after, QStringLiteral("X"), true, &rehash));
        QVERIFY(!PasswordHasher::verify(after, QStringLiteral("x"), true, &rehash));
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QStringLiteral("x")), LoginResult::Ok);
    }

    void editKeepsOrChangesTheStaffLink()
    {
        test::TestDatabase t;
        const qint64 id = addClerk(t.db(), QStringLiteral("clerk"));
        exec(t.db(), "UPDATE log SET ywyid = 4, ywymc = '张三' WHERE id = :id", {{":id", id}});
        OperatorStore store(t.db());
        OperatorInput in;
        in.name = QStringLiteral("clerk");
        in.role = QStringLiteral("0");
        store.update(id, in);
        QCOMPARE(store.find(id)->staffId, 4);
        in.staff = StaffChoice{5, QStringLiteral("李四")};
        store.update(id, in);
        QCOMPARE(store.find(id)->staffId, 5);
        QCOMPARE(store.find(id)->staffName, QStringLiteral("李四"));
    }

    void deleteRefusalsAndFailure()
    {
        test::TestDatabase t;
        OperatorStore store(t.db());
        const qint64 admin = ScalarInteger(t.db(), "SELECT id FROM log WHERE qx = 'a'");
        QCOMPARE(store.remove(admin), OperatorStore::DeleteResult::Administrator);
        QCOMPARE(ScalarInteger(t.db(), "SELECT COUNT(*) FROM log"), 1);

        const qint64 clerk = addClerk(t.db(), QStringLiteral("clerk"));
        const qint64 other = addClerk(t.db(), QStringLiteral("other"));
        QCOMPARE(store.remove(clerk), OperatorStore::DeleteResult::Deleted);
        QVERIFY(!store.find(clerk));
        QCOMPARE(store.remove(clerk), OperatorStore::DeleteResult::Failed);

        test::failOn(t.db(), QStringLiteral("log"), QStringLiteral("DELETE"));
        QCOMPARE(store.remove(other), OperatorStore::DeleteResult::Failed);
        QVERIFY(store.find(other));
    }

    void rightsChangeSeenAtTheNextLogin()
    {
        test::TestDatabase t(false);
        const qint64 id = addClerk(t.db(), QStringLiteral("clerk"), RightsString::fromTicked({Right::TopUp + 1}).text());
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QStringLiteral("pw")), LoginResult::Ok);
        QVERIFY(hasRight(Right::TopUp));
        QVERIFY(!hasRight(Right::Backup));

        OperatorInput in;
        in.name = QStringLiteral("clerk");
        in.role = QStringLiteral("0");
        in.rights = RightsString::fromTicked({Right::Backup + 1}).text();
        QCOMPARE(OperatorStore(t.db()).update(id, in), OperatorStore::SaveResult::Saved);
        // The running session is unchanged ...
        QVERIFY(hasRight(Right::TopUp));
        QVERIFY(!hasRight(Right::Backup));
        // ... the next login reads the new rights.
        QCOMPARE(login(t.db(), QStringLiteral("clerk"), QStringLiteral("pw")), LoginResult::Ok);
        QVERIFY(!hasRight(Right::TopUp));
        QVERIFY(hasRight(Right::Backup));
    }
};

QTEST_MAIN(TestOperators)
#include "tst_operators.moc"
