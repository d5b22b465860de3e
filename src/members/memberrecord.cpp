/*
 * Reads one member row by id into a MemberRow and runs the card-operation guards against it.
 * Columns are found by name in the result record, so a column the table lacks yields an empty
 * string or a zero value rather than an error. isExpired serves the Expired guard.
 */
#include "members/memberrecord.h"

#include <QSqlRecord>

namespace hy {

namespace {

QString text(const QSqlRecord &r, const QSqlQuery &q, const char *field)
{
    // indexOf gives -1 when hy has no such column, and the field is then left empty.
    const int i = r.indexOf(QLatin1String(field));
    return i < 0 ? QString() : q.value(i).toString();
}

QVariant raw(const QSqlRecord &r, const QSqlQuery &q, const char *field)
{
    const int i = r.indexOf(QLatin1String(field));
    return i < 0 ? QVariant() : q.value(i);
}

} // namespace

std::optional<MemberRow> loadMember(const Database &db, qint64 id)
{
    Query q(db, QStringLiteral("SELECT * FROM hy WHERE id = :id"), {{":id", id}});
    q.exec();
    // No row with that id gives nullopt. Only the first row is read.
    if (!q.next())
        return std::nullopt;
    const QSqlQuery &s = q.raw();
    const QSqlRecord r = s.record();
    MemberRow m;
    m.id = raw(r, s, "id").toLongLong();
    m.cardno = text(r, s, "cardno");
    m.mingcheng = text(r, s, "mingcheng");
    m.pinyin = text(r, s, "pinyin");
    m.cardkind = text(r, s, "cardkind");
    m.cardkindno = raw(r, s, "cardkindno").toLongLong();
    m.jifen = raw(r, s, "jifen").toDouble();
    m.bkriqi = Database::dateTimeFromDb(raw(r, s, "bkriqi"));
    m.mm = text(r, s, "mm");
    m.dianhua = text(r, s, "dianhua");
    m.dizhi = text(r, s, "dizhi");
    m.area = text(r, s, "area");
    m.buyfirst = Database::dateFromDb(raw(r, s, "buyfirst"));
    m.ye = Money::fromDb(raw(r, s, "ye"));
    m.daiJQ = Money::fromDb(raw(r, s, "DaiJQ"));
    m.sfyinchang = raw(r, s, "sfyinchang").toInt();
    m.zyid = raw(r, s, "zyid").toLongLong();
    m.zyxm = text(r, s, "zyxm");
    m.yxriqi = Database::dateFromDb(raw(r, s, "yxriqi"));
    // Jet kept "yes" as -1; any value other than 0 is set.
    m.iscc = raw(r, s, "iscc").toInt() != 0;
    m.state = raw(r, s, "state").toInt();
    m.temppid = raw(r, s, "temppid").toLongLong();
    m.personsex = text(r, s, "personsex");
    m.nlbirthday = text(r, s, "nlbirthday");
    m.cardDJ = text(r, s, "CardDJ");
    return m;
}

bool isExpired(const MemberRow &member, const QDate &today)
{
    // An invalid (empty) valid-until date never expires. When today equals yxriqi the result is
    // false, and from the next day it is true.
    return member.yxriqi.isValid() && today > member.yxriqi;
}

QString guardRefusal(const MemberRow &member, std::initializer_list<MemberGuard> guards, const QDate &today)
{
    // Guards run in the caller's order and the first failure returns. With {Stopped, Expired}, a
    // card that is both stopped and expired gets only the stopped message.
    for (MemberGuard g : guards) {
        switch (g) {
        case MemberGuard::NoCard:
            // cardkindno 0 marks a member without a card kind.
            if (member.cardkindno == 0)
                return QStringLiteral("无卡会员不能进行该操作");
            break;
        case MemberGuard::Stopped:
            if (member.sfyinchang == int(CardState::Stopped))
                return QStringLiteral("该会员卡暂停使用，不能进行操作");
            break;
        case MemberGuard::Refunded:
            if (member.sfyinchang == int(CardState::Refunded))
                return QStringLiteral("该会员已退卡，不能进行操作");
            break;
        case MemberGuard::Expired:
            if (isExpired(member, today))
                return QStringLiteral("该会员卡已过有效期，不能进行操作");
            break;
        }
    }
    return {};
}

} // namespace hy
