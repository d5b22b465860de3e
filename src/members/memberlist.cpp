/*
 * Gathers the member list's database work and small decisions. It builds the list query with an
 * optional validity filter, checks whether a member may be deleted, deletes one in a transaction
 * and switches a card's state. It also resolves field captions, writes phone numbers to a text
 * file and decides what a double click on the list does. Each function stands alone and takes the
 * database or settings it needs. No state is kept between calls apart from the fixed tables of
 * refusal queries and captions.
 */
#include "members/memberlist.h"

#include "core/helpers.h"
#include "core/inistore.h"
#include "core/schema.h"
#include "members/memberdesk.h"

#include <QDir>
#include <QHash>
#include "platform/savefile.h"

namespace hy {

MemberListQuery memberListQuery(const Database &db, ValidityFilter filter, const QDate &today)
{
    // The lunar birthday the member add stores; databases of earlier versions may still hold only their old
    // lunar date column, which then shows where the text is empty.
    const bool legacyLunar = db.columns(QStringLiteral("hy")).contains(QStringLiteral("ccbuyfirst"), Qt::CaseInsensitive);
    const QString lunar = legacyLunar ? QStringLiteral("COALESCE(NULLIF(nlbirthday, ''), %1)").arg(db.dayText(QStringLiteral("ccbuyfirst")))
                                      : QStringLiteral("nlbirthday");
    // The lunar expression is aliased to ccbuyfirst so readers of the result use one column name,
    // whichever source fills it. %2 is the schema's listed-members condition, so any further
    // condition must be appended with AND.
    QString sql = QStringLiteral("SELECT id, cardno, mingcheng, cardkind, cardkindno, jifen, bkriqi, dianhua, dizhi, area, buyfirst, "
                                 "%1 AS ccbuyfirst, ye, DaiJQ, yxriqi, sfyinchang, temppid, state, pinyin, mm FROM hy WHERE %2")
                      .arg(lunar, QLatin1String(schema::kListedMembers));
    MemberListQuery q;
    // A card is still usable on its valid-until day, so that day counts as valid.
    switch (filter) {
    case ValidityFilter::All:
        break;
    case ValidityFilter::Valid:
    case ValidityFilter::Expired:
        // cardValiditySql puts its bound values into q.params, which is why q exists before the
        // switch. The last argument picks the expired side instead of the valid side.
        sql += QStringLiteral(" AND ") + cardValiditySql(db, QStringLiteral("yxriqi"), today, q.params, filter == ValidityFilter::Expired);
        break;
    }
    q.sql = sql;
    return q;
}

QString memberDeleteRefusal(const Database &db, qint64 memberId)
{
    struct Check {
        const char *sql;
        const char *refusal;
    };
    // Checked in order. The first table holding any row of the member decides, so when several
    // tables hold rows this order sets which message is shown.
    static const Check checks[] = {
        {"SELECT 1 FROM dhsp WHERE hybianhao = :id", "该客户曾经兑换过赠品，不能删除"},
        {"SELECT 1 FROM xs WHERE hybianhao = :id", "该客户曾经购买过商品，不能删除"},
        {"SELECT 1 FROM addjf WHERE hybianhao = :id", "该客户在增加积分中有记录，不能删除"},
        // Opening balances and refund rows go with the member; a real top-up keeps it.
        {"SELECT 1 FROM hychongmoney WHERE hybianhao = :id AND COALESCE(shuoming, '') <> :opening AND COALESCE(shuoming, '') <> :refund",
         "该会员对充值卡进行过充值，不能删除"},
    };
    for (const Check &c : checks) {
        const QString sql = QString::fromUtf8(c.sql);
        Params params{{":id", memberId}};
        // Only the ledger probe names :opening and :refund, so those two labels are bound for that
        // query alone.
        if (sql.contains(u":opening")) {
            params.insert(QStringLiteral(":opening"), QStringLiteral("会员期初金额"));
            params.insert(QStringLiteral(":refund"), QStringLiteral("会员退卡"));
        }
        // LIMIT 1 ends each probe at the first match, because only whether a row exists matters.
        Query q(db, sql + QStringLiteral(" LIMIT 1"), params);
        q.exec();
        if (q.next())
            return QString::fromUtf8(c.refusal);
    }
    return {};
}

void deleteMember(Database &db, qint64 memberId, const QString &name)
{
    // Deletes all of the member's hychongmoney rows, not only opening and refund ones. Members
    // with other ledger rows are refused by memberDeleteRefusal. The log entry, the ledger delete
    // and the member delete commit together.
    runInTransaction(db, [&] {
        WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("删除会员卡：") + name);
        exec(db, QStringLiteral("DELETE FROM hychongmoney WHERE hybianhao = :id"), {{":id", memberId}});
        // An affected count other than 1 (for example 0 when the id no longer exists) throws,
        // which also undoes the log entry and the ledger delete.
        if (exec(db, QStringLiteral("DELETE FROM hy WHERE id = :id"), {{":id", memberId}}) != 1)
            throw DbError(QStringLiteral("member not found"));
    });
}

