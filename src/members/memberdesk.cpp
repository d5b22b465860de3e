#include "members/memberdesk.h"

namespace hy {

QString MemberRecord::stateText() const
{
    if (sfyinchang == 2)
        return QStringLiteral("暂停");
    if (sfyinchang == 3)
        return QStringLiteral("停用");
    return QStringLiteral("正常");
}

QString zeroValidUntilText()
{
    return QStringLiteral("1899-12-30");
}

QDate cardValidUntil(const QVariant &stored)
{
    const QDate d = Database::dateFromDb(stored);
    if (!d.isValid() || d <= QDate(1899, 12, 30))
        return {};
    return d;
}

MemberRecord memberFromQuery(const Query &q)
{
    MemberRecord m;
    m.id = q.value(QStringLiteral("id")).toLongLong();
    m.cardno = q.value(QStringLiteral("cardno")).toString();
    m.mingcheng = q.value(QStringLiteral("mingcheng")).toString();
    m.pinyin = q.value(QStringLiteral("pinyin")).toString();
    m.cardkind = q.value(QStringLiteral("cardkind")).toString();
    m.cardkindno = q.value(QStringLiteral("cardkindno")).toLongLong();
    m.jifen = q.value(QStringLiteral("jifen")).toDouble();
    m.bkriqi = Database::dateTimeFromDb(q.value(QStringLiteral("bkriqi")));
    m.mm = q.value(QStringLiteral("mm")).toString();
    m.dianhua = q.value(QStringLiteral("dianhua")).toString();
    m.dizhi = q.value(QStringLiteral("dizhi")).toString();
    m.area = q.value(QStringLiteral("area")).toString();
    m.buyfirst = Database::dateTimeFromDb(q.value(QStringLiteral("buyfirst")));
    m.yxriqi = cardValidUntil(q.value(QStringLiteral("yxriqi")));
    m.ye = Money::fromDb(q.value(QStringLiteral("ye")));
    m.DaiJQ = Money::fromDb(q.value(QStringLiteral("DaiJQ")));
    m.sfyinchang = q.value(QStringLiteral("sfyinchang")).toInt();
    m.zyid = q.value(QStringLiteral("zyid")).toLongLong();
    m.CardDJ = q.value(QStringLiteral("CardDJ")).toString();
    m.LeiJJF = q.value(QStringLiteral("LeiJJF")).toDouble();
    m.zyxm = q.value(QStringLiteral("zyxm")).toString();
    m.iscc = q.value(QStringLiteral("iscc")).toInt() != 0; // Jet kept "yes" as -1
    m.state = q.value(QStringLiteral("state")).toInt();
    m.temppid = q.value(QStringLiteral("temppid")).toLongLong();
    m.personsex = q.value(QStringLiteral("personsex")).toString();
    m.nlbirthday = q.value(QStringLiteral("nlbirthday")).toString();
    return m;
}

QVector<MemberRecord> findMembers(const Database &db, const QString &typed)
{
    const QString p = QStringLiteral(":p");
    const QString sql = QStringLiteral("SELECT * FROM hy WHERE (") + db.containsCondition(QStringLiteral("mingcheng"), p)
                        + QStringLiteral(" OR ") + db.containsCondition(QStringLiteral("cardno"), p)
                        + QStringLiteral(" OR ") + db.containsCondition(QStringLiteral("pinyin"), p)
                        + QStringLiteral(" OR ") + db.containsCondition(QStringLiteral("dianhua"), p)
                        + QStringLiteral(") AND state <> 2 AND COALESCE(sfyinchang, 0) <> 3 ORDER BY id");
    Query q(db, sql, {{p, Database::containsPattern(typed)}});
    q.exec();
    QVector<MemberRecord> rows;
    while (q.next())
        rows.append(memberFromQuery(q));
    return rows;
}

std::optional<MemberRecord> memberById(const Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT * FROM hy WHERE id = :id"), {{":id", id}});
    q.exec();
    if (!q.next())
        return std::nullopt;
    return memberFromQuery(q);
}

std::optional<QString> cardStateRefusal(const MemberRecord &member, bool requireCard, const QDate &today)
{
    if (requireCard && member.cardkindno == 0)
        return QStringLiteral("无卡会员不能进行该操作");
    if (member.sfyinchang == 2)
        return QStringLiteral("该会员卡暂停使用，不能进行操作");
    if (member.sfyinchang == 3)
        return QStringLiteral("该会员已退卡，不能进行操作");
    if (member.yxriqi.isValid() && today > member.yxriqi)
        return QStringLiteral("该会员卡已过有效期，不能进行操作");
    return std::nullopt;
}

Money memberSpendingTotal(const Database &db, qint64 memberId)
{
    Query sales(db, QStringLiteral("SELECT COALESCE(SUM(jine), 0) FROM xs WHERE hybianhao = :id"), {{":id", memberId}});
    sales.exec();
    Money total = sales.next() ? Money::fromDb(sales.value(0)) : Money();
    Query counted(db, QStringLiteral("SELECT COALESCE(SUM(jine), 0) FROM chongsp WHERE hybianhao = :id AND shuoming = :k"),
                  {{":id", memberId}, {":k", QStringLiteral("会员充次")}});
    counted.exec();
    if (counted.next())
        total += Money::fromDb(counted.value(0));
    return total;
}

} // namespace hy
