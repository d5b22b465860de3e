#include "members/memberdesk.h"
#include "support/testdatabase.h"

#include <QtTest>

using namespace hy;

class TestMemberDesk : public QObject {
    Q_OBJECT

    static void addMember(Database &db, const QString &name, const QString &card, const QString &pinyin, const QString &phone,
                          int state = 0, int sfyinchang = 0)
    {
        exec(db, QStringLiteral("INSERT INTO hy (mingcheng, cardno, pinyin, dianhua, state, sfyinchang) VALUES (:n, :c, :p, :d, :s, :y)"),
             {{":n", name}, {":c", card}, {":p", pinyin}, {":d", phone}, {":s", state}, {":y", sfyinchang}});
    }

private slots:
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
        QTest::newRow("temporary customer never") << "临时" << QStringList{};
        QTest::newRow("refunded card never") << "退卡" << QStringList{};
        QTest::newRow("stopped card is found") << "暂停" << QStringList{"暂停者"};
        QTest::newRow("empty finds members only") << "" << QStringList{"张三", "张丽", "暂停者"};
        QTest::newRow("wildcard literal") << "%" << QStringList{};
    }
    void lookupByEachKey()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        test::TestDatabase t;
        addMember(t.db(), "张三", "8001", "zs", "13800000000");
        addMember(t.db(), "张丽", "8002", "zl", "13900000000");
        addMember(t.db(), "临时客户12", "", "lskh", "", 2);
        addMember(t.db(), "退卡者", "8003", "tkz", "", 0, 3);
        addMember(t.db(), "暂停者", "8004", "ztz", "", 0, 2);
        QStringList names;
        for (const MemberRecord &m : findMembers(t.db(), typed))
            names << m.mingcheng;
        QCOMPARE(names, found);
    }

    void refusalOrder_data()
    {
        QTest::addColumn<qlonglong>("cardkind");
        QTest::addColumn<int>("sfyinchang");
        QTest::addColumn<QDate>("validUntil");
        QTest::addColumn<bool>("requireCard");
        QTest::addColumn<QString>("refusal");
        const QDate today(2026, 12, 16);
        QTest::newRow("no card, card needed") << 0LL << 2 << QDate() << true << "无卡会员不能进行该操作";
        QTest::newRow("no card, sale allowed") << 0LL << 0 << QDate() << false << "";
        QTest::newRow("stopped before refunded") << 1LL << 2 << today.addDays(-1) << true << "该会员卡暂停使用，不能进行操作";
        QTest::newRow("refunded") << 1LL << 3 << QDate() << true << "该会员已退卡，不能进行操作";
        QTest::newRow("expired yesterday") << 1LL << 0 << today.addDays(-1) << true << "该会员卡已过有效期，不能进行操作";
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
        QCOMPARE(cardStateRefusal(m, requireCard, QDate(2026, 12, 16)).value_or(QString()), refusal);
    }

    void spendingTotal()
    {
        test::TestDatabase t;
        addMember(t.db(), "张三", "8001", "zs", "");
        exec(t.db(), QStringLiteral("INSERT INTO xs (hybianhao, jine) VALUES (1, 125000), (1, -25000)"));
        exec(t.db(), QStringLiteral("INSERT INTO chongsp (hybianhao, shuoming, jine) VALUES (1, '会员充次', 300000), (1, '会员消费预存商品', 10000)"));
        QCOMPARE(memberSpendingTotal(t.db(), 1).toString(), QStringLiteral("40.00"));
    }
};

QTEST_MAIN(TestMemberDesk)
#include "tst_memberdesk.moc"