void setCardState(Database &db, qint64 memberId, CardState state)
{
    // Stores the enum's integer (0, 2 or 3). No row count is checked, so an unknown id simply
    // updates no row.
    exec(db, QStringLiteral("UPDATE hy SET sfyinchang = :s WHERE id = :id"), {{":s", int(state)}, {":id", memberId}});
}

QString memberCaption(const IniStore &settings, const QString &field)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("cardno"), QStringLiteral("会员卡号")},
        {QStringLiteral("mingcheng"), QStringLiteral("会员姓名")},
        {QStringLiteral("pinyin"), QStringLiteral("拼音")},
        {QStringLiteral("cardkind"), QStringLiteral("卡类型")},
        {QStringLiteral("jifen"), QStringLiteral("积分")},
        {QStringLiteral("bkriqi"), QStringLiteral("办卡日期")},
        {QStringLiteral("mm"), QStringLiteral("密码")},
        {QStringLiteral("suremm"), QStringLiteral("确认密码")},
        {QStringLiteral("dianhua"), QStringLiteral("电话")},
        {QStringLiteral("dizhi"), QStringLiteral("地址")},
        {QStringLiteral("area"), QStringLiteral("描述")},
        {QStringLiteral("buyfirst"), QStringLiteral("会员生日")},
        {QStringLiteral("nlbirthday"), QStringLiteral("农历生日")},
        {QStringLiteral("iscc"), QStringLiteral("农历")},
        {QStringLiteral("ye"), QStringLiteral("会员卡初始金额")},
    };
    const QString stored = settings.readString(QStringLiteral("hy"), field);
    // A value stored under section hy wins, and an empty value counts as absent. Example: "ye"
    // with no setting gives the table's caption, while a field missing from the table, such as
    // "zyxm", comes back as its own name.
    return !stored.isEmpty() ? stored : captions.value(field, field);
}

QString writePhoneFile(const QString &programDir, const QStringList &phones)
{
    QDir dir(programDir);
    // mkpath also succeeds when txt already exists. If it fails, an empty path is returned before
    // any file work.
    if (!dir.mkpath(QStringLiteral("txt")))
        return {};
    const QString path = dir.filePath(QStringLiteral("txt/note.txt"));
    QByteArray bytes;
    // Every phone, the last one included, ends in CRLF. An empty list hands zero bytes to the
    // save.
    for (const QString &phone : phones)
        bytes += phone.toUtf8() + "\r\n";
    return saveFileAtomically(path, bytes) ? path : QString();
}

PickDecision pickDecision(MemberListRole role, bool listEmpty, qint64 temppid, bool frontDeskOpen)
{
    PickDecision d;
    // The points-viewer picker closes on its own: Reject on an empty list, Accept otherwise. Other
    // roles keep None unless the front-desk branch below sets it.
    if (role == MemberListRole::PointsViewerPicker)
        d.close = listEmpty ? PickDecision::Close::Reject : PickDecision::Close::Accept;
    // With the front desk open, this branch decides empty lists and free members whatever the
    // role. A member with an open ticket (temppid non-zero) only raises the busy message. Example:
    // PointsViewerPicker, a non-empty list, temppid 5 and the front desk open give Accept with
    // busyMessage true.
    if (frontDeskOpen) {
        if (listEmpty)
            d.close = PickDecision::Close::Reject;
        else if (temppid != 0)
            d.busyMessage = true; // a choice already made above stays
        else
            d.close = PickDecision::Close::Accept;
    }
    return d;
}

} // namespace hy
